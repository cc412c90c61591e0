/*
 * Lets the user type, paste or load lyric text in a modal window and hands the raw text to a
 * callback; parsing is left to the caller. ShowDialog builds the content, wraps it in an Ok/Cancel
 * panel, places the window and returns while it is still open. The load button leads through
 * chooseFile, which is asynchronous too, to loadFile and the editor. Both callbacks therefore hold
 * safe pointers and check them before touching the dialog.
 */
#include "ui/library/LyricImportDialog.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "library/LyricTextDecoding.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/FloatingToolWindow.h"

namespace LyricImportDialogDetail
{
/** Puts the window where the user last left a dialog of this kind, at the size it has now (a stored
    full-screen state is taken as it is); centred over the main window when nothing is stored.
*/
void placeImportWindow (juce::ResizableWindow& window, const juce::String& stateKey)
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    // Without an application context or settings the stored text is empty, which leads to the
    // centred placement below.
    const auto stored = settings != nullptr ? settings->windowPos.getProperty (stateKey).toString() : juce::String();

    juce::StringArray pieces;
    pieces.addTokens (stored, false);
    pieces.removeEmptyStrings();
    // Four pieces are x, y, width and height, and only the position is kept: "100 150 500 600" for
    // a window of 370 by 460 becomes "100 150 370 460". Text with another number of pieces goes on
    // unchanged.
    if (pieces.size() == 4)
    {
        pieces.set (2, juce::String (window.getWidth()));
        pieces.set (3, juce::String (window.getHeight()));
    }

    // The order matters: restoring is tried only when there is text, and the bounds are checked
    // only after it succeeded. An empty result also falls back to the default placement.
    if (pieces.isEmpty() || !window.restoreWindowStateFromString (pieces.joinIntoString (" ")) ||
        window.getBounds().isEmpty())
        FloatingToolWindow::placeWindow (window, {}, window.getWidth(), window.getHeight(), std::nullopt);
}
} // namespace LyricImportDialogDetail

LyricImportDialog::LyricImportDialog (LyricDataModel& lyricModel, const juce::String& lyricKind,
                                      const juce::String& pattern)
    : lyrics (lyricModel), kind (lyricKind), filePattern (pattern)
{
    setName ("Import Lyrics");

    loadButton.setButtonText ("Import Lyrics from " + kind + " File...");
    loadButton.setComponentID ("-noUp-");
    loadButton.setName ("-noUp-load");
    loadButton.onClick = [this] { chooseFile(); };
    addAndMakeVisible (loadButton);

    label.setText ("Lyric:", juce::dontSendNotification);
    addAndMakeVisible (label);

    editor.setMultiLine (true, false);
    editor.setReturnKeyStartsNewLine (true);
    editor.setScrollbarsShown (true);
    editor.setFont (juce::Font (16.0f));
    // The placeholder is real editor text, not a hint drawn behind it, so getText returns it until
    // the user replaces it. That is why holdsLyrics has to compare against it.
    editor.setText (placeholder, false);
    addAndMakeVisible (editor);

    setSize (350, 400);
}

// Trims first, so blank lines alone, or the placeholder with spaces around it, count as no lyrics.
// ShowDialog does not call this; whoever receives the text has to.
bool LyricImportDialog::holdsLyrics (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed != placeholder;
}

void LyricImportDialog::resized()
{
    const auto width = juce::jmax (0, getWidth() - 20);
    loadButton.setBounds (10, 10, width, 24);
    label.setBounds (10, 40, width, 24);
    // The editor takes the height left under the two rows, with a margin of 10 at the bottom: at
    // 350 by 400 it is 330 by 324.
    editor.setBounds (10, 66, width, juce::jmax (0, getHeight() - 76));
}

bool LyricImportDialog::loadFile (const juce::File& file)
{
    const auto text = LyricTextDecoding::readFile (file);
    // A failed read leaves before setText, so text the user has already entered survives. The
    // notice needs an application context, but the result is false without one too.
    if (!text.has_value())
    {
        if (auto* context = AppContext::getInstance())
            context->getUserDialogs().showNotice ("Could Not Import Lyrics",
                                                  "The lyric file could not be read or displayed. Try saving it as "
                                                  "UTF-8, or paste the lyrics into the dialog.",
                                                  {});
        return false;
    }

    // Replaces the whole text, including anything typed or pasted before.
    editor.setText (*text, false);
    return true;
}

void LyricImportDialog::chooseFile()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    auto* settings = context->getAppSettings();
    // An empty File means there is no remembered folder to start in.
    const auto start = settings != nullptr ? settings->getLyricImportTextDir() : juce::File();

    // The user may close the dialog before the chooser answers; the safe pointer then becomes null
    // and the choice is dropped.
    juce::Component::SafePointer<LyricImportDialog> self (this);
    // A window of its own: placed inside the dialog the chooser would be cramped into its editor.
    context->getUserDialogs().chooseFileToOpenAsync ("Select lyric file...", start, filePattern, nullptr,
                                                     [self] (std::optional<juce::File> chosen)
                                                     {
                                                         if (self == nullptr || !chosen.has_value())
                                                             return;

                                                         // The context is looked up again because this runs
                                                         // later than chooseFile. The folder is stored before
                                                         // loading, so it is remembered even when the file
                                                         // cannot be read.
                                                         if (auto* c = AppContext::getInstance())
                                                             if (auto* s = c->getAppSettings())
                                                                 s->setLyricImportTextDir (chosen->getParentDirectory());

                                                         self->loadFile (*chosen);
                                                     });
}

void LyricImportDialog::ShowDialog (LyricDataModel& lyrics, const juce::String& windowTitle, const juce::String& kind,
                                    const juce::String& filePattern, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<LyricImportDialog> (lyrics, kind, filePattern);
    // Taken before the dialog is moved into the panel, as the local unique_ptr is empty
    // afterwards.
    juce::Component::SafePointer<LyricImportDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface2, "Ok",
                                                          "Cancel", true);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = windowTitle;
    options.content.setOwned (body.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.dialogBackgroundColour = ThemeColours::findCurrent (ThemeColours::surface2);

    // create builds the window without starting the modal state, so it can be placed before the
    // user works with it.
    auto* window = options.create();
    const auto stateKey = "ImpLy" + kind;
    LyricImportDialogDetail::placeImportWindow (*window, stateKey);

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    // The last argument lets the window delete itself once dismissed, so nothing here frees it.
    // The modal callbacks run before that deletion, which is why the editor's text and the
    // window's position can still be read in them.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeWindow, content, stateKey, onClose = std::move (onClose)] (int result)
                                 {
                                     // The callback is called for Cancel as well, with whatever
                                     // the editor holds, so it must look at result before using
                                     // the text.
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->editor.getText());
                                     if (safeWindow != nullptr)
                                         FloatingToolWindow::rememberWindowState (*safeWindow, stateKey);
                                 }),
                             true);

    // This comes after enterModalState because a component must be showing to take the keyboard
    // focus. With everything selected, the first key typed or a paste replaces the placeholder.
    if (content != nullptr)
    {
        content->editor.selectAll();
        content->editor.grabKeyboardFocus();
    }
}
