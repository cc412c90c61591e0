#include "audio/AudioEngine.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/FakeAudioHardware.h"
#include "support/PianoBarFixtures.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ChordLabelEditor.h"
#include "ui/markers/ChordLaneEdits.h"
#include "ui/markers/ChordMarker.h"
#include "ui/markers/ChordMarkerTrack.h"
#include "ui/markers/MarkerEditControl.h"

#include <gtest/gtest.h>

namespace chord_marker_track_tests
{
struct Chord
{
    double start, end;
    const char* label;
};

/** The chord lane of a 16 s song in 4/4 (beats 0.5 s apart, bars of 2 s), 50 pixels a second,
    over the application's chord and piano models.
*/
struct ChordLaneRig : ::testing::Test, lyrevale::test::ConnectedPianoBar
{
    ChordLaneRig()
    {
        labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults());
        context.markerLabelSets = &labelSets;
        context.store.add (viewArea);
        context.store.add (grid.beats);
        context.store.add (chords);
        viewArea.totalRange = juce::Range<double> (0.0, 16.0);
        viewArea.visibleRange = juce::Range<double> (0.0, 16.0);
        grid.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 8), 16.0,
                            { TimeSignature { 0.0, 4, 4, 0, false } });
    }

    ~ChordLaneRig() override
    {
        lane.reset();
        context.markerLabelSets = nullptr;
    }

    void loadSong (const std::vector<Chord>& song, const juce::String& key = "C",
                   const juce::String& colour = "ff336699")
    {
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, key, nullptr);
        juce::ValueTree track (IDs::Chords);

        for (const auto& chord : song)
        {
            juce::ValueTree marker (IDs::Marker);
            marker.setProperty (IDs::startTime, chord.start, nullptr);
            marker.setProperty (IDs::endTime, chord.end, nullptr);
            marker.setProperty (IDs::markerText, chord.label, nullptr);
            if (colour.isNotEmpty())
                marker.setProperty (IDs::markerColor, colour, nullptr);
            track.appendChild (marker, nullptr);
        }

        tonal.appendChild (track, nullptr);
        chords.loadState (tonal, &undo);

        lane = ChordMarkerTrack::create (chords.chords, &viewArea, &grid.beats);
        lane->setLookAndFeel (&lookAndFeel);
        lane->setMarkersTree (chords.chords, &undo);
        lane->rebuildFromTree();
        lane->setBounds (0, 0, 800, 40);
    }

    ChordMarker& chord (int index)
    {
        auto* marker = dynamic_cast<ChordMarker*> (lane->getMarker (index));
        jassert (marker != nullptr);
        return *marker;
    }

    juce::String starts()
    {
        juce::StringArray times;
        for (auto marker : chords.chords)
            times.add (juce::String ((double) marker.getProperty (IDs::startTime), 2));
        return times.joinIntoString (" ");
    }

    juce::String labels()
    {
        juce::StringArray texts;
        for (auto marker : chords.chords)
            texts.add (marker.getProperty (IDs::markerText).toString() + "@"
                       + juce::String ((double) marker.getProperty (IDs::startTime), 1) + "-"
                       + juce::String ((double) marker.getProperty (IDs::endTime), 1));
        return texts.joinIntoString (" ");
    }

    juce::MouseEvent mouseAt (juce::Point<float> position, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 position,
                 mods,
                 juce::MouseInputSource::defaultPressure,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 lane.get(),
                 lane.get(),
                 now,
                 position,
                 now,
                 1,
                 false };
    }

    juce::String takeChordNotesOn() { return lyrevale::test::takeChordNotesOn (pianoBar); }

    AppLookAndFeel lookAndFeel;
    MarkerLabelSets labelSets;
    lyrevale::test::BeatGridModels grid;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    ChordsDataModel chords;
    juce::UndoManager undo;
    std::unique_ptr<ChordMarkerTrack> lane;
};

const std::vector<Chord> fourChords { { 0.0, 2.0, "C:maj7" }, { 2.0, 4.0, "A:min/b3" }, { 4.0, 6.0, "F:maj" },
                                      { 6.0, 16.0, "G:7(b9)" } };
} // namespace chord_marker_track_tests

using chord_marker_track_tests::ChordLaneRig;
using chord_marker_track_tests::fourChords;

