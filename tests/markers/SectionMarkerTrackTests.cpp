/*
 * Checks the section lanes of a work area: copying a section's chords and notes to other sections,
 * tidying section starts to bars, the lanes' names and snapping, the label scheme editor, and
 * recolouring from a scheme. A test typically fills the song's models through the rig, clears the
 * undo history, triggers a menu command or lane method, and then compares the marker lists and
 * undo names. Clearing the history comes after the set-up, so that the names read later belong to
 * the command alone. Many commands act on the section under the last press, which is why a press
 * comes before the menu result.
 */
#include "SectionNotesLaneRig.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/ValueText.h"
#include "settings/AppSettings.h"
#include "support/ComponentSearch.h"
#include "support/TestEnvironment.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/workspace/TrackHeader.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace lyrevale::test;

namespace
{
/** Three sections named "Chorus" and one "chorus" among others, over 2-second bars. */
const std::vector<MarkerPlan> songSections = {
    { 0, 8, "A" }, { 8, 16, "Chorus" }, { 16, 24, "B" }, { 24, 32, "Chorus" }, { 32, 40, "chorus" }, { 40, 60, "Chorus" },
};

/** Presses the left button on a lane at a time, as a click would, so the lane knows its section. */
void pressAt (MarkerTrack& lane, double seconds)
{
    // Half the lane's height keeps the press inside the lane, whatever its height.
    const juce::Point<float> at ((float) lane.timeToX (seconds), (float) lane.getHeight() / 2.0f);
    // Down and up share one point, so the press cannot turn into a drag that moves a marker.
    lane.mouseDown (mouseEvent (lane, at, juce::ModifierKeys::leftButtonModifier, at, false));
    lane.mouseUp (mouseEvent (lane, at, juce::ModifierKeys::leftButtonModifier, at, false));
}
// The chords of the first chorus (8 to 16 s), and the same chords copied into every chorus.
const std::vector<MarkerPlan> chordsInTheFirstChorus = {
    { 0, 8, "N" }, { 8, 10, "C" }, { 10, 12, "G" }, { 12, 14, "A:min" }, { 14, 16, "F" }, { 16, 60, "E" },
};
// A copy keeps each chord's offset from its section's start: "G" at 10 is 2 s into the chorus at
// 8, so it lands at 26 and 42. The last chorus is 20 s long but the source only 8 s, so the old
// "E" remains from 48 to 60. The section "chorus" at 32 differs in case and keeps its "E".
const std::vector<MarkerPlan> chordsInEveryChorus = {
    { 0, 8, "N" },   { 8, 10, "C" },  { 10, 12, "G" },  { 12, 14, "A:min" }, { 14, 16, "F" },
    { 16, 24, "E" }, { 24, 26, "C" }, { 26, 28, "G" },  { 28, 30, "A:min" }, { 30, 32, "F" },
    { 32, 40, "E" }, { 40, 42, "C" }, { 42, 44, "G" },  { 44, 46, "A:min" }, { 46, 48, "F" },
    { 48, 60, "E" },
};
} // namespace

// The menu command takes the section at 9 s, the "Chorus" from 8 to 16, as its source and writes
// over the chords of the other two sections of that name. A single undo must bring back the
// original six chords and leave the sections as they were.
TEST (SectionMarkerTrack, ChordsOfASectionGoIntoEverySectionOfItsExactNameAsOneUndoStep)
{
    SectionNotesLaneRig rig;
    rig.setSections (songSections);
    const auto& chords = chordsInTheFirstChorus;
    rig.setChords (chords);
    rig.undo.clearUndoHistory();

    // Through the lane's menu, with the first chorus under the press.
    pressAt (rig.sectionLane(), 9.0);
    rig.sectionLane().handleMenuResult (MarkerMenuIds::copyChordsToNamedSections);

    expectMarkers (SectionNotesLaneRig::read (rig.chordLane()), chordsInEveryChorus);
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Copy chords to all named sections" });

    rig.undo.undo();
    expectMarkers (SectionNotesLaneRig::read (rig.chordLane()), chords);
    expectMarkers (SectionNotesLaneRig::read (rig.sectionLane()), songSections);
}

