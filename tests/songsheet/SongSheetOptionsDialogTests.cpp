/*
 * Checks that the options dialog works directly on the model: a changed control reaches the
 * model's options at once, the settings tree stays untouched, and optionsForResult tells which
 * options to keep when the dialog closes. DialogRig supplies a live model and counts its
 * notifications. The last test covers the stored window state, a plain string function that needs
 * no rig.
 */
#include "songsheet/SongSheetOptionsDialog.h"
#include "songsheet/SongSheetFixture.h"

#include <gtest/gtest.h>

namespace
{
struct DialogRig
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetCounter counter;

    DialogRig()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        model.addListener (&counter);
    }
    // counter is declared after model and so destroyed first; it has to leave the listener list
    // while it still exists.
    ~DialogRig() { model.removeListener (&counter); }
};
} // namespace

TEST (SongSheetOptionsDialog, ControlsShowTheOptionsAndApplyEveryChangeAtOnceWithoutSaving)
{
    DialogRig rig;
    auto options = rig.model.getOptions();
    options.notation = 1;
    options.chordHeight = 50;
    rig.model.setOptions (options, false);
    const auto opened = rig.model.getOptions();

    SongSheetOptionsDialog dialog (rig.model, nullptr, opened);
    EXPECT_EQ (dialog.getCombo (0).getText(), "Nashville");
    EXPECT_EQ (dialog.getCombo (1).getText(), "Large");
    EXPECT_EQ (dialog.getCombo (3).getText(), "Medium"); // 40 pixels a beat
    EXPECT_TRUE (dialog.getToggle (1).getToggleState());  // "Show lyrics"

    dialog.getCombo (0).setSelectedId (12, juce::sendNotificationSync); // "Roman"
    EXPECT_EQ (rig.model.getOptions().notation, 2);

    const auto before = rig.counter.options;
    // triggerClick posts the click as a message, so the toggle changes only once the dispatch loop
    // below has run.
    dialog.getToggle (1).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (rig.model.getOptions().showLyrics);
    EXPECT_GT (rig.counter.options, before);
    EXPECT_FALSE (rig.settings.hasProperty ("ShowLyrics")); // nothing saved yet

    // "Ok" keeps what the controls hold, a cancel what the dialog opened with.
    EXPECT_FALSE (dialog.optionsForResult (1).showLyrics);
    EXPECT_EQ (dialog.optionsForResult (1).notation, 2);
    EXPECT_EQ (dialog.optionsForResult (0), opened);
}

// The position 120 80 stays and the size becomes the given 282 by 411; a state that starts with
// "fs" passes unchanged, size included.
TEST (SongSheetOptionsDialog, AStoredWindowStateKeepsOnlyItsPosition)
{
    struct Case
    {
        const char* stored;
        const char* restored;
    };
    const Case cases[] { { "120 80 500 600", "120 80 282 411" }, { "fs 120 80 500 600", "fs 120 80 500 600" },
                         { "120  80 500 600", "120 80 282 411" } };
    for (const auto& c : cases)
        EXPECT_EQ (SongSheetOptionsDialog::positionOnlyState (c.stored, 282, 411), c.restored) << c.stored;
}
