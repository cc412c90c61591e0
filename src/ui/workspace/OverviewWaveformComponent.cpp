/*
 * Draws the song strip in two layers: a cached image with waveform, section boxes and loop box,
 * and the playhead painted over it. Model callbacks do no drawing; they set imageDirty or
 * sectionsDirty and ask for a repaint, and paint then lays out the boxes, refreshes the image and
 * copies it. Times become pixels through totalRange and the content area, so a change of either
 * one invalidates boxes, image and playhead position together. Mouse input goes the other way,
 * from x to a time that is handed to the transport, whose callback moves the playhead.
 */
#include "ui/workspace/OverviewWaveformComponent.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/ValueText.h"
#include "document/WaveformDisplayData.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/WaveformView.h"

#include <cmath>

namespace detail
{
// The returned tree is a handle to shared data, so setting a property on it changes the settings
// themselves. Without a context or settings it is an invalid tree, from which getProperty returns
// the given default.
juce::ValueTree getUiStateTree()
{
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            return settings->uiState;

    return {};
}

// Colour ids of a lane group are consecutive, so the offset picks one colour within the group.
juce::Colour findLaneColour (const juce::Component& component, int groupId, int offset)
{
    return component.findColour (groupId + offset);
}
} // namespace detail

OverviewWaveformComponent::OverviewWaveformComponent (TransportModel& transportModel, SectionsDataModel& sectionsModel,
                                                      ViewAreaDataModel& view, BeatsDataModel& beatModel,
                                                      AudioThumbnailDataModel& thumbnails, WaveformView* waveform)
    : transport (transportModel), sections (sectionsModel), viewArea (view), beats (beatModel),
      thumbnailModel (thumbnails.state), waveformView (waveform),
      lens (view, beatModel, transportModel, findColour (AppLookAndFeel::overviewLensColourId, true), nullptr)
{
    setName ("OverviewWaveformComponent");
    // An opaque component has to cover its own area, since nothing behind it is painted. The
    // fillAll at the start of drawBackground does this.
    setOpaque (true);

    // Missing settings leave all three options on.
    const auto ui = detail::getUiStateTree();
    showWaveform = ui.getProperty (IDs::OVR_ShowWaveform, true);
    showSections = ui.getProperty (IDs::OVR_ShowSections, true);
    largeText = ui.getProperty (IDs::OVR_LargeText, true);

    // Must be set before updatePlayheadPosition below, which would place the playhead at the left
    // edge for a zero length.
    totalRange = viewArea.totalRange.get();

    thumbnailModel.addListener (this);
    viewArea.addListener (this);
    transport.addListener (this);
    listeningToTransport = true;
    sections.addListener (this);

    addAndMakeVisible (lens);

    // Fetched here because the listener callback reports later replacements, not the thumbnail
    // that is already there.
    thumbnail = thumbnailModel.getSmallThumbnail();
    if (thumbnail != nullptr)
        thumbnail->addChangeListener (this);

    updatePlayheadPosition (transport.playheadTime.get());
    bindSectionTree (sections.getSectionTimings());
}

// Undoes each registration made by the constructor and the callbacks, so no model or thumbnail
// that lives on calls a destroyed strip. The thumbnail is shared and may well outlive it.
OverviewWaveformComponent::~OverviewWaveformComponent()
{
    bindSectionTree ({});

    if (thumbnail != nullptr)
        thumbnail->removeChangeListener (this);

    thumbnailModel.removeListener (this);
    viewArea.removeListener (this);
    transport.removeListener (this);
    sections.removeListener (this);
}

//==============================================================================
juce::Rectangle<int> OverviewWaveformComponent::getContentArea() const
{
    // Leaves 10 pixels at the left and right and 2 above and below: a strip of 1020 x 40 gives
    // 1000 x 36 at (10, 2). The clamps keep a tiny strip at zero size instead of a negative one.
    return { 10, 2, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 4) };
}

// With a content width of 1000 and a song of 200 seconds, time 50 lands at 1000 * 50 / 200 + 10 =
// 260. Times outside the song are not clamped and fall outside the content area.
double OverviewWaveformComponent::timeToX (double time) const
{
    const auto content = getContentArea();
    const auto length = (float) totalRange.getLength();
    const auto width = (float) content.getWidth();

    // An empty range would divide by zero, so each time maps to the left content edge.
    if (length == 0.0f)
        return (double) content.getX();

    return (double) (width * (float) time / length + (float) content.getX());
}

