/*
 * Builds small songs out of marker trees, lets a SongSheetDataModel turn them into bars, chords,
 * sections and sheet parts, and compares the result with worked-out values. A test normally fills
 * the fixture first and then binds it, because binding builds the sheet on the spot, so the
 * records can be read straight away. Edits made after binding only mark a rebuild as pending: a
 * test must then either call rebuild() itself or pump messages until the rebuild has run. A
 * counting listener, attached before any song is bound, shows how often the model reported each
 * kind of change.
 */
#include "songsheet/SongSheetFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray chordTexts (const SongSheetBar& bar)
{
    juce::StringArray texts;
    for (const auto& chord : bar.chords)
        texts.add (chord.text + "@" + juce::String (chord.time, 2));
    return texts;
}

// Holds a model without a song, its settings and a listener that counts notifications. Each test,
// or each case in a loop, takes a fresh one, so the counts start from zero and no chords are left
// from an earlier case.
struct ModelRig
{
    // A ValueTree is a handle to shared data, so this one and the handle given to the model see
    // the same properties; that lets tests read what the model saved and plant values for it to
    // load.
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;
    SongSheetCounter counter;

    ModelRig()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        model.addListener (&counter);
    }

    // Members are destroyed in reverse order, so the counter goes before the model. Taking it off
    // the listener list here keeps the model from holding a pointer to a dead listener.
    ~ModelRig() { model.removeListener (&counter); }
};
} // namespace

// Over 2 and 4 the slots equal the numerator, while eighths are grouped: 6/8 and 7/8 give 2, 9/8
// and 12/8 give 4. From 16/8 on, the eighths rows match the whole quotient by four, so 18/8 gives
// 4 and 99/8 gives 24. A numerator of 0 still yields one slot.
TEST (SongSheetDataModel, BeatSlotsFollowTheMetreTableAndNeverVanish)
{
    struct Case
    {
        int numerator, denominator, slots;
    };
    const Case cases[] {
        { 4, 4, 4 },   { 3, 4, 3 },  { 5, 2, 5 },   { 7, 8, 2 },   { 6, 8, 2 },   { 9, 8, 4 },   { 12, 8, 4 },
        { 12, 16, 2 }, { 3, 8, 1 },  { 10, 8, 5 },  { 13, 8, 7 },  { 15, 8, 5 },  { 16, 8, 4 },  { 1, 16, 1 },
        { 0, 8, 1 },   { 17, 8, 4 }, { 18, 8, 4 },  { 34, 16, 4 }, { 99, 8, 24 }, { 0, 4, 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SongSheetDataModel::beatSlotsFor (c.numerator, c.denominator), c.slots)
            << c.numerator << "/" << c.denominator;
        // Checks the lower bound apart from the table, so that a row edited to expect 0 would
        // still fail.
        EXPECT_GE (SongSheetDataModel::beatSlotsFor (c.numerator, c.denominator), 1);
    }
}

// Eight bars give nine records, since the last one only marks where the song ends.
TEST (SongSheetDataModel, BuildsBarsWithAnEndMarkerAndTheTimeSignaturesOfTheMarkers)
{
    ModelRig rig;
    rig.song.setBars (8, 2.0);
    rig.song.addSection (0.0, 16.0, "Verse");
    rig.song.addTimeSignature (0.0, "4/4");
    rig.song.addTimeSignature (8.02, "7/8");   // snaps to the bar line at 8 s
    rig.song.addTimeSignature (12.0, "3");      // a numerator alone counts over 4
    rig.song.bind (rig.model);

    const auto& bars = rig.model.getBars();
    ASSERT_EQ (bars.size(), 9u);
    EXPECT_DOUBLE_EQ (bars.back().time, 16.0);
    EXPECT_EQ (bars.back().barEnd, 3);

    struct Expect
    {
        int numerator, denominator, slots;
    };
    // A signature holds until the next one: 4/4 for bars 0 to 3, 7/8 from 8 s for bars 4 and 5,
    // 3/4 from 12 s for bars 6 and 7. The end marker is left out of the table.
    const Expect expected[] { { 4, 4, 4 }, { 4, 4, 4 }, { 4, 4, 4 }, { 4, 4, 4 }, { 7, 8, 2 }, { 7, 8, 2 },
                              { 3, 4, 3 }, { 3, 4, 3 } };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (bars[i].numerator, expected[i].numerator) << i;
        EXPECT_EQ (bars[i].denominator, expected[i].denominator) << i;
        EXPECT_EQ (bars[i].beatSlots, expected[i].slots) << i;
    }
    // Binding hands over several trees at once, yet must report a single reset and a single
    // rebuild.
    EXPECT_EQ (rig.counter.resets, 1);
    EXPECT_EQ (rig.counter.rebuilds, 1);
}

