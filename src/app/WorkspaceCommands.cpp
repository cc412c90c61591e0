/*
 * Carries out the View commands on the workspace and keeps the choice of what plays in line with
 * the viewer on show. Execution passes through the same check that tells whether a command is
 * available, then a switch hands the command to the workspace or its bottom panel. Showing the
 * waveform or the stems also sets the stem mixer in the data model store. Opening the mixer page
 * leads back here, by asking for the stems command or by switching the mixer on directly.
 */
#include "app/WorkspaceCommands.h"

#include "app/CommandIDs.h"
#include "app/CommandState.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "stems/StemsDataModel.h"
#include "ui/workspace/WorkspaceComponent.h"

bool WorkspaceCommands::handles (juce::CommandID id)
{
    using ID = CommandIDs;

    // perform needs a case for each ID listed here, and an ID missing from this list never reaches
    // its switch.
    switch (id)
    {
        case ID::sidePanel:
        case ID::dockSidePanel:
        case ID::bottomPanel:
        case ID::showWaveform:
        case ID::showStems:
        case ID::showPitches:
        case ID::showSongSheet:
        case ID::showToolsPanel:
        case ID::showAnalyzersPanel:
            return true;
        default:
            return false;
    }
}

bool WorkspaceCommands::canCarryOut (WorkspaceComponent* workspace, juce::CommandID id)
{
    if (workspace == nullptr || !handles (id))
        return false;

    if (id == CommandIDs::showSongSheet)
        return workspace->canShowSongSheet();

    // Both side panel commands depend on there being pages to show, docking included.
    if (id == CommandIDs::sidePanel || id == CommandIDs::dockSidePanel)
        return workspace->hasSidePanelPages();

    return true;
}

bool WorkspaceCommands::perform (WorkspaceComponent& workspace, AppContext& context, juce::CommandID id,
                                 std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    // Repeats the availability check, so a caller that did not ask first gets false instead of a
    // switch to a song sheet that cannot be shown.
    if (!canCarryOut (&workspace, id))
        return false;

    // Viewer 0 passes false to the stem mixer, viewer 1 passes true, and viewer 2 skips the call.
    // Without a stems model only the viewer changes.
    auto showViewer = [&] (int viewer)
    {
        // Waveform and stems choose what plays: the stem mixer for the stems view, the song's own audio
        // for the waveform. The pitch viewer shows either and leaves the choice alone.
        if (viewer < 2)
            if (auto* stems = context.getDataModelStore().tryGet<StemsDataModel>())
                stems->setStemsEnabled (viewer == 1, false, true);

        workspace.showMainViewer (viewer);
    };

    switch (id)
    {
        case ID::sidePanel:
            workspace.performSidePanelCommand (explicitState);
            break;
        case ID::dockSidePanel:
            workspace.performDockSidePanelCommand (explicitState);
            break;
        case ID::bottomPanel:
            workspace.performBottomPanelCommand (explicitState);
            break;
        case ID::showWaveform:
            showViewer (0);
            break;
        case ID::showStems:
            showViewer (1);
            break;
        case ID::showPitches:
            showViewer (2);
            break;
        case ID::showSongSheet:
            // Goes straight to the workspace, so what plays stays as it is.
            workspace.showMainViewer (3);
            break;
        case ID::showToolsPanel:
            workspace.getMainPanels().getBottomPanel().showTab (BottomPanelContent::toolsPage);
            break;
        case ID::showAnalyzersPanel:
            workspace.getMainPanels().getBottomPanel().showTab (BottomPanelContent::analyzersPage);
            break;
        default:
            return false;
    }

    return true;
}

void WorkspaceCommands::mixerPageShown (WorkspaceComponent& workspace, AppContext& context,
                                        const std::function<void (juce::CommandID)>& invokeAsync)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!workspace.isVisible())
        return;

    // The numbers are those perform passes to showMainViewer: 0 waveform, 1 stems, 2 pitches, 3
    // song sheet.
    switch (workspace.getMainViewerDisplaying())
    {
        case 0:
        case 2:
            if (invokeAsync)
                invokeAsync (CommandIDs::showStems);
            break;
        case 1:
            // The stems are already on show, so no command is needed; with a count of 0 the mixer
            // is left alone.
            if (auto* stems = context.getDataModelStore().tryGet<StemsDataModel>())
                if (stems->countStemFiles() > 0)
                    stems->setStemsEnabled (true, true, true);
            break;
        default:
            break;
    }
}

void WorkspaceCommands::describe (WorkspaceComponent* workspace, CommandState& state)
{
    // Nothing is written without a workspace, so the caller has to pass a state that still holds
    // its defaults.
    if (workspace == nullptr)
        return;

    state.workspaceExists = true;
    // A docked panel without pages is reported as not docked.
    state.sidePanelDocked = workspace->isSidePanelDocked() && workspace->hasSidePanelPages();
    state.bottomPanelShown = workspace->isBottomPanelVisible();
    state.mainViewer = workspace->getMainViewerDisplaying();
}
