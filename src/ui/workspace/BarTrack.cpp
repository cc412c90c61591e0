/*
 * Draws the time or bar ruler and turns commands and menu choices into edits of the song's beat
 * grid. The view area, transport and beats models call back into it; each paint works out its
 * marks afresh from the current mapping and grid. A bar-line drag stays provisional until release,
 * so a mode change or an analysis start first takes it back through leavePendingGridDrag, while a
 * change of song drops it through dropHeldGesture without touching the grid. Whether the ruler is
 * enabled depends on both the work area and the attached gauge, with enabledBeforeAnalysis holding
 * the answer while an analysis runs.
 */
#include "ui/workspace/BarTrack.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "jobs/Analyzers.h"
#include "jobs/SongJobGuard.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "ui/workspace/BeatTimesExport.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/TimelineCommands.h"

#include <cmath>
#include <string>
#include <utility>

namespace BarTrackDetail
{
// The ruler's own colours, looked up on a component like the theme's.
juce::Colour findAppColour (const juce::Component& component, int colourId)
{
    return component.findColour (colourId);
}

// Counts rulers made, not rulers alive: nothing lowers it when one is destroyed, so a job name is
// not used twice in a process. It is a plain int because rulers belong to the message thread.
int numRulersMade = 0;

// Runs while the base classes are being initialised, so it must not depend on members of the
// ruler. The count goes up before it is used, which makes the first name "Bars 1".
std::string nextSiteName()
{
    return "Bars " + std::to_string (++numRulersMade);
}

// Without an application context there is no pool, and the progress site is handed null.
ProgressMonitoredThreadPool* findJobPool()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getJobPool() : nullptr;
}

// The command rules of the ruler's own command set.
constexpr float halveBpmMinimum = 40.0f;
// The two limits are compared differently in isCommandActive: halving is offered from 40 upwards,
// 40 included, and doubling only below 150, 150 excluded. A halved average therefore stays at 20
// or more and a doubled one below 300.
constexpr float doubleBpmMaximum = 150.0f;
} // namespace BarTrackDetail

BarTrack::BarTrack (ViewAreaDataModel& viewAreaModel, TransportModel& transportModel, BeatsDataModel& beatsModel)
    : ProgressMonitorSite (BarTrackDetail::nextSiteName(), "Analyzing Beats:", this, BarTrackDetail::findJobPool()),
      viewArea (viewAreaModel),
      transport (transportModel),
      beats (beatsModel)
{
    auto& store = getDataModelStore();
    auto& keyTrainer = store.get<KeyTrainerDataModel>();
    auto& phraseTrainer = store.get<PhraseTrainerDataModel>();

    // The ruler has no parent yet, so the colours found here are those of the default look and
    // feel. lookAndFeelChanged hands the handles fresh ones later.
    loopHandles = std::make_unique<LoopPointsMarker> (
        transport, beats, BarTrackDetail::findAppColour (*this, AppLookAndFeel::innerLoopColourId),
        BarTrackDetail::findAppColour (*this, AppLookAndFeel::loopColourId), viewArea, phraseTrainer, keyTrainer,
        nullptr);
    playheadHandle = std::make_unique<PlayheadMarker> (*this, transport);

    // Listening starts only once both handles exist, because the callbacks use them without a null
    // check.
    viewArea.addListener (this);
    transport.addListener (this);
    beats.addListener (this);
    setWantsKeyboardFocus (true);

    // Added without being shown: the visibility follows the transport's looping state, here once
    // and later in loopingChanged.
    addChildComponent (*loopHandles);
    loopHandles->setAlwaysOnTop (true);
    loopHandles->setVisible (transport.isLooping.get());
    addAndMakeVisible (*playheadHandle);
    // The callbacks report only later changes, so the selection and the display mode are read from
    // the models once here.
    selectedRange = transport.selectedRange.get();
    displayMode = beats.getBeatTimings()->bars.empty() ? 0 : 1;

    if (auto* manager = TimelineCommands::getCommandManager())
    {
        juce::Array<juce::CommandID> ids;
        getAllCommands (ids);

        // The application's command table may already hold these commands with its own texts.
        for (auto id : ids)
            if (manager->getCommandForID (id) == nullptr)
            {
                juce::ApplicationCommandInfo info (id);
                // This ends in the virtual isGridReady. During construction BarTrack's own version
                // runs, even when a derived class overrides it.
                getCommandInfo (id, info);
                manager->registerCommand (info);
            }
    }
}