TEST_F (ChordLaneRig, ShowsEveryChordInTheKeyTranspositionAndNotationOfTheChordsModel)
{
    loadSong (fourChords, "C");

    const auto expectShown = [this] (int transpose, int key, int format) {
        for (int i = 0; i < lane->getNumMarkers(); ++i)
            EXPECT_EQ (chord (i).getDisplayText(),
                       chordDisplayText (chord (i).markerText.get(), transpose, key, format, false))
                << i << " transposed " << transpose << " key " << key << " format " << format;
    };

    expectShown (0, 0, 0);

    chords.setUserTranspose (2, &undo);
    EXPECT_EQ (lane->getTransposeSemitones(), 2);
    EXPECT_EQ (lane->getSongKeyIndex(), 2) << "the shown key is D";
    expectShown (2, 2, 0);

    chords.setNotationFormat (2);
    expectShown (2, 2, 2);

    // A new chord reads "C" with the scheme's default colour; a split chord is shown as the others.
    juce::String name, colourText;
    labelSets.getChordLabelSet()->getDefaultColour (name, colourText);
    juce::ValueTree fresh (IDs::Marker);
    lane->initNewMarkerTree (fresh, 1.0f);
    EXPECT_EQ (fresh[IDs::markerText].toString(), "C");
    EXPECT_EQ (fresh[IDs::markerColor].toString(), colourText);

    auto* added = dynamic_cast<ChordMarker*> (lane->addMarker (5.0f, -1, -1, nullptr));
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getDisplayText(), chordDisplayText (added->markerText.get(), 2, 2, 2, false));

    // A changed label is shown at once, undo included.
    undo.beginNewTransaction();
    chord (0).setText ("E:min", &undo);
    EXPECT_EQ (chord (0).getDisplayText(), chordDisplayText ("E:min", 2, 2, 2, false));
    undo.undo();
    EXPECT_EQ (chord (0).getDisplayText(), chordDisplayText ("C:maj7", 2, 2, 2, false));

    // A label of the scheme gives a chord its colour only.
    lane->applyLabelToMarker ("Verse", "ff112233", &chord (1));
    EXPECT_EQ (chord (1).markerText.get(), "A:min/b3");
    EXPECT_EQ (chord (1).markerColor.get(), juce::Colour (0xff112233));
}

TEST_F (ChordLaneRig, WhiteChordsOfOlderSongsTakeTheThemesChordColour)
{
    struct Case
    {
        const char* firstColour;
        juce::uint32 expected;
    };

    const Case cases[] = {
        { "ffffffff", 0xffe1dfdf },
        { "0xFFFFFFFF", 0xffe1dfdf },
        { "", 0xffe1dfdf },
        { "ff336699", 0xff336699 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstColour);
        loadSong (fourChords, "C", "ff336699");
        chords.chords.getChild (0).setProperty (IDs::markerColor, c.firstColour, nullptr);
        if (juce::String (c.firstColour).isEmpty())
            chords.chords.getChild (0).removeProperty (IDs::markerColor, nullptr);

        lane->setMarkersTree (juce::ValueTree (IDs::Chords), &undo);
        lane->setMarkersTree (chords.chords, &undo);
        lane->rebuildFromTree();

        for (int i = 1; i < lane->getNumMarkers(); ++i)
            EXPECT_EQ (chord (i).markerColor.get(), juce::Colour (c.expected)) << i;
    }
}

TEST_F (ChordLaneRig, TidyAlignsTheSelectedBarToBeatsAsOneUndoStep)
{
    loadSong ({ { 0.0, 0.6, "C" }, { 0.6, 1.1, "F" }, { 1.1, 2.3, "G" }, { 2.3, 2.9, "A:min" }, { 2.9, 16.0, "E" } });
    const auto before = chords.chords.createCopy();

    // One chord selected: the chords before it in its bar come along; the selection goes.
    lane->selectOnlyMarker (lane->getMarker (2));
    lane->tidyUpTimings (ChordMarkerTrack::beatAlignmentSnapValue, true);
    EXPECT_EQ (starts(), "0.00 0.50 1.00 2.30 2.90");
    EXPECT_EQ (undo.getUndoDescription(), "Tidy up timings");
    EXPECT_FALSE (lane->isMarkerSelected (lane->getMarker (2)));
    EXPECT_DOUBLE_EQ ((double) chords.chords.getChild (2).getProperty (IDs::endTime), 2.3) << "ends joined";

    undo.undo();
    EXPECT_TRUE (chords.chords.isEquivalentTo (before));

    // Two selected chords stay selected; nothing selected tidies every chord.
    lane->selectOnlyMarker (lane->getMarker (3));
    lane->selectMarker (lane->getMarker (4));
    lane->tidyUpTimings (ChordMarkerTrack::beatAlignmentSnapValue, true);
    EXPECT_EQ (starts(), "0.00 0.60 1.10 2.00 3.00") << "the chord a beat after the bar line goes onto it";
    EXPECT_TRUE (lane->isMarkerSelected (lane->getMarker (4)));

    lane->deselectAllMarkers();
    lane->tidyUpTimings (ChordMarkerTrack::beatAlignmentSnapValue, true);
    EXPECT_EQ (starts(), "0.00 0.50 1.00 2.00 3.00");
}

