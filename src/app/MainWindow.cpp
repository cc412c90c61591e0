#include "app/MainWindow.h"

#include "app/AppIcon.h"
#include "app/CommandIDs.h"
#include "app/CommandStateReader.h"
#include "app/CommandTable.h"
#include "app/MainComponent.h"
#include "app/MainMenuModel.h"
#include "app/PlayheadFollower.h"
#include "app/TheApp.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
#include "stems/StemsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/MenuBarFit.h"
#include "video/SongVideoController.h"
#include "audio/DspDataModel.h"
#include "document/AudioDataModel.h"
#include "document/SectionsDataModel.h"

namespace detail
{
AppSettings* findMainWindowSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

/** True while stem files are being written: a quit now would stop the write halfway through the set. */
bool areStemsBeingWritten()
{
    auto* context = AppContext::getInstance();
    auto* stems = context != nullptr ? context->getDataModelStore().tryGet<StemsDataModel>() : nullptr;
    return stems != nullptr && stems->isWritingStems();
}
} // namespace detail

/** Repeats a quit request that had to dismiss dialogs first, once the message loop has closed them,
    or that came while stem files were being written, once they are.
*/
class MainWindow::AsyncQuitRetrier : private juce::Timer
{
public:
    explicit AsyncQuitRetrier (MainWindow& windowToUse)
        : window (windowToUse)
    {
        startTimer (quitRetryIntervalMs);
    }

    ~AsyncQuitRetrier() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (detail::areStemsBeingWritten())
            return;

        stopTimer();
        // The window deletes this retrier; nothing of it may be used afterwards.
        window.quitRetrier.reset();
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    MainWindow& window;
};

//==============================================================================
MainWindow::MainWindow (const juce::String& name, juce::ApplicationCommandManager& manager, SongAudioPlayer* player,
                        juce::MenuBarModel* menuBar)
    : juce::DocumentWindow (
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::allButtons)
    , applicationTitle (name)
    , commandManager (manager)
    , songPlayer (player)
{
    if (auto* settings = detail::findMainWindowSettings())
    {
        settingsTree = settings->appSettings;
        settingsTree.addListener (this);
    }

    // The window's background follows the look-and-feel, so a new theme repaints it too.
    removeColour (juce::ResizableWindow::backgroundColourId);
    setOpaque (true);
    AppLookAndFeel::markAsMainWindow (*this);
    setUsingNativeTitleBar (true);
    icon = AppIcon::getImage();
    setIcon (icon);
    showIconOnPeer();
    setMenuBar (menuBar);
    setResizable (true, false);
    setResizeLimits (500, 400, 10000, 10000);

    auto& store = getDataModelStore();
    setContentOwned (new MainComponent (commandManager, store.get<TransportModel>(), store.get<BeatsDataModel>(),
                                        store.get<ViewAreaDataModel>()),
                     true);
    restoreWindowPosition();
    setVisible (true);

    commandManager.registerAllCommandsForTarget (this);
    commandManager.registerAllCommandsForTarget (getMainComponent());
    commandManager.getKeyMappings()->resetToDefaultMappings();
    addKeyListener (commandManager.getKeyMappings());
    setWantsKeyboardFocus (false);

    getLookAndFeel().setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);

    songNameValue.addListener (this);
    if (settingsTree.isValid() && (bool) settingsTree.getProperty (IDs::UseOpenGL, false))
        attachOpenGL();

    if (player != nullptr)
        playheadFollower = std::make_unique<PlayheadFollower> (*this, *player);
}

void MainWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    showIconOnPeer();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    fitMenusToBar();
}

void MainWindow::fitMenusToBar()
{
    // A window too narrow for every menu title shows as many as fit and gathers the others under
    // the bar's last item, so each menu stays within reach of the mouse at every window width.
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (getMenuBarComponent());
    auto* menus = bar != nullptr ? dynamic_cast<MainMenuModel*> (bar->getModel()) : nullptr;
    if (menus == nullptr)
        return;

    const auto names = MainMenuModel::getAllMenuNames();
    auto& lookAndFeel = bar->getLookAndFeel();
    juce::Array<int> titleWidths;
    for (int i = 0; i < names.size(); ++i)
        titleWidths.add (lookAndFeel.getMenuBarFont (*bar, i, names[i]).getStringWidth (names[i]));

    const juce::String more (MainMenuModel::moreMenusName);
    const auto moreWidth = lookAndFeel.getMenuBarFont (*bar, names.size(), more).getStringWidth (more);
    menus->showMenusInBar (
        MenuBarFit::titlesInBar (titleWidths, moreWidth, AppLookAndFeel::getMenuBarMinimumMargin(), bar->getWidth()));
}

