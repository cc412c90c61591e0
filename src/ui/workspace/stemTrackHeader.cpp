/*
 * Turns presses, button clicks and menu choices on a stem's row into calls on the owning header or
 * its stems model, and lays out and draws the row. init gives the row its stem and wires the
 * callbacks. A left press picks a pending mode in mouseDown, mouseDrag turns that into a resize or
 * a reorder once the pointer has moved far enough, and mouseUp ends it. Solo, mute, hide and show
 * go to the stems model, while renaming, resizing and reordering go through the owner.
 */
#include "ui/workspace/stemTrackHeader.h"

#include "stems/StemsDataModel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "jobs/SongJobGuard.h"
#include "ui/workspace/AudioTrackHeader.h"

#include <algorithm>
#include <cmath>

stemTrackHeader::stemTrackHeader (AudioTrackHeader& ownerToUse) : owner (ownerToUse)
{
    // A click flips the toggle state before onClick runs, so the handlers set up in init read the
    // state the user has just asked for.
    soloButton.setClickingTogglesState (true);
    muteButton.setClickingTogglesState (true);
    soloButton.setColour (ThemeColours::controlPrimary, juce::Colour (soloColour));
    muteButton.setColour (ThemeColours::controlPrimary, juce::Colour (muteColour));
    soloButton.setWantsKeyboardFocus (false);
    muteButton.setWantsKeyboardFocus (false);
}

stemTrackHeader::~stemTrackHeader() = default;

// Has to run before the row gets its bounds: resized reads numChannels, and with the initial 0 it
// hides both buttons. Name and toggle states are set without notification, so filling in a row
// writes nothing back to the model.
void stemTrackHeader::init (int index, int channel, const juce::String& name, juce::Colour colour, int channels,
                            bool solo, bool mute)
{
    stemIndex = index;
    firstChannel = channel;
    nameLabel.setWrap (true);
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setColour (juce::Label::textColourId, colour);
    // Clicks pass through the label to the row, so a press on the name can drag the row, open its
    // menu or, as a double click, start the rename.
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);
    nameLabel.setBorderSize ({ 1, 2, 1, 2 });
    nameLabel.onTextChange = [this]
    {
        // An emptied name would leave the stem with nothing to tell it by: the row keeps its name.
        if (nameLabel.getText().trim().isEmpty())
            nameLabel.setText (owner.getStemsModel().getTrackDisplayName (stemIndex), juce::dontSendNotification);

        // Also reached after the old name was put back, so renameStem then receives the display
        // name again. Only the test above trims: spaces around a name are passed on.
        fitNameFont();
        owner.renameStem (stemIndex, nameLabel.getText());
    };
    stemColour = colour;
    numChannels = channels;

    addAndMakeVisible (soloButton);
    soloButton.setToggleState (solo, juce::dontSendNotification);
    addAndMakeVisible (muteButton);
    muteButton.setToggleState (mute, juce::dontSendNotification);

    soloButton.onClick = [this]
    {
        auto& stems = owner.getStemsModel();

        // On makes this stem the solo track; off clears it, with -1 standing for no solo track.
        if (soloButton.getToggleState())
        {
            stems.setSoloTrack (stemIndex);
        }
        else if (stems.getSoloTrack() != -1)
        {
            stems.setSoloTrack (-1);
        }
        else
        {
            // The row showed a solo made of the other stems' mutes alone, which the stems model does
            // not hold as one: ending it unmutes every stem all the same.
            for (int k = 0; k < stems.getNumTracks(); ++k)
                if (stems.getTrackMute (k))
                    stems.setTrackMute (k, false, nullptr, true);
        }
    };

    muteButton.onClick = [this]
    {
        owner.getStemsModel().setTrackMute (stemIndex, muteButton.getToggleState(), nullptr, true);
    };
}

void stemTrackHeader::setColour (juce::Colour colour)
{
    stemColour = colour;
    nameLabel.setColour (juce::Label::textColourId, colour);
    repaint();
}

