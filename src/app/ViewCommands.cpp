/*
 * Carries out the timeline and window commands by looking up, in the context's store, the model
 * each one changes. An id passes through handles first, and perform then dispatches it to a model
 * setter, to the scrolling-mode helper or to the zoom path. The zoom path has two steps:
 * findRangeToFit turns the id and a time into a range without changing anything, and
 * applyViewScrolling widens that range and gives it to the view area. No model pointer is kept
 * between calls, so a lookup that finds nothing just ends that command.
 */
#include "app/ViewCommands.h"

#include "app/CommandIDs.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/PianoBarDataModel.h"
#include "settings/AppSettings.h"

ViewCommands::ViewCommands (AppContext& appContext)
    : context (appContext)
{
}

// This list has to match the cases in perform, which rejects an id missing here before its switch.
// An id listed here without a case there would do nothing and still be reported as carried out.
bool ViewCommands::handles (juce::CommandID id)
{
    using ID = CommandIDs;

    switch (id)
    {
        case ID::toggleOnscreenPiano:
        case ID::minimumViewScrolling:
        case ID::continuousViewScrolling:
        case ID::noViewScrolling:
        case ID::mainWindowToFront:
        case ID::autoExpandSections:
        case ID::scrollLeft:
        case ID::scrollRight:
        case ID::zoomToFitSection:
        case ID::zoomToFitNotes:
        case ID::zoomToFitLoop:
        case ID::toggleGrid:
            return true;
        default:
            return false;
    }
}

bool ViewCommands::perform (juce::CommandID id, std::optional<bool> explicitState, bool subSectionLaneIsCurrent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    if (!handles (id))
        return false;

    auto& store = context.getDataModelStore();

    switch (id)
    {
        case ID::toggleOnscreenPiano:
            // An explicit state wins; without one the current state is inverted. A repeated remote
            // "on" therefore leaves the piano shown instead of flipping it.
            if (auto* pianoBar = store.tryGet<PianoBarDataModel>())
                pianoBar->setShown (explicitState.value_or (!pianoBar->shown.get()));
            break;

        case ID::minimumViewScrolling:
            setAutoScroll ((int) AutoScrollType::jump);
            break;

        case ID::continuousViewScrolling:
            setAutoScroll ((int) AutoScrollType::continuous);
            showOpenGLTipOnce();
            break;

        case ID::noViewScrolling:
            setAutoScroll ((int) AutoScrollType::none);
            break;

        case ID::mainWindowToFront:
            if (auto* window = context.getMainWindowComponent())
            {
                // The process comes to the foreground before the window is raised, since raising a
                // window only within a background application could leave it behind other
                // programs. The true argument also asks for keyboard focus.
                juce::Process::makeForegroundProcess();
                window->toFront (true);
            }
            break;

        case ID::autoExpandSections:
            if (auto* sections = store.tryGet<SectionsDataModel>())
                sections->setAutoExpand (sections->autoExpand.get() == 0);
            break;

        case ID::scrollLeft:
            if (auto* viewArea = store.tryGet<ViewAreaDataModel>())
                viewArea->scrollBack();
            break;

        case ID::scrollRight:
            if (auto* viewArea = store.tryGet<ViewAreaDataModel>())
                viewArea->scrollForward();
            break;

        case ID::zoomToFitSection:
        case ID::zoomToFitNotes:
        case ID::zoomToFitLoop:
            // The same id is passed on because findRangeToFit uses it to choose between section,
            // notes and loop.
            applyViewScrolling (id, getPlayheadTime(), subSectionLaneIsCurrent);
            break;

        case ID::toggleGrid:
            if (auto* beats = store.tryGet<BeatsDataModel>())
                beats->setShowGrid (explicitState.value_or (!beats->getShowGrid()));
            break;

        default:
            break;
    }

    // True means the id belongs here, not that something changed: a missing model gives the same
    // result.
    return true;
}

// Applies the mode to the current view and also stores it in the settings. The two are
// independent, so either may be absent without stopping the other.
void ViewCommands::setAutoScroll (int mode)
{
    if (auto* viewArea = context.getDataModelStore().tryGet<ViewAreaDataModel>())
        viewArea->setAutoScrollMode (mode);

    if (auto* settings = context.getAppSettings())
        settings->setAutoScroll (mode);
}