void MainWindow::showIconOnPeer()
{
    // The framework draws the icon only in its own title bar; a native title bar, the task bar and
    // the window switcher take it from the desktop window, which is made anew with every peer.
    if (auto* peer = isOnDesktop() ? getPeer() : nullptr; peer != nullptr && icon.isValid())
        peer->setIcon (icon);
}

MainWindow::~MainWindow()
{
    videoController.reset();
    playheadFollower.reset();
    stopTimer();
    quitRetrier.reset();
    setMenuBar (nullptr);
    removeKeyListener (commandManager.getKeyMappings());
    storeWindowPosition();
    songNameValue.removeListener (this);
    settingsTree.removeListener (this);
    clearContentComponent();

    pendingSong.reset();
    currentSong.reset();
    retainedSong.reset();
    detachOpenGL();
}

MainComponent* MainWindow::getMainComponent() const
{
    return dynamic_cast<MainComponent*> (getContentComponent());
}

void MainWindow::restoreWindowPosition()
{
    auto* settings = detail::findMainWindowSettings();
    const auto state =
        settings != nullptr ? settings->windowPos.getProperty (IDs::MainWindowPosition).toString() : juce::String();
    if (state.isEmpty() || !restoreWindowStateFromString (state))
        centreWithSize (getWidth(), getHeight());
}

void MainWindow::storeWindowPosition()
{
    if (auto* settings = detail::findMainWindowSettings())
        settings->windowPos.setProperty (IDs::MainWindowPosition, getWindowStateAsString(), nullptr);
}

//==============================================================================
bool MainWindow::EditDocument (std::shared_ptr<SongDocument> song, std::function<void (SongDocument*)> afterLoadToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (song != nullptr);

    if (pendingSong != nullptr)
    {
        juce::Logger::writeToLog ("\nEditDocument  called but waiting on another doc to load----------");
        return false;
    }

    if (song == nullptr)
        return false;

    // A song file that cannot be read is refused (its load says why) before anything of the open
    // song changes: no question, no pause, its analysis goes on.
    if (!song->isNewSong() && song->loadSong().failed())
        return false;

    const auto shownFile = currentSong != nullptr ? currentSong->getFile() : juce::File();
    const auto shownHadChanges = currentSong != nullptr && currentSong->hasChangedSinceSaved();

    if (currentSong != nullptr && currentSong->saveIfNeededAndUserAgrees() != juce::FileBasedDocument::savedOk)
        return false;

    // The shown song opened again was read before its changes were saved: it is read again, so that
    // it shows what was just written (and a later save does not put the old content back).
    if (shownHadChanges && !currentSong->hasChangedSinceSaved() && !song->isNewSong() && song->getFile() == shownFile)
    {
        song->setFile (currentSong->getFile());

        if (song->loadSong().failed())
            return false;
    }

    // Only an accepted switch stops the music; a refused one leaves it playing.
    pausePlayback();

    if (currentSong != nullptr)
        currentSong->abortLoadingAndAnalysis();

    stopJobsBeforeSwitch();

    pendingSong = std::move (song);
    afterLoad = std::move (afterLoadToUse);
    startTimer (switchIntervalMs);
    return true;
}

void MainWindow::pausePlayback()
{
    // Only a playing transport is paused: pausing a transport without audio would announce audio
    // that is not there.
    auto& transport = getDataModelStore().get<TransportModel>();
    if (transport.playState.get() == PlayState::playing)
        transport.setPlayState ((int) PlayState::stopped);
}

void MainWindow::stopJobsBeforeSwitch()
{
    auto* context = AppContext::getInstance();
    auto* pool = context != nullptr ? context->getJobPool() : nullptr;
    if (pool == nullptr || pool->getThreadPool().getNumJobs() == 0)
    {
        retainedSong.reset();
        return;
    }

    // A stopping job may still read the retiring song, which stays alive until the next switch.
    juce::Logger::writeToLog ("EditDocument calling abortJobs()----------");
    retainedSong = currentSong;
    context->abortJobs ("Saving Stems");
    juce::Logger::writeToLog ("EditDocument  returned from abortJobs()----------");
}

void MainWindow::timerCallback()
{
    stopTimer();
    if (pendingSong == nullptr)
        return;

    retireCurrentSong();

    auto song = pendingSong;
    auto callback = std::move (afterLoad);
    afterLoad = nullptr;

    // The song's file was read when the switch was asked for.
    currentSong = song;
    currentSong->Activate();
    if (auto* content = getMainComponent())
        content->setDocument (currentSong.get());
    {
        // Every song gets a video controller, as long as the models it drives are there.
        auto& store = getDataModelStore();
        auto* transport = store.tryGet<TransportModel>();
        auto* dsp = store.tryGet<DspDataModel>();
        auto* audio = store.tryGet<AudioDataModel>();
        auto* sections = store.tryGet<SectionsDataModel>();
        if (songPlayer != nullptr && transport != nullptr && dsp != nullptr && audio != nullptr && sections != nullptr)
            videoController = std::make_unique<SongVideoController> (*currentSong, *transport, *dsp, *audio,
                                                                      *songPlayer, *sections, commandManager, *this);
    }
    if (callback != nullptr)
        callback (currentSong.get());

    // A video song whose window was showing when it was saved shows it again.
    if (videoController != nullptr && currentSong->isVideoSong() && currentSong->isVideoWindowVisible())
        postVideoCheck (true);

    commandManager.commandStatusChanged();
    followSongName();
    pendingSong.reset();
}

