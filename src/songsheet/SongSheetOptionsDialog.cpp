/*
 * Ties nine toggles and four combo boxes to the fields of SongSheetOptions by one control number:
 * 0 to 8 are the toggles in table order, 9 to 12 the combos. A change by the user runs applyField,
 * which alters that one field in the model's current options. On closing, the callback set up in
 * ShowDialog passes on either the controls' values or the opening options, then stores the
 * window's position. Live changes are not undone here after a cancel; putting the opening options
 * back is up to the caller's close function.
 */
#include "songsheet/SongSheetOptionsDialog.h"

#include "document/AppContext.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace songsheet_options_detail
{
// The member pointer lets one loop fill a toggle from its option and read it back, without a case
// for each field.
struct ToggleRow
{
    const char* text;
    int x, y;
    bool SongSheetOptions::*field;
};

// A row's index is also its control number, so the row count has to match the toggles array and
// the 9 used in the constructor and applyField.
const ToggleRow toggleRows[] {
    { "Show staff", 20, 10, &SongSheetOptions::showStaff },
    { "Show lyrics", 20, 35, &SongSheetOptions::showLyrics },
    { "Color Lyric BG", 40, 60, &SongSheetOptions::colorLyricsBG },
    { "Show notes (text)", 20, 85, &SongSheetOptions::showNotes },
    { "Color Notes BG", 40, 110, &SongSheetOptions::colorNotesBG },
    { "Show Notes above bar", 40, 135, &SongSheetOptions::notesAboveBar },
    { "Show chord in every bar", 20, 170, &SongSheetOptions::chordEveryBar },
    { "Show beat slashes in staff", 20, 195, &SongSheetOptions::showBeatSlashes },
    { "Hide bars with N.C. at start of song", 20, 220, &SongSheetOptions::hideNcAtStart },
};

// The property the window state is stored under; renaming it would lose remembered positions.
const juce::Identifier ssOpts { "SSOpts" };
} // namespace songsheet_options_detail

using namespace songsheet_options_detail;

SongSheetOptionsDialog::SongSheetOptionsDialog (SongSheetDataModel& model, SongSheetComponent* sheet,
                                                const SongSheetOptions& options)
    : initialOptions (options)
    , songSheet (model)
    , sheetComponent (sheet)
{
    setName ("ss_options");

    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& toggle = toggles[i];
        toggle.setButtonText (toggleRows[i].text);
        toggle.setBounds (toggleRows[i].x, toggleRows[i].y, 260, 24);
        // Set without notification, so filling the controls does not write to the model.
        toggle.setToggleState (options.*(toggleRows[i].field), juce::dontSendNotification);
        toggle.onClick = [this, i] { applyField ((int) i); };
        addAndMakeVisible (toggle);
    }

    const char* labelTexts[] { "Chord notation:", "Chord height:", "Lyric size:", "Bar width:" };
    // Ids are the notation value plus 10, since a combo box reserves id 0 for "nothing selected".
    // The list order is not the value order: Normal is 0, Roman 2, Nashville 1.
    combos[0].addItem ("Normal", 10);
    combos[0].addItem ("Roman", 12);
    combos[0].addItem ("Nashville", 11);
    // Here the ids are the stored values themselves: heights 30, 40, 50, 70 and widths 25, 40, 55,
    // 70.
    for (auto* combo : { &combos[1], &combos[3] })
    {
        combo->addItem ("Small", combo == &combos[1] ? 30 : 25);
        combo->addItem ("Medium", combo == &combos[1] ? 40 : 40);
        combo->addItem ("Large", combo == &combos[1] ? 50 : 55);
        combo->addItem ("X-Large", 70);
    }
    for (int size = 12; size <= 34; size += 2)
        combos[2].addItem (juce::String (size), size);

    // The order has to match the combos above and the cases in applyField. A value without an
    // item, such as a lyric size of 13, leaves its box with nothing selected.
    const int values[] { options.notation + 10, options.chordHeight, options.lyricFontSize, options.barWidth };
    for (size_t i = 0; i < combos.size(); ++i)
    {
        // Rows start at 255, 284, 313 and 342; the last ends at 366, just inside the height of 369
        // set below, so another row needs a taller dialog.
        combos[i].setBounds (110, 255 + 29 * (int) i, 100, 24);
        combos[i].setSelectedId (values[i], juce::dontSendNotification);
        combos[i].onChange = [this, i] { applyField (9 + (int) i); };
        addAndMakeVisible (combos[i]);
        labels[i].setText (labelTexts[i], juce::dontSendNotification);
        labels[i].attachToComponent (&combos[i], true);
        addAndMakeVisible (labels[i]);
    }

    setSize (260, 369);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