// The chord lane offers the same commands but has no section of its own under the mouse, so the
// press time is looked up in the main sections. The first half repeats the copy to named sections
// from this lane; the second goes through the clipboard.
TEST (SectionMarkerTrack, TheChordLanesSectionItemsActOnTheSectionUnderThePress)
{
    SectionNotesLaneRig rig;
    rig.setSections (songSections);
    const auto& chords = chordsInTheFirstChorus;
    rig.setChords (chords);
    rig.undo.clearUndoHistory();

    // From the chord lane's menu: the section is the main section at the press.
    pressAt (rig.chordLane(), 11.0);
    // The press at 11 s is on the chord "G" from 10 to 12, yet the whole section from 8 to 16 is
    // copied, not just that chord.
    rig.chordLane().handleMenuResult (MarkerMenuIds::copyChordsToNamedSections);
    expectMarkers (SectionNotesLaneRig::read (rig.chordLane()), chordsInEveryChorus);
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Copy chords to all named sections" });
    rig.undo.undo();
    expectMarkers (SectionNotesLaneRig::read (rig.chordLane()), chords);

    // Copy in one section, paste into another.
    pressAt (rig.chordLane(), 9.0);
    rig.chordLane().handleMenuResult (MarkerMenuIds::copyChordsInSection);
    EXPECT_FALSE (rig.chordLane().isClipboardEmpty());
    // The press at 18 s only picks the section "B" from 16 to 24. Pasting starts at that section's
    // start, so "C" lands at 16 and not at 18, and the long "E" is cut to begin at 24.
    pressAt (rig.chordLane(), 18.0);
    rig.chordLane().handleMenuResult (MarkerMenuIds::pasteChordsToSection);
    expectMarkers (SectionNotesLaneRig::read (rig.chordLane()),
                   { { 0, 8, "N" },   { 8, 10, "C" },  { 10, 12, "G" }, { 12, 14, "A:min" }, { 14, 16, "F" },
                     { 16, 18, "C" }, { 18, 20, "G" }, { 20, 22, "A:min" }, { 22, 24, "F" }, { 24, 60, "E" } });
}

// Notes are copied by their offset into the section, and unlike chords they leave gaps. "Riff" at
// 9 is 1 s into the chorus at 8, so it appears at 25 and 41; "Fill" at 15 is 7 s in and appears at
// 31 and 47. "Intro" at 3 lies outside the source section and is not copied.
TEST (SectionMarkerTrack, NotesOfASectionKeepTheirPlaceInTheBarsOfEachNamedSection)
{
    SectionNotesLaneRig rig;
    rig.setSections (songSections);
    rig.setNotes ({ { 3, 3.5f, "Intro" }, { 9, 9.5f, "Riff" }, { 15, 15.5f, "Fill" } });
    rig.undo.clearUndoHistory();

    // From the notes lane's menu: the section is the main section at the press.
    pressAt (rig.noteLane(), 12.0);
    rig.noteLane().handleMenuResult (MarkerMenuIds::copyNotesToNamedSections);

    expectMarkers (SectionNotesLaneRig::read (rig.noteLane()),
                   { { 3, 3.5f, "Intro" }, { 9, 9.5f, "Riff" }, { 15, 15.5f, "Fill" }, { 25, 25.5f, "Riff" },
                     { 31, 31.5f, "Fill" }, { 41, 41.5f, "Riff" }, { 47, 47.5f, "Fill" } });
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Copy Notes to all named sections" });

    rig.undo.undo();
    EXPECT_EQ (SectionNotesLaneRig::read (rig.noteLane()).size(), 3u);

    // Copy and paste into one section: one step of its own.
    rig.sectionLane().copySectionNotes (rig.sectionLane().getMarkerAtTime (9.0));
    // The target is the section from 16 to 24, so the offsets of 1 s and 7 s give 17 and 23. The
    // copy before it leaves no undo step; only the paste is named.
    rig.sectionLane().pasteNotesToSection (rig.sectionLane().getMarkerAtTime (17.0));
    expectMarkers (SectionNotesLaneRig::read (rig.noteLane()),
                   { { 3, 3.5f, "Intro" }, { 9, 9.5f, "Riff" }, { 15, 15.5f, "Fill" }, { 17, 17.5f, "Riff" },
                     { 23, 23.5f, "Fill" } });
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Paste Notes to Section" });
}