void MainWindow::retireCurrentSong()
{
    if (currentSong == nullptr)
        return;

    videoController.reset();
    currentSong->detachFromDataModels();
    currentSong.reset();
    if (auto* content = getMainComponent())
        content->setDocument (nullptr);
}

void MainWindow::followSongName()
{
    if (currentSong != nullptr)
    {
        auto songTree = currentSong->getSongTree();
        songNameValue.referTo (songTree.getPropertyAsValue (IDs::songName, &currentSong->getUndoManager()));
    }
    else
    {
        songNameValue.referTo (juce::Value());
    }
    updateTitle();
}

void MainWindow::valueChanged (juce::Value&)
{
    updateTitle();
}

void MainWindow::updateTitle()
{
    setName (currentSong != nullptr ? applicationTitle + " - " + currentSong->getFileBaseName() : applicationTitle);
}

//==============================================================================
MainWindow::QuitRequest MainWindow::tryToQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        if (currentSong != nullptr && currentSong->saveIfNeededAndUserAgrees() != juce::FileBasedDocument::savedOk)
            return QuitRequest::refused;

        // The shut-down stops every job: stems still being written (a save just made may have
        // started them) would be left half a set, so the quit waits for them.
        if (!detail::areStemsBeingWritten())
        {
            // Without an application object (a window of its own) there is no run to end.
            if (juce::JUCEApplicationBase::getInstance() != nullptr)
                juce::JUCEApplicationBase::quit();
            return QuitRequest::quitting;
        }

        juce::Logger::writeToLog ("Quit waits for the stems being written");
    }

    // The dismissed dialogs close on the message loop; the save prompt can only come after that.
    quitRetrier = std::make_unique<AsyncQuitRetrier> (*this);
    return QuitRequest::retrying;
}

void MainWindow::closeButtonPressed()
{
    tryToQuit();
}

//==============================================================================
juce::ApplicationCommandTarget* MainWindow::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MainWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto id : CommandTable::getMainWindowCommands())
        commands.add (id);
}

void MainWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    CommandTable::fillCommandInfo (commandID, CommandStateReader::read(), false, result);
}

bool MainWindow::perform (const InvocationInfo& info)
{
    if (info.commandID == CommandIDs::save)
    {
        if (currentSong != nullptr)
            currentSong->saveSong();
        return true;
    }
    if (info.commandID == CommandIDs::saveCopyTo)
    {
        saveCopy();
        return true;
    }
    if (info.commandID == CommandIDs::showVideoWindow)
    {
        toggleVideoWindow (info);
        return true;
    }
    return false;
}

void MainWindow::openAndShowVideo()
{
    if (videoController == nullptr || currentSong == nullptr)
        return;

    const juce::File video (currentSong->getSourceVideoFile (true));
    const auto opened = videoController->OpenVideo (video);
    if (opened.failed())
    {
        getUserDialogs().showNotice (TRANS ("Unable to Open Video"), opened.getErrorMessage(), {});
        return;
    }
    if (!videoController->showVideoWindow())
        getUserDialogs().showNotice (TRANS ("Unable to Open Video"), TRANS ("The video window could not be shown"), {});
}

void MainWindow::postVideoCheck (bool autoShow)
{
    std::weak_ptr<SongDocument> shown = currentSong;
    juce::Component::SafePointer<MainWindow> self (this);
    juce::MessageManager::callAsync (
        [self, shown, autoShow]
        {
            if (self != nullptr)
                self->runVideoCheck (shown, autoShow);
        });
}

bool MainWindow::isStillCurrent (const std::weak_ptr<SongDocument>& song) const
{
    const auto locked = song.lock();
    return locked != nullptr && locked == currentSong;
}

