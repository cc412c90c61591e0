/*
 * Shows a lane's name with optional menu and sending buttons, and opens the lane's popup menu. The
 * menu button and a right click both lead to showMenu, where one callback fills the menu and
 * another receives the chosen item. The lane is a plain pointer that may be null and must
 * otherwise outlive its use here.
 */
#include "ui/workspace/TrackHeader.h"

#include "jobs/SongJobGuard.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/TimelineCommands.h"

TrackHeader::TrackHeader (const juce::String& name, juce::Component* trackToUse, bool withMenuButton,
                          bool withSendingButton, const juce::String& labelSetNameToUse)
    : nameLabel (name, name), track (trackToUse), labelSetName (labelSetNameToUse)
{
    setName (name);
    addAndMakeVisible (nameLabel);

    // No parent exists during construction, so this finds the default look and feel; the plain
    // font is the fallback when that is of another type.
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        nameLabel.setFont (appLookAndFeel->getMediumFont (16));
    else
        nameLabel.setFont (juce::Font (16.0f));

    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setEditable (false, false, false);
    // Lets a right click on the name reach the header's mouseDown.
    nameLabel.setInterceptsMouseClicks (false, false);

    if (withSendingButton)
    {
        sendingButton = std::make_unique<EnableSendingMessagesButton>();
        addAndMakeVisible (*sendingButton);
        sendingButton->onClick = [this]
        {
            if (track != nullptr && track->isEnabled() && onSendingToggled != nullptr)
                onSendingToggled();
        };
    }

    if (withMenuButton)
    {
        addAndMakeVisible (menuButton);
        menuButton.onClick = [this]
        {
            // A header without a lane may still open its menu, whereas the sending button needs an
            // enabled lane.
            if (track == nullptr || track->isEnabled())
                showMenu();

            // The menu opens asynchronously, so showMenu returns at once and the button can drop
            // its pressed look here.
            menuButton.setState (juce::Button::buttonNormal);
        };
    }

    applyLabelColours();
}

TrackHeader::~TrackHeader() = default;

void TrackHeader::applyLabelColours()
{
    nameLabel.setColour (juce::Label::textColourId, ThemeColours::find (*this, ThemeColours::onSurface));
    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
}

// Colours set on the label itself do not follow a theme change, so they are looked up again.
void TrackHeader::lookAndFeelChanged() { applyLabelColours(); }

void TrackHeader::refreshColors()
{
    if (labelSet == nullptr)
        return;

    // Lanes that do not implement MarkerLabelSet::Lane are left as they are.
    if (auto* lane = dynamic_cast<MarkerLabelSet::Lane*> (track))
        labelSet->applyToTrack (*lane);
}

void TrackHeader::editLabelSet()
{
    if (editLabelSetHandler != nullptr)
        editLabelSetHandler (*this);
}

void TrackHeader::showMenu()
{
    if (menuBuilder == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menuBuilder (menu);

    if (auto* manager = TimelineCommands::getCommandManager())
        manager->commandStatusChanged();

    // The lane's items act on the song shown now. Another song may be shown by the time an item is
    // chosen (playlist playback moves on when a song ends): the menu then counts as dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::WeakReference<TrackHeader> (this), openedFor = SongJobGuard()] (int result)
                        {
                            // The header may be deleted while the menu is open, hence the weak
                            // reference. Result 0 is also what a dismissed menu reports, so the
                            // handler must treat it as no choice.
                            if (safeThis != nullptr && safeThis->menuResultHandler != nullptr)
                                safeThis->menuResultHandler (openedFor.isSongStillShown() ? result : 0);
                        });
}

void TrackHeader::mouseDown (const juce::MouseEvent& event)
{
    if (!isEnabled() || !event.mods.isRightButtonDown())
        return;

    // Stems keep the menu reachable by right click even when the lane is missing or disabled.
    if ((track != nullptr && track->isEnabled()) || hasStemsToShow())
        showMenu();
}

void TrackHeader::paint (juce::Graphics& g)
{
    const auto surface = ThemeColours::find (*this, ThemeColours::surface2);
    g.setGradientFill (juce::ColourGradient::vertical (surface, 0.0f, surface.darker (0.3f), (float) getHeight()));
    g.fillAll();
    g.setColour (ThemeColours::find (nameLabel, ThemeColours::surface2).brighter (0.2f));
    g.drawRect (getLocalBounds().toFloat(), 0.5f);
}

void TrackHeader::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromLeft (std::min (bounds.getWidth(), 5));
    // At a width of 100 the label runs from x = 10 to 90.
    nameLabel.setBounds (bounds.getX() + 5, bounds.getY(), std::max (0, bounds.getWidth() - 15), bounds.getHeight());

    if (menuButton.isVisible())
        menuButton.setTopRightPosition (getWidth() - 2, 1);

    // Sits below the menu button, overlapping its bounds by 4 px.
    if (sendingButton != nullptr && sendingButton->isVisible())
        sendingButton->setTopRightPosition (getWidth() - 2, menuButton.getBottom() - 4);
}
