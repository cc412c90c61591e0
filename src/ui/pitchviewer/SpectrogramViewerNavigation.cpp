// The pitch viewer's mouse, wheel and pinch navigation when the note editor does not take them:
// vertical panning, the zoom rectangle with its history, playhead clicks, note audition, the
// tooltip of the note under the mouse, auto-fit, and the questions around regenerating notes.

#include "ui/pitchviewer/SpectrogramViewer.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"
#include "ui/workspace/PitchViewerHeader.h"

#include <algorithm>
#include <cmath>

namespace SpectrogramViewerNavigationDetail
{
bool isMouseWheelReversed()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr && (bool) settings->appSettings.getProperty (IDs::ReverseMouseWheel, false);
}

bool isPanChord (const juce::ModifierKeys& mods)
{
    return (mods.isLeftButtonDown() && mods.isShiftDown() && mods.isCtrlDown() && !mods.isAltDown())
           || mods.isMiddleButtonDown();
}

bool isZoomChord (const juce::ModifierKeys& mods)
{
    return mods.isCtrlDown() && mods.isAltDown() && !mods.isShiftDown();
}

/** The drum rows' names, for the tooltip over a drum layer. */
const char* drumRowName (int note)
{
    switch (note)
    {
        case 36: return "kick";
        case 38: return "snare";
        case 42: return "clsd HH";
        case 46: return "open HH";
        case 43: return "low tom";
        case 47: return "mid tom";
        case 50: return "high tom";
        case 49: return "crash";
        case 51: return "ride";
        default: return nullptr;
    }
}
} // namespace SpectrogramViewerNavigationDetail

juce::MouseCursor SpectrogramViewer::makeZoomCursor()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return juce::MouseCursor::NormalCursor;
    // A magnifier with a plus, white with a black edge, its lens centred on the hot spot.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.drawLine (18.0f, 18.0f, 28.0f, 28.0f, 5.0f);
        g.setColour (juce::Colours::white);
        g.drawLine (18.5f, 18.5f, 27.5f, 27.5f, 3.0f);
        g.setColour (juce::Colours::black);
        g.drawEllipse (4.0f, 4.0f, 16.0f, 16.0f, 3.5f);
        g.setColour (juce::Colours::white);
        g.drawEllipse (4.0f, 4.0f, 16.0f, 16.0f, 1.5f);
        g.fillRect (8.0f, 11.0f, 8.0f, 2.0f);
        g.fillRect (11.0f, 8.0f, 2.0f, 8.0f);
    }
    return juce::MouseCursor (image, 12, 12);
}

double SpectrogramViewer::timeAtX (double x) const
{
    const auto visible = viewArea.visibleRange.get();
    if (drawingArea.getWidth() < 1)
        return visible.getStart();
    return visible.getStart() + (x - drawingArea.getX()) * visible.getLength() / drawingArea.getWidth();
}

void SpectrogramViewer::collapseSelectedRange()
{
    const auto selected = transport.selectedRange.get();
    if (selected.getLength() > 0.0f)
        transport.setSelectedRange ({ selected.getStart(), selected.getStart() }, nullptr);
}

//==============================================================================
void SpectrogramViewer::mouseDown (const juce::MouseEvent& event)
{
    using namespace SpectrogramViewerNavigationDetail;
    lastMouse = event.getPosition();
    pressPosition = lastMouse;
    noteLayerHasMouse = false;
    collapseSelectedRange();

    const auto& mods = event.mods;
    if (isPanChord (mods))
    {
        mouseMode = panMode;
        panStart = visibleArea;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }
    if (isZoomChord (mods))
    {
        mouseMode = zoomRectangleMode;
        return;
    }

    mouseMode = normalMode;
    if (activeNoteLayer != nullptr && (mods.isRightButtonDown() || noteEditing))
    {
        noteLayerHasMouse = activeNoteLayer->mouseDown (event);
        return;
    }

    // Outside note editing a click on a note sounds it; elsewhere it moves the playhead.
    for (auto& layer : visibleLayers)
        if (auto* note = dynamic_cast<NoteLayer*> (layer.get()))
            if (note->findNoteAt (event.position) != nullptr)
            {
                const auto pitch = noteAtY (event.position.y);
                if (pitch != soundingNote)
                    auditionNote (pitch);
                return;
            }

    if (!mods.isLeftButtonDown())
        return;
    auto time = timeAtX (event.position.x);
    if (snapping != nullptr && !mods.isShiftDown())
        time = snapping->snapTime (time, SnappingValue::CurrentSetting, 0.0);
    setPlayheadTime (std::max (0.0, time));
}

