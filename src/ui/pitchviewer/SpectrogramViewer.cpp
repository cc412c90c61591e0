/*
 * Shows the pitch data of the song as stacked layers over a piano-roll background, zoomed and
 * scrolled together with the shared time range. Layers are made or requested on demand by
 * ShowLayer, and those with a picture are merged by rebuildComposite into one image, from which
 * paint draws only the visible part. Positions are kept as composite columns and as rows counted
 * from the top key, so that zooming, painting and mouse handling share visibleArea. Switches,
 * ranges and transpositions arrive as listener calls from the models. Spectrograms come back from
 * jobs later, and songGeneration tells whether they still belong to the song on show.
 */
#include "ui/pitchviewer/SpectrogramViewer.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "jobs/LambdaTimer.h"
#include "models/BeatsDataModel.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "models/SnappingValue.h"
#include "ui/pitchviewer/SpectrogramBlock2d.h"
#include "ui/pitchviewer/SpectrogramGaborator.h"
#include "ui/pitchviewer/SpectrogramJob.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/workspace/BarLineDrawer.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"
#include "ui/workspace/PitchViewerHeader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace detail
{
bool isWhiteKey (int note) noexcept
{
    // The second modulo brings negative notes into 0 to 11 as well: -1 becomes 11, a white key.
    const auto pitchClass = ((note % 12) + 12) % 12;
    return pitchClass == 0 || pitchClass == 2 || pitchClass == 4 || pitchClass == 5 || pitchClass == 7
           || pitchClass == 9 || pitchClass == 11;
}
/** Draws the source part of a layer picture (premultiplied ARGB) over the composite (RGB) from its
    top-left corner, scaled by nearest neighbour (the low resampling quality of the framework's
    drawing, without its per-pixel set-up): what the composite keeps is the picture at its own
    resolution, so nothing between its pixels is invented.
*/
void blendNearest (juce::Image& target, const juce::Image& picture, juce::Rectangle<int> source, double scaleX,
                   double scaleY)
{
    // The part is clipped to the target, and a width or height of 0 ends the work before anything
    // is divided or looked up.
    const int width = std::min (target.getWidth(), (int) std::ceil (source.getWidth() * scaleX));
    const int height = std::min (target.getHeight(), (int) std::ceil (source.getHeight() * scaleY));
    if (width <= 0 || height <= 0 || scaleX <= 0.0 || scaleY <= 0.0)
        return;

    // The source column of each target column is worked out once and reused for every row. At
    // scale 2, targets 0 and 1 read column 0 and targets 2 and 3 read column 1; the limit keeps
    // rounding from reading past the last column.
    std::vector<int> columns ((size_t) width);
    for (int x = 0; x < width; ++x)
        columns[(size_t) x] = source.getX() + std::min (source.getWidth() - 1, (int) (x / scaleX));

    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData in (picture, juce::Image::BitmapData::readOnly);
    // The columns never decrease, so a span of width - 1 means that they are consecutive. With
    // tightly packed pixels the row can then be read as a plain array, without the table.
    const auto oneToOne = in.pixelStride == (int) sizeof (juce::PixelARGB) && columns.back() - columns.front() == width - 1;
    for (int y = 0; y < height; ++y)
    {
        const auto row = source.getY() + std::min (source.getHeight() - 1, (int) (y / scaleY));
        const auto* from = in.getLinePointer (row);
        auto* to = out.getLinePointer (y);
        if (oneToOne)
        {
            const auto* source = reinterpret_cast<const juce::PixelARGB*> (from) + columns[0];
            for (int x = 0; x < width; ++x, to += out.pixelStride)
                if (source[x].getAlpha() != 0)
                    reinterpret_cast<juce::PixelRGB*> (to)->blend (source[x]);
            continue;
        }
        for (int x = 0; x < width; ++x)
        {
            // Both pixel casts fix the formats: the layer picture has to be ARGB and the target
            // RGB. Fully transparent pixels are skipped, which leaves the background or the layers
            // below as they are.
            const auto& pixel = *reinterpret_cast<const juce::PixelARGB*> (from + columns[(size_t) x] * in.pixelStride);
            if (pixel.getAlpha() != 0)
                reinterpret_cast<juce::PixelRGB*> (to + x * out.pixelStride)->blend (pixel);
        }
    }
}
} // namespace detail

