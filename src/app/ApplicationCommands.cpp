/*
 * Carries out the application's commands and tells the command manager how each one looks at the
 * moment. getCommandInfo starts from the command table and then switches off what canPerform
 * refuses; perform asks canPerform again before it acts. Work is passed on by kind: window sizes
 * and dialogs to the host, analysis commands to AnalysisCommands, beat edits to BarCommands, and
 * the trainer and metronome switches to their models. Opening a file takes a longer path, because
 * unsaved changes of the shown song have to be settled before a chooser appears.
 */
#include "app/ApplicationCommands.h"

#include "app/AudioSettingsDialog.h"
#include "app/BarCommands.h"
#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "models/BeatsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "settings/AppSettings.h"
#include "ui/tools/ToolsPanel.h"

namespace ApplicationCommandsDetail
{
using ID = CommandIDs;

struct WindowSize
{
    juce::CommandID id;
    int width, height;
};

// perform searches this table before its switch, so a further size needs a row here and an entry
// in handledCommands, but no case of its own.
constexpr WindowSize windowSizes[] {
    { ID::window1200x768, 1200, 768 },
    { ID::window1920x1080, 1920, 1080 },
    { ID::window1366x768, 1366, 768 },
    { ID::window1280x720, 1280, 720 },
};

// The commands this class answers for besides those of AnalysisCommands. One that is listed here
// without a case in canPerform counts as available at all times, so a command that needs a model
// or a panel must get a case there.
constexpr juce::CommandID handledCommands[] {
    ID::openMediaFile,    ID::openSongFile,       ID::keyboardHelp,    ID::documentation,
    ID::videoTutorials,   ID::checkForNewVersion, ID::about,           ID::clearRecentFiles,
    ID::toggleMetronome,  ID::toggleCountIn,      ID::metronomeOnPlay, ID::togglePhraseTrainer,
    ID::toggleKeyTrainer, ID::window1200x768,     ID::window1920x1080, ID::window1366x768,
    ID::window1280x720,   ID::audioSettings,      ID::halveBpm,        ID::doubleBpm,
    ID::shiftBeatsLeft,   ID::shiftBeatsRight,    ID::modifyBarsInLoop, ID::settings,
    ID::metronomeOptions, ID::karaokeWindow,      ID::externalConnections,
    ID::phraseTrainerPreviousTempo, ID::phraseTrainerNextTempo, ID::keyTrainerPreviousKey, ID::keyTrainerNextKey,
};

// The model of a type in the installed context's store, or nullptr.
template<typename Model>
Model* findModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}
} // namespace ApplicationCommandsDetail

ApplicationCommands::ApplicationCommands (Host& commandHost)
    : host (commandHost)
{
}

bool ApplicationCommands::handles (juce::CommandID commandID)
{
    const auto& ids = ApplicationCommandsDetail::handledCommands;
    return std::find (std::begin (ids), std::end (ids), commandID) != std::end (ids) ||
           AnalysisCommands::handles (commandID);
}

// Loads the configuration on first use and keeps it, because canPerform asks for it whenever the
// state of a web page command is queried. Later calls return the same object without loading
// again.
const DeploymentConfig& ApplicationCommands::getDeploymentConfig()
{
    if (!deployment.has_value())
        deployment = DeploymentConfig::loadForInstalledSettings();

    return *deployment;
}

// Works from the general to the particular: unknown commands are refused, analysis commands are
// passed on, the web pages depend on the deployment, and the switch tests for the objects that
// perform will use unchecked.
bool ApplicationCommands::canPerform (juce::CommandID commandID)
{
    if (!handles (commandID))
        return false;

    if (AnalysisCommands::handles (commandID))
        return analysisCommands.canPerform (commandID);

    // The web pages exist only where the deployment names them.
    if (commandID == CommandIDs::documentation)
        return getDeploymentConfig().documentationSite.isNotEmpty();

    // The page is built exactly as perform builds it, so the command is offered only when there is
    // something to open.
    if (commandID == CommandIDs::videoTutorials)
        return getVideoTutorialsPage (getDeploymentConfig().website).isNotEmpty();

    using namespace ApplicationCommandsDetail;

    switch (commandID)
    {
        case CommandIDs::openSongFile:
        case CommandIDs::openMediaFile:
            return host.canOpenFiles();
        case CommandIDs::audioSettings:
        {
            auto* context = AppContext::getInstance();
            return context != nullptr && AudioSettingsDialog::canShow (*context);
        }
        case CommandIDs::toggleKeyTrainer:
            return findModel<KeyTrainerDataModel>() != nullptr;
        case CommandIDs::togglePhraseTrainer:
            return findModel<PhraseTrainerDataModel>() != nullptr;
        case CommandIDs::toggleMetronome:
        case CommandIDs::toggleCountIn:
        case CommandIDs::metronomeOnPlay:
            return findModel<MetronomeDataModel>() != nullptr;
        case CommandIDs::metronomeOptions:
            // Both are needed: the model holds the metronome, while perform opens the options
            // through the tools panel.
            return findModel<MetronomeDataModel>() != nullptr && host.findToolsPanel() != nullptr;
        case CommandIDs::phraseTrainerPreviousTempo:
        case CommandIDs::phraseTrainerNextTempo:
        case CommandIDs::keyTrainerPreviousKey:
        case CommandIDs::keyTrainerNextKey:
            return host.findToolsPanel() != nullptr;
        case CommandIDs::karaokeWindow:
            return host.canShowKaraokeWindow();
        case CommandIDs::externalConnections:
            return host.canShowExternalConnections();
        case CommandIDs::halveBpm:
        case CommandIDs::doubleBpm:
        case CommandIDs::shiftBeatsLeft:
        case CommandIDs::shiftBeatsRight:
        case CommandIDs::modifyBarsInLoop:
        {
            // The song is required as well as the beats model, because perform passes the song's
            // undo manager to the edit.
            auto* context = AppContext::getInstance();
            return findModel<BeatsDataModel>() != nullptr && context != nullptr &&
                   context->getShownSongDocument() != nullptr;
        }
        // What arrives here needs nothing beyond the host, such as the window sizes, the About
        // window or the keyboard help.
        default:
            break;
    }

    return true;
}