void MainWindow::runVideoCheck (const std::weak_ptr<SongDocument>& song, bool autoShow)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isStillCurrent (song))
    {
        juce::Logger::writeToLog ("The video document is no longer active");
        return;
    }

    if (autoShow && !currentSong->isVideoWindowVisible())
        return;

    const auto videoPath = currentSong->getSourceVideoFile (true);
    if (juce::File::isAbsolutePath (videoPath) && juce::File (videoPath).existsAsFile())
    {
        checkChangedVideo (song, autoShow);
        return;
    }

    // The extracted audio still plays; only the picture needs the video, so it is looked for, not reported.
    juce::Component::SafePointer<MainWindow> self (this);
    getUserDialogs().askOkCancelAsync (
        TRANS ("Video file not found"),
        TRANS ("The saved extracted audio is available, but the source video could not be found:\n\n") +
            currentSong->getSourceVideoFile (false) + TRANS ("\n\nWould you like to locate the video file?"),
        TRANS ("Find File..."), TRANS ("Cancel"),
        [self, song, autoShow] (bool find)
        {
            if (!find || self == nullptr || !self->isStillCurrent (song))
                return;

            if (self->currentSong->chooseSourceVideoFile (TRANS ("Find the missing video file...")))
                self->checkChangedVideo (song, autoShow);
        });
}

void MainWindow::checkChangedVideo (const std::weak_ptr<SongDocument>& song, bool autoShow)
{
    if (currentSong->getPlaybackAudioFile (false).isEmpty() || !currentSong->hasSourceVideoChanged())
    {
        openAndShowVideo();
        return;
    }

    juce::Component::SafePointer<MainWindow> self (this);
    getUserDialogs().askOkCancelAsync (
        TRANS ("Source video has changed"),
        TRANS ("The source video's size or modification time has changed since its audio was extracted.\n\n"
               "Recreate the extracted audio now?"),
        TRANS ("Recreate Audio"), TRANS ("Use Saved Audio"),
        [self, song, autoShow] (bool recreate)
        {
            if (self == nullptr)
                return;

            if (!self->isStillCurrent (song))
            {
                getUserDialogs().showNotice (TRANS ("Unable to Open Video"),
                                             TRANS ("The video document is no longer active"), {});
                return;
            }

            if (!recreate)
            {
                self->openAndShowVideo();
                return;
            }

            // The new audio's completion shows the window, marking it shown first when the user
            // asked for it now; a failed extraction leaves the song as it was.
            if (auto* app = getTheApp())
                app->ReextractVideoAudio (*self->currentSong, !autoShow);
        });
}

void MainWindow::toggleVideoWindow (const InvocationInfo& info)
{
    if (videoController == nullptr || currentSong == nullptr || !currentSong->isVideoSong())
        return;

    if (videoController->isWindowShowing() && videoController->isVideoWindowKeyTarget (info))
    {
        videoController->hideVideoWindow();
        return;
    }

    if (videoController->hasPlaybackFailed())
    {
        // Another video for the song: the failed one is replaced by what the user picks.
        std::weak_ptr<SongDocument> shown = currentSong;
        juce::Component::SafePointer<MainWindow> self (this);
        getUserDialogs().askOkCancelAsync (
            TRANS ("Unable to play video"),
            TRANS ("Lyrevale could not display the associated video. Its video codec may not be supported. The "
                   "extracted song audio remains available.\n\nWould you like to locate another video file?"),
            TRANS ("Find Video..."), TRANS ("Cancel"),
            [self, shown] (bool find)
            {
                if (!find || self == nullptr || !self->isStillCurrent (shown) || self->videoController == nullptr)
                    return;

                if (self->currentSong->chooseSourceVideoFile (TRANS ("Select a replacement video...")))
                {
                    self->videoController->closeVideo();
                    self->postVideoCheck (false);
                }
            });
        return;
    }

    if (!videoController->showVideoWindow())
        postVideoCheck (false);
}

void MainWindow::saveCopy()
{
    if (currentSong == nullptr)
        return;

    if (currentSong->saveCopyAs ({}) == juce::FileBasedDocument::failedToWriteToFile)
        getUserDialogs().showNotice (
            TRANS ("Save failed!"), TRANS ("Couldn't save the file:") + "\n" + currentSong->getFile().getFullPathName(),
            {});
}

juce::Array<juce::KeyListener*> MainWindow::getForwardedKeyListeners() const
{
    return { commandManager.getKeyMappings() };
}

//==============================================================================
bool MainWindow::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void MainWindow::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    if (auto* app = getTheApp())
        app->openFile (files[0]);
}

//==============================================================================
void MainWindow::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != settingsTree || property != IDs::UseOpenGL)
        return;

    detachOpenGL();
    if ((bool) settingsTree.getProperty (IDs::UseOpenGL, false))
        attachOpenGL();
}

void MainWindow::attachOpenGL()
{
    try
    {
        openGLContext.attachTo (*this);
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Exception caught attempting initialize OpenGL");
        openGLContext.detach();
    }

    if (!openGLContext.isAttached())
    {
        juce::Logger::writeToLog ("Attempted to use OpenGL but failed to initialize properly");
        if (settingsTree.isValid())
            settingsTree.setProperty (IDs::UseOpenGL, false, nullptr);
    }
}

void MainWindow::detachOpenGL()
{
    if (openGLContext.isAttached())
        openGLContext.detach();
}