SpectrogramViewer::SpectrogramViewer (TransportModel& transportModel, PitchDataModel& pitch,
                                      ViewAreaDataModel& view, juce::MidiKeyboardState& keyboard)
    : transport (transportModel)
    , pitchModel (pitch)
    , viewArea (view)
    , keyboardState (keyboard)
    , scrollbar (*this, true, 1.0, 0.1)
{
    // The chord model is used without a check further down, so it has to be in the store. The
    // models fetched with tryGet may be absent.
    auto& store = getDataModelStore();
    audioModel = store.Get<AudioDataModel> ("Audio");
    chordsModel = store.Get<ChordsDataModel> ("Chords");
    midiPlayer = store.tryGet<MultiMidiTrackPlayer>();
    snapping = store.tryGet<BeatsDataModel>();
    noteEditing = (bool) pitchModel.getState()[IDs::MidiEditMode];

    setName ("Pitch Viewer");
    // One pixel is enough to be a valid image, which rebuildComposite insists on;
    // ensureCompositeSize gives it the real size once there are layers.
    composite = juce::Image (juce::Image::RGB, 1, 1, true);
    // Fires once per start, as it stops itself first. The loading state ends only after the layers
    // have been shown or requested, so the message stays up until then.
    layerRestoreTimer = std::make_unique<LambdaTimer> ([this] {
        layerRestoreTimer->stopTimer();
        if (isShowing() || isVisible())
            showLayersMarkedInModel();
        loading = false;
        repaint();
    });

    // An opaque component must cover its whole area when painting: both paths of paint begin by
    // filling it.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    zoomCursor = makeZoomCursor();
    addAndMakeVisible (scrollbar);
    scrollbar.getSlider().setTooltip ("Zoom notes in/out");
    // Stays hidden until updateZoomScrollbar finds a visible layer.
    scrollbar.setVisible (false);
    scrollbar.getFitButton().onClick = [this] { performNoteCommand (0x302225); };
    juce::ApplicationCommandInfo fitInfo (0x302225);
    getNoteCommandInfo (fitInfo.commandID, fitInfo);
    scrollbar.getFitButton().setTooltip (fitInfo.description);

    // Registered after the models have been looked up, so that a callback finds them in place.
    pitchModel.addListener (this);
    viewArea.addListener (this);
    chordsModel->addListener (this);
    if (auto* context = AppContext::getInstance())
        jobPool = context->getJobPool();
    if (jobPool != nullptr)
        jobPool->addListener (this);
}

SpectrogramViewer::~SpectrogramViewer()
{
    // Each registration of the constructor is undone here, since the pool and the models would
    // otherwise call a viewer that is gone. The timer is stopped for the same reason: its callback
    // holds this object.
    if (jobPool != nullptr)
        jobPool->removeListener (this);
    for (auto& [name, gauge] : gauges)
        removeChildComponent (gauge.get());
    chordsModel->removeListener (this);
    viewArea.removeListener (this);
    pitchModel.removeListener (this);
    layerRestoreTimer->stopTimer();
}

//==============================================================================
int SpectrogramViewer::noteAtRow (double row) noexcept
{
    // Rows outside the keyboard give -99, which auditionNote takes as silence. Written as a
    // negated range test, the condition also catches a row that is no number.
    if (!(row >= 0.0 && row < (double) numRows))
        return -99;
    // Row 0 belongs to note 108 and notes fall going down: with 9 rows per key, row 20 lies in key
    // 2 and gives note 106. The limit of 87 ends the keys at note 21.
    const auto k = (int) std::floor (row / rowsPerKey);
    if (k < 0)
        return 108;
    return 108 - std::min (k, 87);
}

double SpectrogramViewer::rowAtY (double y) const noexcept
{
    if (drawingArea.getHeight() < 1)
        return 0.0;
    // A linear map from the drawing area to the visible rows, the inverse of yOfRow. It is not
    // limited, so a y outside the drawing area gives a row outside the visible ones.
    return (y - drawingArea.getY()) * visibleArea.getHeight() / drawingArea.getHeight() + visibleArea.getY();
}

double SpectrogramViewer::columnAtX (double x) const noexcept
{
    if (drawingArea.getWidth() < 1)
        return 0.0;
    return (x - drawingArea.getX()) * visibleArea.getWidth() / drawingArea.getWidth() + visibleArea.getX();
}

int SpectrogramViewer::noteAtY (double y) const
{
    return noteAtRow (rowAtY (y));
}

double SpectrogramViewer::yOfRow (double row) const noexcept
{
    if (visibleArea.getHeight() <= 0.0)
        return 0.0;
    return (row - visibleArea.getY()) * drawingArea.getHeight() / visibleArea.getHeight() + drawingArea.getY();
}

float SpectrogramViewer::getSemitoneHeight() const noexcept
{
    // Without visible rows there is no scale; callers get 0 here instead of a division by zero.
    if (visibleArea.getHeight() <= 0.0)
        return 0.0f;
    return (float) (rowsPerKey * drawingArea.getHeight() / visibleArea.getHeight());
}

//==============================================================================
juce::Rectangle<double> SpectrogramViewer::constrainArea (juce::Rectangle<double> area, juce::Rectangle<double> total)
{
    // An area from a damaged song file may hold values that are no numbers, or sizes below 0, which
    // would reach the pixel conversions as they are: a value that is no number counts as 0.
    const auto given = [] (double v) { return std::isfinite (v) ? v : 0.0; };
    auto x = given (area.getX()), y = given (area.getY());
    auto w = std::max (0.0, given (area.getWidth())), h = given (area.getHeight());
    // No height means that no rows were chosen, and the whole keyboard is shown. A width of 0 is
    // kept.
    if (h <= 0.0)
        h = numRows;
    // The size is limited before the position, so an area that is too far right or too low can be
    // moved back without becoming smaller. With 792 rows, y = 700 and h = 200 become y = 592 and h
    // = 200.
    w = std::min (w, total.getWidth());
    h = std::min (h, (double) numRows);
    if (x + w > total.getRight())
        x = total.getRight() - w;
    x = std::max (x, total.getX());
    y = std::max (y, 0.0);
    if (y + h > numRows)
        y = numRows - h;
    // Rows are whole numbers, while columns stay fractional so that scrolling in time can be finer
    // than one composite column.
    return { x, std::round (y), w, std::round (h) };
}