void stemTrackHeader::setColourStrip (bool shouldShow)
{
    if (colourStrip == shouldShow)
        return;

    colourStrip = shouldShow;
    // The strip changes the room for the name and buttons but not the row's size, so the layout
    // has to be asked for here.
    resized();
    repaint();
}

void stemTrackHeader::resized()
{
    auto bounds = getLocalBounds();

    // Keeps 7 pixels free for the strip that paint draws 3 wide, with 3 pixels of gap on its left
    // and 1 on its right.
    if (colourStrip)
        bounds.removeFromRight (std::min (7, bounds.getWidth()));

    const auto h = getHeight();
    // Integer division: a stereo row 19 pixels high gives 9 per channel and hides the buttons, one
    // of 20 gives 10 and shows them. The test for 0 channels must come first to guard the
    // division.
    const auto showButtons = numChannels > 0 && h / numChannels >= minButtonHeightPerChannel;
    soloButton.setVisible (showButtons);
    muteButton.setVisible (showButtons);

    // A row too low for its buttons gives its name the whole row, and shows no name at all when it
    // is too low for one line of it: a name cut through its letters reads as a smudge over the
    // neighbouring rows.
    if (!showButtons)
    {
        nameLabel.setBounds (bounds);
        nameLabel.setVisible (bounds.getHeight() >= minNameRowHeight);
        fitNameFont();
        return;
    }

    nameLabel.setVisible (true);

    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = std::max (0, bounds.getWidth());
    // Button size when the two are stacked, at most 20. A height of 34 gives 16 and stacks them;
    // 33 gives 15 and puts them side by side.
    const auto s = std::min ((h - 2) / 2, 20);

    if (s >= 16)
    {
        const auto bw = std::min (w, s);
        const auto bh1 = std::min (std::max (0, h - 4), s);
        // Mute takes what solo leaves of the usable height: at height 34 that is 30 - 16 = 14, so
        // mute is drawn 12 high and solo 14.
        const auto bh2 = std::min (std::max (0, h - 4) - bh1, s);
        soloButton.setBounds (x + w + 1 - bw, y + 3, std::max (0, bw - 2), std::max (0, bh1 - 2));
        muteButton.setBounds (x + w + 1 - bw, y + 3 + bh1, std::max (0, bw - 2), std::max (0, bh2 - 2));
        nameLabel.setBounds (bounds.withTrimmedRight (std::min (w, s - 4)));
    }
    else
    {
        // Mute is placed first, at the right edge, and solo gets what remains to its left, so in a
        // narrow row solo shrinks first, down to no width. The name keeps the full bounds here;
        // fitNameFont allows for the buttons.
        const auto s2 = juce::jlimit (10, 16, h);
        const auto bw1 = std::min (w, s2);
        const auto bh = std::min (std::max (0, h - 4), s2);
        muteButton.setBounds (x + w + 1 - bw1, y + 3, std::max (0, bw1 - 2), std::max (0, bh - 2));
        const auto bw2 = std::min (w - bw1, s2);
        soloButton.setBounds (x + (w - bw1) + 1 - bw2, y + 3, std::max (0, bw2 - 2), std::max (0, bh - 2));
        nameLabel.setBounds (bounds);
    }

    fitNameFont();
}

// Needs the label and both buttons placed already, since it measures the room between them;
// resized therefore calls it last. The name is measured as a single line, and one still too wide
// at the smallest height is left to the label's wrapping.
void stemTrackHeader::fitNameFont()
{
    // A narrow header shrinks the name (down to a small but readable size) before it breaks it.
    constexpr float largest = 15.0f, smallest = smallestNameFontHeight;
    auto area = nameLabel.getBorderSize().subtractedFrom (nameLabel.getBounds());
    for (auto* button : { &soloButton, &muteButton })
        if (button->isVisible() && button->getX() > area.getX())
            area.setRight (juce::jmin (area.getRight(), button->getX() - 1));
    const auto width = (float) area.getWidth();
    // Starting again from the largest height lets the name grow back when the header widens.
    // Half-pixel steps from 15 to 10 make at most ten rounds.
    auto font = nameLabel.getFont().withHeight (largest);

    while (font.getHeight() > smallest && font.getStringWidthFloat (nameLabel.getText()) > width)
        font = font.withHeight (font.getHeight() - 0.5f);

    nameLabel.setFont (font);
}