double OverviewWaveformComponent::xToTime (double x) const
{
    // A strip without content width maps every x to the song start rather than to no number.
    const auto content = getContentArea();

    if (content.getWidth() <= 0)
        return 0.0;

    // Inverse of timeToX: x 260 gives 250 * 200 / 1000 = 50 seconds. An x in the left margin gives
    // a negative time, which the mouse handlers clamp to 0.
    return (x - content.getX()) * totalRange.getLength() / content.getWidth();
}

// Keeps the font in markerFont as well as returning it, so getTrackFont reports the size that was
// asked for last.
juce::Font OverviewWaveformComponent::getMarkerFont (int height)
{
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        markerFont = appLookAndFeel->getCondensedFont (height);
    else
        markerFont = juce::Font ((float) height);

    return markerFont;
}

//==============================================================================
void OverviewWaveformComponent::setRegionMarkerVisible (bool visible)
{
    lens.setVisible (visible);
}

// Shared path of the three setters: changes the flag, invalidates the picture and stores the
// choice. An unchanged value returns early and causes neither a repaint nor a settings write.
void OverviewWaveformComponent::applyOption (int itemId, bool value)
{
    // Any id other than the first two selects largeText, so callers must pass one of the three
    // menu ids.
    auto* flag = itemId == showWaveformItem ? &showWaveform : itemId == showSectionsItem ? &showSections : &largeText;

    if (*flag == value)
        return;

    *flag = value;
    markImageDirty();

    // Toggling the waveform leaves the box layout alone; it affects the opacity of the boxes,
    // which drawSection picks while drawing.
    if (itemId != showWaveformItem)
        sectionsDirty = true;

    repaint();
    writeOption (itemId == showWaveformItem ? IDs::OVR_ShowWaveform
                 : itemId == showSectionsItem ? IDs::OVR_ShowSections
                                              : IDs::OVR_LargeText,
                 value);
}

void OverviewWaveformComponent::setShowWaveform (bool show) { applyOption (showWaveformItem, show); }

void OverviewWaveformComponent::setShowSections (bool show) { applyOption (showSectionsItem, show); }

void OverviewWaveformComponent::setLargeSectionText (bool large) { applyOption (largeTextItem, large); }

void OverviewWaveformComponent::writeOption (const juce::Identifier& key, bool value)
{
    auto ui = detail::getUiStateTree();

    // An invalid tree cannot hold properties, so without settings the choice lasts as long as this
    // strip. The null undo manager keeps the change out of the undo history.
    if (ui.isValid())
        ui.setProperty (key, value, nullptr);
}

void OverviewWaveformComponent::fillMenu (juce::PopupMenu& menu) const
{
    menu.addItem (showWaveformItem, juce::translate ("Show Waveform"), true, showWaveform);
    menu.addItem (showSectionsItem, juce::translate ("Show Sections"), true, showSections);
    menu.addSeparator();
    menu.addItem (largeTextItem, juce::translate ("Large Section Text"), true, largeText);
}

// Items act as toggles, so the new value is the opposite of the current flag. A dismissed menu
// sends 0 and ends in the default case.
void OverviewWaveformComponent::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case showWaveformItem: setShowWaveform (!showWaveform); break;
        case showSectionsItem: setShowSections (!showSections); break;
        case largeTextItem: setLargeSectionText (!largeText); break;
        default: break;
    }
}

//==============================================================================
void OverviewWaveformComponent::markImageDirty()
{
    imageDirty = true;
}

// Moves the listener from the old section tree to the new one. The removal has to come before the
// assignment, while sectionTree still refers to the old data. An invalid tree, as the destructor
// passes, simply detaches.
void OverviewWaveformComponent::bindSectionTree (const juce::ValueTree& tree)
{
    sectionTree.removeListener (this);
    sectionTree = tree;
    sectionTree.addListener (this);
    sectionsDirty = true;
    markImageDirty();
}