void SpectrogramViewer::setVisibleArea (juce::Rectangle<double> area)
{
    // Compared after constraining: a request that ends in the same area changes nothing, and
    // neither the model nor the display is touched.
    const auto constrained = constrainArea (area, totalArea);
    if (constrained == visibleArea)
        return;

    // The header's keyboard draws the rows: a new top row or a new height moves its keys.
    const auto rowsChanged = constrained.getY() != visibleArea.getY() || constrained.getHeight() != visibleArea.getHeight();
    visibleArea = constrained;
    // The pitch model keeps the area with the song; resetForSong reads it back from there.
    pitchModel.setVisibleArea (visibleArea);
    horizontalZoom = totalArea.getWidth() > 0.0 ? visibleArea.getWidth() / totalArea.getWidth() : 1.0;
    verticalZoom = visibleArea.getHeight() / numRows;
    updateZoomScrollbar();

    if (rowsChanged && header != nullptr)
        header->repaint();
    repaint();
}

void SpectrogramViewer::setVisibleTopRow (double row)
{
    setVisibleArea (visibleArea.withY (row));
}

void SpectrogramViewer::storeZoomStart()
{
    panStart = visibleArea;
}

void SpectrogramViewer::setVerticalZoom (double vertical)
{
    setZoomLevels (horizontalZoom, vertical);
}

double SpectrogramViewer::getSongLength() const
{
    return audioModel != nullptr ? audioModel->getAudioLength() : 0.0;
}

void SpectrogramViewer::setZoomLevels (double horizontal, double vertical)
{
    const auto songLength = getSongLength();
    // Without a known song length a horizontal zoom has no meaning, and the vertical one is left
    // alone too. The negated test also covers a length that is no number.
    if (!(songLength > 0.0))
        return;

    horizontalZoom = juce::jlimit (0.001, 1.0, horizontal);
    verticalZoom = juce::jlimit (0.1, 1.0, vertical);

    // Vertical: around the row under the mouse.
    const auto pivot = drawingArea.getHeight() > 0 ? rowAtY (lastMouse.y) : 0.0;
    // The row under the mouse keeps its relative place. With y = 100, h = 400, the pivot at row
    // 300 and a new height of 200, the top becomes 300 - 200 / 400 * 200 = 200 and the bottom 400,
    // so the pivot is still halfway down.
    const auto newHeight = std::max (verticalZoom * numRows, 0.01);
    const auto y = visibleArea.getY(), h = visibleArea.getHeight();
    auto top = h > 0.0 ? pivot - (pivot - y) / h * newHeight : 0.0;
    const auto bottom = h > 0.0 ? pivot + (y + h - pivot) / h * newHeight : newHeight;
    top = std::min (top, bottom);
    // Set directly rather than through setVisibleArea, because the time range handled below goes
    // through the view area and brings the columns up to date.
    visibleArea = constrainArea ({ visibleArea.getX(), top, visibleArea.getWidth(), bottom - top }, totalArea);
    // The song keeps the new rows also when the time range below stays as it is.
    pitchModel.setVisibleArea (visibleArea);

    // Horizontal: around the view area's reference point.
    const auto visible = viewArea.visibleRange.get();
    // A reference point not listed below leaves the pivot at the start of the song.
    double pivotTime = 0.0;
    switch (viewArea.zoomRefPoint.get())
    {
        case ZoomRefPoint::playhead: pivotTime = transport.playheadTime.get(); break;
        case ZoomRefPoint::viewLeft: pivotTime = visible.getStart(); break;
        case ZoomRefPoint::viewMiddle: pivotTime = visible.getStart() + visible.getLength() * 0.5; break;
        case ZoomRefPoint::mouse:
            // The mouse position is taken across the full width of the component, which is also
            // the width of the drawing area.
            pivotTime = getWidth() > 0 ? lastMouse.x * visible.getLength() / getWidth() + visible.getStart() : 0.0;
            break;
        default: break;
    }

    // The zoom is the visible share of the song: 0.25 of 200 s shows 50 s. The lower limit keeps
    // the range from collapsing.
    const auto length = std::max (songLength * horizontalZoom, 0.01);
    const auto visibleLength = visible.getLength();
    auto start = visible.getStart(), end = visible.getEnd();
    if (visibleLength > 0.0)
    {
        // The same proportion as for the rows: the pivot time stays at its relative place between
        // start and end.
        start = pivotTime - (pivotTime - visible.getStart()) / visibleLength * length;
        end = std::max (pivotTime + (visible.getEnd() - pivotTime) / visibleLength * length, start);
    }

    // A changed range goes to the view area and returns through visibleRangeChanged. If it is
    // unchanged, there may be no such call, so it is applied here.
    if (start != visible.getStart() || end != visible.getEnd())
        viewArea.setVisibleRange ({ start, end });
    else
        applyVisibleRange (visible);

    if (header != nullptr)
        header->repaint();
    updateZoomScrollbar();
    repaint();
}

void SpectrogramViewer::applyVisibleRange (juce::Range<double> range)
{
    // A song without length has no columns to show; only the width is cleared and the rows stay
    // for later.
    const auto total = viewArea.totalRange.get().getLength();
    if (!(total > 0.0))
    {
        visibleArea.setWidth (0.0);
        return;
    }

    // Times are mapped to columns 0 to width - 1. With a composite 1201 wide and a song of 120 s,
    // the range from 30 to 60 s gives columns 300 to 600.
    const double w = std::max (composite.getWidth() - 1, 1);
    const auto x1 = w * range.getEnd() / total;
    const auto x0 = std::min (w * range.getStart() / total, x1);
    setVisibleArea ({ x0, visibleArea.getY(), x1 - x0, visibleArea.getHeight() });
    // Set after setVisibleArea, which divides by the full width and would come out slightly low,
    // and which may return early. The times give the exact share.
    horizontalZoom = range.getLength() / total;
}

