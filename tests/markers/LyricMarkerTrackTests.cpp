/*
 * Tests the lane that shows a song's lyric lines as markers, with "..." standing for a gap without
 * words. Lines enter either through the lane or through the lyric model, which shares the song's
 * value tree with it, and the results are read back from the markers, the tree or the model's
 * current line. A recurring rule is that a line whose words are removed turns into a gap, whether
 * through the editor alone or through the whole popup, and that undo brings the words back. The
 * last test renders the lane and compares pixels.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/markers/LyricMarker.h"
#include "ui/markers/LyricMarkerTrack.h"
#include "ui/markers/MarkerEditControl.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** The lyric lane over a 120 s song, 1000 pixels for the first 100 s, bound to a song's lyrics. */
struct LyricLaneRig : TimelineRig
{
    // The order matters: the model is initialised and given the song's tree first, then the lane
    // is built on that model and bound to the same tree. Lines parsed into the model therefore
    // appear in the lane. At 1000 pixels for 100 s, one second is 10 pixels wide.
    LyricLaneRig()
    {
        loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 60, 4), 120.0);
        show (0.0, 100.0);
        labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults());
        context.markerLabelSets = &labelSets;
        context.store.add (lyrics);
        lyrics.initialise();
        lyrics.setSongData (songLyrics, &undo);

        lane = std::make_unique<LyricMarkerTrack> (lyrics, &models.viewArea, &models.beats, &models.transport,
                                                   AppLookAndFeel::notesLaneColourIds);
        lane->setMarkersTree (songLyrics, &undo);
        lane->rebuildFromTree();
        lane->setBounds (0, 0, 1000, 40);
    }

    // Reads the texts from the markers in lane order, not from the tree, so a lane that missed a
    // change in the tree is noticed.
    juce::StringArray texts() const
    {
        juce::StringArray result;
        for (int i = 0; i < lane->getNumMarkers(); ++i)
            result.add (lane->getMarker (i)->markerText.get());
        return result;
    }

    MarkerLabelSets labelSets;
    LyricDataModel lyrics;
    juce::ValueTree songLyrics { IDs::Lyric };
    // Declared last so that it is destroyed first, while the model it refers to, the tree and the
    // label sets still exist.
    std::unique_ptr<LyricMarkerTrack> lane;
};
} // namespace

TEST (LyricMarkerTrack, NewLinesAreAGapFirstThenText)
{
    LyricLaneRig rig;
    ASSERT_NE (rig.lane->addMarker (0.0f, -1, -1, nullptr), nullptr);
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "..." }));

    ASSERT_NE (rig.lane->addMarker (20.0f, -1, -1, nullptr), nullptr);
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "text" }));

    // A copy keeps its words.
    rig.songLyrics.getChild (1).setProperty (IDs::markerText, "sung words", nullptr);
    // The last argument is the marker to copy; with null, as above, the new line gets the default
    // text.
    ASSERT_NE (rig.lane->addMarker (40.0f, -1, -1, rig.lane->getMarker (1)), nullptr);
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "sung words", "sung words" }));
}

TEST (LyricMarkerTrack, LabelsColourALineAndOnlyTheGapLabelRetypesIt)
{
    LyricLaneRig rig;
    rig.lyrics.parseLrc ("[00:00.00]la la\n[00:10.00]more", 120.0);
    auto* marker = rig.lane->getMarker (0);
    ASSERT_NE (marker, nullptr);

    // An ordinary label sets the colour, stored exactly as the text passed in, and leaves the sung
    // words alone.
    rig.lane->applyLabelToMarker ("Chorus", "0xff112233", marker);
    EXPECT_EQ (marker->markerText.get(), "la la");
    EXPECT_EQ (rig.songLyrics.getChild (0).getProperty (IDs::markerColor).toString(), "0xff112233");

    rig.lane->applyLabelToMarker ("...", "0xff445566", marker);
    EXPECT_EQ (marker->markerText.get(), "...");
    // One undo is enough to bring back the words that the gap label replaced.
    rig.undo.undo();
    EXPECT_EQ (marker->markerText.get(), "la la");
}

TEST (LyricMarkerTrack, ClickingALineMakesItCurrentOnlyWhileStopped)
{
    LyricLaneRig rig;
    rig.lyrics.parseLrc ("[00:00.00]a\n[00:10.00]b\n[00:20.00]c", 120.0);
    rig.models.transport.playState = PlayState::stopped;

    rig.lane->setCurrentMarker (rig.lane->getMarker (2));
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 2);

    rig.models.transport.playState = PlayState::playing;
    // While playing, the call must not move the current line: it stays at 2, although marker 1 was
    // passed.
    rig.lane->setCurrentMarker (rig.lane->getMarker (1));
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 2);
}

