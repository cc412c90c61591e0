/*
 * Installs a test's own context as the current one, backed by settings in a temporary folder. The
 * constructor makes the folder, opens the settings in it and only then installs the context; the
 * destructor works backwards. Contexts can nest if they are destroyed in reverse order.
 */
#include "support/TestAppContext.h"

#include "document/Identifiers.h"
#include "document/SongDocumentServices.h"
#include "support/SettingsFileWriter.h"

#include <algorithm>

namespace lyrevale::test
{
TestAppContext::TestAppContext()
    : previous (AppContext::getInstance())
{
    folder.getFile().createDirectory();
    reopenSettings();
    AppContext::setInstance (this);
}

TestAppContext::~TestAppContext()
{
    // The previous context returns first, so code asking for the current one does not find this
    // one without its settings.
    AppContext::setInstance (previous);
    settings.reset();
    folder.getFile().deleteRecursively();
}

juce::File TestAppContext::getSettingsFile() const
{
    return settingsFileIn (folder.getFile());
}

bool TestAppContext::addAudioEngineListener (AudioEngineListener* listener)
{
    if (!hasAudioEngine)
        return false;

    // A listener registered twice is kept once, and the second call still returns true.
    if (std::find (audioEngineListeners.begin(), audioEngineListeners.end(), listener) == audioEngineListeners.end())
        audioEngineListeners.push_back (listener);

    return true;
}

void TestAppContext::removeAudioEngineListener (AudioEngineListener* listener)
{
    audioEngineListeners.erase (std::remove (audioEngineListeners.begin(), audioEngineListeners.end(), listener),
                                audioEngineListeners.end());
}

void TestAppContext::reportAudioDevice (juce::AudioIODevice* device)
{
    audioDevice = device;

    // Looping over a copy lets a listener add or remove listeners from its callback without
    // invalidating the loop.
    for (auto* listener : std::vector<AudioEngineListener*> (audioEngineListeners))
        listener->OnAudioDeviceChanged (device);
}

SongDocumentServices& TestAppContext::getSongDocumentServices()
{
    return songDocumentServices != nullptr ? *songDocumentServices : SongDocumentServices::getNone();
}

void TestAppContext::putSongFoldersIn (const juce::File& root)
{
    auto& tree = settings->appSettings;
    tree.setProperty (IDs::SongDir, root.getChildFile ("Songs").getFullPathName(), nullptr);
    tree.setProperty (IDs::AudioDir, root.getChildFile ("Music").getFullPathName(), nullptr);
    tree.setProperty (IDs::OtherDir, root.getChildFile ("Other").getFullPathName(), nullptr);
}

void TestAppContext::reopenSettings()
{
    // The old store is closed before the same file is opened again. Pointers to the old store are
    // invalid from here on.
    settings.reset();
    auto options = AppSettings::getDefaultOptions();
    settings = std::make_unique<AppSettings> (getSettingsFile(), options);

    // As in the running application, whose start-up restores the key mappings: from then on the
    // recent lists are saved when they change.
    settings->loadKeyMappings();
}
} // namespace lyrevale::test