TEST (SectionMarkerTrack, SectionItemsWithoutASectionOrTargetDoNothing)
{
    SectionNotesLaneRig rig;
    rig.setSections (songSections);
    rig.setChords ({ { 0, 60, "C" } });
    rig.undo.clearUndoHistory();
    // A deep copy is needed: a ValueTree is a handle to shared data, so a plain assignment would
    // change along with the model and the comparison below could never fail.
    const auto before = rig.models.chords.chords.createCopy();

    auto& lane = rig.sectionLane();
    // A press outside any section leads to a null marker, and these methods must accept it without
    // touching the song or opening an undo step.
    lane.copyChordsToAllNamedSections (nullptr);
    lane.pasteChordsToSection (nullptr);
    lane.copyNotesToAllNamedSections (nullptr);
    lane.pasteNotesToSection (nullptr);

    // A lane outside a work area has no chord or notes lane to work on.
    SectionMarkerTrack loose (rig.models.sections.getSectionTimings(), "Structure", &rig.models.viewArea,
                              &rig.models.beats, &rig.models.transport, SectionMarkerTrack::makeSectionMarkerFactory(),
                              AppLookAndFeel::sectionLaneColourIds, "Section", true);
    // The markers have to be built from the tree first, so that the lookup at 9 s can find a
    // section and the absent chord lane is what stops the copy.
    loose.rebuildFromTree();
    loose.copyChordsToAllNamedSections (loose.getMarkerAtTime (9.0));

    EXPECT_TRUE (rig.models.chords.chords.isEquivalentTo (before));
    EXPECT_TRUE (rig.undoNames().empty());
}

// With bars every 2 s, 3.2 snaps to 4, 4.4 also to 4, and 9.1 to 10. The section "B" would then
// have no length, so the start of "C" is pushed to 4 plus the minimum length. Ends follow the next
// start, which keeps the sections contiguous, and the last end stays at 60.
TEST (SectionMarkerTrack, TidyingToBarsSnapsStartsWithoutAnUndoStep)
{
    SectionNotesLaneRig rig;
    rig.setSections ({ { 0, 3.2f, "A" }, { 3.2f, 4.4f, "B" }, { 4.4f, 9.1f, "C" }, { 9.1f, 60, "D" } });
    rig.undo.clearUndoHistory();

    auto& lane = rig.sectionLane();
    const auto gap = (float) lane.getMinimumLength();
    // With a gap of zero the expected list would hold an empty section and prove nothing about the
    // spacing.
    ASSERT_GT (gap, 0.0f);
    lane.tidyUpToBars();

    // The start at 0 stays; two starts that snap to one bar end up the minimum length apart.
    expectMarkers (SectionNotesLaneRig::read (lane),
                   { { 0, 4, "A" }, { 4, 4 + gap, "B" }, { 4 + gap, 10, "C" }, { 10, 60, "D" } });
    EXPECT_TRUE (rig.undoNames().empty());

    // Tidying from the menu snaps to bars too, whatever the song's snapping, as one step.
    rig.setSections ({ { 0, 3.2f, "A" }, { 3.2f, 60, "B" } });
    rig.models.beats.setSnapping (SnappingValue::Beat, nullptr);
    // Beats are 0.5 s apart, so snapping 3.2 to beats would give 3.0. The expected 4 shows that
    // bars are used although both the song's snapping and the argument say beats.
    lane.tidyUpTimings ((int) SnappingValue::Beat, true);
    expectMarkers (SectionNotesLaneRig::read (lane), { { 0, 4, "A" }, { 4, 60, "B" } });
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Tidy up timings" });
}

