#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class DspProcessor;
class PianoBarDataModel;

/** Renders an audio export: drives the player's DSP processor block by block over a source range
    and writes every block, while the player's device callback outputs silence.

    Each block has n = min(ceil((end - position) / speed), blockSize) output samples, so that the
    last block consumes exactly the rest of the range at the current speed; the metronome's clicks
    and, with a piano bar, its auto-played chords are mixed in. The progress window ("Exporting
    audio...") has a bar and no cancel button.

    Once the render has ended the thread finishes the file by deleting the writer, which for MP3 runs
    the encoder and takes a while for a long song; meanwhile the window stays up and says that the
    file is being finished, and the message thread goes on. A thread asked to stop (the window was
    dismissed, the program quits) stops the encoder too. After the thread has ended, threadComplete
    calls the completion on the message thread and deletes the thread object.
*/
class ExportAudioBackgroundThread : public juce::ThreadWithProgressWindow
{
public:
    using Completion = std::function<void (bool cancelled, const juce::String& errorMessage)>;

    /** Output samples per block: 10 ms at the working rate. */
    static constexpr int defaultBlockSize = 441;

    /** The processor and the piano bar are not owned; they must outlive the thread. The writer is
        the thread's, and is deleted (the file finished) on the thread before it ends.
    */
    ExportAudioBackgroundThread (const juce::File& destination, juce::int64 startSample, juce::int64 endSample,
                                 DspProcessor* dsp, std::shared_ptr<juce::PositionableAudioSource> source,
                                 PianoBarDataModel* pianoBar, std::unique_ptr<juce::AudioFormatWriter> writer,
                                 int blockSize, int sampleRate, Completion onComplete);
    ~ExportAudioBackgroundThread() override;

    void run() override;

    /** Message thread: calls the completion, then deletes this object. */
    void threadComplete (bool userPressedCancel) override;

    /** The text of the error that stopped the render; empty unless one did. */
    const juce::String& getErrorMessage() const noexcept { return errorMessage; }

    /** What the window says while the writer finishes the file (an MP3 is encoded then). */
    static juce::String finishingMessage (const juce::File& destination);

private:
    void render();

    juce::File file;
    juce::int64 startSample = 0;
    juce::int64 endSample = 0;
    DspProcessor* dsp = nullptr;
    std::shared_ptr<juce::PositionableAudioSource> source;
    PianoBarDataModel* pianoBar = nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int blockSize = defaultBlockSize;
    int sampleRate = 44100;
    juce::String errorMessage;
    Completion onComplete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportAudioBackgroundThread)
};