void OverviewWaveformComponent::layOutSections()
{
    // Cleared first, so that a change arriving later is noted again.
    sectionsDirty = false;
    sectionBoxes.clear();

    const auto row = getLocalBounds().reduced (2);

    for (int i = 0; i < sectionTree.getNumChildren(); ++i)
    {
        const auto marker = sectionTree.getChild (i);

        // Children of other types get no box, but they still count in i, which is the child index
        // passed to getSectionRange.
        if (!marker.hasType (IDs::Marker))
            continue;

        const auto range = sections.getSectionRange (i);
        // These are positions, not widths: durationToWidth forwards to timeToX and so includes the
        // 10-pixel margin. The box width is the difference of the two truncated positions, so
        // sections that meet in time also meet in pixels.
        const auto x0 = (int) durationToWidth (range.getStart());
        const auto x1 = (int) durationToWidth (range.getEnd());

        // A section stored without a colour is white, as its lane draws it.
        const auto colour = marker.hasProperty (IDs::markerColor)
                                ? ValueText::textToColour (marker[IDs::markerColor].toString())
                                : juce::Colours::white;

        sectionBoxes.push_back ({ { x0, row.getY(), juce::jmax (0, x1 - x0), row.getHeight() },
                                  marker[IDs::markerText].toString(), colour });
    }
}

void OverviewWaveformComponent::drawSection (juce::Graphics& g, const SectionBox& box)
{
    if (box.bounds.getWidth() <= 0 || box.bounds.getHeight() <= 0)
        return;

    // The font follows the box height within limits: a 36-pixel box gives 28 with large text and
    // 18 without, while a 16-pixel box gives 16 in both cases.
    const auto maxTextHeight = largeText ? 28 : 18;
    // With the waveform shown, the boxes are translucent so that it stays visible beneath them.
    const auto opacity = showWaveform ? 0.7f : 1.0f;
    const auto fill = box.colour.withMultipliedAlpha (opacity);

    g.setColour (fill);
    g.fillRect (box.bounds);
    g.setColour (detail::findLaneColour (*this, AppLookAndFeel::sectionLaneColourIds, 2));
    g.drawRect (box.bounds, 1);

    // The fill may be translucent, so it is first laid over white to get the solid colour that the
    // text has to contrast with.
    const auto textColour = juce::Colours::white.overlaidWith (fill).contrasting (1.0f);
    const auto textHeight = juce::roundToInt ((float) juce::jlimit (9, maxTextHeight, box.bounds.getHeight()));
    g.setFont (getMarkerFont (textHeight));
    g.setColour (textColour);

    // Large text starts 2 pixels below the top of the box, small text right at it, since the -2
    // and +2 cancel out.
    const auto top = (largeText ? box.bounds.getY() : box.bounds.getY() - 2) + 2;
    // A margin of 4 pixels on both sides; a box narrower than 8 pixels leaves a zero-width text
    // area.
    const juce::Rectangle<int> area (box.bounds.getX() + 4, top, juce::jmax (0, box.bounds.getWidth() - 8),
                                     juce::jmax (0, box.bounds.getHeight() - 4));
    g.drawFittedText (box.text, area, largeText ? juce::Justification::centred : juce::Justification::topLeft, 3, 0.3f);
}

// Paints back to front: surface, waveform or the no-audio text, section boxes, then the loop box.
// It reads sectionBoxes as they are, so paint has to lay them out beforehand.
void OverviewWaveformComponent::drawBackground (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface0));
    g.setColour (findColour (AppLookAndFeel::overviewWaveformColourId));

    if (showWaveform)
    {
        const auto data = thumbnail != nullptr ? thumbnail->getData() : nullptr;
        // A thumbnail can exist before it has usable audio, so a rate or length of zero counts as
        // no audio too.
        const auto hasAudio = data != nullptr && data->getSampleRate() > 0 && data->getNumSamples() > 0;

        if (hasAudio)
        {
            thumbnail->drawChannels (g, getContentArea(), totalRange.getStart(), totalRange.getEnd(), 1.0f);
        }
        else
        {
            const auto surface = ThemeColours::find (*this, ThemeColours::surface0);
            g.setFont (14.0f);
            g.setColour (surface.contrasting().withAlpha (0.2f));
            g.drawFittedText (juce::translate ("No audio file loaded"), bounds.reduced (2),
                              juce::Justification::centred, 2);
        }
    }

    if (showSections)
        for (const auto& box : sectionBoxes)
            drawSection (g, box);

    if (transport.isLooping.get())
    {
        const auto loop = transport.loopRegion.get();
        const auto xs = (int) timeToX (loop.getStart());
        const auto xe = (int) timeToX (loop.getEnd());
        const auto left = juce::jmin (xs, xe);
        const auto colour = findColour (AppLookAndFeel::innerLoopColourId);

        // The translucent fill leaves the waveform and names readable; the solid 2-pixel frame
        // starts one pixel further out at the top and bottom.
        g.setColour (colour.withAlpha (0.5f));
        g.fillRect (left, 4, xe - left, juce::jmax (0, getHeight() - 8));
        g.setColour (colour);
        g.drawRect (left, 3, juce::jmax (0, xe - left), juce::jmax (0, getHeight() - 6), 2);
    }
}