TEST (SectionMarkerTrack, SectionLanesAreMadeWithTheirNamesSnappingAndNumberedGauges)
{
    SectionNotesLaneRig rig;
    // The count is taken after the rig has made its own lanes and is compared only as a
    // difference, since lanes made earlier count too.
    const auto before = SectionMarkerTrack::getNumLanesMade();
    SectionMarkerTrack reference (juce::ValueTree (IDs::SectionTimings), "Sections", &rig.models.viewArea,
                                  &rig.models.beats, &rig.models.transport,
                                  SectionMarkerTrack::makeSectionMarkerFactory(), AppLookAndFeel::sectionLaneColourIds,
                                  "Section", true);
    EXPECT_EQ (SectionMarkerTrack::getNumLanesMade(), before + 1);

    // Pairs a lane with the two names it was made with: the plural or group name used for undo,
    // and the name of a single marker. The reference lane shows they are separate constructor
    // arguments, "Sections" and "Section".
    struct Case
    {
        const MarkerTrack& lane;
        const char* undoKind;
        const char* kind;
    };

    const Case cases[] = {
        { rig.sectionLane(), "Structure", "Section" },
        { rig.subSectionLane(), "Sub-structure", "Sub-section" },
        { reference, "Sections", "Section" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (c.lane.getUndoKindName(), c.undoKind);
        EXPECT_EQ (c.lane.getKindName(), c.kind);
        EXPECT_TRUE (c.lane.isContiguous());
        EXPECT_EQ (c.lane.getLaneSnapValue(), (int) SnappingValue::Bar);
        EXPECT_EQ (c.lane.getColourId(), (int) AppLookAndFeel::sectionLaneColourIds);
    }
}

// Opens the editor from the main and the sub-section header in turn, looks through the dialog to
// the editor inside, and checks which preset files it offers. Each pass must close its dialog
// before the next, because both are found by the same title.
TEST (SectionMarkerTrack, BothSectionHeadersOpenTheSectionSchemeEditorWithTheSectionPresets)
{
    SectionNotesLaneRig rig;
    // The program's section presets, installed beside the settings.
    const auto presets = rig.context.getAppSettings()->getMarkerLabelSetsFolder().getChildFile ("Sections");
    // Without this preset on disk the later check on the offered files would fail for a reason
    // that has nothing to do with the editor.
    ASSERT_TRUE (presets.getChildFile ("Pop Song.mset").existsAsFile());
    juce::ValueTree scheme ("SectionLabelSet");
    scheme.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, "Verse" }, { IDs::color, "0xFF112233" } }),
                        nullptr);

    constexpr const char* title = "Section Label-Color Scheme Editor";

    for (auto kind : { WorkAreaLayout::sectionLane, WorkAreaLayout::subSectionLane })
    {
        SCOPED_TRACE (kind);
        auto& lane = dynamic_cast<SectionMarkerTrack&> (*rig.area->getLane (kind));
        // Each lane gets a copy of the scheme, so that the two passes do not share one tree.
        lane.setLabelSet (std::make_shared<MarkerLabelSet> (scheme.createCopy()));

        rig.area->getLaneHeader (kind)->menuResultHandler (21); // "Edit Label-Color Scheme..."
        auto* dialog = findVisibleDialog (title);
        ASSERT_NE (dialog, nullptr) << "the section headers' editor has its own title";

        // The dialog's content is a panel with buttons that wraps the editor, hence two casts. The
        // null check on the panel lets a wrong content type end in the assertion below instead of
        // a crash.
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (dialog->getContentComponent());
        auto* editor = body != nullptr ? dynamic_cast<MarkerLabelSetEditor*> (body->getContent()) : nullptr;
        ASSERT_NE (editor, nullptr);
        // The menu is built before the list of files is read, as the list is what that menu
        // offers.
        editor->createEditorMenu();
        const auto& offered = editor->getQuickImportFiles();
        EXPECT_TRUE (offered.contains (presets.getChildFile ("Pop Song.mset")))
            << "Quick Import offers the section presets";
        for (const auto& file : offered)
            EXPECT_EQ (file.getParentDirectory(), presets) << file.getFullPathName();

        auto* cancel = findTextButton (*dialog, "Cancel");
        ASSERT_NE (cancel, nullptr);
        // triggerClick() only posts the click, so the dialog is still open when it returns.
        // Messages are pumped until it is gone.
        cancel->triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return findVisibleDialog (title) == nullptr; }, 10000));
    }
}

