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

SongInfoDialog::SongInfoDialog (const juce::String& title, const juce::String& album, const juce::String& artist)
{
    setName ("Info for Lyrics");

    const std::pair<juce::Label*, const char*> labels[] = { { &titleLabel, "Title:" },
                                                            { &albumLabel, "Album:" },
                                                            { &artistLabel, "Artist:" } };
    for (const auto& [label, text] : labels)
    {
        label->setText (TRANS (text), juce::dontSendNotification);
        addAndMakeVisible (*label);
    }

    const std::pair<juce::TextEditor*, const juce::String*> editors[] = { { &titleEditor, &title },
                                                                          { &albumEditor, &album },
                                                                          { &artistEditor, &artist } };
    for (const auto& [editor, text] : editors)
    {
        editor->setMultiLine (false);
        editor->setText (*text, false);
        addAndMakeVisible (*editor);
    }

    setSize (400, 130);
}

SongInfoDialog::~SongInfoDialog() = default;

void SongInfoDialog::resized()
{
    auto inner = getLocalBounds();
    inner = { inner.getX() + 10, inner.getY() + 10, std::max (0, inner.getWidth() - 20),
              std::max (0, inner.getHeight() - 20) };
    const auto labelWidth = std::min (inner.getWidth(), 70);

    const std::pair<juce::Label*, juce::TextEditor*> rows[] = { { &titleLabel, &titleEditor },
                                                                { &albumLabel, &albumEditor },
                                                                { &artistLabel, &artistEditor } };
    auto first = true;
    for (const auto& [label, editor] : rows)
    {
        if (!first)
            inner.removeFromTop (std::min (inner.getHeight(), 10));
        first = false;
        auto row = inner.removeFromTop (std::min (inner.getHeight(), 24));
        label->setBounds (row.removeFromLeft (labelWidth));
        editor->setBounds (row);
    }
}

void SongInfoDialog::ShowDialog (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                                 const juce::String& artist, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<SongInfoDialog> (title, album, artist);
    juce::Component::SafePointer<SongInfoDialog> content (dialog.get());
    auto body = std::make_unique<song_info_detail::SongInfoBody> (std::move (dialog));

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = windowTitle;
    options.content.setOwned (body.release());
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.dialogBackgroundColour = ThemeColours::findCurrent (ThemeColours::surface2);

    auto* window = options.create();
    FloatingToolWindow::placeWindow (*window, windowStateKey, window->getWidth(), window->getHeight(), std::nullopt);
    window->setAlwaysOnTop (true);

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeWindow, content, onClose = std::move (onClose)] (int result)
                                 {
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->titleEditor.getText(),
                                                  content->albumEditor.getText(), content->artistEditor.getText());
                                     if (safeWindow != nullptr)
                                         FloatingToolWindow::rememberWindowState (*safeWindow, windowStateKey);
                                 }),
                             true);
}
