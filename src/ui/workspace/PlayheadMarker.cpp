/*
 * Shows the playhead as a pentagon shaped by resized and moved along the ruler by a transform
 * alone. A drag does not move the handle itself: it asks the owner to move the playhead, and the
 * handle follows through playheadTimeChanged. The transport must outlive the marker, whose
 * destructor unregisters from it.
 */
#include "ui/workspace/PlayheadMarker.h"

#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/BarTrack.h"

PlayheadMarker::PlayheadMarker (BarTrack& ownerTrack, TransportModel& transportModel)
    : owner (ownerTrack),
      transport (transportModel)
{
    transport.addListener (this);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

PlayheadMarker::~PlayheadMarker() { transport.removeListener (this); }

void PlayheadMarker::playheadTimeChanged (double time)
{
    const auto x = owner.timeToX ((double) (float) time);
    // The shift depends on the width: for x = 100 and a width of 12 it is 96.
    setTransform (juce::AffineTransform::translation ((float) (x - getWidth() * 0.5 + 2.0), 0.0f));
}

void PlayheadMarker::resized()
{
    shape.clear();
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    shape.startNewSubPath (x, y);
    shape.lineTo (x + w, y);
    shape.lineTo (x + w, y + 0.4f * h);
    shape.lineTo (x + w / 2.0f, y + h);
    shape.lineTo (x, y + 0.4f * h);
    shape.closeSubPath();

    // A new width changes the centring offset, so the transform is worked out again.
    playheadTimeChanged (transport.playheadTime.get());
}

void PlayheadMarker::paint (juce::Graphics& g)
{
    g.setColour (ThemeColours::find (*this, ThemeColours::playhead).withAlpha (1.0f));
    g.fillPath (shape);
    g.setColour (juce::Colours::black);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void PlayheadMarker::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    // The playhead goes to the time under the pointer, so the handle's point stays with it.
    const auto snap = transport.playState.get() != PlayState::playing && !event.mods.isShiftDown();
    // The handle moves during the drag, so the pointer is read in the owner's coordinates, which
    // stay put.
    const auto time = owner.xToTime (event.getEventRelativeTo (&owner).position.x);
    owner.movePlayheadTo (time, snap, true);
}
