/*
 * Checks a small editor window that re-lays the bars inside a loop region. The fixture loads a
 * song with a metre change, connects the transport, sets a loop and opens the editor into a window
 * slot. The tests then move sliders, press OK or cancel, and read the outcome from the song's bar
 * lines, undo history and recorded dialogs. A click on OK is handled on the message loop, so those
 * tests pump messages until the slot is empty before checking. The last confirmed bar count is
 * static and outlives each editor and fixture, so tests cannot assume its starting value.
 */
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "support/GridEditSong.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestEnvironment.h"
#include "ui/workspace/BarEditorInLoopRegion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using lyrevale::test::ScriptedUserDialogs;

/** A song with bars at 120 BPM (five 4/4 bars from 0.3 s, then five 3/4 bars from 10.3 s) and a loop. */
struct LoopedSong : ::testing::Test
{
    LoopedSong()
    {
        song.loadMixedMetre();
        song.context.store.add (transport);
        song.context.store.add (song.beats);
        transport.connectModels();
    }

    // Closes the window while the song and transport it was opened on still exist. Keeping holder
    // as the last member gives the same order when the members are destroyed.
    ~LoopedSong() override { holder.reset(); }

    // Sets the loop, lets the static entry point fill holder, and returns the editor that the
    // window shows. The reference lasts only as long as the window: once holder is empty it must
    // not be used. The checks are EXPECT because gtest's fatal assertions need a function
    // returning void.
    BarEditorInLoopRegion& open (juce::Range<float> loop)
    {
        transport.setLoopInnerRegion (loop, nullptr);
        BarEditorInLoopRegion::ShowBarEditorForLoopedRegions (holder);
        EXPECT_NE (holder, nullptr);
        auto* editor = dynamic_cast<BarEditorInLoopRegion*> (holder->getContentComponent());
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    lyrevale::test::GridEditSong song;
    TransportModel transport;
    FloatingToolWindow::OwnerSlot holder;
};
} // namespace

TEST_F (LoopedSong, TheEditorOpensWithTheLastConfirmedBarsAndTheLoopsTempo)
{
    auto& editor = open ({ 2.3f, 8.3f });
    EXPECT_EQ (holder->getName(), "Modify Bars in Region");
    EXPECT_EQ (holder->getSettingsKey(), IDs::BarRegionEditorPosition.toString());
    // Compared with the static value and not with a number, since a test that ran earlier in the
    // same process may have confirmed another count.
    EXPECT_EQ (editor.getBarCount(), BarEditorInLoopRegion::getLastConfirmedBars());
    // The loop covers three 4/4 bars of 2 s, so a beat lasts 0.5 s and 60 / 0.5 gives 120.
    EXPECT_EQ (editor.getTempo(), 120.0);
    EXPECT_TRUE (editor.usesNumberOfBars());
    EXPECT_EQ (holder->getContentComponent()->getBounds().getHeight(), 135);

    // Nudging the tempo away from the song's selects the fixed tempo; the bar count selects bars again.
    editor.getTempoSlider().setValue (121.0, juce::sendNotificationSync);
    // The synchronous notification has already run the slider's listeners when setValue returns,
    // so the toggles can be read without pumping messages.
    EXPECT_TRUE (editor.getFixedBpmToggle().getToggleState());
    EXPECT_FALSE (editor.usesNumberOfBars());
    editor.getBarCountSlider().setValue (3.0, juce::sendNotificationSync);
    EXPECT_TRUE (editor.usesNumberOfBars());

    // Confirming two bars re-lays the loop as one undoable step, and the next editor starts with 2.
    editor.getBarCountSlider().setValue (2.0, juce::sendNotificationSync);
    editor.getOkButton().triggerClick();
    // triggerClick only posts the click, so the window closes during this pump. The editor
    // reference is dead afterwards.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return holder == nullptr; }, 5000));
    const auto lines = lyrevale::test::getBarLineTimes (song.beats);
    ASSERT_GE (lines.size(), 4u);
    EXPECT_NEAR (lines[1], 2.3, 1e-6);
    EXPECT_NEAR (lines[2], 5.3, 1e-6);
    EXPECT_NEAR (lines[3], 8.3, 1e-6);
    EXPECT_EQ (BarEditorInLoopRegion::getLastConfirmedBars(), 2);
    song.undo.undo();
    EXPECT_NEAR (lyrevale::test::getBarLineTimes (song.beats)[2], 4.3, 1e-6) << "one undo restores the bars";

    EXPECT_EQ (open ({ 2.3f, 8.3f }).getBarCount(), 2);
}

