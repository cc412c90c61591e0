#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <string_view>

/** The parts of "gpu-support.json" the program reads. */
struct GpuSupportManifest
{
    std::string coreSha256;
    std::string runtimeId;
    std::map<std::string, std::string> fileSha256; // by "path"; a later entry replaces an earlier one
};

/** Reads a manifest's bytes; bytes that are not a JSON object in UTF-8, and members of the wrong kind,
    read as empty values.
*/
GpuSupportManifest parseGpuSupportManifest (std::string_view bytes);