TEST (LyricMarkerTrack, FollowsTheLyricsOfEachSong)
{
    LyricLaneRig rig;
    rig.lyrics.parseLrc ("[00:00.00]a\n[00:10.00]b", 120.0);
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "a", "b" }));

    juce::ValueTree nextSong (IDs::Lyric);
    nextSong.appendChild (LrcText::makeLine (0.0, "next"), nullptr);
    // Only the model is given the new tree; the lane has to follow by itself, without another
    // setMarkersTree or rebuildFromTree.
    rig.lyrics.setSongData (nextSong, nullptr);
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "next" }));
}

TEST (LyricMarkerTrack, AClearedLineBecomesAGap)
{
    LyricLaneRig rig;
    rig.lyrics.parseLrc ("[00:00.00]a\n[00:10.00]b", 120.0);
    LyricMarkerEditor editor (rig.lane->getLabelSet());
    std::vector<GenericMarker*> edited { rig.lane->getMarker (1) };
    editor.setEditedMarkers (nullptr, edited, 0);
    EXPECT_EQ (editor.getPreferredSize().x, 500);

    // As the popup retypes a line: through the lane's undo manager, in a step of its own.
    rig.undo.beginNewTransaction();
    rig.lane->getMarker (1)->setText ("", &rig.undo);
    // Finishing the edit replaces the empty text with "...". It has to join the step begun above:
    // otherwise the single undo below would stop at the empty text instead of "b".
    editor.finishMarkerEdit (1);
    const auto text = [&rig] { return rig.songLyrics.getChild (1).getProperty (IDs::markerText).toString(); };
    EXPECT_EQ (text(), "...");

    // Undone, the line has its words again; redone, it is the gap again rather than a line without words.
    rig.undo.beginNewTransaction();
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (text(), "b");
    ASSERT_TRUE (rig.undo.redo());
    EXPECT_EQ (text(), "...");
}

TEST (LyricMarkerTrack, LinesClearedTogetherInThePopupAllBecomeGaps)
{
    // A repeated line cleared with "change all" on clears each repeat: every one becomes a gap.
    for (const auto changeAll : { true, false })
    {
        SCOPED_TRACE (changeAll ? "change all" : "this line only");
        LyricLaneRig rig;
        rig.lyrics.parseLrc ("[00:00.00]chorus\n[00:10.00]verse\n[00:20.00]chorus\n[00:30.00]chorus", 120.0);
        // CreateMarkerEditor hands over a raw pointer, and the unique_ptr takes ownership of it.
        std::unique_ptr<MarkerEditControl> popup (rig.lane->CreateMarkerEditor (rig.lane.get()));
        popup->onFinished = [] (bool) {};
        std::vector<GenericMarker*> edited { rig.lane->getMarker (2) };
        popup->setMarkers (edited, 0);
        // The popup finishes loading through the message loop, so the test waits, for at most 5 s,
        // before touching its controls.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return !popup->isLoading(); }, 5000));
        popup->getChangeAllToggle().setToggleState (changeAll, juce::dontSendNotification);

        popup->getEditor().getTextEditor().selectAll();
        popup->getEditor().getTextEditor().insertTextAtCaret ({});
        // The cleared text travels on through posted messages; they have to run before the popup
        // closes.
        drainPostedMessages();
        popup->closeEditor (false);

        const juce::String repeat = changeAll ? "..." : "chorus";
        // The third line is the edited one and becomes a gap either way. With "change all" on, the
        // first and fourth follow, giving "...|verse|...|..."; with it off they stay "chorus".
        EXPECT_EQ (rig.texts().joinIntoString ("|"), repeat + "|verse|...|" + repeat);
    }
}

TEST (LyricMarkerTrack, DrawsAGapAsAnOutlineTwiceAsWideWhenSelected)
{
    LyricLaneRig rig;
    rig.lyrics.parseLrc ("[00:00.00]...\n[00:30.00]Words here\n[00:60.00]...", 120.0);
    juce::LookAndFeel::setDefaultLookAndFeel (&rig.lookAndFeel);

    auto* gap = dynamic_cast<LyricMarker*> (rig.lane->getMarker (0));
    ASSERT_NE (gap, nullptr);
    const auto unselected = gap->getGapOutlineWidth();
    gap->setSelected (true);
    EXPECT_EQ (gap->getGapOutlineWidth(), 2.0f * unselected);
    gap->setSelected (false);

    // At 10 pixels a second, x = 102 is 10.2 s, inside the first gap, and x = 702 is 70.2 s,
    // inside the second. The sung line starts at x = 300, so 305 lies just within it.
    const auto image = rig.lane->createComponentSnapshot (rig.lane->getLocalBounds());
    lyrevale::test::savePng (image, "Lyric Lane.png");

    // Inside a gap only the lane's own background shows (the same in both gaps, at the same place
    // of a bar); inside the sung line its fill does.
    EXPECT_EQ (image.getPixelAt (102, 20), image.getPixelAt (702, 20));
    EXPECT_NE (image.getPixelAt (305, 20), image.getPixelAt (102, 20));
    // The rig owns the look-and-feel, so the global default is reset before the rig goes out of
    // scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