// Playlist playback moves on to the next song when one ends, also while the editor is open: the bars
// chosen for one song's loop are never laid into another's.
TEST_F (LoopedSong, BarsConfirmedAfterTheSongChangedLeaveTheNewSongsBarsAlone)
{
    // Declared before both documents, which are constructed with it, so that it is destroyed after
    // them.
    lyrevale::test::ScriptedAudioModel audio;
    auto first = std::make_unique<SongDocument> (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);
    const auto before = lyrevale::test::getBarLineTimes (song.beats);

    // The order of the passes matters: the first song is destroyed in the second one, so it still
    // exists whenever the editor is opened on it.
    for (const auto closeFirst : { false, true })
    {
        SCOPED_TRACE (closeFirst ? "the first song closed" : "the first song still open");
        song.context.shownSong = first.get();
        auto& editor = open ({ 2.3f, 8.3f });
        editor.getBarCountSlider().setValue (2.0, juce::sendNotificationSync);
        if (closeFirst)
            first.reset();
        // The switch has to fall between opening the editor and the click. In the second pass the
        // first song is already gone by then, so the editor must recognise the change without that
        // song being alive.
        song.context.shownSong = &second;
        editor.getOkButton().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return holder == nullptr; }, 5000));

        EXPECT_EQ (lyrevale::test::getBarLineTimes (song.beats), before);
        EXPECT_FALSE (song.undo.canUndo());
    }
    // Dialogs accumulate over both passes, one notice each. The count is still 2 after the
    // successful confirmation below, which therefore added none.
    const auto notices = song.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 2u) << "the user hears that the bars were left alone";
    EXPECT_EQ (notices[0].title, "Modify Bars in Region");

    // Confirmed for the song still shown, the bars are re-laid as before.
    auto& editor = open ({ 2.3f, 8.3f });
    editor.getBarCountSlider().setValue (2.0, juce::sendNotificationSync);
    editor.getOkButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return holder == nullptr; }, 5000));
    EXPECT_NEAR (lyrevale::test::getBarLineTimes (song.beats)[2], 5.3, 1e-6);
    EXPECT_EQ (song.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).size(), 2u);
    // The second document is a local and dies before the fixture does, so the context must not
    // keep pointing at it.
    song.context.shownSong = nullptr;
}

TEST (BarEditorInLoopRegion, PlacesItsButtonsInTheBottomStrip)
{
    BarEditorInLoopRegion editor (8, 120.0f);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 250, 135));
    // In the 250 by 135 editor, Cancel ends at x = 245, 5 px from the right edge, and OK ends at
    // 165, 10 px left of Cancel. Both end at y = 125, 10 px above the bottom.
    EXPECT_EQ (editor.getCancelButton().getBounds(), juce::Rectangle<int> (175, 95, 70, 30));
    EXPECT_EQ (editor.getOkButton().getBounds(), juce::Rectangle<int> (95, 95, 70, 30));
    EXPECT_EQ (editor.getTempoSlider().getBounds(), juce::Rectangle<int> (158, 47, 60, 24));
    EXPECT_EQ (editor.getTempoSlider().getValue(), 120.0);
    EXPECT_EQ (BarEditorInLoopRegion (8, 97.9f).getTempoSlider().getValue(), 97.0) << "the tempo is truncated";
}

TEST_F (LoopedSong, ALoopWithATimeSignatureChangeIsRefusedAndNothingChanges)
{
    const auto before = lyrevale::test::getBarLineTimes (song.beats);
    // Both edges lie on bar lines (6.3 in 4/4, 13.3 in 3/4), so only the metre change at 10.3 s,
    // strictly inside the loop, can be the cause of the refusal.
    auto& editor = open ({ 6.3f, 13.3f });
    editor.getBarCountSlider().setValue (3.0, juce::sendNotificationSync);
    editor.getOkButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return holder == nullptr; }, 5000));

    const auto shown = song.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::information);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Modify Bars in Region");
    EXPECT_EQ (shown[0].message, "The current loop region includes a Time Signature change. Please select a region "
                                 "that doesn't include a Time Signature.");
    EXPECT_EQ (lyrevale::test::getBarLineTimes (song.beats), before);
    EXPECT_FALSE (song.undo.canUndo());
}