// The models are held by reference and outlive the ruler, so a grid edit still open in the beats
// model has to be closed here, and looping put back to what it was at the press. The listeners go
// first, so that neither step calls back into a ruler being destroyed.
BarTrack::~BarTrack()
{
    cancelPendingUpdate();
    beats.removeListener (this);
    transport.removeListener (this);
    viewArea.removeListener (this);

    if (hovered.has_value() && beats.isGridEditInProgress())
    {
        beats.cancelGridEdit();
        transport.setLooping (loopingAtPress, nullptr);
    }
}

//==============================================================================
TimelineMapping BarTrack::getMapping() const
{
    // Built anew at each call, so positions follow scrolling, zooming and resizing without a
    // cached copy to refresh.
    return { viewArea.visibleRange.get().getStart(), viewArea.visibleLength, (double) getWidth() };
}

double BarTrack::timeToX (double time) const
{
    const auto mapping = getMapping();

    // With a bar list, x is the difference of two positions on one absolute scale, so the visible
    // start lands exactly on 0. Hit tests go through this method too; converting a line's time in
    // another way could make its hit area drift from its position.
    if (beats.getBeatTimings()->hasExactGrid())
        return mapping.timeToX (time);

    return mapping.absoluteX (time) - mapping.absoluteX (mapping.visibleStart);
}

double BarTrack::xToTime (float x) const { return getMapping().xToTime ((double) x); }

std::optional<BarTrack::BarLineHit> BarTrack::findBarLineAt (int x) const
{
    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;
    const auto t = xToTime ((float) x);

    // An empty list has neither lines nor entries to return, so it is ruled out before either
    // lookup.
    if (bars.empty())
        return std::nullopt;

    if (const auto& grid = timings->exactGrid)
    {
        // A time beyond the last line is held to that line, which keeps getBarLineTime within the
        // grid. With lines at 10 s and 12 s, t = 11.0 is a tie (1.0 <= 1.0) and moves on to the 12
        // s line, while t = 10.9 (1.1 against 0.9) stays at 10 s.
        auto line = std::min (grid->barIndexAt (t), grid->getNumBarLines() - 1);

        // The bar containing the time or the next one, whichever starts nearer (the later on a tie).
        if (line + 1 < grid->getNumBarLines() &&
            grid->getBarLineTime (line + 1) - t <= t - grid->getBarLineTime (line))
            ++line;

        if (std::abs (timeToX (grid->getBarLineTime (line)) - x) >= barLineHitDistance || line >= bars.size())
            return std::nullopt;

        return BarLineHit { bars[line], (int) line };
    }

    // The iterator is compared with the end of the list fetched above, so findNearestBeat has to
    // search that same list. The end test comes before the iterator is read.
    const auto nearest = beats.findNearestBeat (t);

    if (nearest == bars.end() || std::abs (x - timeToX (nearest->time)) >= barLineHitDistance)
        return std::nullopt;

    // The index is the bar number stored in the entry, not the entry's position in the list: a
    // list may also hold entries that are not downbeats.
    return BarLineHit { *nearest, nearest->bar };
}

void BarTrack::movePlayheadTo (double time, bool snap, bool remember)
{
    if (transport.playState.get() == PlayState::noAudio)
        return;

    // Snapping comes before the two clamps, since the snapped time could itself fall outside the
    // song.
    if (snap)
        time = beats.snapTime (time, SnappingValue::CurrentSetting, 0.0);

    // A drag past either end of the song leaves the playhead at that end, and playback starts
    // there: the last start is the place the playhead took, not the pointer's place off the song.
    time = std::max (time, 0.0);

    // A length of 0 means that no end is known, and then only the lower bound holds. In a song of
    // 180 s, 183.5 becomes 180 and -2 becomes 0.
    if (const auto songEnd = beats.audioLength.get(); songEnd > 0.0)
        time = std::min (time, songEnd);

    transport.setPlayheadTime (time, nullptr, false);

    if (remember)
        transport.lastPlayheadStartTime = time;
}

bool BarTrack::isGridReady() const
{
    return Analyzers::isAnalysisIdle() && !Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::beats);
}

