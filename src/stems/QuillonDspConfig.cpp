#include "stems/QuillonDspConfig.h"

#include "document/JsonText.h"

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace detail::quillonconfig
{
[[noreturn]] void fail (const std::string& reason)
{
    throw std::runtime_error ("Quillon DSP: " + reason);
}
} // namespace detail::quillonconfig

QuillonDspConfig parseQuillonDspConfig (const std::string& metadata, const std::string& inputName,
                                        const std::string& outputName)
{
    using detail::quillonconfig::fail;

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

    const auto stems = config.getProperty ("stems", {});
    const int stemCount = stems.isInt() || stems.isInt64() || stems.isDouble() || stems.isString() ? (int) stems : 0;
    if (stemCount != 3 && stemCount != 6)
        fail ("invalid stem count");

    return { profile.toString() == "p2", stemCount };
}