void SpectrogramViewer::mouseDrag (const juce::MouseEvent& event)
{
    using namespace SpectrogramViewerNavigationDetail;
    lastMouse = event.getPosition();
    if (!event.mods.isLeftButtonDown() && !(mouseMode == panMode && event.mods.isMiddleButtonDown()))
        return;

    if (mouseMode == panMode)
    {
        const auto moved = rowAtY (event.position.y) - rowAtY ((double) pressPosition.y);
        setVisibleArea (visibleArea.withY (panStart.getY() - moved));
        return;
    }
    if (mouseMode == zoomRectangleMode)
    {
        if (!zoomRectangleActive && event.getDistanceFromDragStart() > 4 && isZoomChord (event.mods))
        {
            // The whole view darkens around the rectangle as it appears.
            zoomRectangleActive = true;
            zoomRectangle = juce::Rectangle<int> (pressPosition, lastMouse);
            repaint();
        }
        else if (zoomRectangleActive)
        {
            const auto old = zoomRectangle;
            zoomRectangle = juce::Rectangle<int> (pressPosition, lastMouse);
            repaint (old.getUnion (zoomRectangle).expanded (2));
        }
        return;
    }
    if (noteEditing && activeNoteLayer != nullptr && noteLayerHasMouse)
        activeNoteLayer->mouseDrag (event);
}

void SpectrogramViewer::mouseUp (const juce::MouseEvent& event)
{
    lastMouse = event.getPosition();
    if (event.mods.isLeftButtonDown() && mouseMode == zoomRectangleMode)
    {
        if (zoomRectangleActive)
        {
            zoomRectangle = juce::Rectangle<int> (pressPosition, lastMouse);
            zoomRectangleActive = false;
            if (zoomRectangle.getWidth() > 20 && zoomRectangle.getHeight() > 20)
            {
                if ((int) zoomHistory.size() >= maxZoomHistory)
                    zoomHistory.erase (zoomHistory.begin());
                zoomHistory.push_back ({ visibleArea, viewArea.visibleRange.get() });

                const auto r = zoomRectangle.toDouble();
                const auto x0 = columnAtX (r.getX()), x1 = columnAtX (r.getRight());
                const auto y0 = rowAtY (r.getY()), y1 = rowAtY (r.getBottom());
                const auto t0 = timeAtX (r.getX());
                const auto t1 = std::max (timeAtX (r.getRight()), t0);
                setVisibleArea ({ x0, y0, x1 - x0, y1 - y0 });
                viewArea.setVisibleRange ({ t0, t1 });
            }
            zoomRectangle = {};
            repaint();
            if (header != nullptr)
                header->repaint();
        }
        else
        {
            undoZoom();
        }
    }
    else if (mouseMode == normalMode && noteEditing && activeNoteLayer != nullptr && noteLayerHasMouse)
    {
        activeNoteLayer->mouseUp (event);
    }
    noteLayerHasMouse = false;
    auditionNote (-99);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SpectrogramViewer::undoZoom()
{
    if (zoomHistory.empty())
        return;
    const auto step = zoomHistory.back();
    zoomHistory.pop_back();
    setVisibleArea (step.area);
    viewArea.setVisibleRange (step.range);
    if (header != nullptr)
        header->repaint();
    repaint();
}

void SpectrogramViewer::endZoomRectangle()
{
    zoomRectangleActive = false;
    zoomRectangle = {};
    repaint (drawingArea);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    collapseSelectedRange();
}

void SpectrogramViewer::paintZoomRectangle (juce::Graphics& g)
{
    if (!zoomRectangleActive || zoomRectangle.isEmpty())
        return;

    // The view around the rectangle is darkened, so that what the zoom will show stands out.
    const auto r = zoomRectangle;
    const auto w = getWidth(), h = getHeight();
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (0, 0, w, r.getY());
    g.fillRect (0, r.getBottom(), w, h - r.getBottom());
    g.fillRect (0, r.getY(), r.getX(), r.getHeight());
    g.fillRect (r.getRight(), r.getY(), w - r.getRight(), r.getHeight());

    const juce::Colour paleBlue (240, 248, 255);
    g.setColour (paleBlue);
    g.drawRect (r, 1);
    if (r.getWidth() > 30 && r.getHeight() >= 15)
    {
        const juce::Rectangle<int> label (r.getX() + 4, r.getY() + 2, r.getWidth() - 8, r.getHeight() - 4);
        g.drawText ("Zoom", label, juce::Justification::topLeft, false);
    }
}

//==============================================================================
void SpectrogramViewer::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto songLength = getSongLength();
    if (!isShowing() || !(songLength > 0.0))
        return;
    lastMouse = event.getPosition();

    const auto sign = SpectrogramViewerNavigationDetail::isMouseWheelReversed() ? -1.0 : 1.0;
    const auto dx = sign * wheel.deltaX, dy = sign * wheel.deltaY;
    const auto delta = std::abs (dx) > std::abs (dy) ? dx : dy;
    const auto& mods = event.mods;

    if (mods.isShiftDown() && mods.isAltDown())
    {
        if (dy != 0.0)
            setZoomLevels (horizontalZoom, verticalZoom - verticalZoom * 0.5 * dy);
        return;
    }

    auto action = viewArea.mouseWheelAction.get();
    if (mods.isShiftDown())
        action = action == MouseWheelAction::zoom ? MouseWheelAction::scroll : MouseWheelAction::zoom;

    if (action == MouseWheelAction::zoom)
    {
        setZoomLevels (horizontalZoom - delta * 0.5 * horizontalZoom, verticalZoom);
        return;
    }

    if (viewArea.autoScrollType.get() == AutoScrollType::continuous && transport.playState.get() == PlayState::playing)
        return;
    const auto visible = viewArea.visibleRange.get();
    const auto length = visible.getLength();
    const auto start = juce::jlimit (0.0, std::max (songLength - length, 0.0), visible.getStart() - delta / 8.0 * length);
    viewArea.setVisibleRange ({ start, start + length });
}