void SpectrogramViewer::visibleRangeChanged (juce::Range<double> newRange)
{
    applyVisibleRange (newRange);
}

void SpectrogramViewer::totalRangeChanged (juce::Range<double>)
{
    // A new song length moves the column of each time, so the area has to be computed again even
    // when the visible range is the same.
    applyVisibleRange (viewArea.visibleRange.get());
}

void SpectrogramViewer::updateZoomScrollbar()
{
    auto& bar = scrollbar.getScrollbar();
    // The controls only mirror the state here. Sending notifications would feed these values back
    // as if the user had moved them.
    bar.setRangeLimits (0.0, numRows, juce::dontSendNotification);
    bar.setCurrentRange (visibleArea.getY(), visibleArea.getHeight(), juce::dontSendNotification);
    scrollbar.getSlider().setValue (verticalZoom, juce::dontSendNotification);
    scrollbar.setVisible (!visibleLayers.empty());

    // "A" fits the active notes: without them it can do nothing, and says so by being disabled.
    scrollbar.getFitButton().setEnabled (activeNoteLayer != nullptr);
}

//==============================================================================
std::shared_ptr<ViewableLayer> SpectrogramViewer::findLayer (const juce::String& name) const
{
    for (auto& layer : layers)
        if (layer->getName() == name)
            return layer;
    return {};
}

bool SpectrogramViewer::isLayerVisible (const std::shared_ptr<ViewableLayer>& layer) const
{
    // Compares the layer objects, not their names.
    return std::find (visibleLayers.begin(), visibleLayers.end(), layer) != visibleLayers.end();
}

void SpectrogramViewer::addLayer (std::shared_ptr<ViewableLayer> layer)
{
    // Only stores the layer; ShowLayer makes it visible. Names are not checked for duplicates, so
    // callers look first, as findLayer returns the first match.
    if (layer == nullptr)
        return;
    layers.push_back (layer);
    if (layer->hasImage())
        ensureCompositeSize();
}

void SpectrogramViewer::clearLayers()
{
    // The composite keeps its old picture, but it is not seen: without visible layers paint draws
    // the message instead.
    layers.clear();
    visibleLayers.clear();
    activeNoteLayer.reset();
    loading = false;
    updateZoomScrollbar();
    if (header != nullptr)
        header->repaint();
    repaint();
}

void SpectrogramViewer::ShowLayer (const juce::String& name)
{
    // Works in two steps: a layer that is missing is made or requested, then whatever exists under
    // the name is shown. If the data arrive later, the second step finds nothing, and the layer
    // has to be shown by a later call.
    if (findLayer (name) == nullptr)
    {
        const auto group = ViewableLayer::groupOfName (name);
        const auto kind = ViewableLayer::textToKind (ViewableLayer::kindTextOfName (name));
        const auto index = pitchModel.findGroupIndex (group);

        // The constant-Q layer is computed here; the activation and note layers come with the
        // group's transcription results, which the model is asked for when it has none yet (its
        // job's end announces them, and the layer is shown then).
        const auto groupName = pitchModel.getGroupName (index);
        // An index below 0 means that the group is not known; no branch below creates or requests
        // anything then.
        const auto transcribed = index >= 0 && (kind == ViewableLayer::activationKind || kind == ViewableLayer::noteKind);
        if (kind == ViewableLayer::spectrogramKind && index >= 0)
            addSpectrogramLayer (name, groupName, false);
        else if (transcribed && pitchModel.getAvailableResults (groupName) == nullptr)
            pitchModel.requestPitchExtraction (groupName, false, {});
        else if (kind == ViewableLayer::activationKind && index >= 0)
            makeActivationLayer (groupName);
        else if (kind == ViewableLayer::noteKind && index >= 0)
            makeNoteLayer (groupName);
    }

    // A layer that is already visible is left alone, so repeated calls are harmless and do not
    // draw it twice.
    if (auto layer = findLayer (name); layer != nullptr && !isLayerVisible (layer))
    {
        // The order in this list is the drawing order: the layer switched on last is blended over
        // the others.
        visibleLayers.push_back (layer);
        rebuildComposite();
        updateZoomScrollbar();
        updateActiveNoteLayer();
    }
}

void SpectrogramViewer::hideLayer (const juce::String& name)
{
    const auto layer = findLayer (name);
    const auto found = std::find (visibleLayers.begin(), visibleLayers.end(), layer);
    if (layer == nullptr || found == visibleLayers.end())
        return;
    // Only the visibility ends. The layer remains in layers, so showing it again needs no new
    // analysis.
    visibleLayers.erase (found);
    rebuildComposite();
    updateZoomScrollbar();
    updateActiveNoteLayer();
    repaint();
}