TEST_F (ChordLaneRig, TidyNeverPutsAChordOntoTheSongsEnd)
{
    // The last chord starts a tenth of a second before the song's end at 16 s, nearest the beat
    // there: it stays where it is instead of being left with no length at the end.
    loadSong ({ { 0.0, 2.2, "C" }, { 2.2, 15.9, "F" }, { 15.9, 16.0, "G" } });

    lane->tidyUpTimings (ChordMarkerTrack::beatAlignmentSnapValue, true);

    EXPECT_EQ (labels(), "C@0.0-2.0 F@2.0-15.9 G@15.9-16.0");
    EXPECT_EQ (undo.getUndoDescription(), "Tidy up timings");
}

TEST_F (ChordLaneRig, DeletingAllChordsLeavesNoChordOverTheSong)
{
    // The lane's "Delete all markers" leaves what the Edit menu's delete of all chords leaves:
    // one stretch of no chord, not a chord that would sound and be printed in every bar.
    loadSong ({ { 0.0, 2.0, "C" }, { 2.0, 6.0, "F" }, { 6.0, 16.0, "G" } });
    const auto before = chords.chords.createCopy();

    lane->deleteAllMarkers();

    EXPECT_EQ (labels(), "N@0.0-16.0");
    EXPECT_EQ (undo.getUndoDescription(), "Delete all markers");
    undo.undo();
    EXPECT_TRUE (chords.chords.isEquivalentTo (before));

    // A new chord on an empty lane is still a C.
    chords.chords.removeAllChildren (nullptr);
    lane->addMarker (4.0f, -1, -1, nullptr);
    EXPECT_EQ (chord (0).markerText.get(), "C");
}

TEST_F (ChordLaneRig, SimplifyingMergesChordsThatBecomeEqualAsOneUndoStep)
{
    loadSong ({ { 0.0, 2.0, "C:maj7" }, { 2.0, 4.0, "C:maj9" }, { 4.0, 6.0, "A:min7/b3" }, { 6.0, 16.0, "G:7(b9)" } });
    context.settings->setSimplifyChords (0);
    context.settings->setSimplifyChordsShowBass (false);
    const auto before = chords.chords.createCopy();

    // A single chord whose neighbours differ only changes its text.
    lane->selectOnlyMarker (lane->getMarker (2));
    ChordMarkerTrack::simplifyChords (*lane, true, false);
    EXPECT_EQ (labels(), "C:maj7@0.0-2.0 C:maj9@2.0-4.0 A:m@4.0-6.0 G:7(b9)@6.0-16.0");
    EXPECT_EQ (undo.getUndoDescription(), "simplify chords");
    undo.undo();
    EXPECT_TRUE (chords.chords.isEquivalentTo (before));

    // All chords: equal neighbours become one marker that spans both.
    lane->deselectAllMarkers();
    ChordMarkerTrack::simplifyChords (*lane, true, false);
    EXPECT_EQ (labels(), "C@0.0-4.0 A:m@4.0-6.0 G@6.0-16.0");
    EXPECT_EQ (lane->getNumMarkers(), 3);
    undo.undo();
    EXPECT_TRUE (chords.chords.isEquivalentTo (before));
    EXPECT_EQ (lane->getNumMarkers(), 4);
}