SongSheetOptions SongSheetOptionsDialog::getOptionsFromControls() const
{
    // Starting from the opening options keeps every field that has no control.
    auto options = initialOptions;
    for (size_t i = 0; i < toggles.size(); ++i)
        options.*(toggleRows[i].field) = toggles[i].getToggleState();

    // Id 0 means nothing is selected, and the opening value stays: a lyric size of 13 that the
    // list lacks survives "Ok". Otherwise the 10 is taken off again, so Roman's 12 gives 2.
    if (combos[0].getSelectedId() != 0)
        options.notation = combos[0].getSelectedId() - 10;
    if (combos[1].getSelectedId() != 0)
        options.chordHeight = combos[1].getSelectedId();
    if (combos[2].getSelectedId() != 0)
        options.lyricFontSize = combos[2].getSelectedId();
    if (combos[3].getSelectedId() != 0)
        options.barWidth = combos[3].getSelectedId();
    return options;
}

void SongSheetOptionsDialog::applyField (int control)
{
    // Starts from the model's options, not the opening ones, so earlier changes made in this
    // dialog are kept.
    auto options = songSheet.getOptions();
    if (control < 9)
    {
        options.*(toggleRows[control].field) = toggles[(size_t) control].getToggleState();
    }
    else
    {
        // Control 11, for example, is combos[2], the lyric size.
        const auto id = combos[(size_t) control - 9].getSelectedId();
        // Without this, an empty selection would store a size of 0 or a notation of -10.
        if (id == 0)
            return;
        switch (control)
        {
            case 9: options.notation = id - 10; break;
            case 10: options.chordHeight = id; break;
            case 11: options.lyricFontSize = id; break;
            default: options.barWidth = id; break;
        }
    }
    songSheet.setOptions (options, false);
}

juce::String SongSheetOptionsDialog::positionOnlyState (const juce::String& stored, int width, int height)
{
    auto tokens = juce::StringArray::fromTokens (stored, " ", {});
    tokens.removeEmptyStrings();
    // The window state is "x y width height": "10 20 300 400" with a size of 260 by 369 becomes
    // "10 20 260 369", so an old size cannot override the present layout. Text with another number
    // of tokens keeps them all.
    if (tokens.size() == 4)
    {
        tokens.set (2, juce::String (width));
        tokens.set (3, juce::String (height));
    }
    return tokens.joinIntoString (" ");
}

void SongSheetOptionsDialog::ShowDialog (SongSheetDataModel& model, SongSheetComponent* sheet,
                                         const SongSheetOptions& options, juce::ValueTree windowPos, OnClosed onClosed)
{
    auto dialog = std::make_unique<SongSheetOptionsDialog> (model, sheet, options);
    // Taken before the panel receives ownership, as the unique_ptr is empty after the move.
    juce::Component::SafePointer<SongSheetOptionsDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface2, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->canClose = [] (bool) { return true; };
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    auto* context = AppContext::getInstance();
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = TRANS ("Song Sheet Options");
    // The released panel now belongs to the launch options and then to the window, which deletes
    // it together with the dialog inside.
    launch.content.setOwned (body.release());
    launch.componentToCentreAround = context != nullptr ? context->getMainWindowComponent() : nullptr;
    launch.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = false;
    launch.resizable = false;

    auto* window = launch.create();
    const auto stored = windowPos.getProperty (ssOpts).toString();
    // Done after create(), when the window has its size from the content and can pass it in to
    // replace the stored one.
    if (stored.isNotEmpty())
        window->restoreWindowStateFromString (positionOnlyState (stored, window->getWidth(), window->getHeight()));

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    // Returns at once; the last argument has the window deleted when it is dismissed. That happens
    // after the callback, so the controls can still be read there. The safe pointers cover a
    // window destroyed in another way. The captured tree shares its data with the caller's, so the
    // position written reaches the caller.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, safeWindow, windowPos, onClosed = std::move (onClosed)] (int result) mutable
                                 {
                                     if (onClosed != nullptr && content != nullptr)
                                         onClosed (result, content->optionsForResult (result));
                                     // An invalid tree means the caller keeps no position, and
                                     // nothing is stored.
                                     if (safeWindow != nullptr && windowPos.isValid())
                                         windowPos.setProperty (ssOpts, safeWindow->getWindowStateAsString(), nullptr);
                                 }),
                             true);
}