void SpectrogramViewer::addSpectrogramLayer (const juce::String& name, const juce::String& group, bool show)
{
    // The job gates these samples in place, so the buffer must not be in use elsewhere while it
    // runs.
    auto samples = pitchModel.prepareGroupAudio (group, 44100.0);
    if (samples == nullptr)
        return;

    const auto colour = pitchModel.getGroupColour (pitchModel.findGroupIndex (group));
    const auto reference = chordsModel != nullptr ? (double) chordsModel->estimatedTuning.get() : 440.0;
    const auto offset = chordsModel != nullptr ? chordsModel->estimatedCentsOff.get() : 0.0f;

    // Raised once per started job and lowered in its completion. Between the two,
    // visibilityChanged and the message text treat the viewer as busy.
    ++pendingSpectrograms;
    // The loading state is wanted only while there is nothing to look at; with other layers on
    // show they stay in view.
    loading = visibleLayers.empty();
    repaint();

    // The job can outlive the viewer, so the completion holds a weak reference and the song
    // generation at the start instead of a plain pointer.
    juce::WeakReference<SpectrogramViewer> weakThis (this);
    const auto generation = songGeneration;
    // 108 bands per octave are 9 per semitone, the resolution that ensureCompositeSize chooses for
    // this kind of layer. A tuning estimate of 0 or less falls back to 440 Hz.
    RunSpectrogramJob (std::move (samples), 44100.0, 108, spectrogramHop, reference > 0.0 ? reference : 440.0, offset,
                       colour, (group + ":spec").toStdString(),
                       [weakThis, name, show, generation] (std::shared_ptr<SpectrogramGaborator> layer,
                                                           PitchTasks::CallbackStatus status)
                       {
                           // A spectrogram of a song that is no longer shown is dropped.
                           auto* viewer = weakThis.get();
                           // The counter is not lowered here: it was set to 0 when the generation
                           // changed and now counts only jobs of the new song.
                           if (viewer == nullptr || viewer->songGeneration != generation)
                               return;
                           viewer->pendingSpectrograms = std::max (0, viewer->pendingSpectrograms - 1);
                           viewer->loading = false;
                           // A layer of the same name that arrived earlier is kept and this one is
                           // dropped.
                           if (status == PitchTasks::CallbackStatus::finished && layer != nullptr
                               && viewer->findLayer (name) == nullptr)
                           {
                               // Must come before ShowLayer, which would otherwise not find the
                               // layer and start another job.
                               viewer->addLayer (layer);
                               const auto group = ViewableLayer::groupOfName (name);
                               const auto index = viewer->pitchModel.findGroupIndex (group);
                               // The switch may have been turned off while the job ran. The layer
                               // is then kept hidden, ready for the next time.
                               if (show || viewer->pitchModel.hasGroupData (index, ViewableLayer::spectrogramKind))
                                   viewer->ShowLayer (name);
                           }
                           viewer->repaint();
                       });
}

void SpectrogramViewer::suspendUpdates()
{
    // Calls can be nested, and each needs its resumeUpdates. Several layers can be switched in
    // between at the cost of one rebuild.
    ++updateSuspension;
}

void SpectrogramViewer::resumeUpdates()
{
    // Only the outermost call rebuilds; one without a matching suspendUpdates does nothing.
    if (updateSuspension > 0 && --updateSuspension == 0)
        rebuildComposite();
}

//==============================================================================
void SpectrogramViewer::ensureCompositeSize()
{
    // The composite takes the width of the widest visible picture, so none loses columns. Without
    // one it looks at the hidden layers, then at the component itself, and never goes below 2.
    int width = 0;
    for (auto& layer : visibleLayers)
        if (layer->hasImage())
            if (auto image = layer->getImage(); image != nullptr && image->isValid())
                width = std::max (width, image->getWidth());
    if (width <= 1)
        for (auto& layer : layers)
            if (layer->hasImage())
                if (auto image = layer->getImage(); image != nullptr && image->isValid())
                    width = std::max (width, image->getWidth());
    if (width <= 1)
        width = std::max (getWidth(), 2);

    const auto constantQShown = std::any_of (visibleLayers.begin(), visibleLayers.end(), [] (auto& layer)
                                             { return dynamic_cast<SpectrogramGaborator*> (layer.get()) != nullptr; });
    // The composite becomes 792 pixels high with a constant-Q layer and 88 without, where one row
    // per semitone is enough for the keys.
    const int rows = constantQShown ? 9 : 1;

    // With the same size the image is kept, and so is the visible area.
    if (composite.isValid() && composite.getWidth() == width && composite.getHeight() == rows * 88
        && rows == rowsPerSemitone)
        return;

    rowsPerSemitone = rows;
    composite = juce::Image (juce::Image::RGB, width, rows * 88, false);
    // The height is counted in numRows, whatever the pixel height of the composite. The visible
    // rows therefore survive a switch between the two resolutions.
    totalArea = { 0.0, 0.0, (double) width, (double) numRows };
    // The width may have changed, and with it the column of each time.
    applyVisibleRange (viewArea.visibleRange.get());

    // No area has been chosen yet: the view starts with 72 % of the rows. Without a song length
    // setZoomLevels does nothing, and the whole area stays.
    if (visibleArea.getWidth() <= 0.0 || visibleArea.getHeight() <= 0.0)
    {
        visibleArea = totalArea;
        setZoomLevels (horizontalZoom, 0.72);
    }
    updateZoomScrollbar();
}

