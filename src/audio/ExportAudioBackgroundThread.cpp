#include "audio/ExportAudioBackgroundThread.h"

#include "audio/DspProcessor.h"
#include "models/PianoBarDataModel.h"

#include <cmath>
#include <exception>

ExportAudioBackgroundThread::ExportAudioBackgroundThread (const juce::File& destination, juce::int64 start,
                                                          juce::int64 end, DspProcessor* processor,
                                                          std::shared_ptr<juce::PositionableAudioSource> sourceToUse,
                                                          PianoBarDataModel* pianoBarToUse,
                                                          std::unique_ptr<juce::AudioFormatWriter> writerToUse,
                                                          int samplesPerBlock, int rate, Completion completion)
    : juce::ThreadWithProgressWindow (juce::translate ("Exporting audio..."), true, false, 10000)
    , file (destination)
    , startSample (start)
    , endSample (end)
    , dsp (processor)
    , source (std::move (sourceToUse))
    , pianoBar (pianoBarToUse)
    , writer (std::move (writerToUse))
    , blockSize (juce::jmax (1, samplesPerBlock))
    , sampleRate (rate)
    , onComplete (std::move (completion))
{
}

ExportAudioBackgroundThread::~ExportAudioBackgroundThread()
{
    stopThread (10000);
}

void ExportAudioBackgroundThread::run()
{
    setStatusMessage (file.getFullPathName());

    try
    {
        render();
    }
    catch (const std::exception& e)
    {
        errorMessage = "exception during export: " + juce::String (e.what());
    }
    catch (...)
    {
        errorMessage = "unknown exception during export";
    }

    if (pianoBar != nullptr)
        pianoBar->allNotesOff();

    // Deleting the writer finishes the file. For MP3 the encoder runs now, for as long as the song
    // needs: the bar turns busy and the window stays up, while the message thread goes on.
    if (writer != nullptr)
    {
        setStatusMessage (finishingMessage (file));
        setProgress (-1.0);
        writer.reset();
    }

    setProgress (1.0);
}

juce::String ExportAudioBackgroundThread::finishingMessage (const juce::File& destination)
{
    return juce::translate ("Finishing the file:") + "\n" + destination.getFullPathName();
}

void ExportAudioBackgroundThread::render()
{
    if (dsp == nullptr || source == nullptr || writer == nullptr)
        return;

    juce::AudioBuffer<float> buffer (2, blockSize);

    // The processor belongs to the export now. Changes still waiting for it (the song's source, its
    // speed, pitch and level) are taken first: without an audio device no block has taken them.
    dsp->processCommands();
    dsp->reset();
    source->setNextReadPosition (startSample);

    auto position = (double) startSample;
    const auto speed = (float) dsp->publishedSpeed.load();
    if (!(speed > 0.0f))
        return;

    // The stretcher reads ahead of what it delivers, so the source runs out before the output does;
    // the render goes on to the end of the range (never past the song), the source giving silence
    // that pushes the stretcher's last samples out.
    const auto end = (double) juce::jmin (endSample, source->getTotalLength());
    const auto range = juce::jmax (1.0, end - (double) startSample);

    while (position < end && !threadShouldExit())
    {
        // The output samples that consume the rest of the range at this speed, at most one block.
        const auto n = (int) juce::jmin ((double) blockSize, std::ceil ((end - position) / speed));
        if (n <= 0)
            break;

        buffer.clear();
        dsp->renderStretchedStereo (buffer, 0, n);
        dsp->mixMetronome (buffer, position, 0, n);

        if (pianoBar != nullptr)
        {
            const auto p = juce::roundToInt (position);
            pianoBar->renderChordsForExport (p, p + blockSize - 1, 0, n, buffer);
        }

        position += (double) ((float) n * speed);

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            errorMessage = "audio write failed at sample " + juce::String ((juce::int64) (position + 0.5)) +
                           " (disk full or write blocked?)";
            return;
        }

        setProgress (juce::jmin (1.0, (position - (double) startSample) / range));
    }
}

void ExportAudioBackgroundThread::threadComplete (bool userPressedCancel)
{
    if (onComplete != nullptr)
        onComplete (userPressedCancel, errorMessage);

    delete this;
}
