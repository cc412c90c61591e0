/*
 * Turns choices about playlists into dialogs, new playlist files and added rows. The properties
 * and selection dialogs return at once and hand their result to a callback, which checks that the
 * model still exists before using it. Additions go through addFilesToPlaylist, which either adds
 * the files one by one or, for folders to be searched, starts a job whose batches come back to the
 * same row-adding helper. That helper first makes a song file where one is needed, and the
 * playlist is saved once rows have gone in.
 */
#include "ui/library/PlaylistMenuHelpers.h"

#include <algorithm>
#include <optional>

#include "audio/AudioFormatRegistry.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "jobs/ProgressMonitorTask.h"
#include "settings/AppSettings.h"
#include "stems/StemsDataModel.h"
#include "ui/library/PlaylistSelectDialog.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

PlaylistPropertiesDialog::PlaylistPropertiesDialog (const juce::String& name, const juce::String& description,
                                                    bool nameOnly)
{
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (nameBox);
    nameLabel.attachToComponent (&nameBox, true);
    nameBox.setName ("Name");
    // The editor takes ownership of the filter (the true), so it is not deleted here.
    nameBox.setInputFilter (new FileNameTextFilter(), true);
    nameBox.setText (name, true);
    nameBox.setSelectAllWhenFocused (true);
    nameBox.setReturnKeyStartsNewLine (false);

    descriptionBox.setName ("Description");
    descriptionBox.setMultiLine (true, true);
    descriptionBox.setReturnKeyStartsNewLine (false);
    // With nameOnly the description box is never shown or filled, but it still exists, so
    // getDescriptionBox stays valid and the dialog's callback gets an empty description.
    if (!nameOnly)
    {
        addAndMakeVisible (descriptionLabel);
        addAndMakeVisible (descriptionBox);
        descriptionLabel.attachToComponent (&descriptionBox, true);
        descriptionBox.setText (description, true);
    }

    // Return and Escape reach the dialog's buttons.
    for (auto* box : { &nameBox, &descriptionBox })
        box->setEscapeAndReturnKeysConsumed (false);

    // The 80 pixels at the left are room for the attached labels, which place themselves beside
    // their boxes. The description box ends at 42 + 58 = 100, the full height; with nameOnly it
    // lies outside the 30 pixels, where nothing shows it.
    setSize (400, nameOnly ? 30 : 100);
    nameBox.setBounds (80, 0, 314, 28);
    descriptionBox.setBounds (80, 42, 314, 58);
}

namespace PlaylistMenuHelpers
{
juce::Component* showPlaylistPropertiesDialog (const juce::String& title, const juce::String& name,
                                               const juce::String& description, PropertiesCallback onClose,
                                               bool nameOnly)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto dialog = std::make_unique<PlaylistPropertiesDialog> (name, description, nameOnly);
    // Taken before the dialog is moved into its panel, as it is the only way left to reach the
    // boxes afterwards. It turns null when the dialog is deleted.
    juce::Component::SafePointer<PlaylistPropertiesDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface1, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    auto* context = AppContext::getInstance();
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = title;
    // The launch options take over the panel through a plain pointer, hence the release.
    launch.content.setOwned (body.release());
    launch.componentToCentreAround = context != nullptr ? context->getMainWindowComponent() : nullptr;
    launch.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = false;
    launch.resizable = false;

    auto* window = launch.create();
    // The last argument makes the window delete itself once it is dismissed, so a caller must not
    // hold on to the returned pointer without a guard. If the boxes are already gone when the
    // callback runs, onClose is not called at all, since there would be no texts to pass.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClose = std::move (onClose)] (int result)
                                 {
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->getNameBox().getText(),
                                                  content->getDescriptionBox().getText());
                                 }),
                             true);
    // Comes after entering the modal state, which gives the focus to the window. The name box
    // selects its whole text on focus, so typing replaces the proposed name.
    if (content != nullptr)
        content->getNameBox().grabKeyboardFocus();
    return window;
}

} // namespace PlaylistMenuHelpers

namespace detail
{
struct PlaylistAdditionServices
{
    AppSettings* settings = nullptr;
    AudioDataModel* audio = nullptr;
};

// Either pointer can come back null, for one when there is no AppContext. Each caller tests the
// service it is about to use.
PlaylistAdditionServices findPlaylistAdditionServices()
{
    auto* context = AppContext::getInstance();
    PlaylistAdditionServices services;
    services.settings = context != nullptr ? context->getAppSettings() : nullptr;
    services.audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
    return services;
}

/** Makes a new song with `make` and writes it to its own new song file (never over another file);
    the song file, or nothing when it could not be made or written.
*/
std::optional<juce::File> makePlaylistSong (const std::function<juce::Result (SongDocument&)>& make)
{
    const auto services = findPlaylistAdditionServices();
    if (services.audio == nullptr)
        return std::nullopt;

    SongDocument song (*services.audio);
    // The order counts: `make` runs first and can give the song its file, then a file already at
    // that path stops the addition, and only then is anything written. The SongDocument is gone on
    // return, and what remains is the file on disk.
    if (make (song).failed() || song.getFile().exists() || song.saveToFile().failed())
        return std::nullopt;
    return song.getFile();
}

/** Adds the row of one planned step, making its song first when it has none; true when a row was added. */
bool addPlaylistStep (const PlaylistAdditionJob::Step& step, Playlist& playlist)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto songFile = step.songFile;
    // A step of kind song goes on with its path as planned. For the other kinds an existing song
    // file is reused, and a new song is made only when there is none.
    if (step.kind != PlaylistAdditionJob::Kind::song && !songFile.existsAsFile())
    {
        const auto source = step.source;
        const auto made =
            step.kind == PlaylistAdditionJob::Kind::video
                ? makePlaylistSong ([&source] (SongDocument& song) { return song.createFromVideo (source); })
                : makePlaylistSong ([&source] (SongDocument& song) { return song.createNewSong (source); });
        // No row is added for a song that could not be made, so the playlist never gets an empty
        // path from here.
        if (!made.has_value())
            return false;
        songFile = *made;
    }