void SpectrogramViewer::rebuildComposite()
{
    // While updates are suspended nothing is drawn; the last resumeUpdates makes up for it.
    if (updateSuspension > 0 || !composite.isValid())
        return;

    // Comes first because the size depends on which layers are visible, and the drawing below
    // relies on it.
    ensureCompositeSize();

    const int width = composite.getWidth(), height = composite.getHeight();
    {
        // The graphics context ends with this block, before blendNearest opens the pixels of the
        // same image directly.
        juce::Graphics g (composite);
        if (showBackgroundKeys)
        {
            for (int i = 0; i < 88; ++i)
            {
                // Each key gets at least one pixel row. With 792 rows and a composite 88 high, key
                // i fills exactly row i; at 792 it fills 9 rows.
                const auto y0 = juce::roundToInt (height * 9.0 * i / numRows);
                const auto y1 = std::max (y0 + 1, juce::roundToInt (height * (9.0 * i + 9.0) / numRows));
                g.setColour (detail::isWhiteKey (108 - i) ? juce::Colour (37, 40, 43) : juce::Colour (33, 35, 38));
                g.fillRect (0, y0, width, y1 - y0);
            }
        }
        else
        {
            g.fillAll (juce::Colours::black);
        }
    }

    for (auto& layer : visibleLayers)
    {
        if (!layer->hasImage())
            continue;
        const auto image = layer->getImage();
        if (image == nullptr || !image->isValid())
            continue;

        juce::Rectangle<int> source = image->getBounds();
        if (auto* constantQ = dynamic_cast<SpectrogramGaborator*> (layer.get()))
        {
            // The analysis reaches beyond the piano. Cutting to the rows of the 88 keys puts note
            // 108 at the top of the composite, in line with the background.
            const auto keys = constantQ->getKeyRows();
            source = { 0, keys.getStart(), image->getWidth(), keys.getLength() };
        }
        else if (auto* activation = dynamic_cast<SpectrogramBlock2d*> (layer.get()))
        {
            // The analyser's latency in frames, less one, is dropped from the left.
            const auto quotient = activation->getLatencySamples() / std::max (1, activation->getHop());
            // A latency of 2304 samples at a hop of 384 is 6 frames, of which 5 are dropped; one
            // frame or less drops nothing. At least one column of the picture is kept.
            const auto dropped = quotient >= 2 ? quotient - 1 : 0;
            const auto c0 = std::min (image->getWidth() - 1, dropped);
            source = { c0, 0, image->getWidth() - c0, image->getHeight() };
        }

        if (source.isEmpty())
            continue;

        // The horizontal scale uses the full picture width, not the cut one. Dropped frames thus
        // shift the picture left without stretching it: at scale 2, 5 dropped columns move it by
        // 10 pixels and leave 10 of background at the end. The vertical scale uses the cut height,
        // so that the keys fill the composite.
        detail::blendNearest (composite, *image, source, (double) width / image->getWidth(),
                              (double) height / source.getHeight());
    }

    repaint();
}

//==============================================================================
void SpectrogramViewer::resetForSong()
{
    missedSwitches.clear();
    // Raised before the layers go: jobs still running for the previous song find a different
    // number when they finish and drop their result, which is why the counter can be set to 0.
    ++songGeneration;
    pendingSpectrograms = 0;
    // A song comes back with the smart tool and without velocity editing; note editing itself
    // follows the song.
    velocityEditing = false;
    editTool = 0;
    panStart = {};
    zoomHistory.clear();
    endZoomRectangle();
    clearLayers();
    composite = juce::Image (juce::Image::RGB, 1, 1, true);
    totalArea = { 0.0, 0.0, 1.0, (double) numRows };
    applyVisibleRange (viewArea.visibleRange.get());
    setVisibleArea (pitchModel.getVisibleArea());
    // The component's visibility has not changed, so there is no call for it. Made by hand, it
    // starts the delayed restoring of the layers marked in the model.
    if (isVisible())
        visibilityChanged();
    noteCommandStateChanged();
}

void SpectrogramViewer::createBarLineDrawer (BarTrack* barTrack)
{
    auto* beats = getDataModelStore().tryGet<BeatsDataModel>();
    // The old drawer goes first. Without a beats model none is made, and paint leaves the bar
    // lines out.
    barLines.reset();
    if (beats != nullptr)
        barLines = std::make_unique<BarLineDrawer> (*this, barTrack, viewArea, transport, *beats, SnappingValue::Beat);
}

void SpectrogramViewer::SetHeader (SpectrogramHeader* newHeader)
{
    header = newHeader;
    // A null header detaches the viewer; the other methods check the pointer before they use it.
    if (header == nullptr)
        return;

    // The header's menu edits the scheme the groups' colours come from; the model passes a change
    // on to the layers as new group colours.
    constexpr int editLabelSetItem = 21;
    header->menuBuilder = [] (juce::PopupMenu& menu)
    { menu.addItem (editLabelSetItem, juce::translate ("Edit Label-Color Scheme...")); };
    // The header keeps this handler and might call it after the viewer is gone, so the handler
    // checks a safe pointer.
    juce::Component::SafePointer<SpectrogramViewer> safeThis (this);
    header->menuResultHandler = [safeThis] (int itemId)
    {
        if (safeThis != nullptr && itemId == editLabelSetItem)
            MarkerLabelSetEditor::showLabelSetEditor (juce::translate ("Pitch Viewer: Label-Color Scheme Editor"),
                                                      safeThis->pitchModel.getLabelSet(), nullptr, safeThis.getComponent(),
                                                      {}, {}, {});
    };
}

void SpectrogramViewer::auditionNote (int note)
{
    // At most one note sounds: the previous one is released before the next starts. A value
    // outside 0 to 127, such as the -99 of noteAtRow, only silences.
    if (soundingNote >= 0)
        keyboardState.noteOff (1, soundingNote, 1.0f);
    soundingNote = -99;
    if (note >= 0 && note < 128)
    {
        keyboardState.noteOn (1, note, 1.0f);
        soundingNote = note;
    }
}