// The limit applies to the part of the chord inside each bar, not to its whole length, so one
// chord can pass in one bar and fail in the next.
TEST (SongSheetDataModel, ChordsBelongToABarOnlyWhenTheyLastMoreThanFiftyMillisecondsInIt)
{
    struct Case
    {
        const char* what;
        double start, end;
        juce::StringArray bar0, bar1;
    };
    // The bar line lies at 2.0 s. A chord from 1.96 has only 40 ms in bar 0 and is dropped there,
    // but its 1.5 s in bar 1 count, and it is written at 2.00 and not at 1.96. The rows with a
    // chord in both bars also depend on chordEveryBar being on, as it is in the settings'
    // defaults.
    const Case cases[] {
        { "ends 30 ms into the bar", 0.5, 2.03, { "C@0.50" }, {} },
        { "ends 60 ms into the bar", 0.5, 2.06, { "C@0.50" }, { "C@2.00" } },
        { "starts 40 ms before the next bar", 1.96, 3.5, {}, { "C@2.00" } },
        { "starts 60 ms before the next bar", 1.94, 3.5, { "C@1.94" }, { "C@2.00" } },
        { "lasts 30 ms from the bar line", 2.0, 2.03, {}, {} },
    };

    for (const auto& c : cases)
    {
        ModelRig rig;
        rig.song.setBars (3, 2.0);
        rig.song.addSection (0.0, 6.0, "A");
        rig.song.addChord (c.start, c.end, "C");
        rig.song.bind (rig.model);

        const auto& bars = rig.model.getBars();
        EXPECT_EQ (chordTexts (bars[0]), c.bar0) << c.what;
        EXPECT_EQ (chordTexts (bars[1]), c.bar1) << c.what;
    }
}

TEST (SongSheetDataModel, AHeldChordIsWrittenInEveryBarOnlyWithChordEveryBar)
{
    for (const auto everyBar : { true, false })
    {
        ModelRig rig;
        auto options = rig.model.getOptions();
        options.chordEveryBar = everyBar;
        // Set before the song is bound, so that the first build already follows the choice; a
        // change afterwards would only leave a rebuild pending. The false keeps the option out of
        // the settings.
        rig.model.setOptions (options, false);

        rig.song.setBars (4, 2.0);
        rig.song.addSection (0.0, 8.0, "A");
        // Covers bars 0 to 2. Its repeats carry the start of their bar, 2.00 and 4.00, while bar 0
        // and the new chord in bar 3 are written with either setting, because the chords really
        // begin there.
        rig.song.addChord (0.0, 6.0, "G:7");
        rig.song.addChord (6.0, 8.0, "C");
        rig.song.bind (rig.model);

        const auto& bars = rig.model.getBars();
        EXPECT_EQ (chordTexts (bars[0]), juce::StringArray ({ "G:7@0.00" }));
        EXPECT_EQ (chordTexts (bars[1]), everyBar ? juce::StringArray ({ "G:7@2.00" }) : juce::StringArray());
        EXPECT_EQ (chordTexts (bars[2]), everyBar ? juce::StringArray ({ "G:7@4.00" }) : juce::StringArray());
        EXPECT_EQ (chordTexts (bars[3]), juce::StringArray ({ "C@6.00" }));
    }
}