TEST_F (ChordLaneRig, SimplifyingSelectedChordsApartKeepsEveryChordAndTheChordsBetweenThem)
{
    loadSong ({ { 0.0, 2.0, "C:maj7" }, { 2.0, 4.0, "G:7" }, { 4.0, 6.0, "C:maj9" }, { 6.0, 16.0, "D:min7" } });
    context.settings->setSimplifyChords (0);
    context.settings->setSimplifyChordsShowBass (false);
    const auto before = chords.chords.createCopy();

    // The first and third chords both become C, but the G between them is not part of the
    // selection: nothing merges across it and it keeps its own span.
    lane->selectOnlyMarker (lane->getMarker (0));
    lane->selectMarker (lane->getMarker (2));
    ChordMarkerTrack::simplifyChords (*lane, true, false);
    EXPECT_EQ (labels(), "C@0.0-2.0 G:7@2.0-4.0 C@4.0-6.0 D:min7@6.0-16.0");
    EXPECT_EQ (lane->getNumMarkers(), 4);
    undo.undo();
    EXPECT_TRUE (chords.chords.isEquivalentTo (before));

    // Neighbours in a selection still merge.
    lane->selectOnlyMarker (lane->getMarker (0));
    lane->selectMarker (lane->getMarker (1));
    lane->getMarker (1)->setText ("C:maj9", &undo);
    ChordMarkerTrack::simplifyChords (*lane, true, false);
    EXPECT_EQ (labels(), "C@0.0-4.0 C:maj9@4.0-6.0 D:min7@6.0-16.0");
}

TEST_F (ChordLaneRig, AClickOnOneChordPlaysItTransposedUntilTheButtonIsReleased)
{
    loadSong (fourChords);
    chords.setUserTranspose (2, &undo);

    lyrevale::test::FakeAudioHardware hardware ({ { "Speakers", 2 } });
    AudioEngine engine (hardware.makeDeviceTypes());
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    synthFactory.setFormatManager (&engine.getFormatManager());
    pianoBar.setDeviceManager (*engine.getDeviceManager());
    ASSERT_TRUE (pianoBar.isAudioAttached());

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> onFChord (250.0f, 20.0f);

    lane->mouseDown (mouseAt (onFChord, left));
    EXPECT_EQ (takeChordNotesOn(), "43 55 59 62") << "F major raised to G";
    lane->mouseUp (mouseAt (onFChord, left));
    EXPECT_EQ (pianoBar.soundingChordNotes.size(), 0u);

    for (auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                           juce::ModifierKeys::altModifier })
    {
        lane->selectOnlyMarker (lane->getMarker (2));
        lane->mouseDown (mouseAt (onFChord, left.withFlags (modifier)));
        lane->mouseUp (mouseAt (onFChord, left.withFlags (modifier)));
        EXPECT_EQ (takeChordNotesOn(), "") << modifier;
    }

    // A lane greyed out while its chords are analysed ignores the press: nothing sounds.
    lane->selectMarkerAt (5.0);
    lane->setEnabled (false);
    lane->mouseDown (mouseAt (onFChord, left));
    EXPECT_EQ (takeChordNotesOn(), "") << "disabled lane";
    lane->mouseUp (mouseAt (onFChord, left));
    lane->setEnabled (true);

    context.settings->setClickPlaysChords (false);
    lane->selectOnlyMarker (lane->getMarker (2));
    lane->mouseDown (mouseAt (onFChord, left));
    EXPECT_EQ (takeChordNotesOn(), "");
    lane->mouseUp (mouseAt (onFChord, left));

    lane.reset();
    pianoBar.releaseSynths();
    synthFactory.setFormatManager (&formats);
}

TEST_F (ChordLaneRig, ASongWithChordsShowsTheirSymbolsOnTheLane)
{
    // Dark chords: the symbols are drawn in white on them.
    loadSong ({ { 0.0, 3.0, "C:maj7" }, { 3.0, 6.0, "A:min/b3" }, { 6.0, 9.0, "F:maj" }, { 9.0, 16.0, "G:7(b9)" } },
              "C", "ff203050");
    const auto image = lane->createComponentSnapshot (lane->getLocalBounds());
    lyrevale::test::savePng (image, "chord-lane.png");

    const auto brightPixels = [&image] (juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f)
                    ++count;
        return count;
    };

    // Each chord's symbol at the left of its marker (150 pixels per chord, 50 per second) ...
    for (auto start : { 0, 150, 300, 450 })
        EXPECT_GT (brightPixels ({ start + 3, 3, 80, 34 }), 40) << "no symbol drawn at x " << start;

    // ... and nothing but the chord's colour further right.
    for (auto start : { 0, 150, 300 })
        EXPECT_EQ (brightPixels ({ start + 110, 3, 36, 34 }), 0) << "at x " << start;
    EXPECT_EQ (brightPixels ({ 620, 3, 170, 34 }), 0);
}