    return playlist.addSong (songFile.getFullPathName(), -1, true);
}

/** Adds a folder of stems as one song over its stems; true when a row was added. */
bool addPlaylistStemFolder (const juce::File& folder, Playlist& playlist, const SongFolderRules& rules)
{
    auto songFile = rules.getDefaultSongFileFor (folder);
    // An existing song file is taken without looking at the stems again; the folder is searched
    // only when a song has to be made.
    if (!songFile.existsAsFile())
    {
        const auto stems = StemsDataModel::findStemAudioFiles (folder, StemsDataModel::maxStemFiles);
        if (stems.empty())
            return false;

        // The stems are captured by reference, which works because makePlaylistSong calls the
        // function before it returns.
        const auto made =
            makePlaylistSong ([&stems] (SongDocument& song) { return song.createNewSongForExternalStems (stems); });
        if (!made.has_value())
            return false;
        songFile = *made;
    }

    return playlist.addSong (songFile.getFullPathName(), -1, true);
}

bool containsPlaylistFolder (const std::vector<juce::File>& files)
{
    return std::any_of (files.begin(), files.end(), [] (const juce::File& f) { return f.isDirectory(); });
}
} // namespace detail

namespace PlaylistMenuHelpers
{
bool addFileToPlaylist (const juce::File& file, const std::shared_ptr<Playlist>& playlist, bool asStems, bool songsTab)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (playlist == nullptr || !file.exists())
        return false;

    if (file.isDirectory() && !asStems)
        return addFilesToPlaylist ({ file }, playlist, false, songsTab) != nullptr;

    const auto services = detail::findPlaylistAdditionServices();
    if (services.settings == nullptr)
        return false;
    const auto rules = SongFolderRules::fromSettings (*services.settings);

    bool added = false;
    // A folder that gets this far is meant as stems. For a file, classify may return nothing, and
    // then no row is added and nothing is saved.
    if (file.isDirectory())
        added = detail::addPlaylistStemFolder (file, *playlist, rules);
    else if (const auto step = PlaylistAdditionJob::classify (file, rules))
        added = detail::addPlaylistStep (*step, *playlist);

    // Saving happens per call, so a list added directly writes the playlist once for each file
    // that gave a row, whereas a job writes it once per batch.
    if (added)
        playlist->save();
    return added;
}

std::shared_ptr<ProgressMonitorTask> addFilesToPlaylist (const std::vector<juce::File>& files,
                                                         const std::shared_ptr<Playlist>& playlist, bool asStems,
                                                         bool songsTab, PlaylistAdditionJob::Completion onFinished)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto services = detail::findPlaylistAdditionServices();
    // Without a playlist the list is walked here too: each file is refused and onFinished hears 0.
    if (playlist == nullptr || asStems || !detail::containsPlaylistFolder (files) || services.settings == nullptr)
    {
        int added = 0;
        for (const auto& file : files)
            added += addFileToPlaylist (file, playlist, asStems, songsTab) ? 1 : 0;
        if (onFinished != nullptr)
            onFinished (added, false);
        return {};
    }

    // Folders can hold thousands of files: they are listed on a worker, and the rows come back in
    // batches. The job holds the playlist weakly, so that it is only ever released here.
    PlaylistAdditionJob::Inputs inputs;
    inputs.files = files;
    inputs.songsTab = songsTab;
    // The settings are read here on the message thread, and the job gets finished rules instead of
    // the settings object.
    inputs.rules = SongFolderRules::fromSettings (*services.settings);

    std::weak_ptr<Playlist> target (playlist);
    auto onBatch = [target] (const std::vector<PlaylistAdditionJob::Step>& steps)
    {
        // The lock keeps the playlist alive for the whole batch. If it has gone, the batch counts
        // as 0 rows and no songs are made for it.
        const auto list = target.lock();
        if (list == nullptr)
            return 0;

        int added = 0;
        // addPlaylistStep asserts the message thread, so batches have to be delivered there and
        // not on the worker.
        for (const auto& step : steps)
            added += detail::addPlaylistStep (step, *list) ? 1 : 0;
        if (added > 0)
            list->save();
        return added;
    };

    juce::Logger::writeToLog ("Adding " + juce::String ((int) files.size()) + " files and folders to playlist '" +
                              playlist->getName() + "' in the background");
    return launchJob (
        std::make_unique<PlaylistAdditionJob> (std::move (inputs), std::move (onBatch), std::move (onFinished)), true);
}

