#include "ui/library/LyricTitleAlbumArtistDialog.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/FloatingToolWindow.h"

LyricTitleAlbumArtistDialog::LyricTitleAlbumArtistDialog (const juce::String& title, const juce::String& album,
                                                          const juce::String& artist)
{
    setName ("Info for Lyrics");

    infoLabel.setText ("If search fails, try removing extraneous text (i.e. \"[Explicit],\"\ntrack numbers, etc). "
                       "Note: If your audio files have meta tags, \nthis information will be retrieved from them.",
                       juce::dontSendNotification);
    infoLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (infoLabel);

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

    useDurationButton.setButtonText ("Use song duration");
    useDurationButton.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (useDurationButton);

    setSize (400, 240);
}

LyricTitleAlbumArtistDialog::~LyricTitleAlbumArtistDialog() = default;

void LyricTitleAlbumArtistDialog::resized()
{
    auto inner = getLocalBounds().reduced (10);
    inner.setSize (juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
    const auto labelWidth = juce::jmin (inner.getWidth(), 70);
    const auto take = [&inner] (int height) { return inner.removeFromTop (juce::jmin (inner.getHeight(), height)); };

    infoLabel.setBounds (take (55));
    take (20);

    const std::pair<juce::Label*, juce::TextEditor*> rows[] = { { &titleLabel, &titleEditor },
                                                                { &albumLabel, &albumEditor },
                                                                { &artistLabel, &artistEditor } };
    auto first = true;
    for (const auto& [label, editor] : rows)
    {
        if (!first)
            take (10);
        first = false;
        auto row = take (24);
        label->setBounds (row.removeFromLeft (labelWidth));
        editor->setBounds (row);
    }

    take (10);
    auto toggleRow = take (24);
    toggleRow.removeFromLeft (labelWidth);
    useDurationButton.setBounds (toggleRow);
}

bool LyricTitleAlbumArtistDialog::validateOnOk()
{
    if (titleEditor.getText().trim().isNotEmpty() && artistEditor.getText().trim().isNotEmpty())
        return true;

    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().showNotice ("Lyric Download", "You need to specify both Title and Artist", "Ok");
    return false;
}

void LyricTitleAlbumArtistDialog::ShowDialog (const juce::String& windowTitle, const juce::String& title,
                                              const juce::String& album, const juce::String& artist, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<LyricTitleAlbumArtistDialog> (title, album, artist);
    juce::Component::SafePointer<LyricTitleAlbumArtistDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface2, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    body->canClose = [content] (bool ok) { return !ok || content == nullptr || content->validateOnOk(); };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = windowTitle;
    options.content.setOwned (body.release());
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
                                                  content->albumEditor.getText(), content->artistEditor.getText(),
                                                  content->useDurationButton.getToggleState());
                                     if (safeWindow != nullptr)
                                         FloatingToolWindow::rememberWindowState (*safeWindow, windowStateKey);
                                 }),
                             true);
}