TEST (SongSheetDataModel, SectionsMarkTheirLastBarsAndTextLinesNeedSections)
{
    ModelRig rig;
    rig.song.setBars (6, 2.0);
    rig.song.lyric.appendChild (SongSheetFixture::marker (1.0, 1.0, "hello"), nullptr);
    rig.song.notes.appendChild (SongSheetFixture::marker (3.0, 3.0, "riff"), nullptr);
    rig.song.bind (rig.model);
    // The bars exist by now, but without a section neither the lyric nor the note has a place on
    // the sheet, so the lyric list stays empty.
    EXPECT_TRUE (rig.model.getSections().empty());
    EXPECT_TRUE (rig.model.getLyricLines().empty());

    // Sub-sections alone still make a sheet.
    rig.song.addSection (0.0, 4.0, "Intro", "SubSectionTimings");
    rig.song.addSection (4.0, 12.0, "Verse", "SubSectionTimings");
    // Rebuilds at once instead of waiting for the message loop to handle the added sections.
    rig.model.rebuild();

    const auto& sections = rig.model.getSections();
    ASSERT_EQ (sections.size(), 2u);
    // endBar is exclusive: the first section holds bars 0 and 1, and the second ends at 6, the
    // index of the end marker.
    EXPECT_EQ (sections[0].startBar, 0);
    EXPECT_EQ (sections[0].endBar, 2);
    EXPECT_EQ (sections[1].endBar, 6);
    // A section's last bar gets 2 and the song's last bar gets 3. Bar 5 is both, and the song's
    // end wins.
    EXPECT_EQ (rig.model.getBars()[1].barEnd, 2);
    EXPECT_EQ (rig.model.getBars()[5].barEnd, 3);
    ASSERT_EQ (rig.model.getLyricLines().size(), 1u);
    EXPECT_EQ (rig.model.getLyricLines()[0].text, "hello");
    ASSERT_EQ (rig.model.getNoteLines().size(), 1u);

    struct Lookup
    {
        double time;
        int bar, nearest, section;
    };
    // barIndexAt takes the bar that contains the time, nearestBarIndex the closest bar line: 3.96
    // s is still in bar 1 but nearest to bar 2. Times outside the song are clamped, so -1 gives
    // bar 0 and 99 gives the end marker, 6, which still answers with the last section.
    const Lookup lookups[] { { 0.0, 0, 0, 0 },   { 1.99, 0, 1, 0 }, { 2.0005, 1, 1, 0 }, { 3.96, 1, 2, 0 },
                             { 4.5, 2, 2, 1 },   { 12.0, 6, 6, 1 },  { 99.0, 6, 6, 1 },   { -1.0, 0, 0, 0 } };
    for (const auto& l : lookups)
    {
        EXPECT_EQ (rig.model.barIndexAt (l.time), l.bar) << l.time;
        EXPECT_EQ (rig.model.nearestBarIndex (l.time), l.nearest) << l.time;
        EXPECT_EQ (rig.model.sectionIndexAt (l.time), l.section) << l.time;
    }
}

TEST (SongSheetDataModel, ZoomIsClampedAndOnlyChangesNotify)
{
    ModelRig rig;
    struct Case
    {
        int requested, stored, notifications;
    };
    // The notification counts add up over the rows. Asking for 200 when 200 is already stored
    // leaves the count at 2, and 95 shows that values within the range are not rounded to steps.
    const Case cases[] { { 5, 10, 1 }, { 250, 200, 2 }, { 200, 200, 2 }, { 95, 95, 3 } };
    for (const auto& c : cases)
    {
        rig.model.setZoomLevel (c.requested);
        EXPECT_EQ (rig.model.getZoomLevel(), c.stored) << c.requested;
        EXPECT_EQ ((int) rig.settings["ZoomLevel"], c.stored) << c.requested;
        EXPECT_EQ (rig.counter.zooms, c.notifications) << c.requested;
    }
}

TEST (SongSheetDataModel, OptionsNotifyOnChangeAndSaveWhenAsked)
{
    ModelRig rig;
    // The model's options come from the settings' defaults, which differ from those of a plain
    // SongSheetOptions: a bar width of 40 against 55, lyrics shown against hidden. Code that wants
    // to change one option must therefore start from getOptions().
    const auto stored = rig.model.getOptions();
    EXPECT_TRUE (stored.showLyrics);   // the settings' default
    EXPECT_EQ (stored.barWidth, 40);
    EXPECT_FALSE (SongSheetOptions().showLyrics);
    EXPECT_EQ (SongSheetOptions().barWidth, 55);

    rig.model.setOptions (stored, false);
    EXPECT_EQ (rig.counter.options, 0);
    EXPECT_FALSE (rig.settings.hasProperty ("BarWidth"));

    // Asking to save writes the options and notifies even when none of them has changed.
    rig.model.setOptions (stored, true);
    EXPECT_EQ (rig.counter.options, 1);
    EXPECT_EQ ((int) rig.settings["BarWidth"], 40);

    auto wider = stored;
    wider.barWidth = 70;
    // Takes effect and notifies without being saved, so the settings keep the 40 written before.
    rig.model.setOptions (wider, false);
    EXPECT_EQ (rig.counter.options, 2);
    EXPECT_EQ ((int) rig.settings["BarWidth"], 40);
    EXPECT_FALSE (rig.model.isRebuildPending()); // a drawing option does not rebuild

    auto everyBar = wider;
    // This option decides which chords the bars contain, so unlike the bar width it needs the bars
    // built anew.
    everyBar.chordEveryBar = false;
    rig.model.setOptions (everyBar, false);
    EXPECT_TRUE (rig.model.isRebuildPending());

    // Options stored by an earlier run are read back.
    rig.settings.setProperty ("ShowStaff", false, nullptr);
    rig.model.loadOptions();
    EXPECT_FALSE (rig.model.getOptions().showStaff);
}