void stemTrackHeader::paint (juce::Graphics& g)
{
    if (colourStrip)
    {
        g.setColour (stemColour);
        g.fillRect (getWidth() - 4, 1, 3, std::max (0, getHeight() - 2));
    }
}

//==============================================================================
void stemTrackHeader::mouseMove (const juce::MouseEvent& event)
{
    if (dragMode == bodyPressed || dragMode == reordering)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (event.y < 4 || event.y > getHeight() - 4)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void stemTrackHeader::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (isEnabled())
            showMenu();

        return;
    }

    if (!event.mods.isLeftButtonDown())
        return;

    heightAtPress = getHeight();

    // The same zones as the cursor shapes in mouseMove: in a row 40 high, y 0 to 3 is the top edge
    // and 37 to 39 the bottom one. Where the two overlap in a very low row, the top edge wins.
    if (event.y <= 3)
        dragMode = topEdgePressed;
    else if (event.y > getHeight() - 4)
        dragMode = bottomEdgePressed;
    else
        dragMode = bodyPressed;
}

void stemTrackHeader::mouseDrag (const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown())
        return;

    const auto d = event.getMouseDownY() - event.y;
    const auto moved = std::abs (d) >= moveThreshold;

    switch (dragMode)
    {
        case topEdgePressed:
        case bottomEdgePressed:
            if (moved)
            {
                // The event that crosses the threshold only changes the mode; its movement is
                // applied with the next drag event, in the first step.
                dragMode = dragMode == topEdgePressed ? resizingFromTop : resizingFromBottom;
                dragReference = getHeight();
            }
            break;

        case resizingFromTop:
        case resizingFromBottom:
        {
            // The step is the pointer's downward movement since the last applied event. In a row
            // 60 high pressed at y 58, a first resizing event at 63 has d = -5 and gives 60 + 5 -
            // 60 = 5, leaving dragReference at 55; the next at 65 gives 55 + 7 - 60 = 2.
            const auto step = dragReference - d - heightAtPress;
            const auto fromTop = dragMode == resizingFromTop;
            dragReference = d + heightAtPress;
            owner.resizeRows (*this, step, fromTop);
            break;
        }

        case bodyPressed:
            if (moved)
            {
                dragMode = reordering;
                owner.beginRowDrag (*this);

                // The container only carries the picture. The owner follows the move through
                // beginRowDrag, updateDropIndex and dropDraggedRow, so the reorder goes on without
                // one.
                if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
                {
                    container->startDragging ("StemTrackHeader", this, juce::ScaledImage (createDragImage()), false);
                    // Repeats mouseDrag every 20 ms while the pointer rests, so the drop index
                    // keeps being updated.
                    beginDragAutoRepeat (20);
                }
            }
            break;

        case reordering:
            owner.updateDropIndex (event.getEventRelativeTo (&owner).getPosition());
            break;

        default:
            break;
    }
}

void stemTrackHeader::mouseUp (const juce::MouseEvent&)
{
    dragMode = idle;
    // Runs on every release, also after a plain click or a resize, so the owner can't take this
    // call as a sign that a row was being dragged.
    owner.dropDraggedRow();
}

void stemTrackHeader::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (isEnabled() && !event.mods.isRightButtonDown())
        nameLabel.showEditor();
}

