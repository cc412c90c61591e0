/*
 * Turns the JSON text of the GPU support manifest into a plain struct, reading leniently so that a
 * malformed document gives empty fields instead of an error.
 */
#include "stems/GpuSupportManifest.h"

#include "document/JsonText.h"

namespace detail::gpumanifest
{
std::string readText (const juce::var& v)
{
    return v.isString() ? v.toString().toStdString() : std::string();
}
} // namespace detail::gpumanifest

GpuSupportManifest parseGpuSupportManifest (std::string_view bytes)
{
    using detail::gpumanifest::readText;

    GpuSupportManifest manifest;
    const auto root = JsonText::parse (bytes);
    if (!root.isObject())
        return manifest;

    manifest.coreSha256 = readText (root.getProperty ("core_sha256", {}));
    manifest.runtimeId = readText (root.getProperty ("runtime_id", {}));

    // A "files" member that is not an array yields a null pointer here and leaves the map empty.
    if (const auto* files = root.getProperty ("files", {}).getArray())
        for (const auto& entry : *files)
            if (entry.isObject())
                manifest.fileSha256[readText (entry.getProperty ("path", {}))] =
                    readText (entry.getProperty ("sha256", {}));
    return manifest;
}