bool BarTrack::isCountInRunning() const
{
    // Uses tryGet, so a store without a metronome model simply counts as having no count-in.
    auto* metronome = getDataModelStore().tryGet<MetronomeDataModel>();
    return metronome != nullptr && metronome->countInRunning;
}

bool BarTrack::hasSingleTimeSignature() const
{
    // False without a signature model as well as with several signatures. Both halving the tempo
    // and the fixed BPM menu item depend on it.
    auto* signatures = beats.getTimeSignatureModel();
    return signatures != nullptr && signatures->getTimeSignatures().size() == 1;
}

//==============================================================================
void BarTrack::leavePendingGridDrag()
{
    // A drag is in one of two states: an edit open in the beats model, which is cancelled, or a
    // bar list already changed, which is restored from the kept snapshot. Both tests need hovered,
    // so callers must reset it only after this call.
    if (hovered.has_value() && beats.isGridEditInProgress())
    {
        // Drops a queued update first, so that handleAsyncUpdate does not run for a drag that has
        // just been cancelled.
        cancelPendingUpdate();
        beats.cancelGridEdit();
        transport.setLooping (loopingAtPress, nullptr);
    }
    else if (hovered.has_value() && keptGrid != nullptr)
    {
        // A bar list has been re-laid at every step of the drag: it goes back to the list the drag
        // found, as the release would have recorded the move.
        beats.restoreGridSnapshot (keptGrid, keptTimeSignatures, true);
        transport.setLooping (loopingAtPress, nullptr);
    }

    // Cleared even when no drag was pending: a snapshot left behind would be restored over newer
    // bars by a later call.
    keptGrid.reset();
    keptTimeSignatures = {};
}

void BarTrack::dropHeldGesture()
{
    // The press belonged to the song before: what it kept (bars, a grid, looping, the selection's
    // anchor, the loop at a handle's press) is that song's, and none of it may reach the song shown now.
    cancelPendingUpdate();
    hovered.reset();
    // -1 in both means that no bar is highlighted.
    highlightLo = highlightHi = -1;
    keptGrid.reset();
    keptTimeSignatures = {};
    loopHandles->dropDrag();

    // The selecting flag itself stays set; the cancelled flag marks the rest of the gesture as
    // void, and the range shown goes back to the transport's.
    if (selecting)
    {
        selectionCancelled = true;
        selectedRange = transport.selectedRange.get();
    }

    repaint();
}

void BarTrack::setEditBarTimes (bool on)
{
    // Must come first, since it needs hovered, which is reset below.
    leavePendingGridDrag();
    editBarTimes = on;
    hovered.reset();

    if (on)
    {
        if (selecting)
            selectionCancelled = true;

        // The two edit modes exclude each other. Switching this one off leaves the other flag
        // alone, which setEditAsFixedBpm relies on.
        editAsFixedBpm = false;
    }

    highlightLo = highlightHi = -1;
    repaint();
    beats.notifyGridChanged();
}

void BarTrack::setEditAsFixedBpm (bool on)
{
    if (on && selecting)
        selectionCancelled = true;

    // Called with false for its side effects: it ends a pending drag, clears the highlight and
    // notifies the lanes. It cancels a range selection only when switched on, hence the separate
    // test above.
    setEditBarTimes (false);
    // Fixed BPM editing re-spaces the bars after the dragged line, so with fewer than two bars the
    // mode stays off even when asked for.
    editAsFixedBpm = on && beats.getBeatTimings()->bars.size() >= 2;
}

juce::Colour BarTrack::getBarLineColour() const
{
    if (editBarTimes)
        return findColour (AppLookAndFeel::barLineEditColourId);

    if (editAsFixedBpm)
        return findColour (AppLookAndFeel::barLineEditAltColourId);

    return ThemeColours::find (*this, ThemeColours::barLineColor);
}

void BarTrack::beatAnalysisStarted()
{
    // Has to run while hovered and the kept snapshot are still there, so it precedes the resets
    // below.
    leavePendingGridDrag();
    // Read before the ruler is disabled. The "or" keeps an earlier true when a second start
    // arrives while the ruler is already disabled; isEnabled() alone would then give false and the
    // ruler would stay disabled afterwards.
    enabledBeforeAnalysis = enabledBeforeAnalysis || isEnabled();
    setEnabled (false);
    editBarTimes = editAsFixedBpm = false;
    highlightLo = highlightHi = -1;
    hovered.reset();
    keptGrid.reset();
    keptTimeSignatures = {};
    repaint();
    beats.notifyGridChanged();
}

