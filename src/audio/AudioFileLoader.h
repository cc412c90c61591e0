#pragma once

#include "audio/ReferenceCountedBuffer.h"
#include "document/AudioLoadStatus.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <string>

class ProgressMonitorTask;

/** Reads whole audio files into memory at the song's working rate, as jobs of the application's
    job pool.

    A load hands out one ReferenceCountedBuffer that fills block by block while the job runs and
    reports each stage to a callback that always runs on the message thread, later than the call
    that started the load: one Started (the buffer exists, nothing loaded yet), one Progress per
    block with the growing count of loaded samples, then exactly one Finished or Cancelled.
    CannotRead and FileNotFound are the only report of their load. The loader never throws, shows
    nothing and logs nothing; the receivers decide what a status means to the user.

    All members are static; the loader keeps no state.
*/
class AudioFileLoader
{
public:
    /** The stage a report tells: Started, Progress, then Finished or Cancelled; CannotRead and
        FileNotFound alone. (NoAudio is the audio model's own and never sent by the loader.)
    */
    using CallbackStatus = AudioLoadStatus;

    /** (buffer, status, samples loaded so far, the caller's user value). Message thread. */
    using Callback = std::function<void (ReferenceCountedBuffer::Ptr, CallbackStatus, int, int)>;

    /** The rate at which all song audio is held. */
    static constexpr double workingSampleRate = 44100.0;

    /** Output samples per block when no conversion is needed. */
    static constexpr int blockSize = 32768;

    /** Loads the file at `path`. A target rate of 0 (or anything that is not a positive finite
        rate) means 44100. Returns the pool's task when a background job was queued, else nullptr
        (also when the file is missing or unreadable, which is reported to the callback).
        Message thread.
    */
    static std::shared_ptr<ProgressMonitorTask> OpenAudioResource (const juce::String& path, bool runInBackground,
                                                                   Callback callback, double targetSampleRate,
                                                                   int userValue, const std::string& taskName);

    /** A reader for the file by its extension (".mogg" read as ".ogg"), or nullptr when none can
        read it or it is no regular file (a FIFO or a device would block the load or never end).
        A compressed file whose header claims far more audio than its size can hold is decoded up to
        where its audio really ends: the reader gets that length, and the claimed one under
        claimedLengthKey in its metadata. An ".mp3" file is offered to `MP3AudioFormatFast` first. A file above 9600
        channel-seconds at the target rate is read through a memory-mapped reader when its format
        offers one. A WAV file that WavHeaderProbe does not find safe to read gets no reader.
    */
    static std::unique_ptr<juce::AudioFormatReader> createReaderFor (const juce::File& file, double targetSampleRate);

    /** Queues (or, without runInBackground, runs at once) a job that reads the reader's whole audio,
        taking the reader out of the caller's pointer. Without a reader, or with one whose audio
        cannot be held (see checkReaderCanBeLoaded), CannotRead is reported. Returns the pool's task
        for a queued job, else nullptr.
    */
    static std::shared_ptr<ProgressMonitorTask> readAudioFile (std::unique_ptr<juce::AudioFormatReader>& reader,
                                                               double targetSampleRate, Callback callback,
                                                               int userValue, bool runInBackground,
                                                               const std::string& taskName);

    /** Whether the audio a reader claims can be loaded: a channel count of 1 to 64, a rate of
        1 kHz to 768 kHz, a converted length that fits the buffer and the memory budget, and, for
        uncompressed formats, a length that the file's size can hold (a longer claim is a truncated
        file or a corrupt header). Header values are never trusted to size an allocation unchecked.
    */
    static juce::Result checkReaderCanBeLoaded (const juce::AudioFormatReader& reader, double targetSampleRate);

    /** The number of output samples a load of the reader produces at the target rate (truncated). */
    static juce::int64 getOutputLength (const juce::AudioFormatReader& reader, double targetSampleRate);

    /** The target rate a load uses: 44100 for 0 and for anything that is not a positive finite rate. */
    static double resolveTargetRate (double targetSampleRate);

    /** Posts one report to the message thread. Any thread. */
    static void postReport (const std::shared_ptr<const Callback>& callback, ReferenceCountedBuffer::Ptr buffer,
                            CallbackStatus status, int samplesLoaded, int userValue);

    /** Metadata key of a reader whose file held less audio than its header claimed: the claimed
        length in source samples. */
    static constexpr const char* claimedLengthKey = "LyrevaleClaimedLength";

    static constexpr int maxChannels = 64;
    static constexpr double minSourceRate = 1000.0;
    static constexpr double maxSourceRate = 768000.0;
};
