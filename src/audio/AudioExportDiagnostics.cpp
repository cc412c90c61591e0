/*
 * Gathers lines about an export in the caller's list; none reach the log until logExportFailure
 * runs, so the free space printed there is what logExportDiskSpace measured earlier.
 */
#include "audio/AudioExportDiagnostics.h"

#include "audio/LameEncoder.h"

namespace audio_export_diagnostics_detail
{
juce::String freeSpaceOf (const juce::File& file)
{
    // A file that does not exist yet reports the space of the folder it will be written to.
    const auto place = file.exists() ? file : file.getParentDirectory();
    // JUCE gives 0 when the free space cannot be determined, so such a volume reads like a full
    // one.
    return juce::File::descriptionOfSizeInBytes (place.getBytesFreeOnVolume());
}
} // namespace audio_export_diagnostics_detail

void logExportDiskSpace (juce::StringArray& log, const juce::File& file, const juce::String& formatName,
                         int qualityIndex, int sampleRate)
{
    using audio_export_diagnostics_detail::freeSpaceOf;

    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    log.add ("dest: " + file.getFullPathName() + "  (free: " + freeSpaceOf (file) + ")");
    log.add ("temp: " + temp.getFullPathName() + "  (free: " + freeSpaceOf (temp) + ")");
    log.add ("format: " + formatName + "  qualityIndex: " + juce::String (qualityIndex) +
             "  sampleRate: " + juce::String (sampleRate));
}

void logExportFailure (juce::StringArray& log)
{
    // Must come before the loop, which then writes the encoder's lines after those already
    // gathered.
    log.addArray (takeEncoderLog());

    juce::Logger::writeToLog ("==== Audio Export FAILED ====");
    for (const auto& line : log)
        juce::Logger::writeToLog ("  " + line);

    // Left filled, the caller's list would repeat these lines at its next failure.
    log.clear();
}