void BarTrack::waitForSongsGrid()
{
    dropHeldGesture();
    // With the flag cleared, an analysis of the song before that ends later finds nothing to
    // re-enable in beatAnalysisEnded.
    enabledBeforeAnalysis = false;
    setEnabled (false);
}

// An attached gauge is the sign that the beat analysis is running. The wish is then only stored in
// enabledBeforeAnalysis, and beatAnalysisEnded carries it out.
void BarTrack::setTakesEditsForSong (bool shouldTakeEdits)
{
    // Another analysis ending (chords, sections) lets the song's lanes go while the grid is still
    // being made.
    if (getGauge() != nullptr)
        enabledBeforeAnalysis = shouldTakeEdits;
    else
        setEnabled (shouldTakeEdits);
}

// The flag is read and cleared in one step, so a second end without a new start does not enable
// the ruler again.
void BarTrack::beatAnalysisEnded()
{
    // A ruler that took edits before the analysis takes them again, also when the analysis failed
    // and no new grid comes; one that was waiting for its song's first grid stays with the work area.
    if (std::exchange (enabledBeforeAnalysis, false))
        setEnabled (true);

    repaint();
    beats.notifyGridChanged();
}

int BarTrack::getNumRulersMade() noexcept
{
    return BarTrackDetail::numRulersMade;
}

// The gauge's arrival and departure are what disable the ruler and release it. The base class
// handles the gauge first in both directions, before the ruler's state changes and its listeners
// are told.
void BarTrack::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    ProgressMonitorSite::attachGauge (std::move (newGauge));
    beatAnalysisStarted();
}

void BarTrack::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> oldGauge)
{
    ProgressMonitorSite::detachGauge (std::move (oldGauge));
    beatAnalysisEnded();
}

//==============================================================================
void BarTrack::setDragGuideState (bool visible)
{
    dragGuideVisible = visible;
    listeners.call ([this] (Listener& l) { l.dragGuideChanged (dragGuideVisible, dragGuideTime); });
}

void BarTrack::setDragGuideTime (double time)
{
    dragGuideTime = time;
    // Both setters send the whole state, so a listener need not remember the other value. A time
    // set while the guide is hidden is sent too, with visible false.
    listeners.call ([this] (Listener& l) { l.dragGuideChanged (dragGuideVisible, dragGuideTime); });
}

//==============================================================================
void BarTrack::resized()
{
    // For a height of 50, c is 46, the split line int(27.6) = 27 and the loop strip int(32.2) =
    // 32. The loop handles then span y 2 to 32, reaching 5 px below the split line, and the
    // playhead handle starts at y 29, 23 px wide and 24 px high. The max calls keep sizes from
    // going negative on a very low ruler.
    const auto w = getWidth(), h = getHeight();
    const auto c = std::max (0, h - 4);
    splitLine = (int) (0.6 * c);
    const auto loopStrip = (int) (0.7 * c);
    loopHandles->setBounds (0, std::min (2, loopStrip), w, std::max (0, loopStrip - 2));
    playheadHandle->setBounds (-1, splitLine + 2, std::max (0, (int) std::rint (0.9 * (h - splitLine - 1)) + 3),
                               std::max (0, h - splitLine + 1));
    // The mapping depends on the width, so the handle is placed again although the playhead time
    // is unchanged.
    placePlayheadHandle();
}

// Passes on the transport's present time as if it had just changed, which makes the handle work
// out its place again after a scroll or a resize.
void BarTrack::placePlayheadHandle() { playheadHandle->playheadTimeChanged (transport.playheadTime.get()); }

void BarTrack::lookAndFeelChanged()
{
    updateLoopHandleColours();
    repaint();
}

void BarTrack::enablementChanged() { repaint(); }

void BarTrack::updateLoopHandleColours()
{
    loopHandles->setColours (findColour (AppLookAndFeel::innerLoopColourId), findColour (AppLookAndFeel::loopColourId));
}

