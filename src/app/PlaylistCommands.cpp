/*
 * Turns playlist command ids into calls on the playlists model and reports which of them make
 * sense at the moment. Both describe and perform look the model up in the data-model store on each
 * call, so no state is kept here between calls. The result of perform tells the caller whether the
 * command was taken, not whether a song started.
 */
#include "app/PlaylistCommands.h"

#include "app/CommandIDs.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "library/PlaylistsDataModel.h"
#include "ui/workspace/WorkspaceComponent.h"

bool PlaylistCommands::handles (juce::CommandID id)
{
    // A plain range test that relies on the numeric order of the ids: a new id placed between
    // these two ends is claimed here and needs its own case in perform.
    return id >= CommandIDs::playPreviousSong && id <= CommandIDs::toggleAutoAdvance;
}

void PlaylistCommands::describe (AppContext& context, CommandState& state)
{
    auto* model = context.getDataModelStore().tryGet<PlaylistsDataModel>();
    // Without a model the state keeps the values the caller gave it.
    if (model == nullptr)
        return;

    state.canPlayPrevious = model->getActivePlaylist() != nullptr && model->canPlayPrev();
    state.canPlayNext = model->getActivePlaylist() != nullptr && model->canPlayNext();
    state.playlistHasSongs = model->hasSongs();
    state.flags.set (IDs::PLRandomize, model->getRandomize());
    state.flags.set (IDs::PLAutoAdvance, model->getAutoAdvance());
}

bool PlaylistCommands::perform (AppContext& context, WorkspaceComponent* workspace, juce::CommandID id,
                                std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    auto* model = context.getDataModelStore().tryGet<PlaylistsDataModel>();
    if (model == nullptr || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    switch (id)
    {
        case ID::playPreviousSong:
            // With no active playlist nothing is played, yet the command still counts as handled.
            if (model->getActivePlaylist() != nullptr)
                model->playPrevSong (true);
            return true;
        case ID::playNextSong:
            if (model->getActivePlaylist() != nullptr)
                model->playNextSong (true);
            return true;
        case ID::toggleRandomPlay:
            // An explicit state is set as given; without one the current value is inverted.
            model->setRandomize (explicitState.value_or (!model->getRandomize()));
            return true;
        case ID::playFromTop:
            model->playFirstSong();
            return true;
        case ID::toggleAutoAdvance:
            model->setAutoAdvance (explicitState.value_or (!model->getAutoAdvance()));
            return true;
        case ID::showPlaylist:
            // Checked before the side panel is touched, so a workspace without a playlist page
            // stays as it was.
            if (workspace == nullptr || workspace->getSidePanelContent().findPage ("Playlist") == nullptr)
                return false;
            workspace->performSidePanelCommand (true);
            for (int i = 0; i < workspace->getSidePanelContent().getNumTabs(); ++i)
                if (workspace->getSidePanelContent().getTabContentComponent (i)->getName() == "Playlist")
                    workspace->getSidePanelContent().setCurrentTabIndex (i);
            return true;
        default:
            return false;
    }
}