TEST (SongSheetDataModel, ChangesRebuildOnceAfterABurstAndWaitForMarkerDrags)
{
    ModelRig rig;
    rig.song.setBars (4, 2.0);
    rig.song.addSection (0.0, 8.0, "A");
    rig.song.bind (rig.model);
    // Binding has already caused a rebuild, so the checks below count from this baseline.
    const auto before = rig.counter.rebuilds;

    // A burst of changes rebuilds once.
    rig.song.addChord (0.0, 2.0, "C");
    rig.song.addChord (2.0, 4.0, "F");
    // No messages have been pumped yet: listeners hear of added markers right away, while the
    // rebuild comes later.
    EXPECT_GE (rig.counter.children, 2);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return rig.counter.rebuilds > before; }, 5000));
    // Waits on after the first rebuild, so that a second one from the same burst would have time
    // to show up in the count.
    lyrevale::test::pumpMessages (80);
    EXPECT_EQ (rig.counter.rebuilds, before + 1);
    EXPECT_EQ (rig.model.getBars()[1].chords.size(), 1u);

    // While a marker is dragged nothing is rebuilt; the change lands after the last end.
    rig.model.beginSuspendUpdates();
    rig.song.tonal.getChildWithName ("Chords").getChild (1).setProperty ("markerText", "G", nullptr);
    // Gives a rebuild that wrongly ignored the suspension the time to run before the count is
    // checked.
    lyrevale::test::pumpMessages (80);
    EXPECT_EQ (rig.counter.rebuilds, before + 1);
    rig.model.endSuspendUpdates();
    rig.model.endSuspendUpdates(); // an unpaired end is ignored
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return rig.counter.rebuilds > before + 1; }, 5000));
    EXPECT_EQ (rig.model.getBars()[1].chords[0].text, "G");

    // Another drag right after starts from a count of zero again.
    rig.model.beginSuspendUpdates();
    rig.song.tonal.getChildWithName ("Chords").getChild (1).setProperty ("markerText", "A", nullptr);
    rig.model.endSuspendUpdates();
    // Had the unpaired end above pushed the count below zero, suspending and resuming would no
    // longer pair up here. The flag is read without pumping messages, so it shows that the edit
    // was noted as soon as the drag ended.
    EXPECT_TRUE (rig.model.isRebuildPending());

    // Marker bookkeeping and the snapping choice are no change to the sheet.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !rig.model.isRebuildPending(); }, 5000));
    // The wait above matters: the edit to "A" left a rebuild pending, and the flag would still be
    // set from it when these two properties are checked.
    rig.song.tonal.getChildWithName ("Chords").getChild (0).setProperty ("addedBar", 3, nullptr);
    rig.song.beats.setProperty ("Snapping", 4, nullptr);
    EXPECT_FALSE (rig.model.isRebuildPending());
}

TEST (SongSheetDataModel, CollapsingWritesTheSectionMarkerAndNotifies)
{
    ModelRig rig;
    rig.song.setBars (4, 2.0);
    rig.song.addSection (0.0, 4.0, "A");
    rig.song.addSection (4.0, 8.0, "B");
    rig.song.bind (rig.model);

    rig.model.collapseAllSections();
    EXPECT_TRUE (rig.model.isSectionCollapsed (1));
    // The collapsed state lives in the section's own marker, so it is part of the song's tree and
    // not of the settings.
    EXPECT_TRUE ((bool) rig.song.sections.getChildWithName ("SectionTimings").getChild (1)["collapsed"]);
    EXPECT_FALSE (rig.model.isBarShown (3));
    // One notification for each section that changes, not one for the whole call; expanding both
    // again brings the count to 4.
    EXPECT_EQ (rig.counter.collapses, 2);

    rig.model.setRestoreCollapsed (1);
    // Also clears the section remembered for collapsing again, back to -1 for none.
    rig.model.expandAllSections();
    EXPECT_FALSE (rig.model.isSectionCollapsed (0));
    EXPECT_EQ (rig.model.getRestoreCollapsed(), -1);
    EXPECT_EQ (rig.counter.collapses, 4);

    // An index past the last section is ignored without a notification.
    rig.model.setSectionCollapsed (7, true); // no such section
    EXPECT_EQ (rig.counter.collapses, 4);
}