// Stores three levels of sections in a stale colour, shows level 0 in the main lane and level 1 in
// the sub-section lane, and leaves level 2 out of view. One refresh from the main header must
// recolour the three of them, and one undo must take it all back.
TEST (SectionMarkerTrack, RefreshingTheMainSectionsColoursRecolourEveryLevelOfTheHierarchy)
{
    SectionNotesLaneRig rig;
    auto& sections = rig.models.sections;
    const juce::Colour stale (0xff808080), verse (0xff112233), chorus (0xff445566);
    sections.setTree (juce::ValueTree (IDs::Sections), nullptr);

    // Three levels that have been shown before, so each keeps colours of its own.
    const std::vector<std::remove_const_t<decltype (songSections)>> levels = {
        { { 0, 30, "Verse" }, { 30, 60, "Chorus" } },
        { { 0, 20, "Verse" }, { 20, 40, "Chorus" }, { 40, 60, "Verse" } },
        { { 0, 10, "Chorus" }, { 10, 50, "Verse" }, { 50, 60, "Chorus" } },
    };
    for (size_t level = 0; level < levels.size(); ++level)
    {
        auto list = makeMarkerList (levels[level]);
        // The loop variable is a ValueTree handle, so setting a property on this copy changes the
        // marker in the list. Without the stale colour the refresh would have nothing visible to
        // change.
        for (auto marker : list)
            marker.setProperty (IDs::markerColor, ValueText::colourToText (stale), nullptr);
        ASSERT_TRUE (sections.storeLevel ((int) level, list));
    }
    sections.setMainIndex (0, nullptr);
    sections.setSubIndex (1, nullptr);
    ASSERT_EQ (sections.getMainIndex(), 0);
    ASSERT_EQ (sections.getSubIndex(), 1);

    juce::ValueTree scheme ("SectionLabelSet");
    scheme.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, "Verse" }, { IDs::color, "0xff112233" } }), nullptr);
    scheme.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, "Chorus" }, { IDs::color, "0xff445566" } }), nullptr);
    const auto labelSet = std::make_shared<MarkerLabelSet> (scheme);
    rig.sectionLane().setLabelSet (labelSet);
    rig.subSectionLane().setLabelSet (labelSet);

    // Checks every marker of a list against the colour its text has in the scheme. An empty list
    // is refused first, as the loop would otherwise pass without checking anything.
    const auto expectSchemeColours = [&] (const juce::ValueTree& list, const char* what)
    {
        ASSERT_GT (list.getNumChildren(), 0) << what;
        for (const auto& marker : list)
            EXPECT_EQ (ValueText::textToColour (marker[IDs::markerColor].toString()),
                       marker[IDs::markerText].toString() == "Verse" ? verse : chorus)
                << what << ": " << marker[IDs::markerText].toString() << " at " << (float) marker[IDs::startTime];
    };

    // Builds a fresh list from stored level 2 on each call, because no lane holds that level. It
    // uses EXPECT_TRUE since an ASSERT cannot be used in a function that returns a value.
    const auto levelOutOfView = [&sections]
    {
        juce::ValueTree list (IDs::SectionTimings);
        EXPECT_TRUE (sections.buildTimingsFromLevel (2, list, false));
        return list;
    };
    const auto expectStale = [&] (const juce::ValueTree& list, const char* what)
    {
        ASSERT_GT (list.getNumChildren(), 0) << what;
        for (const auto& marker : list)
            EXPECT_EQ (ValueText::textToColour (marker[IDs::markerColor].toString()), stale)
                << what << ": " << marker[IDs::markerText].toString() << " at " << (float) marker[IDs::startTime];
    };
    rig.undo.clearUndoHistory();

    rig.area->getLaneHeader (WorkAreaLayout::sectionLane)->menuResultHandler (20); // "Refresh Colors for track"

    expectSchemeColours (sections.getSectionTimings(), "the main sections shown");
    expectSchemeColours (sections.getSubSectionTimings(), "the level the sub-section lane shows");
    expectSchemeColours (levelOutOfView(), "a level out of view");

    // One step, undone and redone at once on every level it recoloured.
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Apply color scheme to track" });
    ASSERT_TRUE (rig.undo.undo());
    expectStale (sections.getSectionTimings(), "the main sections after Undo");
    expectStale (sections.getSubSectionTimings(), "the sub-sections after Undo");
    expectStale (levelOutOfView(), "a level out of view after Undo");
    // Nothing may remain after one undo; a step per level or per lane would leave more to undo
    // here.
    EXPECT_FALSE (rig.undo.canUndo());

    ASSERT_TRUE (rig.undo.redo());
    expectSchemeColours (sections.getSectionTimings(), "the main sections after Redo");
    expectSchemeColours (sections.getSubSectionTimings(), "the sub-sections after Redo");

    // Bringing level 2 into the main lane proves that the new colours were stored with the level
    // itself, not just painted on the lists that were on show.
    sections.setMainIndex (2, nullptr);
    ASSERT_EQ (sections.getMainIndex(), 2);
    expectSchemeColours (sections.getSectionTimings(), "a level out of view at the refresh");
}

