/*
 * Sets up the application's models around a synthetic song and plays the user's part on the
 * components built over them, with mouse events, bar drags and menu keys. A test constructs the
 * rig, loads either an exact grid or a plain bar list, then picks the visible range. Both loaders
 * build value trees and hand them to the beats model as a saved state. The rig also changes
 * process-wide settings, which its destructor puts back.
 */
#include "support/TimelineRig.h"

#include "models/ExactBeatGridRecord.h"
#include "jobs/Analyzers.h"
#include "support/GridEditSong.h"

namespace lyrevale::test
{
bool chooseFromOpenMenu (const juce::PopupMenu& menu, int itemId)
{
    // The down arrow steps over separators, headers and disabled items (stopping at submenus), as the
    // user's would.
    int steps = 0;
    bool found = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next() && !found;)
    {
        const auto& item = it.getItem();
        if (item.isSeparator || item.isSectionHeader || !item.isEnabled || (item.itemID == 0 && item.subMenu == nullptr))
            continue;
        // Counts the presses needed to reach the item. In a menu of A, a separator, a disabled B
        // and C, choosing C takes two steps. If the item never turns up, the total is not used.
        ++steps;
        found = item.itemID == itemId;
    }

    auto& desktop = juce::Desktop::getInstance();
    if (!found || desktop.getNumComponents() == 0)
        return false;

    // The last desktop component is the front one, here the menu opened most recently, so nothing
    // else may be opened on top of it before this call.
    auto* window = desktop.getComponent (desktop.getNumComponents() - 1);
    for (int i = 0; i < steps; ++i)
        if (!window->keyPressed (juce::KeyPress (juce::KeyPress::downKey)))
            return false;
    return window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, int modifiers,
                             juce::Point<float> pressedAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both receiver and originator, and press and event share one time stamp, so
    // the event reads as a single click of no duration.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (modifiers),
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             pressedAt,
             now,
             1,
             dragged };
}

float colourDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is ignored; black against white gives the maximum of 3.
    return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
           + std::abs (a.getFloatBlue() - b.getFloatBlue());
}

void dragResizeBar (vrdn::PaneResizeBar& bar, int distance)
{
    const juce::Point<float> press (2.0f, 2.0f);
    // A vertical bar moves sideways and a horizontal one up or down. A distance of 30 on a
    // vertical bar takes the pointer from (2, 2) to (32, 2) in one drag event, with the press
    // point kept as the origin.
    const auto moved =
        bar.isVertical() ? press.translated ((float) distance, 0.0f) : press.translated (0.0f, (float) distance);
    bar.mouseDown (mouseEvent (bar, press, juce::ModifierKeys::leftButtonModifier, press, false));
    bar.mouseDrag (mouseEvent (bar, moved, juce::ModifierKeys::leftButtonModifier, press, true));
    bar.mouseUp (mouseEvent (bar, moved, juce::ModifierKeys::leftButtonModifier, press, true));
}

TimelineRig::TimelineRig()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    models.beats.setTimeSignatureModel (&models.timeSignatures);
    models.beats.setSampleRate (44100.0f);
    context.shownSongUndoManager = &undo;
    models.transport.playState = PlayState::stopped;
    Analyzers::setStatusAndRefreshCommands (true);
}

TimelineRig::~TimelineRig()
{
    Analyzers::setStatusAndRefreshCommands (false);
    // JUCE keeps only a pointer to the default look-and-feel, so it must be reset before the
    // member it points to is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void TimelineRig::loadExactGrid (ExactBeatGrid::Ptr grid, double songLength, std::vector<TimeSignature> signatures)
{
    const auto timings = makeBeatTimingsFromGrid (grid);
    beatsTree = juce::ValueTree (IDs::Beats);
    // The trees are filled without an undo manager, so loading adds no steps to the ones a test
    // counts.
    beatsTree.setProperty (IDs::audioLength, songLength, nullptr);
    beatsTree.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (*grid), nullptr);
    beatsTree.appendChild (makeBeatTimingsTree (timings->bars), nullptr);

    // barNumber is a zero-based index into the bars, so 4 takes the time of the fifth bar, and it
    // must lie within the list. The start times must be set before the signature tree is built
    // from them.
    for (auto& ts : signatures)
        ts.startTime = (double) timings->bars[(size_t) ts.barNumber].time;

    timeSigsTree = makeTimeSigsTree (signatures);
    models.beats.loadState (beatsTree, timeSigsTree, nullptr);
    models.viewArea.totalRange = juce::Range<double> (0.0, songLength);
}

void TimelineRig::loadBarList (const std::vector<double>& barTimes, double songLength,
                               std::vector<TimeSignature> signatures)
{
    beatsTree = juce::ValueTree (IDs::Beats);
    beatsTree.setProperty (IDs::audioLength, songLength, nullptr);
    // With no ExactBeatGrid property in the tree, the model gets only the bar times.
    beatsTree.appendChild (makeBeatTimingsTree (makeBarList (barTimes)), nullptr);

    for (auto& ts : signatures)
        ts.startTime = barTimes[(size_t) ts.barNumber];

    timeSigsTree = makeTimeSigsTree (signatures);
    models.beats.loadState (beatsTree, timeSigsTree, nullptr);
    models.viewArea.totalRange = juce::Range<double> (0.0, songLength);
}

void TimelineRig::show (double start, double length)
{
    // show (10, 5) makes 10 s to 15 s visible; the length is also stored on its own so that both
    // agree.
    models.viewArea.setVisibleRange ({ start, start + length });
    models.viewArea.visibleLength = length;
}

std::vector<double> TimelineRig::barLineTimes() const { return getBarLineTimes (models.beats); }
} // namespace lyrevale::test