void SpectrogramViewer::setTransposition (int semitones)
{
    transposition = semitones;
    repaint();
}

void SpectrogramViewer::keyChanged (const juce::String&, int, const juce::String&)
{
    // The note labels are spelled in the song key.
    repaint();
}

void SpectrogramViewer::transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                                          bool pitchChangesTranspose)
{
    setTransposition (noteTranspositionFor (pitchTranspose, userTranspose, octaveTranspose, pitchChangesTranspose));
}

//==============================================================================
void SpectrogramViewer::pitchGroupsCleared()
{
    // The missed switches name groups that no longer exist, and running jobs lose their claim
    // through the new generation.
    missedSwitches.clear();
    ++songGeneration;
    pendingSpectrograms = 0;
    clearLayers();
}

void SpectrogramViewer::layerVisibilityChanged (juce::String groupName, int kind, bool visible)
{
    const auto name = ViewableLayer::makeLayerName (groupName, kind);
    if (!isVisible())
    {
        // Followed when the viewer is shown again (the last switch of each layer counts).
        missedSwitches[name] = visible;
        return;
    }
    if (visible)
        ShowLayer (name);
    else
        hideLayer (name);
}

void SpectrogramViewer::showLayersMarkedInModel()
{
    // Goes through the three layer kinds of each group. Layers already on show are skipped by
    // ShowLayer, so this can run again at any time.
    for (int group = 0; group < pitchModel.getNumGroups(); ++group)
        for (int kind = 0; kind < 3; ++kind)
            if (pitchModel.hasGroupData (group, kind))
                ShowLayer (ViewableLayer::makeLayerName (pitchModel.getGroupName (group), kind));
}

void SpectrogramViewer::followMissedSwitches()
{
    // The map is emptied before the switches are followed, so the loop walks over its own copy.
    const auto missed = std::exchange (missedSwitches, {});
    for (const auto& [name, visible] : missed)
        if (visible)
            ShowLayer (name);
        else
            hideLayer (name);
}

void SpectrogramViewer::visibilityChanged()
{
    if (!isVisible())
        return;

    // The switches are not followed while another main viewer is in front: the layers catch up.
    if (!layers.empty() || pendingSpectrograms > 0)
    {
        followMissedSwitches();
        return;
    }
    // With no layers there is nothing to catch up on: the model's own marks, read below, already
    // hold the latest state.
    missedSwitches.clear();

    bool anyShown = false;
    for (int group = 0; group < pitchModel.getNumGroups(); ++group)
        for (int kind = 0; kind < 3; ++kind)
            anyShown = anyShown || pitchModel.hasGroupData (group, kind);

    if (anyShown)
    {
        // The delay lets the loading message appear before the layers are made. Hiding the viewer
        // in the meantime is noticed by the timer's callback.
        loading = true;
        layerRestoreTimer->startTimer (300);
        repaint();
    }
}

//==============================================================================
bool SpectrogramViewer::isGeneratingPitchData() const
{
    // A switched-on layer's notes may be on their way: their extraction shows a gauge here.
    const auto extracting = std::any_of (gauges.begin(), gauges.end(), [] (const auto& entry)
                                         { return entry.first.find ("Extracting notes") != std::string::npos; });
    // Note extraction is recognised by the text in the gauge's name, so renaming that job would
    // end the loading message too early.
    return loading || pendingSpectrograms > 0 || extracting;
}

juce::StringArray SpectrogramViewer::getMessageLines() const
{
    // The opposite of the condition under which paint asks for the message, so paintMessage always
    // gets at least one line.
    if (!visibleLayers.empty() && pitchModel.getNumGroups() > 0)
        return {};
    if (isGeneratingPitchData())
        return { "Loading/generating pitch data..." };

    // No group gives the first line, one group both, and two or more only the second.
    juce::StringArray lines;
    if (pitchModel.getNumGroups() <= 1)
        lines.add ("Generate and SAVE Stems to view track specific pitch data.");
    if (pitchModel.getNumGroups() >= 1)
        lines.add ("Enable Spec, Pitch, or Midi buttons in the Bottom Panel to display pitch data.");
    return lines;
}

void SpectrogramViewer::paintMessage (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
    g.setColour (juce::Colours::white);
    g.setFont (18.0f);

    // A line wider than a narrow viewer is narrowed and, if need be, shortened with an ellipsis,
    // rather than cut off at both edges.
    const auto drawLine = [this, &g] (const juce::String& line, int top)
    {
        g.drawFittedText (line, juce::Rectangle<int> (0, top, getWidth(), 20).reduced (messageInset, 0),
                          juce::Justification::centred, 1, 0.6f);
    };

    const auto lines = getMessageLines();
    const auto centre = getHeight() / 2;
    if (isGeneratingPitchData())
    {
        drawLine (lines[0], centre - 40);
        return;
    }
    for (int i = 0; i < lines.size(); ++i)
    {
        // A single line stands where it would stand in the pair: the hint about stems 40 pixels
        // above the centre, the one about the buttons at the centre.
        const auto top = lines.size() == 2 ? (i == 0 ? centre - 40 : centre) : (pitchModel.getNumGroups() >= 1 ? centre : centre - 40);
        drawLine (lines[i], top);
    }
}

