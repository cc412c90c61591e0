/*
 * Builds the two modal export dialogs, one for PDF and one for text, and hands the user's choices
 * back through a callback. Each static ShowDialog creates its dialog, keeps a safe pointer to it
 * and gives ownership to launch, which wraps it in an Ok/Cancel panel and returns while the window
 * is still open. When the window closes, the callback reads the file name and options straight
 * from the controls and passes them on with the result code. Whether the name is usable is left to
 * the receiver, since nothing is checked or written here.
 */
#include "songsheet/SongSheetExportDialogs.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace
{
// A dialog built with its own UserDialogs uses that one; the application context is asked only as
// a fallback. The result is null when neither exists, and both browse methods then do nothing.
UserDialogs* dialogsOrApp (UserDialogs* dialogs)
{
    if (dialogs != nullptr)
        return dialogs;
    auto* context = AppContext::getInstance();
    return context != nullptr ? &context->getUserDialogs() : nullptr;
}

/** Wraps `content` in the Ok/Cancel panel and shows it modally; `onResult` runs when it closes. */
void launch (std::unique_ptr<juce::Component> content, ThemeColours::Id background, const juce::String& title,
             juce::TextEditor& focusEditor, std::function<void (int)> onResult)
{
    // Ownership passes along a chain: the panel takes the content, the launch options take the
    // panel, and the window they create takes it from there. `focusEditor` is part of that
    // content, so it lives only as long as the window.
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (content), 10, background, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->canClose = [] (bool) { return true; };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setOwned (body.release());
    options.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;

    auto* window = options.create();
    window->centreWithSize (window->getWidth(), window->getHeight());
    // The last argument has the window deleted once it is dismissed, but only after the callback
    // has run, so `onResult` can still read the controls.
    window->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);

    juce::Component::SafePointer<juce::TextEditor> editor (&focusEditor);
    // Focus is requested in a later message because an editor can take it only once it is on
    // screen. The dialog may be gone by then, hence the safe pointer.
    juce::MessageManager::callAsync (
        [editor]
        {
            if (editor != nullptr && editor->isShowing())
                editor->grabKeyboardFocus();
        });
}

/** The leading decimal integer of a text (white space before it skipped), or nothing. */
std::optional<int> leadingInteger (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    // The minus sign is dropped for the digit test only; the value is parsed from `trimmed`, sign
    // included. "12 bars" gives 12 and "-3" gives -3, while "abc", "+4", "- 5" and an empty text
    // give nothing.
    const auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;
    if (digits.isEmpty() || !juce::CharacterFunctions::isDigit (digits[0]))
        return std::nullopt;
    // Parsing in 64 bits lets a number too large for int be noticed: "3000000000" gives nothing
    // instead of a wrapped value.
    const auto value = trimmed.getLargeIntValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return (int) value;
}
} // namespace