TEST (SongSheetDataModel, BarsThatNoSectionHoldsAreShownAsUnnamedPartsInTheirPlaces)
{
    ModelRig rig;
    rig.song.setBars (12, 2.0);
    rig.song.addSection (16.0, 22.0, "B"); // bars 8-10, listed first
    rig.song.addSection (2.0, 10.0, "A");  // bars 1-4
    rig.song.bind (rig.model);

    // Bar 0 before A, 5-7 between A and B, 11 after B; each run before the first section listed
    // after it.
    struct Part
    {
        int index, startBar, endBar;
    };
    // Parts follow the order in which sections are listed, not time. For bar 0 and for bars 5 to
    // 7, the first listed section that starts later is B, so both runs come before B, even though
    // bar 0 directly precedes A. Bar 11 has no section after it and goes last. The index is the
    // place in the section list, or -1 for a run that no section holds.
    const Part expected[] { { -1, 0, 1 }, { -1, 5, 8 }, { 0, 8, 11 }, { 1, 1, 5 }, { -1, 11, 12 } };
    const auto& parts = rig.model.getSheetParts();
    ASSERT_EQ (parts.size(), std::size (expected));
    for (size_t k = 0; k < parts.size(); ++k)
    {
        EXPECT_EQ (parts[k].index, expected[k].index) << k;
        EXPECT_EQ (parts[k].startBar, expected[k].startBar) << k;
        EXPECT_EQ (parts[k].endBar, expected[k].endBar) << k;
        if (expected[k].index < 0)
            EXPECT_TRUE (parts[k].name.isEmpty()) << k;
    }

    // The song's last bar, after every section, closes the sheet; B ends like a section.
    EXPECT_EQ (rig.model.getBars()[10].barEnd, 2);
    EXPECT_EQ (rig.model.getBars()[11].barEnd, 3);
    // A closes with a section ending although the bars after it belong to no section.
    EXPECT_EQ (rig.model.getBars()[4].barEnd, 2);

    // A bar that no section holds never collapses with a section.
    rig.model.setSectionCollapsed (0, true);
    rig.model.setSectionCollapsed (1, true);
    for (const auto bar : { 0, 5, 7, 11 })
        EXPECT_TRUE (rig.model.isBarShown (bar)) << bar;
    // Bars 1 and 8 collapse with A and B. Index 12 is the end marker, which is not a shown bar
    // either.
    for (const auto bar : { 1, 8, 12 })
        EXPECT_FALSE (rig.model.isBarShown (bar)) << bar;

    // Without sections nothing is shown at all.
    rig.song.sections.removeAllChildren (nullptr);
    rig.model.rebuild();
    EXPECT_TRUE (rig.model.getSheetParts().empty());
}

TEST (SongSheetDataModel, AGridEndingInASliverOfABarIsNotCarriedOnInBarsOfThatLength)
{
    // The grid's last bar lasts 0.1 s and the chords go on for 14 s after it: bars of 0.1 s would
    // be 140 bars of nothing; the chords stay in the last bar instead.
    ModelRig rig;
    rig.song.setBars (8, 2.0);
    // Bar 9 starts at 16 s, where the eight full bars end, so this line at 16.1 s leaves it only
    // 0.1 s long.
    juce::ValueTree sliver ("BarBeat");
    sliver.setProperty ("bar", 10, nullptr);
    sliver.setProperty ("time", 16.1, nullptr);
    rig.song.beats.getChildWithName ("BeatTimings").appendChild (sliver, nullptr);
    rig.song.length = 30.0;
    rig.song.addTimeSignature (0.0, "4/4");
    for (int i = 0; i < 14; ++i)
        rig.song.addChord (i * 2.0, i * 2.0 + 2.0, i % 2 == 0 ? "C" : "G");
    rig.song.addSection (0.0, 30.0, "Song");
    rig.song.bind (rig.model);

    // Eight full bars, the short one from 16 s and the end marker. The marker sits at the song's
    // end, 30 s, so the short bar stretches to hold the chords that start after it.
    EXPECT_EQ (rig.model.getBars().size(), 10u);
    EXPECT_DOUBLE_EQ (rig.model.getBars().back().time, 30.0);
}