// The scheme has nothing but the default label, so section, chord and note texts such as "Chorus",
// "A:min" and "Solo" match no label of their own and end up in its colour. That gives one expected
// colour for the three lanes, before and after undo.
TEST (SectionMarkerTrack, RefreshingTheColoursOfAllLanesIsOneUndoStep)
{
    SectionNotesLaneRig rig;
    rig.setSections (songSections);
    rig.setChords (chordsInTheFirstChorus);
    rig.setNotes ({ { 4, 6, "Intro" }, { 20, 22, "Solo" } });

    const juce::Colour stale (0xff808080), fresh (0xff445566);
    juce::ValueTree scheme ("LabelSet");
    scheme.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, MarkerLabelSet::defaultLabelName },
                                                      { IDs::color, ValueText::colourToText (fresh) } }),
                        nullptr);
    const auto labelSet = std::make_shared<MarkerLabelSet> (scheme);

    // Holds the lane by reference, so a lane taken from the constant array can still be given a
    // label set.
    struct Lane
    {
        const char* name;
        MarkerTrack& lane;
    };
    const Lane lanes[] = {
        { "sections", rig.sectionLane() },
        { "chords", rig.chordLane() },
        { "notes", rig.noteLane() },
    };
    for (const auto& [name, lane] : lanes)
    {
        lane.setLabelSet (labelSet);
        ASSERT_GT (lane.getListTree().getNumChildren(), 0) << name;
        for (auto marker : lane.getListTree())
            marker.setProperty (IDs::markerColor, ValueText::colourToText (stale), nullptr);
    }
    rig.undo.clearUndoHistory();

    // Reads the lanes' trees anew at each call, so the same check serves the refresh, the undo and
    // the redo.
    const auto expectColour = [&] (juce::Colour expected, const char* when)
    {
        for (const auto& [name, lane] : lanes)
            for (const auto& marker : lane.getListTree())
                EXPECT_EQ (ValueText::textToColour (marker[IDs::markerColor].toString()), expected)
                    << name << " " << when << ": " << marker[IDs::markerText].toString();
    };

    // The command comes from the chord lane's header, yet sections and notes must change too.
    rig.area->getLaneHeader (WorkAreaLayout::chordLane)->menuResultHandler (22); // "Refresh Colors for ALL tracks"
    expectColour (fresh, "after the refresh");
    EXPECT_EQ (rig.undoNames(), std::vector<juce::String> { "Refresh All track colors" });

    ASSERT_TRUE (rig.undo.undo());
    expectColour (stale, "after one Undo");
    EXPECT_FALSE (rig.undo.canUndo());

    ASSERT_TRUE (rig.undo.redo());
    expectColour (fresh, "after Redo");
}
