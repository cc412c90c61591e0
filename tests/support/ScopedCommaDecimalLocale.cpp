/*
 * Swaps the process-wide C and C++ locales on construction and puts them back on destruction. The
 * constructor tries the installed locale first, then compiles one into its temporary folder and
 * points LOCPATH at it; active becomes true only after both switches succeed. Its early returns
 * undo little, because the object still counts as constructed and its destructor restores both
 * locales and LOCPATH.
 */
#include "support/ScopedCommaDecimalLocale.h"

#include <clocale>
#include <cstdlib>

namespace lyrevale::test
{
namespace detail
{
constexpr const char* commaLocaleName = "de_DE.UTF-8";

bool compileCommaLocale (const juce::File& folder)
{
    juce::ChildProcess localedef;
    const juce::StringArray command { "localedef", "-i",    "de_DE",
                                      "-f",        "UTF-8", folder.getChildFile (commaLocaleName).getFullPathName() };
    if (!localedef.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // Draining the output first keeps localedef from blocking on a full pipe, which would use up
    // the wait below.
    localedef.readAllProcessOutput();
    return localedef.waitForProcessToFinish (60000) && localedef.getExitCode() == 0;
}
} // namespace detail

ScopedCommaDecimalLocale::ScopedCommaDecimalLocale()
    : previousCLocale (std::setlocale (LC_ALL, nullptr))
    , previousGlobal()
{
    hadLocPath = std::getenv ("LOCPATH") != nullptr;
    if (hadLocPath)
        previousLocPath = std::getenv ("LOCPATH");

    // An installed locale serves as it is; otherwise one is compiled for this test only.
    if (std::setlocale (LC_ALL, detail::commaLocaleName) == nullptr)
    {
        folder.getFile().createDirectory();
        if (!detail::compileCommaLocale (folder.getFile()))
            return;
        setenv ("LOCPATH", folder.getFile().getFullPathName().toRawUTF8(), 1);
        if (std::setlocale (LC_ALL, detail::commaLocaleName) == nullptr)
            return;
    }

    try
    {
        std::locale::global (std::locale (detail::commaLocaleName));
    }
    catch (const std::runtime_error&)
    {
        std::setlocale (LC_ALL, previousCLocale.c_str());
        return;
    }
    active = true;
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale()
{
    // The C++ locale goes back first: setting a named one also calls setlocale, which would
    // overwrite the C locale restored next.
    std::locale::global (previousGlobal);
    std::setlocale (LC_ALL, previousCLocale.c_str());
    if (hadLocPath)
        setenv ("LOCPATH", previousLocPath.toRawUTF8(), 1);
    else
        unsetenv ("LOCPATH");
    folder.getFile().deleteRecursively();
}
} // namespace lyrevale::test
