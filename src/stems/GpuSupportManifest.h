#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

/** The parts of "gpu-support.json" the program reads. */
struct GpuSupportManifest
{
    std::string coreSha256;
    std::string runtimeId;
    std::map<std::string, std::string> fileSha256; // by "path"; a later entry replaces an earlier one
};

/** Reads a manifest's text; text that is not a JSON object, and members of the wrong kind, read as
    empty values.
*/
GpuSupportManifest parseGpuSupportManifest (const juce::String& text);
