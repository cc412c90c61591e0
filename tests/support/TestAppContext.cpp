#include "support/TestAppContext.h"

#include "support/SettingsFileWriter.h"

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
    AppContext::setInstance (previous);
    settings.reset();
    folder.getFile().deleteRecursively();
}

juce::File TestAppContext::getSettingsFile() const
{
    return settingsFileIn (folder.getFile());
}

void TestAppContext::reopenSettings()
{
    settings.reset();
    auto options = AppSettings::getDefaultOptions();
    settings = std::make_unique<AppSettings> (getSettingsFile(), options);

    // As in the running application, whose start-up restores the key mappings: from then on the
    // recent lists are saved when they change.
    settings->loadKeyMappings();
}
} // namespace lyrevale::test