void ViewCommands::showOpenGLTipOnce()
{
    auto* settings = context.getAppSettings();

    if (settings == nullptr)
        return;

    const auto asks = settings->getOpenGLAsks();

    if (asks > 0 || settings->getUseOpenGL())
        return;

    // Counted before the dialog is shown, so a repeated command finds 1 instead of 0 and returns
    // early, even if the dialog is still open.
    settings->setOpenGLAsks (asks + 1);
    context.getUserDialogs().showInformation (
        juce::translate ("Continous Scrolling Performance"),
        juce::translate ("You may be able to improve scrolling performance by enabling the OpenGL renderer in "
                         "Settings dialog."),
        juce::translate ("OK"));
}

juce::Range<double> ViewCommands::findRangeToFit (juce::CommandID id, double time, bool subSectionLaneIsCurrent) const
{
    auto& store = context.getDataModelStore();

    if (id == CommandIDs::zoomToFitSection)
    {
        auto* sections = store.tryGet<SectionsDataModel>();

        if (sections == nullptr)
            return {};

        const auto range = subSectionLaneIsCurrent ? sections->getSubSection (sections->getSubSectionIndexAt (time))
                                                   : sections->getSectionRange (sections->getSectionIndexAt (time));
        return { (double) range.getStart(), (double) range.getEnd() };
    }

    if (id == CommandIDs::zoomToFitNotes)
    {
        auto* notes = store.tryGet<NotesDataModel>();

        if (notes == nullptr)
            return {};

        // From the note at or before the time (the song's start before the first note) to the next
        // note, or to the song's end after the last.
        const auto& markers = notes->getState();
        const auto index = notes->getMarkerIndexAt (time);
        const auto start = index >= 0 ? (double) notes->getMarkerRange (index).getStart() : 0.0;
        // With markers at 2, 5 and 9 s in a 12 s song, time 6 gives index 1 and the range 5 to 9;
        // index 2 gives 9 to 12; a negative index of -1 gives 0 to 2.
        const auto end = index + 1 < markers.getNumChildren() ? (double) notes->getMarkerRange (index + 1).getStart()
                                                              : getSongLength();
        // Without a view area the song length is 0, which would put the end before the last
        // marker. The maximum makes that an empty range, which applyViewScrolling ignores.
        return { start, juce::jmax (start, end) };
    }

    if (id == CommandIDs::zoomToFitLoop)
    {
        if (auto* transport = store.tryGet<TransportModel>())
        {
            const auto loop = transport->loopRegion.get();
            return { (double) loop.getStart(), (double) loop.getEnd() };
        }
    }

    return {};
}

void ViewCommands::applyViewScrolling (juce::CommandID id, double time, bool subSectionLaneIsCurrent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto range = findRangeToFit (id, time, subSectionLaneIsCurrent);

    // Covers a missing model, an unrelated id and a zero-length loop alike. An empty range has no
    // margin either, so it would ask for a view of no length.
    if (range.isEmpty())
        return;

    auto* viewArea = context.getDataModelStore().tryGet<ViewAreaDataModel>();

    if (viewArea == nullptr)
        return;

    // The view area moves a range that starts before 0 inside the song, keeping its length.
    const auto margin = range.getLength() * 0.025;
    // A range of 10 to 50 s has a margin of 1 s and is shown as 9 to 51 s.
    viewArea->setVisibleRange ({ range.getStart() - margin, range.getEnd() + margin });
}

double ViewCommands::getPlayheadTime() const
{
    auto* transport = context.getDataModelStore().tryGet<TransportModel>();
    return transport != nullptr ? transport->playheadTime.get() : 0.0;
}

double ViewCommands::getSongLength() const
{
    // The view's total range is the song, as the section and chord lists take it.
    auto* viewArea = context.getDataModelStore().tryGet<ViewAreaDataModel>();
    return viewArea != nullptr ? viewArea->totalRange.get().getEnd() : 0.0;
}