void SpectrogramViewer::paintComposite (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const auto w = std::max (composite.getWidth() - 1, 1);
    const auto h = (double) composite.getHeight();
    const auto total = std::max (totalArea.getWidth(), 1e-9);
    const auto x0 = w * visibleArea.getX() / total;
    const auto x1 = w * (visibleArea.getX() + visibleArea.getWidth()) / total;
    // Converts visible rows to composite pixels: with 792 rows and a composite 88 high, row 99 is
    // pixel 11.
    auto y0 = h * visibleArea.getY() / numRows;
    auto y1 = h * (visibleArea.getY() + visibleArea.getHeight()) / numRows;

    // A transposition moves the picture against the keys.
    const auto shift = rowsPerSemitone * transposition;
    // Both ends move by the same amount, so the scale is unchanged. Transposing by +2 at 9 rows
    // per semitone reads 18 pixels further down, and the notes appear two keys higher.
    y0 += shift;
    y1 += shift;

    auto area = drawingArea;
    // The shifted part begins below the last row of the picture; the black fill is all there is to
    // see.
    if (transposition > 0 && y0 >= h - 1)
        return;
    // The view now begins above the picture. With -3 at one row per semitone and y0 = 0, three
    // rows are missing: the top stays black for their height and the picture is drawn into the
    // rest. The pixels per row must be taken before y0 is set to 0.
    if (transposition < 0 && y0 < 0.0)
    {
        const auto rowsAbove = -y0;
        const auto pixelsPerRow = drawingArea.getHeight() / std::max (y1 - y0, 1.0);
        const auto blackHeight = (int) std::ceil (rowsAbove * pixelsPerRow) + 2;
        area = area.withTrimmedTop (std::min (area.getHeight(), blackHeight - 2));
        y0 = 0.0;
    }

    // Rounded outwards, so that pixels only partly in view at the edges are drawn too, then
    // limited to the image.
    const auto sx0 = (int) std::floor (x0), sx1 = (int) std::ceil (x1);
    const auto sy0 = juce::jlimit (0, composite.getHeight(), (int) std::floor (y0));
    const auto sy1 = juce::jlimit (0, composite.getHeight(), (int) std::ceil (y1));
    const auto cx0 = juce::jlimit (0, composite.getWidth(), sx0), cx1 = juce::jlimit (0, composite.getWidth(), sx1);
    if (cx1 <= cx0 || sy1 <= sy0)
        return;

    // The fractional bounds stay in place: the whole-pixel part is drawn scaled around them.
    const auto scaleX = drawingArea.getWidth() / std::max (x1 - x0, 1.0);
    // Uses the trimmed area, because the black part above holds no picture rows.
    const auto scaleY = area.getHeight() / std::max (y1 - y0, 1.0);
    juce::Graphics::ScopedSaveState saved (g);
    // The outward-rounded part can reach beyond the area and is cut off here.
    g.reduceClipRegion (area);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Shifts by the fraction lost in rounding: if x0 is 10.4, the drawing starts at pixel 10,
    // moved 0.4 of a source pixel to the left. Without it, slow scrolling would jump from pixel to
    // pixel.
    const auto transform = juce::AffineTransform::translation ((float) (cx0 - x0), (float) (sy0 - y0))
                               .scaled ((float) scaleX, (float) scaleY)
                               .translated ((float) area.getX(), (float) area.getY());
    // The clipped image refers to the composite's own pixels, so nothing is copied for each
    // repaint.
    g.drawImageTransformed (composite.getClippedImage ({ cx0, sy0, cx1 - cx0, sy1 - sy0 }), transform, false);
}

void SpectrogramViewer::paint (juce::Graphics& g)
{
    // Note layers have no place in the composite, but they count as visible layers and so also
    // switch the message off.
    if (visibleLayers.empty() || pitchModel.getNumGroups() == 0)
    {
        paintMessage (g);
        return;
    }

    // Drawn from back to front: picture, bar lines, notes, and the zoom rectangle on top of them.
    paintComposite (g);

    if (barLines != nullptr)
        barLines->drawBarLines (g);

    paintNoteLayers (g);
    paintZoomRectangle (g);
}

void SpectrogramViewer::resized()
{
    // The drawing area covers the full width, with the zoom strip lying over its right edge. The
    // visible rows and columns stay the same and are only scaled to the new size.
    drawingArea = getLocalBounds();
    const auto stripWidth = std::min (getWidth(), 10);
    scrollbar.setBounds (getWidth() - stripWidth, 0, stripWidth, getHeight());
    updateZoomScrollbar();
}

void SpectrogramViewer::mouseMove (const juce::MouseEvent& event)
{
    // Kept for setZoomLevels, which zooms around this point.
    lastMouse = event.getPosition();
    if (header != nullptr)
        header->setPointerY (event.getEventRelativeTo (this).y);
    // The cursor tells which gesture a press would start.
    const auto& mods = event.mods;
    // The pan and zoom gestures are tested before note editing, so their modifier keys win over
    // the cursor that the note layer would choose.
    if ((mods.isShiftDown() && mods.isCtrlDown() && !mods.isAltDown()) || mods.isMiddleButtonDown())
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (mods.isCtrlDown() && mods.isAltDown() && !mods.isShiftDown())
        setMouseCursor (zoomCursor);
    else if (noteEditing && activeNoteLayer != nullptr)
        activeNoteLayer->mouseMove (event);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SpectrogramViewer::mouseExit (const juce::MouseEvent& event)
{
    // A zoom from elsewhere, such as the scrollbar, then turns around the point where the mouse
    // left.
    lastMouse = event.getPosition();
}
