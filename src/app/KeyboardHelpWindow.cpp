/*
 * Puts a title, an optional link and a picture of the keyboard into one panel, and opens that
 * panel in a floating window. The constructor fills the three children before it sets the size,
 * because the size change runs resized(), which places them. The picture is drawn once at
 * construction, so key mappings changed later show up after the window is closed and opened again.
 */
#include "app/KeyboardHelpWindow.h"

#include "app/KeyboardMapImage.h"
#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/DeploymentConfig.h"
#include "ui/lookandfeel/ThemeColours.h"

KeyboardHelpWindow::KeyboardHelpWindow()
{
    title.setText (juce::translate ("Keyboard Map"), juce::dontSendNotification);
    title.setFont (juce::Font (55.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colour (255, 143, 19));
    addAndMakeVisible (title);

    const auto page = DeploymentConfig::loadForInstalledSettings().keyCommandsPage;
    shortcuts.setButtonText (juce::translate ("show all shortcuts"));
    shortcuts.setURL (juce::URL (page));
    shortcuts.setFont (juce::Font (16.0f), true, juce::Justification::centred);
    shortcuts.setTooltip ({});
    addChildComponent (shortcuts);
    // The link was added hidden, so with an empty page address it stays out of sight, while
    // resized() still reserves its strip of 30 pixels.
    shortcuts.setVisible (page.isNotEmpty());

    auto* context = AppContext::getInstance();
    map.setImage (KeyboardMapImage::render (*this, context != nullptr ? context->getCommandManager() : nullptr));
    addAndMakeVisible (map);

    setSize (830, 440);
}

KeyboardHelpWindow::~KeyboardHelpWindow() = default;

FloatingToolWindow& KeyboardHelpWindow::show (FloatingToolWindow::OwnerSlot& slot)
{
    if (slot != nullptr)
    {
        slot->toFront (true);
        return *slot;
    }

    // The window puts itself into the slot, which owns it from then on.
    new FloatingToolWindow (juce::translate ("Keyboard Help"), IDs::KeyHelpPos.toString(),
                            std::make_unique<KeyboardHelpWindow>(), slot, false, 830, 470, 830, 470, 830, 470, false,
                            {}, false, true, true, false, std::nullopt);
    return *slot;
}

void KeyboardHelpWindow::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
}

void KeyboardHelpWindow::resized()
{
    auto area = getLocalBounds();
    area.removeFromBottom (10);

    // The title's line is the band 20 to 60 pixels from the top; its label is as tall as its font
    // around that band, so that the large letters are not cut.
    const auto top = area.removeFromTop (80);
    // The label is 60 pixels tall around y = 40, so it spans 10 to 70.
    title.setBounds (top.withSizeKeepingCentre (top.getWidth(), 60).withCentre ({ top.getCentreX(), 40 }));

    shortcuts.setBounds (area.removeFromBottom (30));
    // Fitting the width keeps the left edge in place, so the link has to be centred again
    // afterwards.
    shortcuts.changeWidthToFitText();
    shortcuts.setCentrePosition (getWidth() / 2, shortcuts.getBounds().getCentreY());
    area.removeFromBottom (20);
    // In a panel 440 pixels high the map gets 300 (440 - 10 - 80 - 30 - 20), less than the
    // picture's 347, so the image component scales it down.
    map.setBounds (area);
}
