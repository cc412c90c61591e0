#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <juce_core/juce_core.h>

class UserDialogs;

/** Keeps a video's extracted soundtrack as a 24-bit, 44.1 kHz stereo FLAC file, so that a video song
    need not be extracted again when it is opened.

    The samples are written on a thread of their own behind a modal progress window (the message loop
    keeps running), into a temporary file beside the target; the temporary file is read back and
    checked, and only then replaces the target in one step. On every failure the target stays as it
    was and no temporary file is left. Message thread only; the samples must not change meanwhile.
*/
class ExtractedVideoAudioWriter
{
public:
    /** Samples handed to the writer at a time, so the progress bar moves on long soundtracks. */
    static constexpr int blockSize = 65536;

    static constexpr double sampleRate = 44100.0;
    static constexpr int numChannels = 2;
    static constexpr int bitsPerSample = 24;

    /** True when `audio` is two channels at 44.1 kHz, the form the file keeps. */
    static bool isInStoredForm (const ReferenceCountedBuffer::Ptr& audio);

    /** Writes the loaded samples of `audio` to `target`; fails with the reason (the texts below). */
    static juce::Result write (const ReferenceCountedBuffer::Ptr& audio, const juce::File& target,
                               UserDialogs& dialogs);

    static constexpr const char* notStereo44kMessage = "The extracted video audio is not available as 44.1 kHz stereo";
    static constexpr const char* emptyMessage = "The extracted video audio buffer is empty";
    static constexpr const char* noTemporaryFileMessage = "Could not create the temporary extracted-audio file";
    static constexpr const char* noWriterMessage = "Could not create a 24-bit FLAC writer for the extracted audio";
    static constexpr const char* incompleteMessage = "Could not write the complete extracted audio to FLAC";
    static constexpr const char* cannotReopenMessage = "Could not reopen the temporary extracted-audio FLAC";
    static constexpr const char* failedValidationMessage = "The temporary extracted-audio FLAC failed validation";
    static constexpr const char* cannotInstallMessage = "Could not atomically install the extracted-audio FLAC";
    static constexpr const char* progressTitle = "Saving video audio...";
};