void OverviewWaveformComponent::paint (juce::Graphics& g)
{
    // Layout waits until paint, so several model changes in a row cost one pass. It must run
    // before the image check, because new boxes make the image stale.
    if (sectionsDirty)
    {
        layOutSections();
        markImageDirty();
    }

    if (imageDirty || !image.isValid())
    {
        imageDirty = false;

        // The image is kept while the size matches and is simply painted over. A strip without
        // width or height gets a null image, which the checks below skip.
        if (image.getWidth() != getWidth() || image.getHeight() != getHeight())
            image = getWidth() > 0 && getHeight() > 0 ? juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true)
                                                      : juce::Image();

        if (image.isValid())
        {
            juce::Graphics imageGraphics (image);
            drawBackground (imageGraphics);
        }
    }

    if (image.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImageAt (image, 0, 0);
    }

    // Shifts the drawing left by the fractional part of x so that the playhead falls on whole
    // pixels: x 259.25 is drawn from 259 to 261, with the dark backing from 258.5 to 261.5. The
    // opposite translation at the end restores the context.
    const auto fraction = (float) (playheadLastX - std::floor (playheadLastX));
    g.addTransform (juce::AffineTransform::translation (-fraction, 0.0f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (playheadRect.getX() - 0.5f, playheadRect.getY(), 3.0f, playheadRect.getHeight());
    g.setColour (ThemeColours::find (*this, ThemeColours::playhead));
    g.fillRect (playheadRect);
    g.addTransform (juce::AffineTransform::translation (fraction, 0.0f));
}

void OverviewWaveformComponent::resized()
{
    // Row and height are set before the position update, because the repaint areas are computed
    // from them.
    playheadRect.setY (2.0f);
    playheadRect.setHeight ((float) juce::jmax (0, getHeight() - 4));
    updatePlayheadPosition (transport.playheadTime.get());
    lens.setBounds (getLocalBounds());
    markImageDirty();
    // The boxes hold pixel positions, which depend on the strip's width.
    sectionsDirty = true;
}

void OverviewWaveformComponent::lookAndFeelChanged()
{
    // The cached picture holds the old theme's colours.
    lens.getLens().setHandleColour (findColour (AppLookAndFeel::overviewLensColourId));
    // The boxes need no new layout: they store the sections' own colours, and theme colours are
    // looked up while drawing.
    markImageDirty();
    repaint();
}

//==============================================================================
juce::Rectangle<int> OverviewWaveformComponent::getPlayheadRepaintArea (double x) const
{
    // For x 259.25 this covers 256 to 264, wide enough for the 2-pixel playhead, its backing and
    // the rounding to whole pixels.
    return { juce::roundToInt (x - 0.5) - 3, juce::roundToInt (playheadRect.getY()) - 1,
             juce::roundToInt (playheadRect.getWidth()) + 6, juce::roundToInt (playheadRect.getHeight()) + 2 };
}

void OverviewWaveformComponent::updatePlayheadPosition (double time)
{
    const auto content = getContentArea();
    const auto length = (float) totalRange.getLength();
    const auto offset = length > 0.0f ? (float) content.getWidth() * (float) time / length : 0.0f;
    // The offset of 0.75 centres the mark once paint has dropped the fraction: time 50 of 200 on a
    // content width of 1000 gives 259.25, drawn from 259 to 261, around timeToX's 260.
    movePlayheadTo ((double) ((float) content.getX() + offset - 0.75f));
}

void OverviewWaveformComponent::movePlayheadTo (double x)
{
    // Time updates that do not change the position cost no repaint.
    if (x == playheadLastX)
        return;

    // Both places are invalidated: the old one to erase the mark, the new one to show it.
    // playheadLastX changes last, as the first call still needs the old value.
    repaint (getPlayheadRepaintArea (playheadLastX));
    playheadRect.setX ((float) x);
    repaint (getPlayheadRepaintArea (x));
    playheadLastX = x;
}

//==============================================================================
double OverviewWaveformComponent::snapped (double time) const
{
    // Uses the snapping that is currently set, not a fixed grid.
    return (double) beats.snapTime (time, SnappingValue::CurrentSetting, 0.0);
}

void OverviewWaveformComponent::mouseDown (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    if (event.mods.isRightButtonDown())
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());
        fillMenu (menu);
        // The menu returns at once and answers later, when the strip may already be deleted; the
        // SafePointer is then null and the result is dropped.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safeThis = juce::Component::SafePointer<OverviewWaveformComponent> (this)] (int result) {
                                if (safeThis != nullptr)
                                    safeThis->handleMenuResult (result);
                            });
        return;
    }

    if (event.mods.isLeftButtonDown() && transport.playState.get() != PlayState::noAudio)
    {
        const auto time = snapped (xToTime (event.position.x));
        // Clamped after snapping, so a press in the left margin or a snap to before the start
        // gives 0.
        transport.setPlayheadTime (juce::jmax (time, 0.0), nullptr, false);
    }
}

void OverviewWaveformComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled() || event.mods.isRightButtonDown() || transport.playState.get() == PlayState::noAudio)
        return;

    auto time = xToTime (event.position.x);

    // While playing, the playhead follows the mouse freely; otherwise it jumps between snap
    // points. A press snaps in both cases.
    if (transport.playState.get() != PlayState::playing)
        time = snapped (time);

    transport.setPlayheadTime (juce::jmax (time, 0.0), nullptr, false);
}

void OverviewWaveformComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The position is converted to the waveform view's coordinates, since it arrives relative to
    // the strip.
    if (isEnabled() && waveformView != nullptr)
        waveformView->forwardMouseWheel (event.getEventRelativeTo (waveformView), wheel);
}

juce::ApplicationCommandTarget* OverviewWaveformComponent::getNextCommandTarget()
{
    // The strip has no commands, so the search goes on with its parents.
    return findFirstTargetParentComponent();
}

//==============================================================================
void OverviewWaveformComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The same thumbnail object has changed its content, so the cached picture of it is stale.
    if (source == thumbnail.get())
    {
        markImageDirty();
        repaint();
    }
}

void OverviewWaveformComponent::smallThumbnailChanged (AudioThumbnailDataModel::DisplayPtr display)
{
    // The old thumbnail is released by the assignment, so the listener has to be removed before
    // it.
    if (thumbnail != nullptr)
        thumbnail->removeChangeListener (this);

    thumbnail = std::move (display);

    if (thumbnail != nullptr)
        thumbnail->addChangeListener (this);

    markImageDirty();
    repaint();
}

void OverviewWaveformComponent::sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager*)
{
    bindSectionTree (sectionTimings);
    repaint();
}

void OverviewWaveformComponent::totalRangeChanged (juce::Range<double> newRange)
{
    if (newRange == totalRange)
        return;

    // The strip maps the song's whole length onto its width: the section boxes, the loop box and
    // the thumbnail in the cached picture all sit where the old length put them.
    totalRange = newRange;
    updatePlayheadPosition (transport.playheadTime.get());
    sectionsDirty = true;
    markImageDirty();
    repaint();
}

void OverviewWaveformComponent::transportRestored (juce::ValueTree)
{
    if (!listeningToTransport)
        transport.addListener (this);

    listeningToTransport = true;
}

void OverviewWaveformComponent::playheadTimeChanged (double time)
{
    updatePlayheadPosition (time);
}

void OverviewWaveformComponent::loopInnerRegionChanged (const juce::Range<float>&)
{
    markImageDirty();
    repaint();
}

void OverviewWaveformComponent::loopRegionChanged (const juce::Range<float>&)
{
    // The loop box shows the outer region: moving it must draw the box again.
    markImageDirty();
    repaint();
}

void OverviewWaveformComponent::loopingChanged (bool)
{
    markImageDirty();
    repaint();
}

void OverviewWaveformComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // A section renamed, recoloured or moved in its lane: nothing else repaints the strip for it.
    sectionsDirty = true;
    // No markImageDirty is needed here: paint calls it when it finds sectionsDirty set.
    repaint();
}

void OverviewWaveformComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // A tree listener also hears about children added deeper down; those add no section.
    if (parent == sectionTree)
    {
        sectionsDirty = true;
        repaint();
    }
}

void OverviewWaveformComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == sectionTree)
    {
        sectionsDirty = true;
        repaint();
    }
}