// The order matters: the table fills in the whole description first, and the steps after it only
// adjust single flags.
bool ApplicationCommands::getCommandInfo (juce::CommandID commandID, const CommandState& state,
                                          juce::ApplicationCommandInfo& info)
{
    const auto& ids = CommandTable::getApplicationCommands();

    // A command the table does not list is answered with false and info is left untouched.
    if (std::find (ids.begin(), ids.end(), commandID) == ids.end())
        return false;

    CommandTable::fillCommandInfo (commandID, state, true, info);

    // This can only switch a command off. One that the table's rules made inactive stays inactive
    // even when canPerform would allow it.
    if (!canPerform (commandID))
        info.setActive (false);

    // The tick comes from the host's window itself, so it is also right when the window was closed
    // by other means than this command.
    if (commandID == CommandIDs::karaokeWindow)
        info.setTicked (host.isKaraokeWindowShown());

    analysisCommands.addTicks (commandID, info);
    return true;
}

// explicitState is the state a caller wants a switch to take. Without it a switch flips: a
// metronome that is on goes off, whereas an explicit true leaves it on. Commands that are not
// switches ignore it.
bool ApplicationCommands::perform (juce::CommandID commandID, std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    // The state may have changed since the command was last shown as active, so it is tested
    // again. The unchecked pointers further down rely on this.
    if (!canPerform (commandID))
        return false;

    for (const auto& size : ApplicationCommandsDetail::windowSizes)
    {
        if (size.id == commandID)
        {
            host.resizeMainWindow (size.width, size.height);
            return true;
        }
    }

    if (AnalysisCommands::handles (commandID))
        return analysisCommands.perform (commandID, explicitState);

    if (BarCommands::handles (commandID))
    {
        // Context, song and model are used without a test because canPerform's case for the beat
        // edits found all of them. A command added to BarCommands must be added to that case too.
        auto* song = AppContext::getInstance()->getShownSongDocument();
        return BarCommands::perform (commandID, *ApplicationCommandsDetail::findModel<BeatsDataModel>(),
                                     song->getUndoManager());
    }

    switch (commandID)
    {
        case ID::openSongFile:
        case ID::openMediaFile:
            // Both commands share one path; the flag alone decides which chooser opens.
            openWithChooser (commandID == ID::openSongFile);
            break;
        case ID::keyboardHelp:
            host.showKeyboardHelp();
            break;
        case ID::karaokeWindow:
            host.showKaraokeWindow (explicitState.value_or (!host.isKaraokeWindowShown()));
            // The menu shows this window's state as a tick, so it is refreshed after the change.
            host.menuItemsChanged();
            break;
        case ID::modifyBarsInLoop:
            host.showBarEditorForLoop();
            break;
        case ID::metronomeOptions:
            host.findToolsPanel()->showMetronomeOptions();
            break;
        case ID::phraseTrainerPreviousTempo:
        case ID::keyTrainerPreviousKey:
            // The previous and next commands of both trainers pass on nothing but the direction,
            // false for back and true for forward.
            host.findToolsPanel()->stepTrainer (false);
            break;
        case ID::phraseTrainerNextTempo:
        case ID::keyTrainerNextKey:
            host.findToolsPanel()->stepTrainer (true);
            break;
        case ID::documentation:
            host.openWebPage (juce::URL (getDeploymentConfig().documentationSite));
            break;
        case ID::videoTutorials:
            host.openWebPage (juce::URL (getVideoTutorialsPage (getDeploymentConfig().website)));
            break;
        case ID::checkForNewVersion:
            host.startVersionCheck (true);
            break;
        case ID::about:
            host.showAboutWindow();
            break;
        case ID::audioSettings:
            host.showAudioSettings (juce::translate ("Audio Settings"));
            break;
        case ID::settings:
            host.showSettings();
            break;
        case ID::externalConnections:
            host.showExternalConnections();
            break;
        case ID::clearRecentFiles:
            clearRecentFiles();
            break;
        case ID::toggleKeyTrainer:
        {
            auto* trainer = ApplicationCommandsDetail::findModel<KeyTrainerDataModel>();
            const auto wanted = explicitState.value_or (!trainer->enabled.get());
            trainer->setEnabled (wanted);

            // setEnabled may leave the trainer off, so the state is read back. The message appears
            // only when the trainer was meant to go on and did not; switching it off stays silent.
            if (wanted && !trainer->enabled.get())
                if (auto* context = AppContext::getInstance())
                    context->getUserDialogs().showInformation (
                        juce::translate ("Key Trainer"),
                        juce::translate ("The Key Trainer was left off: it transposes the loop from the song's "
                                         "key, and this song's key is not known yet. Use \"Analyze Key\" in the "
                                         "Analyzers tab, then switch the trainer on again."),
                        juce::translate ("OK"));
            break;
        }
        case ID::togglePhraseTrainer:
        {
            auto* trainer = ApplicationCommandsDetail::findModel<PhraseTrainerDataModel>();
            trainer->setEnabled (explicitState.value_or (!trainer->enabled.get()));
            break;
        }
        case ID::toggleMetronome:
        {
            auto* metronome = ApplicationCommandsDetail::findModel<MetronomeDataModel>();
            metronome->setEnabled (explicitState.value_or (!metronome->metronomeEnabled.get()));
            break;
        }
        case ID::toggleCountIn:
        {
            auto* metronome = ApplicationCommandsDetail::findModel<MetronomeDataModel>();
            metronome->setCountInEnabled (explicitState.value_or (!metronome->countInEnabled));
            break;
        }
        case ID::metronomeOnPlay:
        {
            auto* metronome = ApplicationCommandsDetail::findModel<MetronomeDataModel>();
            metronome->setAutoOnPlay (explicitState.value_or (!metronome->metronomeAutoOnPlay.get()));
            break;
        }
        default:
            return false;
    }

    return true;
}