//==============================================================================
SongSheetPdfDialog::SongSheetPdfDialog (juce::String fileName, const SongSheetToPdfOptions& options,
                                        UserDialogs* userDialogs)
    : initialOptions (options), dialogs (userDialogs)
{
    setSize (500, 120);
    fileLabel.setText (TRANS ("Pdf filename:"), juce::dontSendNotification);
    // An attached label places itself left of the editor and joins the editor's parent on its own,
    // so it is not added here. The editor starts at x = 100 to leave room for it.
    fileLabel.attachToComponent (&fileEditor, true);
    addAndMakeVisible (fileEditor);
    fileEditor.setBounds (100, 10, 350, 24);
    fileEditor.setText (fileName, false);
    fileEditor.setWantsKeyboardFocus (true);

    addAndMakeVisible (browseButton);
    browseButton.setBounds (fileEditor.getRight() + 4, 10, 30, 24);
    browseButton.setTooltip (TRANS ("Click to change the filename for the pdf"));
    browseButton.onClick = [this] { browse(); };

    // Both arrays and getOptions share one order (black and white, one page, open), so a change to
    // one must be made in all. The rows start at y = 50, 74 and 98, and the last ends at 120, the
    // height of the dialog.
    const char* texts[] { "Make black & white", "Fit on one page", "Open PDF" };
    const bool states[] { options.blackAndWhite, options.fitOnOnePage, options.openAfterWriting };
    for (int i = 0; i < 3; ++i)
    {
        auto& toggle = toggles[(size_t) i];
        toggle.setButtonText (TRANS (texts[i]));
        toggle.setToggleState (states[i], juce::dontSendNotification);
        toggle.setBounds (100, 50 + 24 * i, 200, 22);
        addAndMakeVisible (toggle);
    }
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

SongSheetToPdfOptions SongSheetPdfDialog::getOptions() const
{
    SongSheetToPdfOptions o;
    o.blackAndWhite = toggles[0].getToggleState();
    o.fitOnOnePage = toggles[1].getToggleState();
    o.openAfterWriting = toggles[2].getToggleState();
    return o;
}

void SongSheetPdfDialog::browse()
{
    if (auto* d = dialogsOrApp (dialogs))
        if (auto chosen = d->chooseFileToSave (TRANS ("Save to PDF"), juce::File (fileEditor.getText()), "*.pdf", true))
            fileEditor.setText (chosen->getFullPathName());
}

void SongSheetPdfDialog::ShowDialog (juce::String fileName, const SongSheetToPdfOptions& options, OnClosed onClosed)
{
    auto dialog = std::make_unique<SongSheetPdfDialog> (fileName, options);
    juce::Component::SafePointer<SongSheetPdfDialog> content (dialog.get());
    // Taken before the move empties `dialog`. The move changes only the owner, so the reference
    // and the safe pointer stay valid.
    auto& editor = dialog->getFileEditor();
    launch (std::move (dialog), ThemeColours::surface2, TRANS ("Song Sheet to Pdf"), editor,
            [content, onClosed = std::move (onClosed)] (int result)
            {
                // This runs after Cancel as well, so the receiver has to look at `result` before
                // it uses the name and options.
                if (onClosed != nullptr && content != nullptr)
                    onClosed (result, content->getFileName(), content->getOptions());
            });
}

//==============================================================================
SongToTextExportDialog::SongToTextExportDialog (juce::String fileName, const SongSheetToChordMarkOptions& options,
                                                UserDialogs* userDialogs)
    : initialOptions (options), dialogs (userDialogs)
{
    setSize (450, 160);
    auto field = [this] (juce::Label& label, const juce::String& text, juce::TextEditor& editor,
                         juce::Rectangle<int> bounds, const juce::String& value)
    {
        label.setText (text, juce::dontSendNotification);
        label.attachToComponent (&editor, true);
        editor.setBounds (bounds);
        editor.setText (value, false);
        addAndMakeVisible (editor);
    };
    field (fileLabel, TRANS ("Save to:"), fileEditor, { 70, 10, 330, 24 }, fileName);
    field (skipLabel, TRANS ("Skip bars at start:"), skipEditor, { 210, 50, 30, 24 },
           juce::String (options.skipBarsAtStart));
    field (barsLabel, TRANS ("Number of bars per row:"), barsEditor, { 210, 80, 30, 24 },
           juce::String (options.barsPerRow));

    addAndMakeVisible (browseButton);
    browseButton.setBounds (fileEditor.getRight() + 4, 10, 30, 24);
    browseButton.setTooltip (TRANS ("Click to change the filename for the Text"));
    browseButton.onClick = [this] { browse(); };

    lyricsToggle.setButtonText (TRANS ("Include lyrics"));
    lyricsToggle.setToggleState (options.includeLyrics, juce::dontSendNotification);
    lyricsToggle.setBounds (70, 110, 200, 22);
    openToggle.setButtonText (TRANS ("Open file when finished"));
    openToggle.setToggleState (options.openFileWhenFinished, juce::dontSendNotification);
    openToggle.setBounds (70, 134, 200, 22);
    addAndMakeVisible (lyricsToggle);
    addAndMakeVisible (openToggle);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

SongSheetToChordMarkOptions SongToTextExportDialog::getOptions() const
{
    SongSheetToChordMarkOptions o;
    o.includeLyrics = lyricsToggle.getToggleState();
    o.openFileWhenFinished = openToggle.getToggleState();
    o.barsPerRow = leadingInteger (barsEditor.getText()).value_or (initialOptions.barsPerRow);
    o.skipBarsAtStart = leadingInteger (skipEditor.getText()).value_or (initialOptions.skipBarsAtStart);
    return o;
}

void SongToTextExportDialog::browse()
{
    if (auto* d = dialogsOrApp (dialogs))
        if (auto chosen = d->chooseFileToSave (TRANS ("Save to Text"), juce::File (fileEditor.getText()), "*.Text", true))
            fileEditor.setText (chosen->getFullPathName());
}

void SongToTextExportDialog::ShowDialog (juce::String fileName, const SongSheetToChordMarkOptions& options,
                                         OnClosed onClosed)
{
    auto dialog = std::make_unique<SongToTextExportDialog> (fileName, options);
    juce::Component::SafePointer<SongToTextExportDialog> content (dialog.get());
    auto& editor = dialog->getFileEditor();
    launch (std::move (dialog), ThemeColours::surface2, TRANS ("Export Song as Text"), editor,
            [content, onClosed = std::move (onClosed)] (int result)
            {
                if (onClosed != nullptr && content != nullptr)
                    onClosed (result, content->getFileName(), content->getOptions());
            });
}