void SpectrogramViewer::mouseMagnify (const juce::MouseEvent& event, float scaleFactor)
{
    if (!(scaleFactor > 0.0f))
        return;
    lastMouse = event.getPosition();
    const auto& mods = event.mods;
    if (!mods.isShiftDown())
        setZoomLevels (horizontalZoom / scaleFactor, verticalZoom / scaleFactor);
    else if (mods.isAltDown())
        setZoomLevels (horizontalZoom, verticalZoom / scaleFactor);
    else
        setZoomLevels (horizontalZoom / scaleFactor, verticalZoom);
}

//==============================================================================
juce::String SpectrogramViewer::getTooltip()
{
    if (visibleLayers.empty())
        return {};
    const auto row = rowAtY (lastMouse.y);
    if (!(row >= 0.0 && row < (double) numRows))
        return {};
    const auto note = noteAtRow (row);
    const auto drums = activeNoteLayer != nullptr && activeNoteLayer->isDrumLayer();

    juce::String name;
    if (const auto* drum = drums ? SpectrogramViewerNavigationDetail::drumRowName (note) : nullptr)
    {
        name = juce::String (drum).replaceCharacter ('_', ' ');
        name = name.substring (0, 1).toUpperCase() + name.substring (1);
    }
    else
    {
        const auto keyRoot = chordsModel != nullptr ? std::max (0, chordsModel->getKeyRootIndex()) : 0;
        name = juce::String (noteNameWithOctave (note, keyRoot));
    }
    auto text = name + " (midi=" + juce::String (note) + ")";

    if (drums && velocityEditing)
        if (const auto* hit = activeNoteLayer->findNoteAt (lastMouse.toFloat()))
            text << "\nVelocity: " << juce::roundToInt (juce::jlimit (0.0f, 1.0f, hit->velocity) * 127.0f);
    return text;
}

//==============================================================================
void SpectrogramViewer::fitActiveNotes()
{
    if (activeNoteLayer == nullptr)
        return;
    const auto list = activeNoteLayer->getNoteEvents();
    if (list == nullptr)
        return;

    int lowest = 127, highest = 0;
    {
        const juce::SpinLock::ScopedLockType lock (list->lock);
        if (list->events.empty())
            return;
        for (const auto& note : list->events)
        {
            lowest = std::min (lowest, note->pitch);
            highest = std::max (highest, note->pitch);
        }
    }
    if (lowest == 0 && highest == 0)
        return;

    const auto lo = juce::jlimit (21, 108, lowest + transposition - 1);
    const auto hi = juce::jlimit (21, 108, highest + transposition + 1);
    const auto bottom = 981.0 - 9.0 * lo; // the lower edge of lo's semitone
    const auto top = 972.0 - 9.0 * hi;    // the upper edge of hi's
    const auto height = std::max (numRows / 10.0, bottom - top);
    setVisibleArea ({ visibleArea.getX(), (bottom + top - height) / 2.0, visibleArea.getWidth(), height });
    applyVisibleRange (viewArea.visibleRange.get());
}