TEST (SongSheetDataModel, ChordsAfterTheLastBarLineOfAnEarlyEndingGridGoOnInBarsOfTheLastBarsLength)
{
    // The grid has 8 bars of 2 s and ends at 16 s; the song lasts 30 s and its chords go on to 27 s.
    ModelRig rig;
    rig.song.setBars (8, 2.0);
    rig.song.length = 30.0;
    rig.song.addTimeSignature (0.0, "4/4");
    rig.song.addTimeSignature (20.0, "3/4"); // past the grid: from the bar at 20 s on
    const char* labels[] { "C", "F", "G", "A:min" };
    for (int i = 0; i < 13; ++i)
        rig.song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i % 4]);
    // Sounds for only the first half of bar 13, which is enough for that bar to be added. Its
    // label must be labels[13 % 4], "F", to fit the loop below.
    rig.song.addChord (26.0, 27.0, "F");
    rig.song.addSection (0.0, 30.0, "Song");
    rig.song.lyric.appendChild (SongSheetFixture::marker (24.5, 24.5, "late words"), nullptr);
    rig.song.bind (rig.model);

    const auto& bars = rig.model.getBars();
    ASSERT_EQ (bars.size(), 15u); // 8 bars of the grid, 6 after it up to the last chord, the end
    // Stops before the end marker, which has no chord. Times, numbers and chords have to run on
    // across 16 s without a seam between the grid's bars and the added ones.
    for (size_t i = 0; i + 1 < bars.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (bars[i].time, 2.0 * (double) i) << i;
        EXPECT_EQ (bars[i].barNumber, (int) i + 1) << i;
        ASSERT_EQ (bars[i].chords.size(), 1u) << i;
        EXPECT_EQ (bars[i].chords[0].text, labels[i % 4]) << i;
        EXPECT_EQ (bars[i].numerator, i < 10 ? 4 : 3) << i;
    }
    EXPECT_DOUBLE_EQ (bars.back().time, 30.0);
    EXPECT_EQ (bars.back().barEnd, 3);
    EXPECT_EQ (rig.model.getSections()[0].endBar, 14);
    EXPECT_EQ (rig.model.barIndexAt (24.5), 12);

    // A lyric line past the grid is carried on the same way.
    rig.song.tonal.getChildWithName ("Chords").removeAllChildren (nullptr);
    // Puts back chords up to 16 s only, so that the lyric at 24.5 s is the one thing reaching past
    // the grid.
    for (int i = 0; i < 8; ++i)
        rig.song.addChord (i * 2.0, i * 2.0 + 2.0, "C");
    rig.model.rebuild();
    // Eight bars of the grid, five more starting at 16 to 24 s, the last of which holds the lyric,
    // and the end marker.
    ASSERT_EQ (rig.model.getBars().size(), 14u);
    EXPECT_EQ (rig.model.barIndexAt (24.5), 12);

    // So is a text note.
    rig.song.lyric.removeAllChildren (nullptr);
    rig.song.notes.appendChild (SongSheetFixture::marker (20.5, 20.5, "solo"), nullptr);
    rig.model.rebuild();
    // The note at 20.5 s needs bars only up to the one starting at 20 s: 8 + 3 and the end marker.
    ASSERT_EQ (rig.model.getBars().size(), 12u);
    EXPECT_EQ (rig.model.barIndexAt (20.5), 10);

    // Chords, lyrics and notes that end with the grid leave the last bar reaching to the song's
    // end, as before.
    rig.song.notes.removeAllChildren (nullptr);
    rig.model.rebuild();
    ASSERT_EQ (rig.model.getBars().size(), 9u);
    EXPECT_DOUBLE_EQ (rig.model.getBars()[7].time, 14.0);
    EXPECT_DOUBLE_EQ (rig.model.getBars().back().time, 30.0);
}