BarRulerMarks BarTrack::layoutMarks() const
{
    const auto mapping = getMapping();
    const auto timings = beats.getBeatTimings();
    const auto h = getHeight();
    BarRulerMarks marks;

    // Mode 0 is the minutes-and-seconds scale. Mode 1 without bars falls back to plain seconds,
    // and only with bars does the kind of grid decide the layout.
    if (displayMode == 0)
        return BarRulerLayout::layoutTimeRuler (mapping, h, splitLine);

    if (timings->bars.empty())
        return BarRulerLayout::layoutSecondsRuler (mapping, h, splitLine);

    if (const auto& grid = timings->exactGrid)
        marks = BarRulerLayout::layoutExactBars (*grid, mapping, h, splitLine, highlightLo, highlightHi);
    else
        marks = BarRulerLayout::layoutBarList (*timings, beats, mapping, h, splitLine, highlightLo, highlightHi);

    // Kept in mutable members because painting is const here and the lanes read them afterwards.
    // The two time scales return earlier, so they leave the values of the last bar layout in
    // place.
    firstLabelledBar = marks.firstLabelledBar;
    labelStep = marks.labelStep;
    return marks;
}

void BarTrack::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto background = ThemeColours::find (*this, ThemeColours::timeBarBg);
    g.setGradientFill (juce::ColourGradient::vertical (background.brighter (0.4f), 0.0f, background.darker (0.4f), h));
    g.fillAll();
    g.setColour (background.brighter (0.4f));
    g.fillRect (0.0f, 0.0f, w, 1.0f);
    g.setColour (background.darker (0.4f));
    g.fillRect (0.0f, 1.0f, w, 1.0f);

    const auto marks = layoutMarks();
    // Repeats the choice made in layoutMarks between a time scale and bars; a change to one has to
    // be made in the other.
    const auto timeScale = displayMode == 0 || beats.getBeatTimings()->bars.empty();
    const auto enabled = isEnabled();
    // withAlpha replaces the colour's own alpha, so an enabled ruler draws opaque lines even when
    // the theme's colour is translucent.
    const auto lineAlpha = enabled ? 1.0f : (timeScale ? 0.4f : 0.5f);
    const auto lineColour = getBarLineColour().withAlpha (lineAlpha);
    const auto editing = editBarTimes || editAsFixedBpm;
    // The time scale's labels and the numbers in an edit mode are as strong as the lines they name:
    // the theme's bar line colour may be a translucent one, meant for lines drawn over the lanes.
    auto numberColour = timeScale || editing ? lineColour : ThemeColours::find (*this, ThemeColours::onTimeBar);

    // Replaces the alpha rather than multiplying it, so numbers that already took the dimmed line
    // colour are not dimmed twice.
    if (!enabled)
        numberColour = numberColour.withAlpha (lineAlpha);

    // The text fills the lower zone less 3 px, held between 8 and 14: a height of 25 with its
    // split line at 12 gives 10, a height of 50 with 27 gives 20, cut to 14.
    g.setFont (juce::Font (std::min (14.0f, std::max (8.0f, h - (float) splitLine - 3.0f))));
    g.setColour (numberColour);

    for (const auto& label : marks.labels)
        g.drawText (label.text, label.box, label.justification, false);

    g.setColour (lineColour);

    for (const auto& line : marks.barLines)
        g.fillRect (line);

    for (const auto& line : marks.minorLines)
        g.fillRect (line);

    // The short beat ticks are a shade stronger than the lines: lighter where the theme draws pale
    // lines on a dark ruler, darker where it draws dark lines on a light one.
    g.setColour (lineColour.getPerceivedBrightness() < 0.5f ? lineColour.darker (0.4f) : lineColour.brighter (0.4f));

    for (const auto& tick : marks.beatTicks)
        g.fillRect (tick);
}

//==============================================================================
void BarTrack::visibleRangeChanged (juce::Range<double>)
{
    placePlayheadHandle();
    repaint();
}

void BarTrack::loopingChanged (bool isLooping) { loopHandles->setVisible (isLooping); }

void BarTrack::selectedRangeChanged (const juce::Range<float>& range)
{
    selectedRange = range;
    repaint();
}

void BarTrack::beatTimingsChanged (BeatTimings::Ptr, bool, bool)
{
    // Switches to mode 1 even when the grid is empty, in which case layoutMarks draws the seconds
    // ruler.
    displayMode = 1;
    repaint();
}

//==============================================================================
juce::ApplicationCommandTarget* BarTrack::getNextCommandTarget() { return findFirstTargetParentComponent(); }