//==============================================================================
juce::PopupMenu stemTrackHeader::buildMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    auto& stems = owner.getStemsModel();

    // The stems model keeps the last stem shown: hiding it is not offered.
    auto shown = 0;

    for (int k = 0; k < stems.getNumTracks(); ++k)
        shown += stems.getTrackIgnored (k) ? 0 : 1;

    menu.addItem (hideTrackItem, TRANS ("Hide Track"), stemIndex >= 0 && shown > 1);

    auto separated = false;

    for (int k = 0; k < stems.getNumTracks(); ++k)
    {
        if (!stems.getTrackIgnored (k))
            continue;

        if (!separated)
        {
            menu.addSeparator();
            separated = true;
        }

        // The id carries the stem's index: hidden stem 2 gets 1002, which handleMenuResult turns
        // back into 2.
        menu.addItem (showStemItemBase + k, TRANS ("Show Track ") + stems.getTrackDisplayName (k));
    }

    return menu;
}

void stemTrackHeader::handleMenuResult (int itemId)
{
    // Hiding or showing a stem rebuilds the rows, this one included: nothing of it is touched after.
    auto& stems = owner.getStemsModel();
    const auto index = stemIndex;

    if (itemId == hideTrackItem)
        stems.setTrackIgnored (index, true, nullptr, true);
    else if (itemId >= showStemItemBase && itemId < showStemItemBase + stems.getNumTracks())
        stems.setTrackIgnored (itemId - showStemItemBase, false, nullptr, true);
}

void stemTrackHeader::showMenu()
{
    // The result runs after the menu's callback has returned: hiding a stem rebuilds the rows,
    // this one included. The items are for the stems of the song shown now; another song may be
    // shown by the time one is chosen (playlist playback moves on when a song ends), whose stems
    // are left alone.
    buildMenu().showMenuAsync (juce::PopupMenu::Options(),
                               [safeOwner = juce::Component::SafePointer<AudioTrackHeader> (&owner),
                                safeThis = juce::WeakReference<stemTrackHeader> (this),
                                index = stemIndex, openedFor = SongJobGuard()] (int result)
                               {
                                   juce::MessageManager::callAsync (
                                       [safeOwner, safeThis, index, result, openedFor]
                                       {
                                           if (!openedFor.isSongStillShown())
                                               return;
                                           // The rows may have been rebuilt while the menu was
                                           // open. A row that still exists applies the result
                                           // itself; otherwise the owner's model is called
                                           // directly, for hiding with the index captured when the
                                           // menu opened, because stemIndex went with the row.
                                           // With the owner gone too, nothing happens.
                                           if (safeThis != nullptr)
                                               safeThis->handleMenuResult (result);
                                           else if (safeOwner != nullptr && result >= showStemItemBase)
                                               safeOwner->getStemsModel().setTrackIgnored (result - showStemItemBase,
                                                                                          false, nullptr, true);
                                           else if (safeOwner != nullptr && result == hideTrackItem && index >= 0)
                                               safeOwner->getStemsModel().setTrackIgnored (index, true, nullptr, true);
                                       });
                               });
}

juce::Image stemTrackHeader::createDragImage() const
{
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&owner);
    const auto width = std::max (1, getWidth());
    constexpr auto height = 24;
    // The image is sized in physical pixels but drawn in the row's own units through the transform
    // below: a row 200 wide at scale 1.5 gives 300 by 36 pixels, still drawn as 200 by 24. The
    // minimum of 1 keeps the image valid for a row without width.
    juce::Image image (juce::Image::ARGB, std::max (1, juce::roundToInt (width * scale)),
                       juce::roundToInt (height * scale), true);
    juce::Graphics g (image);
    g.beginTransparencyLayer (0.9f);
    g.addTransform (juce::AffineTransform::scale (scale));
    // At full amount this is black or white, whichever stands out from the stem's colour; the
    // outline then takes the opposite of the band.
    const auto band = stemColour.contrasting (1.0f);
    g.setColour (band);
    g.fillRect (0, 0, width, height);
    g.setColour (band.contrasting());
    g.drawRect (0, 0, width, height, 1);
    g.setColour (stemColour);
    g.setFont (getLookAndFeel().getLabelFont (const_cast<WrappingLabel&> (nameLabel)));
    g.drawFittedText (nameLabel.getText(), 0, 0, width, height, juce::Justification::centred, 1);
    g.endTransparencyLayer();
    return image;
}