TEST_F (ChordLaneRig, EditsThroughTheChordEditorAreOneUndoStepOfTheChordsText)
{
    loadSong (fourChords);
    std::unique_ptr<MarkerEditControl> popup (lane->CreateMarkerEditor (lane.get()));
    popup->onFinished = [] (bool) {};
    auto* editor = dynamic_cast<ChordLabelEditor*> (&popup->getEditor());
    ASSERT_NE (editor, nullptr);

    std::vector<GenericMarker*> edited { lane->getMarker (2) };
    lane->selectOnlyMarker (lane->getMarker (2));
    popup->setMarkers (edited, 0);
    lyrevale::test::pumpMessagesUntil ([&] { return !popup->isLoading(); }, 5000);
    lyrevale::test::drainPostedMessages();
    undo.clearUndoHistory();
    const auto before = chords.chords.createCopy();

    const auto click = [] (GroupToggleButtons& group, const juce::String& id) {
        group.findButton (id)->triggerClick();
        lyrevale::test::drainPostedMessages();
    };

    click (editor->getBaseButtons(), "min");
    EXPECT_EQ (chord (2).markerText.get(), "F:m");
    click (editor->getExtendedFormButtons(), "7");
    EXPECT_EQ (chord (2).markerText.get(), "F:m7");
    const auto afterBoth = chords.chords.createCopy();

    // The clicks edit the popup's one text field: together they are one undo step of that field.
    EXPECT_EQ (undo.getUndoDescription(), "Chords marker text");
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (chords.chords.isEquivalentTo (before));
    EXPECT_FALSE (undo.canUndo());
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (chords.chords.isEquivalentTo (afterBoth));

    popup.reset();
}

// Chords too narrow for their symbol on one line stack it (root and quality over the bass); the
// first line stays inside the lane, also at the largest lane height, instead of losing its top.
TEST_F (ChordLaneRig, StackedChordSymbolsKeepTheirTopLineInsideTheLane)
{
    struct Case
    {
        float scale;
        int height;
    };

    for (const auto& c : { Case { 1.0f, 40 }, Case { 2.0f, 80 } })
    {
        SCOPED_TRACE ("lane scale " + juce::String (c.scale));
        AppLookAndFeel::setMarkerTracksScale (c.scale);
        // Dark chords half a second (25 pixels) long: the symbols are drawn in white and stacked.
        loadSong ({ { 0.0, 0.5, "B:maj/b7" }, { 0.5, 1.0, "B:maj/5" }, { 1.0, 1.5, "A:min7/b3" },
                    { 1.5, 16.0, "N" } },
                  "C", "ff203050");
        lane->setBounds (0, 0, 800, c.height);
        const auto image = lane->createComponentSnapshot (lane->getLocalBounds());
        lyrevale::test::savePng (image, "chord-lane-stacked-" + juce::String (c.height) + ".png");

        // The rows of each chord that hold any of its symbol's white.
        for (auto start : { 0, 25, 50 })
        {
            SCOPED_TRACE ("chord at x " + juce::String (start));
            std::vector<int> rows;
            for (int y = 0; y < c.height; ++y)
                for (int x = start + 2; x < start + 24; ++x)
                    if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f)
                    {
                        rows.push_back (y);
                        break;
                    }

            ASSERT_FALSE (rows.empty());
            EXPECT_GE (rows.front(), 2) << "the symbol's first line is cut at the lane's top";
            EXPECT_LE (rows.back(), c.height - 3) << "the symbol's last line is cut at the lane's bottom";
            // Two lines: a gap of rows without white between them.
            EXPECT_GT (rows.back() - rows.front() + 1, (int) rows.size());
        }
    }

    AppLookAndFeel::setMarkerTracksScale (1.0f);
}

// A bar that repeats the chord before it shows the repeat sign in the middle of its marker, where
// the other chords keep their symbols at the left.
TEST_F (ChordLaneRig, ARepeatedBarShowsItsSignInTheMiddleOfTheChord)
{
    loadSong ({ { 0.0, 3.0, "C:maj" }, { 3.0, 6.0, "%" }, { 6.0, 16.0, "G:7" } }, "C", "ff203050");
    const auto image = lane->createComponentSnapshot (lane->getLocalBounds());
    lyrevale::test::savePng (image, "chord-lane-repeat.png");

    // The columns of the repeat marker (150..300 pixels) that hold any of its symbol's white.
    std::vector<int> columns;
    for (int x = 152; x < 298; ++x)
        for (int y = 3; y < 37; ++y)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f)
            {
                columns.push_back (x);
                break;
            }

    ASSERT_FALSE (columns.empty()) << "no repeat sign drawn";
    const auto middle = (columns.front() + columns.back()) / 2;
    EXPECT_NEAR (middle, 225, 6) << "the sign spans x " << columns.front() << " to " << columns.back();
}