void SpectrogramViewer::askToRegenerateNotes()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;
    // The notes replaced are the active ones: the edited group may be another one whose notes are
    // hidden (the MIDI export's track box chooses any group).
    const auto instrument = activeNoteLayer != nullptr ? activeNoteLayer->getGroupName()
                                                       : pitchModel.getEditingInstrument();
    juce::WeakReference<SpectrogramViewer> weakThis (this);
    regenerateQuestion = context->getUserDialogs().askQuestionAsync (
        "Are you sure you want to generate Notes for '" + instrument + "'?",
        "Clicking YES you will lose any edits you have made and replace all notes with re-analyzed values.", "Yes",
        "No", getTopLevelComponent(),
        [weakThis, instrument] (int result)
        {
            if (auto* viewer = weakThis.get(); viewer != nullptr && result == 1)
                viewer->pitchModel.extractPitchesForGroup (instrument);
        });
}

//==============================================================================
bool SpectrogramViewer::getSectionRanges (bool mainSections, std::vector<NoteSections::NamedRange>& sections) const
{
    auto* model = getDataModelStore().tryGet<SectionsDataModel>();
    if (model == nullptr)
        return false;
    const auto& list = mainSections ? model->getSectionTimings() : model->getSubSectionTimings();
    if (!list.isValid())
        return false;
    for (const auto& marker : list)
    {
        const auto start = (float) marker[IDs::startTime];
        const auto end = std::max (start, (float) marker[IDs::endTime]);
        sections.push_back ({ marker[IDs::markerText].toString(), { (double) start, (double) end } });
    }
    return true;
}

NoteSections::BarGrid SpectrogramViewer::getBarGrid() const
{
    NoteSections::BarGrid grid;
    auto* beats = getDataModelStore().tryGet<BeatsDataModel>();
    if (beats == nullptr)
        return grid;
    const auto lines = beats->getBarGridLines();
    if (lines.times == nullptr || lines.beatNumbers == nullptr)
        return grid;
    grid.beatTimes = *lines.times;
    for (size_t i = 0; i < lines.beatNumbers->size() && i < grid.beatTimes.size(); ++i)
        if ((*lines.beatNumbers)[i] == 1)
            grid.barFirstBeats.push_back ((int) i);
    return grid;
}

//==============================================================================
void SpectrogramViewer::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    if (task == nullptr)
        return;
    struct Kind
    {
        const char* pattern;
        const char* title;
    };
    static constexpr Kind kinds[] = { { "Computing Spectrogram", "Computing Spectrogram" },
                                      { "Load Audio", "Load Audio" },
                                      { "Loading Stem", "Loading Stems" },
                                      { "Saving Stems", "Saving Stems" },
                                      { "Separate Tracks", "Separating Tracks" },
                                      { "Extracting notes", "Extracting notes" } };
    const auto& name = task->getName();
    for (const auto& kind : kinds)
        if (name.find (kind.pattern) != std::string::npos)
        {
            const auto separation = juce::String (kind.pattern) == "Separate Tracks";
            auto gauge = std::make_shared<ProgressGaugeGuiAttachment> (kind.title, task, separation, false);
            gauge->setIndeterminate (!separation);
            if (auto old = gauges.find (name); old != gauges.end())
                removeChildComponent (old->second.get());
            addAndMakeVisible (*gauge);
            gauge->setTopLeftPosition (1, 2);
            gauges[name] = std::move (gauge);
            repaint(); // the message may change
            return;
        }
}

void SpectrogramViewer::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    if (task == nullptr)
        return;

    // Only the gauge's own task takes it away: a task of the same name that ends after a newer one
    // took its place (the load of the song left) leaves the newer one's gauge.
    if (auto found = gauges.find (task->getName()); found != gauges.end() && found->second->getTask() == task)
    {
        removeChildComponent (found->second.get());
        gauges.erase (found);
        repaint();
    }
}

ProgressGaugeGuiAttachment* SpectrogramViewer::getGauge (const std::string& taskName) const
{
    const auto found = gauges.find (taskName);
    return found != gauges.end() ? found->second.get() : nullptr;
}