// Settles the shown song's changes, opens the chooser and afterwards restores the changed mark if
// the song is still the one shown. Leaving early, because of an open dialog or a save that failed
// or was cancelled, changes nothing about which song is shown.
void ApplicationCommands::openWithChooser (bool songChooser)
{
    // A chooser never opens over another dialog, and the shown song's changes are saved (or the
    // user lets them go) before anything else can replace it.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    auto* context = AppContext::getInstance();
    auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
    // Read before the save question, since a successful save clears the mark.
    const auto hadChanges = song != nullptr && song->hasChangedSinceSaved();
    // JUCE returns savedOk both after a real save and when the user chooses not to save. A
    // cancelled question or a failed save gives another result and ends the command here.
    if (song != nullptr && song->saveIfNeededAndUserAgrees() != juce::FileBasedDocument::savedOk)
        return;

    // Changes the user has just let go are not asked about again when the chosen file replaces the
    // song; while nothing replaces it (the chooser cancelled, the file refused) the song keeps them.
    const auto changesLetGo = hadChanges && song->hasChangedSinceSaved();
    // The mark tells the two savedOk cases apart: after a save it is cleared and nothing needs
    // doing, while after "don't save" it is still set. It is lowered for the time of the chooser
    // only in that second case.
    if (changesLetGo)
        song->setChangedFlag (false);

    if (songChooser)
        host.selectSongFile();
    else
        host.selectMediaFile();

    // The order of the tests matters: song is used again only once it is known to be the document
    // still shown, as a replaced one may no longer exist. A switch that is still pending counts as
    // a replacement, so the mark stays down. The context needs no test, because changesLetGo
    // implies a song that was found through it.
    if (changesLetGo && context->getShownSongDocument() == song && !host.isSongSwitchPending())
        song->setChangedFlag (true);
}

void ApplicationCommands::clearRecentFiles()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;

    // Without settings there is no list to clear; perform still reports the command as carried
    // out.
    if (settings == nullptr)
        return;

    settings->recentFiles.clear();
    settings->saveRecentLists();
    // Comes after the list was emptied, so that the rebuilt menu no longer shows the old entries.
    host.menuItemsChanged();
}

// Keeps the scheme and host of the web site and replaces the rest with the fixed page path. An
// address that isWebPageAddress rejects gives an empty string, which canPerform takes as "no such
// page".
juce::String ApplicationCommands::getVideoTutorialsPage (const juce::String& website)
{
    if (!DeploymentConfig::isWebPageAddress (website))
        return {};

    const auto scheme = website.upToFirstOccurrenceOf ("://", true, false);
    // The host ends at the first "/", "?" or "#", whichever comes first. All three cuts are needed
    // because a query can follow the host directly: "host/shop?x=1" and "host?x=1" both leave
    // "host". A port number is kept.
    const auto authority = website.fromFirstOccurrenceOf ("://", false, false)
                               .upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);
    return scheme + authority + "/pages/videos";
}
