#include "stems/QuillonDspConfig.h"

#include "document/JsonText.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <stdexcept>

namespace detail::quillonconfig
{
[[noreturn]] void fail (const std::string& reason)
{
    throw std::runtime_error ("Quillon DSP: " + reason);
}

/** The stem count as a whole number, 0 when it is none. A count is read in full (a number far out
    of range must not come to 3 or 6 once cut to the width of an int).
*/
juce::int64 readStemCount (const juce::var& stems)
{
    if (stems.isInt() || stems.isInt64())
        return (juce::int64) stems;
    if (stems.isString())
    {
        // Longer digit strings would overflow even 64 bits while they are read.
        const auto text = stems.toString().trim();
        return text.length() <= 18 ? text.getLargeIntValue() : 0;
    }
    if (stems.isDouble())
    {
        const auto value = (double) stems;
        return std::isfinite (value) && std::abs (value) < 1.0e9 ? (juce::int64) value : 0;
    }
    return 0;
}
} // namespace detail::quillonconfig

QuillonDspConfig parseQuillonDspConfig (const std::string& metadata, const std::string& inputName,
                                        const std::string& outputName)
{
    using detail::quillonconfig::fail;
    using detail::quillonconfig::readStemCount;

    const auto config = JsonText::parse (std::string_view (metadata));
    const auto version = config.getProperty ("version", {});
    if (!config.isObject() || !(version.isInt() || version.isInt64()) || (juce::int64) version != 2)
        fail ("unsupported metadata version");

    const auto profile = config.getProperty ("profile", {});
    if (!profile.isString() || (profile.toString() != "p1" && profile.toString() != "p2"))
        fail ("unsupported DSP profile");

    const auto configInput = config.getProperty ("input_name", {});
    const auto configOutput = config.getProperty ("output_name", {});
    if (!configInput.isString() || !configOutput.isString() || configInput.toString().toStdString() != inputName ||
        configOutput.toString().toStdString() != outputName)
        fail ("model node names do not match metadata");

    const auto stemCount = readStemCount (config.getProperty ("stems", {}));
    if (stemCount != 3 && stemCount != 6)
        fail ("invalid stem count");

    return { profile.toString() == "p2", (int) stemCount };
}