TEST (SongSheetDataModel, ChordsBeforeALateStartingGridGoInUnnumberedBarsOfTheFirstBarsLength)
{
    // An intro of 7 s without beats, then a grid of 2-second bars numbered from 1. The intro's
    // chords end before the first bar line, the third one sounds on across it.
    ModelRig rig;
    // The third argument is the time of the first bar line, so the grid runs from 7 s to 19 s.
    rig.song.setBars (6, 2.0, 7.0);
    rig.song.length = 20.0;
    rig.song.addTimeSignature (0.0, "4/4");
    rig.song.addChord (0.0, 3.0, "E:min");
    rig.song.addChord (3.0, 5.0, "D");
    rig.song.addChord (5.0, 7.5, "C");
    for (int i = 0; i < 6; ++i)
        rig.song.addChord (7.5 + i * 2.0, 9.5 + i * 2.0, i % 2 == 0 ? "G" : "A:min");
    rig.song.addSection (0.0, 20.0, "Song");
    rig.song.bind (rig.model);

    // Four bars laid back from the first bar line cover the intro; the first begins before the song.
    const auto& bars = rig.model.getBars();
    ASSERT_EQ (bars.size(), 11u);
    // Counting back from 7 s in steps of 2 s, three bars would reach only 1 s and miss the start
    // of the first chord at 0 s; the fourth begins at -1 s.
    const double starts[] { -1.0, 1.0, 3.0, 5.0, 7.0, 9.0, 11.0, 13.0, 15.0, 17.0 };
    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_DOUBLE_EQ (bars[i].time, starts[i]);
        EXPECT_EQ (bars[i].beforeGrid, i < 4);
        EXPECT_EQ (bars[i].numerator, 4);
        if (i >= 4)
            EXPECT_EQ (bars[i].barNumber, (int) i - 3) << "the song's own bar numbers stay";
        else
            EXPECT_LT (bars[i].barNumber, 1);
    }
    // The bar begins at -1 s, but a chord is never written before its own start, hence 0.00. In
    // the next bar the same chord is held over and takes the bar's start, 1.00.
    EXPECT_EQ (chordTexts (bars[0]), juce::StringArray ("E:min@0.00"));
    EXPECT_EQ (chordTexts (bars[1]), juce::StringArray ("E:min@1.00"));
    EXPECT_EQ (chordTexts (bars[2]), juce::StringArray ("D@3.00"));
    EXPECT_EQ (chordTexts (bars[3]), juce::StringArray ("C@5.00"));
    // The intro's last chord sounds until 7.5 s and is repeated at the first bar line of the grid,
    // ahead of the chord that follows it.
    EXPECT_EQ (chordTexts (bars[4]), juce::StringArray ({ "C@7.00", "G@7.50" }));
    EXPECT_EQ (rig.model.getSections()[0].startBar, 0);
    EXPECT_EQ (rig.model.barIndexAt (0.0), 0);
    EXPECT_EQ (rig.model.barIndexAt (7.2), 4);

    // The no-chord stretch before the first chord needs no bars of its own.
    rig.song.tonal.getChildWithName ("Chords").removeAllChildren (nullptr);
    rig.song.addChord (0.0, 3.0, "N");
    rig.song.addChord (3.0, 7.0, "E:min");
    rig.song.addChord (7.0, 20.0, "G");
    rig.model.rebuild();
    // The first real chord starts at 3 s, so two bars, at 3 s and 5 s, are enough: 2 + 6 and the
    // end marker.
    ASSERT_EQ (rig.model.getBars().size(), 9u);
    EXPECT_DOUBLE_EQ (rig.model.getBars().front().time, 3.0);
    EXPECT_EQ (chordTexts (rig.model.getBars().front()), juce::StringArray ("E:min@3.00"));

    // A chord that reaches into the first bar needs no bar before it.
    rig.song.tonal.getChildWithName ("Chords").removeAllChildren (nullptr);
    rig.song.addChord (0.0, 8.0, "E:min");
    rig.model.rebuild();
    // The chord lasts until 8 s, beyond the first bar line, so it can be written at 7.00 in the
    // grid's own first bar. That leaves the six bars and the end marker.
    ASSERT_EQ (rig.model.getBars().size(), 7u);
    EXPECT_FALSE (rig.model.getBars().front().beforeGrid);
    EXPECT_EQ (chordTexts (rig.model.getBars().front()), juce::StringArray ("E:min@7.00"));
}
