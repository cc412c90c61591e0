#pragma once

#include <juce_core/juce_core.h>

#include <locale>
#include <string>

namespace lyrevale::test
{
/** Switches the process to a German locale, whose decimal separator is a comma, for its lifetime,
    both for the C library (printf, strtod) and as the global C++ locale. The machine need not have
    the locale installed: it is compiled with localedef into a temporary folder. isActive() is false
    when that is impossible here, so a test can skip instead of passing without the locale.
*/
class ScopedCommaDecimalLocale
{
public:
    ScopedCommaDecimalLocale();
    ~ScopedCommaDecimalLocale();

    bool isActive() const noexcept { return active; }

private:
    juce::TemporaryFile folder;
    std::string previousCLocale;
    std::locale previousGlobal;
    juce::String previousLocPath;
    bool hadLocPath = false;
    bool active = false;
};
} // namespace lyrevale::test