juce::String getFolderQuestion (const std::vector<juce::File>& files)
{
    // Paths that do not exist count as files, as isDirectory is false for them. One folder among
    // three entries gives the mixed question, two folders out of two the last one. The test for a
    // single entry can speak of a folder because the case of no folders has already returned.
    const auto folders =
        (size_t) std::count_if (files.begin(), files.end(), [] (const juce::File& f) { return f.isDirectory(); });
    if (folders == 0)
        return {};
    if (files.size() == 1)
        return TRANS ("Are you sure you want to add ALL songs in this FOLDER to the playlist?");
    if (folders < files.size())
        return TRANS ("Are you sure you want to add the selected files and ALL songs from the selected folders to "
                      "the playlist?");
    return TRANS ("Are you sure you want to add ALL songs from the selected folders to the playlist?");
}

bool confirmAddingFolders (const std::vector<juce::File>& files)
{
    const auto question = getFolderQuestion (files);
    // An empty question ends the expression at once, so no dialog appears for plain files.
    return question.isEmpty() ||
           getUserDialogs().askOkCancel (TRANS ("Add to Playlist"), question, TRANS ("Yes"), TRANS ("No"));
}

void selectFromAllPlaylistsAndAdd (PlaylistsDataModel& model, const std::vector<juce::File>& files, bool asStems,
                                   bool songsTab)
{
    // The dialog outlasts this call: the model is held weakly, and the files are copied into the
    // callback.
    juce::WeakReference<PlaylistsDataModel> weakModel (&model);
    PlaylistSelectDialog::show (model, TRANS ("Select Playlist to add file to"), model.getPlaylistFolder(),
                                [weakModel, files, asStems, songsTab] (int result, const juce::File& chosen)
                                {
                                    auto* target = weakModel.get();
                                    // "Ok" can arrive without a chosen playlist, which shows as an
                                    // empty file and is treated like a cancel.
                                    if (result != 1 || target == nullptr || chosen == juce::File())
                                        return;
                                    // The choice is noted as recent before loading, so it is
                                    // listed even when the playlist then fails to load.
                                    target->addToRecentPlaylists (chosen);
                                    if (auto playlist = target->getOrLoadPlaylist (chosen))
                                        addFilesToPlaylist (files, playlist, asStems, songsTab);
                                });
}

void createNewPlaylist (PlaylistsDataModel& model, const juce::File& rootFolder, const juce::File& folderToUse,
                        const std::vector<juce::File>& files, bool asStems, bool songsTab)
{
    auto folder = folderToUse;
    // A file passed as the folder stands for the folder it lies in. If that gives no existing
    // folder either, the root folder is used and created when missing.
    if (folder.existsAsFile())
        folder = folder.getParentDirectory();
    if (folder == juce::File() || !folder.isDirectory())
    {
        folder = rootFolder;
        folder.createDirectory();
    }

    // This only finds a free name to propose and creates nothing, so the name may be taken by the
    // time the dialog closes.
    const auto proposed = folder.getNonexistentChildFile ("playlist", ".lvpl", true);
    juce::WeakReference<PlaylistsDataModel> weakModel (&model);
    showPlaylistPropertiesDialog (
        TRANS ("Create New Playlist"), proposed.getFileNameWithoutExtension(), {},
        [weakModel, proposed, files, asStems, songsTab] (int result, const juce::String& name,
                                                         const juce::String& description)
        {
            auto* target = weakModel.get();
            if (result != 1 || target == nullptr)
                return;

            // The typed name is turned into a file name again here, and a name with nothing left
            // after trimming ends the callback without a file or a notice.
            const auto cleanName = Playlist::makeFileName (name).trim();
            if (cleanName.isEmpty())
                return;
            // A free name is looked for again at this point, because the user may have typed
            // another name or a file may have appeared while the dialog was open.
            const auto file =
                SongFolderRules::getNonexistentChildByName (proposed.getParentDirectory(), cleanName, ".lvpl", false);
            if (!target->createPlaylistFile (file, cleanName, description))
            {
                // NAME is replaced after translation, so a translated sentence can have it in any
                // position as long as it keeps the word.
                getUserDialogs().showNotice (
                    TRANS ("Playlist not created"),
                    TRANS ("The playlist \"NAME\" could not be written to:").replace ("NAME", cleanName) + "\n" +
                        file.getFullPathName(),
                    TRANS ("OK"));
                return;
            }

            target->addToRecentPlaylists (file);
            // The files go to the active playlist, so they are added only if opening the new file
            // succeeded. If it did not, the empty playlist file stays on disk and in the recent
            // list.
            if (target->openPlaylist (file))
                addFilesToPlaylist (files, target->getActivePlaylist(), asStems, songsTab);
        },
        false);
}
} // namespace PlaylistMenuHelpers
