#include "support/TestAppContext.h"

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

void TestAppContext::reopenSettings()
{
    settings.reset();
    auto options = AppSettings::getDefaultOptions();
    settings = std::make_unique<AppSettings> (folder.getFile().getChildFile ("Lyrevale.settings.xml"), options);
}
} // namespace lyrevale::test