void BarTrack::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ TimelineCommands::halveBpm, TimelineCommands::doubleBpm, TimelineCommands::shiftBeatsLeft,
                         TimelineCommands::shiftBeatsRight });
}

void BarTrack::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const juce::String category ("Analyzers");

    switch (commandID)
    {
        case TimelineCommands::halveBpm:
            result.setInfo ("Halve BPM", TRANS ("Cut in half the current bpm rate"), category, 0);
            break;
        case TimelineCommands::doubleBpm:
            result.setInfo ("Double BPM", TRANS ("Double the current bpm rate"), category, 0);
            break;
        case TimelineCommands::shiftBeatsLeft:
            result.setInfo ("Shift Beats Left", TRANS ("Bump the calculated beats one beat to the left (earlier in time)"),
                            category, 0);
            break;
        case TimelineCommands::shiftBeatsRight:
            result.setInfo ("Shift Beats Right",
                            TRANS ("Bump the calculated beats one beat to the right (later in time)"), category, 0);
            break;
        default:
            // Leaves the short name empty, which is how perform recognises a command that is not
            // the ruler's.
            return;
    }

    result.setActive (isCommandActive (commandID));
}

bool BarTrack::isCommandActive (juce::CommandID commandID) const
{
    if (!isGridReady() || isCountInRunning())
        return false;

    switch (commandID)
    {
        case TimelineCommands::halveBpm:
            // Halving needs a single time signature, while doubling leaves its further conditions
            // to the beats model.
            return beats.avgBpm.get() >= BarTrackDetail::halveBpmMinimum && hasSingleTimeSignature();
        case TimelineCommands::doubleBpm:
            return beats.avgBpm.get() < BarTrackDetail::doubleBpmMaximum && beats.canDoubleBpm();
        case TimelineCommands::shiftBeatsLeft:
            return beats.canShiftBeatsBy (-1);
        case TimelineCommands::shiftBeatsRight:
            return beats.canShiftBeatsBy (1);
        default:
            return false;
    }
}

bool BarTrack::perform (const InvocationInfo& info)
{
    juce::ApplicationCommandInfo command (info.commandID);
    getCommandInfo (info.commandID, command);

    // False tells JUCE that the command was not carried out. The active state is not tested here:
    // JUCE checks it before it calls perform, so code calling perform directly has to do so
    // itself.
    if (command.shortName.isEmpty() || undoManager == nullptr)
        return false;

    undoManager->beginNewTransaction (command.shortName);

    switch (info.commandID)
    {
        case TimelineCommands::halveBpm:
            beats.halveBpm (undoManager);
            break;
        case TimelineCommands::doubleBpm:
            beats.doubleBpm (undoManager);
            break;
        case TimelineCommands::shiftBeatsLeft:
            beats.shiftBeatsBy (-1, undoManager);
            break;
        case TimelineCommands::shiftBeatsRight:
            beats.shiftBeatsBy (1, undoManager);
            break;
        default:
            break;
    }

    // Closes the step, so that the next edit from elsewhere does not join this one and get undone
    // with it.
    undoManager->beginNewTransaction();
    return true;
}

