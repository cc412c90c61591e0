/*
 * Asks for a song's title, album and artist and whether to use its duration, in a modal dialog
 * that refuses Ok until title and artist are filled in. ShowDialog connects the parts: the panel's
 * canClose asks validateOnOk, and the closing callback reads the fields and the toggle and passes
 * them to the caller. It shares its text fields and modal launch with other code through fields
 * and TrackInfoFields.
 */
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

    fields.addTo (*this, title, album, artist);

    useDurationButton.setButtonText ("Use song duration");
    // The duration is used unless the user switches it off; no notification is sent for this
    // initial state.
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
    // Cuts a row from the top of inner, limited to the height left, so a dialog that is too low
    // gets empty rows at the end. At 400 by 240 inner starts 220 high, and the label and the gap
    // below it leave 145.
    const auto take = [&inner] (int height) { return inner.removeFromTop (juce::jmin (inner.getHeight(), height)); };

    infoLabel.setBounds (take (55));
    take (20);

    fields.layOut (inner);

    take (10);
    auto toggleRow = take (24);
    // Indents the toggle by the label width, at most 70 pixels.
    toggleRow.removeFromLeft (labelWidth);
    useDurationButton.setBounds (toggleRow);
}

// White space alone does not count as a title or artist, and the album may stay empty. The check
// trims only copies, so the caller still receives the text as typed.
bool LyricTitleAlbumArtistDialog::validateOnOk()
{
    if (fields.titleEditor.getText().trim().isNotEmpty() && fields.artistEditor.getText().trim().isNotEmpty())
        return true;

    if (auto* context = AppContext::getInstance())
        context->getUserDialogs().showNotice ("Lyric Download", "You need to specify both Title and Artist", "Ok");
    // Ok is refused even when there is no context to show the notice.
    return false;
}

void LyricTitleAlbumArtistDialog::ShowDialog (const juce::String& windowTitle, const juce::String& title,
                                              const juce::String& album, const juce::String& artist, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<LyricTitleAlbumArtistDialog> (title, album, artist);
    // Must be taken before the move below empties dialog.
    juce::Component::SafePointer<LyricTitleAlbumArtistDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface2, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Only Ok is validated, so Cancel works with empty fields. If the content is already gone,
    // closing is allowed.
    body->canClose = [content] (bool ok) { return !ok || content == nullptr || content->validateOnOk(); };

    TrackInfoFields::showModally (std::move (body), windowTitle, windowStateKey,
                                  [content, onClose = std::move (onClose)] (int result)
                                  {
                                      // Runs for Cancel too, so the receiver must check result
                                      // first. Once the content is gone there is nothing to read,
                                      // and onClose is not called.
                                      if (onClose != nullptr && content != nullptr)
                                          onClose (result, content->getTitleEditor().getText(),
                                                   content->getAlbumEditor().getText(),
                                                   content->getArtistEditor().getText(),
                                                   content->useDurationButton.getToggleState());
                                  });
}