TEST_F (LoopedSong, EscapeAndTheCloseButtonCancel)
{
    const auto before = lyrevale::test::getBarLineTimes (song.beats);
    for (const auto useEscape : { true, false })
    {
        auto& editor = open ({ 2.3f, 8.3f });
        // No test here confirms five bars, so finding 5 as the last confirmed count would mean
        // that cancelling had stored it.
        editor.getBarCountSlider().setValue (5.0, juce::sendNotificationSync);
        if (useEscape)
            holder->escapeKeyPressed();
        else
            holder->closeButtonPressed();
        // Both ways of cancelling empty the slot within the call, so unlike OK they need no
        // message pump.
        EXPECT_EQ (holder, nullptr);
        EXPECT_EQ (lyrevale::test::getBarLineTimes (song.beats), before);
        EXPECT_NE (BarEditorInLoopRegion::getLastConfirmedBars(), 5);
    }
    EXPECT_TRUE (song.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::information).empty());
}

TEST (BarEditorInLoopRegion, ATypedTextThatIsNoNumberKeepsTheBoxsValue)
{
    // Types through the slider's own text box, a Label among its children. The notification makes
    // the slider parse the text at once, so the value returned is the one it settled on.
    const auto typeInto = [] (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                box->setText (text, juce::sendNotificationSync);
        return slider.getValue();
    };

    struct Case
    {
        const char* typed;
        double bars, tempo;
    };

    // Numbers are taken within the boxes' ranges (1 … 1000 bars, 40 … 250 BPM).
    const Case cases[] = {
        { "abc", 6.0, 97.0 }, { "", 6.0, 97.0 },     { "-", 6.0, 97.0 },       { "bpm", 6.0, 97.0 },
        { "12", 12.0, 40.0 }, { "0", 1.0, 40.0 },    { "300", 300.0, 250.0 },  { "+130", 130.0, 130.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh editor for each case, so that text which is refused falls back to 6 bars and 97
        // BPM and not to the previous case's values.
        BarEditorInLoopRegion editor (6, 97.0f);
        EXPECT_EQ (typeInto (editor.getBarCountSlider(), c.typed), c.bars) << "bars: \"" << c.typed << "\"";
        EXPECT_EQ (typeInto (editor.getTempoSlider(), c.typed), c.tempo) << "tempo: \"" << c.typed << "\"";
        // The fixed tempo is selected only when the typed text really changed the value: "300"
        // moves it to the 250 limit, while "abc" leaves 97 and the toggle off.
        EXPECT_EQ (editor.getFixedBpmToggle().getToggleState(), c.tempo != 97.0) << "tempo: \"" << c.typed << "\"";
    }
}

TEST_F (LoopedSong, ALoopThatStartsOrEndsOnATimeSignatureChangeLateInALongSongIsReLaid)
{
    struct Case
    {
        const char* what;
        double firstBar;                // four 4/4 bars from here, then four 3/4 bars
        juce::Range<float> loop;        // snapped to bar lines, as the loop keeps its edges
        std::vector<double> linesAfter; // bar lines from the loop's start, two bars asked for
    };

    // Beats 0.5 s apart: the 3/4 change lies 8 s after the first bar, past 256 s, where a loop edge
    // on it is 12 µs off it.
    const Case cases[] = {
        { "from the change", 292.3, { 300.3f, 304.8f }, { 300.3, 302.55, 304.8 } },
        { "up to the change", 292.7, { 294.7f, 300.7f }, { 294.7, 297.7, 300.7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        song.models.loadExactGrid (lyrevale::test::makeMetreGrid (c.firstBar, 0.5, { 4, 4, 4, 4, 3, 3, 3, 3 }), 320.0,
                                   { { 0.0, 4, 4, 0, false }, { 0.0, 3, 4, 4, false } });
        // Empties the history and, below, the dialogs, so that the checks after the click see only
        // what this case's confirmation left behind.
        song.undo.clearUndoHistory();
        song.context.dialogs.reset();

        auto& editor = open (c.loop);
        editor.getBarCountSlider().setValue (2.0, juce::sendNotificationSync);
        editor.getOkButton().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return holder == nullptr; }, 5000));

        EXPECT_TRUE (song.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::information).empty());
        const auto lines = lyrevale::test::getBarLineTimes (song.beats);
        // Starts 0.01 s early so that a first line rounded slightly below the expected time is
        // still found. Bars are far longer than that, so the previous line cannot match.
        const auto from = std::find_if (lines.begin(), lines.end(),
                                        [&] (double t) { return t > c.linesAfter.front() - 0.01; });
        ASSERT_GE (lines.end() - from, (std::ptrdiff_t) c.linesAfter.size());

        // Neighbouring floats near 300 s are about 30 µs apart, so the re-laid lines may carry
        // that rounding; 1.0e-4 allows for it.
        for (size_t i = 0; i < c.linesAfter.size(); ++i)
            EXPECT_NEAR (from[(std::ptrdiff_t) i], c.linesAfter[i], 1.0e-4) << "line " << i;

        EXPECT_TRUE (song.undo.canUndo());
    }
}
