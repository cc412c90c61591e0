#include "ui/library/PlaylistMenuHelpers.h"

#include "audio/AudioFormatRegistry.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "settings/AppSettings.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

PlaylistPropertiesDialog::PlaylistPropertiesDialog (const juce::String& name, const juce::String& description,
                                                    bool nameOnly)
{
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (nameBox);
    nameLabel.attachToComponent (&nameBox, true);
    nameBox.setName ("Name");
    nameBox.setInputFilter (new FileNameTextFilter(), true);
    nameBox.setText (name, true);
    nameBox.setSelectAllWhenFocused (true);
    nameBox.setReturnKeyStartsNewLine (false);

    descriptionBox.setName ("Description");
    descriptionBox.setMultiLine (true, true);
    descriptionBox.setReturnKeyStartsNewLine (false);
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
    juce::Component::SafePointer<PlaylistPropertiesDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface1, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    auto* context = AppContext::getInstance();
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = title;
    launch.content.setOwned (body.release());
    launch.componentToCentreAround = context != nullptr ? context->getMainWindowComponent() : nullptr;
    launch.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = false;
    launch.resizable = false;

    auto* window = launch.create();
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClose = std::move (onClose)] (int result)
                                 {
                                     if (onClose != nullptr && content != nullptr)
                                         onClose (result, content->getNameBox().getText(),
                                                  content->getDescriptionBox().getText());
                                 }),
                             true);
    if (content != nullptr)
        content->getNameBox().grabKeyboardFocus();
    return window;
}

bool addFileToPlaylist (const juce::File& file, const std::shared_ptr<Playlist>& playlist)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (playlist == nullptr || !Playlist::isRegularFile (file))
        return false;

    auto songFile = file;
    if (!file.hasFileExtension (SongFolderRules::songFileExtension))
    {
        auto* context = AppContext::getInstance();
        auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
        auto* audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
        if (settings == nullptr || audio == nullptr ||
            AudioFormatRegistry::findFormatForFile (AudioFormatRegistry::getSharedManager(), file) == nullptr)
            return false;

        songFile = SongFolderRules::fromSettings (*settings).getDefaultSongFileFor (file);
        if (!songFile.existsAsFile())
        {
            // A new song for the audio, written to its own new song file (never over another file).
            SongDocument song (*audio);
            if (song.createNewSong (file).failed() || song.getFile().exists() || song.saveToFile().failed())
                return false;
            songFile = song.getFile();
        }
    }

    if (!playlist->addSong (songFile.getFullPathName(), -1, true))
        return false;
    playlist->save();
    return true;
}

int addFilesToPlaylist (const std::vector<juce::File>& files, const std::shared_ptr<Playlist>& playlist)
{
    int added = 0;
    for (const auto& file : files)
        added += addFileToPlaylist (file, playlist) ? 1 : 0;
    return added;
}

void createNewPlaylist (PlaylistsDataModel& model, const juce::File& rootFolder, const juce::File& folderToUse,
                        const std::vector<juce::File>& files)
{
    auto folder = folderToUse;
    if (folder.existsAsFile())
        folder = folder.getParentDirectory();
    if (folder == juce::File() || !folder.isDirectory())
    {
        folder = rootFolder;
        folder.createDirectory();
    }

    const auto proposed = folder.getNonexistentChildFile ("playlist", ".lvpl", true);
    juce::WeakReference<PlaylistsDataModel> weakModel (&model);
    showPlaylistPropertiesDialog (
        TRANS ("Create New Playlist"), proposed.getFileNameWithoutExtension(), {},
        [weakModel, proposed, files] (int result, const juce::String& name, const juce::String& description)
        {
            auto* target = weakModel.get();
            if (result != 1 || target == nullptr)
                return;

            const auto cleanName = Playlist::makeFileName (name).trim();
            if (cleanName.isEmpty())
                return;
            const auto file = proposed.getParentDirectory().getNonexistentChildFile (cleanName, ".lvpl", false);
            if (!target->createPlaylistFile (file, cleanName, description))
                return;

            target->addToRecentPlaylists (file);
            if (target->openPlaylist (file))
                addFilesToPlaylist (files, target->getActivePlaylist());
        },
        false);
}
} // namespace PlaylistMenuHelpers
