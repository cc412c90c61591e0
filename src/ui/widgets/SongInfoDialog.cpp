/*
 * Builds the small dialog for a song's title, album and artist and runs it modally. ShowDialog
 * wraps the content in a body with two buttons and hands it to showModally, which puts it in a
 * window, places that window and returns while the dialog is still open. The answer comes back
 * through a chain of callbacks: the end of the modal state calls onResult, which reads the editors
 * and calls the caller's onClose. The editors must therefore still exist at that moment, and a
 * SafePointer checks this.
 */
#include "ui/widgets/SongInfoDialog.h"

#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/FloatingToolWindow.h"

namespace song_info_detail
{
/** The dialog body as a focus container whose tab key walks the editors. */
class SongInfoBody final : public DialogPanelWithOkClose
{
public:
    explicit SongInfoBody (std::unique_ptr<SongInfoDialog> content)
        : DialogPanelWithOkClose (std::move (content), 10, ThemeColours::surface2, TRANS ("Ok"), TRANS ("Cancel"), true)
    {
        setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    }
};
} // namespace song_info_detail

//==============================================================================
void TrackInfoFields::addTo (juce::Component& owner, const juce::String& title, const juce::String& album,
                             const juce::String& artist)
{
    const std::pair<juce::Label*, const char*> labels[] = { { &titleLabel, "Title:" },
                                                            { &albumLabel, "Album:" },
                                                            { &artistLabel, "Artist:" } };
    for (const auto& [label, text] : labels)
    {
        label->setText (TRANS (text), juce::dontSendNotification);
        owner.addAndMakeVisible (*label);
    }

    // The table points at the caller's strings, which need to last only for this call: setText
    // below takes the text over into the editor.
    const std::pair<juce::TextEditor*, const juce::String*> editors[] = { { &titleEditor, &title },
                                                                          { &albumEditor, &album },
                                                                          { &artistEditor, &artist } };
    for (const auto& [editor, text] : editors)
    {
        editor->setMultiLine (false);
        // Return and Escape typed in a field are the dialog's "Ok" and "Cancel", not the field's: the
        // field keeps the keys from the buttons' shortcuts, so Return presses the first button here
        // and Escape goes on to the window.
        editor->setEscapeAndReturnKeysConsumed (false);
        // The body is looked up when Return is pressed, not now, because the content is wrapped in
        // its body only after addTo has run. In an owner without such a body the key does nothing.
        // The raw pointer cannot outlive its editor, as the editor holds this handler.
        editor->onReturnKey = [field = editor]
        {
            if (auto* body = field->findParentComponentOfClass<DialogPanelWithOkClose>())
                body->getFirstButton().triggerClick();
        };
        editor->setText (*text, false);
        owner.addAndMakeVisible (*editor);
    }
}

// Each cut is limited to the height that is left, so a small area gives flat rows instead of
// negative sizes. An area of 380 by 110 gets editors 310 wide, and the rows use 24 + 10 + 24 + 10
// + 24 = 92, which leaves the caller 18.
void TrackInfoFields::layOut (juce::Rectangle<int>& area)
{
    const auto labelWidth = std::min (area.getWidth(), 70);
    const std::pair<juce::Label*, juce::TextEditor*> rows[] = { { &titleLabel, &titleEditor },
                                                                { &albumLabel, &albumEditor },
                                                                { &artistLabel, &artistEditor } };
    auto first = true;
    for (const auto& [label, editor] : rows)
    {
        if (!first)
            area.removeFromTop (std::min (area.getHeight(), 10));
        first = false;
        auto row = area.removeFromTop (std::min (area.getHeight(), 24));
        label->setBounds (row.removeFromLeft (labelWidth));
        editor->setBounds (row);
    }
}

void TrackInfoFields::showModally (std::unique_ptr<juce::Component> body, const juce::String& windowTitle,
                                   const char* windowStateKey, std::function<void (int result)> onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = windowTitle;
    // Ownership goes from the unique_ptr to the options and, in create(), on to the window, which
    // deletes the body with itself.
    options.content.setOwned (body.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.dialogBackgroundColour = ThemeColours::findCurrent (ThemeColours::surface2);

    auto* window = options.create();
    // Placing comes before enterModalState, which makes the window visible, so it doesn't appear
    // in one spot and then jump to another.
    FloatingToolWindow::placeWindow (*window, windowStateKey, window->getWidth(), window->getHeight(), std::nullopt);
    window->setAlwaysOnTop (true);

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    // A copy of the key, since the callback runs long after this call has returned.
    const juce::String key (windowStateKey);
    // The last argument makes the modal manager delete the window once it is dismissed, so nothing
    // here deletes it. The callback runs before that deletion, which is why onResult can still
    // read the editors and the window's place can still be stored. The window is checked after
    // onResult, which runs foreign code.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeWindow, key, onResult = std::move (onResult)] (int result)
                                 {
                                     if (onResult != nullptr)
                                         onResult (result);
                                     if (safeWindow != nullptr)
                                         FloatingToolWindow::rememberWindowState (*safeWindow, key);
                                 }),
                             true);
}

//==============================================================================
SongInfoDialog::SongInfoDialog (const juce::String& title, const juce::String& album, const juce::String& artist)
{
    setName ("Info for Lyrics");
    fields.addTo (*this, title, album, artist);
    setSize (400, 130);
}

SongInfoDialog::~SongInfoDialog() = default;

void SongInfoDialog::resized()
{
    auto inner = getLocalBounds();
    inner = { inner.getX() + 10, inner.getY() + 10, std::max (0, inner.getWidth() - 20),
              std::max (0, inner.getHeight() - 20) };
    fields.layOut (inner);
}

void SongInfoDialog::ShowDialog (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                                 const juce::String& artist, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<SongInfoDialog> (title, album, artist);
    // Taken before the dialog is moved into the body, while the pointer is still at hand.
    juce::Component::SafePointer<SongInfoDialog> content (dialog.get());
    TrackInfoFields::showModally (std::make_unique<song_info_detail::SongInfoBody> (std::move (dialog)), windowTitle,
                                  windowStateKey,
                                  [content, onClose = std::move (onClose)] (int result)
                                  {
                                      // If the content is already gone there are no texts to
                                      // report, and onClose is not called at all.
                                      if (onClose != nullptr && content != nullptr)
                                          onClose (result, content->getTitleEditor().getText(),
                                                   content->getAlbumEditor().getText(),
                                                   content->getArtistEditor().getText());
                                  });
}