//==============================================================================
void BarTrack::fillContextMenu (juce::PopupMenu& menu, juce::Point<int> click)
{
    // Kept because the menu is asynchronous: handleMenuResult needs the place of the click after
    // this call has returned.
    lastRightClick = click;
    auto* manager = TimelineCommands::getCommandManager();
    const auto ready = isGridReady();

    if (manager != nullptr)
    {
        manager->commandStatusChanged();

        for (auto id : { TimelineCommands::halveBpm, TimelineCommands::doubleBpm, TimelineCommands::shiftBeatsLeft,
                         TimelineCommands::shiftBeatsRight })
            menu.addCommandItem (manager, id);

        menu.addSeparator();
    }

    // The loop's bars are re-laid by the application's "Modify bars in loop region" command, which
    // owns the editor's window.
    menu.addItem (modifyBarsItem, TRANS ("Modify bars in loop region..."),
                  ready && manager != nullptr && transport.isLooping.get());
    menu.addSeparator();
    menu.addItem (editBarTimesItem, TRANS ("Edit bar times"), ready, editBarTimes);
    menu.addItem (editAsFixedBpmItem, TRANS ("Edit as fixed BPM"), ready && hasSingleTimeSignature(), editAsFixedBpm);
    menu.addSeparator();
    const auto clickTime = xToTime ((float) click.x);
    menu.addItem (addBarItem, TRANS ("Add a bar"),
                  ready && !findBarLineAt (click.x).has_value() && beats.canInsertBarLineAt (clickTime));
    // Bar 0 has no bar before it to join, and a bar where a time signature begins keeps its line.
    const auto timings = beats.getBeatTimings();
    // The iterator points into the list owned by timings, so that pointer has to stay in scope
    // while the iterator is used.
    const auto clickedBar = findBarAtTime (*timings, clickTime);
    menu.addItem (deleteBarItem, TRANS ("Delete bar"),
                  ready && clickedBar != timings->bars.end() && beats.canRemoveBarLine (clickedBar->bar));

    menu.addSeparator();

    if (manager != nullptr)
        menu.addCommandItem (manager, TimelineCommands::toggleLoop);

    // Uses the command's id but is a plain item, so the choice arrives in handleMenuResult instead
    // of being invoked through the command manager.
    menu.addItem (TimelineCommands::zoomToFitLoop, "Zoom to fit loop", transport.isLooping.get());
    // A song whose beats are not found yet has none to write: the file would be empty.
    menu.addItem (saveBeatsFileItem, TRANS ("Save to beats file"), ready && !timings->bars.empty());
}

void BarTrack::showContextMenu (juce::Point<int> click)
{
    juce::PopupMenu menu;
    fillContextMenu (menu, click);
    menu.setLookAndFeel (&getLookAndFeel());
    // Becomes null if the ruler is deleted while the menu is open.
    juce::Component::SafePointer<BarTrack> track (this);
    // The items act on the bars of the song shown now. Another song may be shown by the time one is
    // chosen (playlist playback moves on when a song ends): its bars are left alone.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [track, openedFor = SongJobGuard()] (int result)
                        {
                            if (track != nullptr && openedFor.isSongStillShown())
                                track->handleMenuResult (result);
                        });
}

void BarTrack::handleMenuResult (int itemId)
{
    const auto time = xToTime ((float) lastRightClick.x);

    switch (itemId)
    {
        case editBarTimesItem:
            setEditBarTimes (!editBarTimes);
            break;
        case editAsFixedBpmItem:
            setEditAsFixedBpm (!editAsFixedBpm);
            break;
        case saveBeatsFileItem:
            // The export needs the context's dialogs, so nothing is written without a context.
            if (auto* context = AppContext::getInstance())
                BeatTimesExport::exportSongBeats (beats, context->getUserDialogs());
            break;
        case modifyBarsItem:
            if (auto* manager = TimelineCommands::getCommandManager())
                manager->invokeDirectly (TimelineCommands::modifyBarsInLoop, true);
            break;
        case addBarItem:
            // Tested again because the grid may have changed between opening the menu and choosing
            // the item.
            if (undoManager != nullptr && !findBarLineAt (lastRightClick.x).has_value())
            {
                undoManager->beginNewTransaction (TRANS ("Insert bar"));
                beats.insertBarLineAt ((float) time, undoManager, true);
                undoManager->beginNewTransaction();
            }
            break;
        case deleteBarItem:
        {
            const auto timings = beats.getBeatTimings();
            const auto bar = findBarAtTime (*timings, time);

            // The end iterator means that the click lies in no bar.
            if (undoManager != nullptr && bar != timings->bars.end())
            {
                undoManager->beginNewTransaction (TRANS ("Delete bar"));
                beats.removeBarLine (bar->bar, undoManager, true);
                undoManager->beginNewTransaction();
            }
            break;
        }
        case TimelineCommands::zoomToFitLoop:
        {
            // As the menu's "Zoom to fit Loop": an empty loop (looping switched on before there were
            // bars to loop) has nothing to fit, and would leave a view of no length.
            const auto loop = transport.loopRegion.get();

            if (loop.isEmpty())
                break;

            // Leaves 2.5 % of the loop free on each side: a loop from 10 to 30 s gives a margin of
            // 0.5 s and a view from 9.5 to 30.5 s.
            const auto margin = 0.025 * loop.getLength();
            viewArea.setVisibleRange ({ loop.getStart() - margin, loop.getEnd() + margin });
            break;
        }
        // A menu closed without a choice arrives here as 0.
        default:
            break;
    }
}
