/*
 * Turns a loaded audio buffer into the mono sample vectors that the transcription models take.
 * Both renderMonoForTranscription and mixDrumSource go through mixToMono, but only the first
 * changes the sample rate; the drum mix keeps the buffer's own. prepareNoteSamples then works in
 * place on a mono vector, and its steps depend on their order: gate, peak scaling, pitch shift.
 */
#include "transcription/TranscriptionAudio.h"

#include "audio/FiniteSamples.h"
#include "audio/PitchShiftOffline.h"
#include "audio/SoxrResampler.h"
#include "transcription/LevelGate.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Channel 0, or the average of channels 0 and 1, over the first count samples. */
std::vector<float> mixToMono (const ReferenceCountedBuffer& buffer, int count)
{
    std::vector<float> mono ((size_t) count, 0.0f);
    if (count <= 0 || buffer.getNumChannels() <= 0)
        return mono;

    const auto* left = buffer.audio.getReadPointer (0);
    if (buffer.getNumChannels() == 1)
    {
        std::transform (left, left + count, mono.begin(), finiteOrSilence);
        return mono;
    }
    const auto* right = buffer.audio.getReadPointer (1);
    // Each channel is cleaned before the sum, so a NaN on one side costs only that side: 0.4 and
    // NaN give 0.2.
    for (int i = 0; i < count; ++i)
        mono[(size_t) i] = (finiteOrSilence (left[i]) + finiteOrSilence (right[i])) * 0.5f;
    return mono;
}
} // namespace

std::vector<float> renderMonoForTranscription (const ReferenceCountedBuffer& buffer, double targetRate, int leadingZeros)
{
    const auto count = buffer.getNumSamplesLoaded();
    auto mono = mixToMono (buffer, count);
    std::vector<float> result ((size_t) std::max (leadingZeros, 0), 0.0f);

    // Written as a negated comparison so that a NaN rate is turned away too.
    if (mono.empty() || !(buffer.sampleRate > 0.0) || !(targetRate > 0.0))
        return result;

    if (buffer.sampleRate == targetRate)
    {
        result.insert (result.end(), mono.begin(), mono.end());
        return result;
    }

    SoxrResampler resampler (1, buffer.sampleRate, targetRate);
    if (!resampler.isValid())
        return result;

    // One second at 44100 Hz going to 22050 Hz gives 22050 expected samples.
    const auto expected = (size_t) std::llround ((double) mono.size() * targetRate / buffer.sampleRate);
    const auto start = result.size();
    // The 64 spare samples let the resampler deliver slightly more than expected; the last resize
    // cuts them off.
    result.resize (start + expected + 64);

    size_t written = 0, offered = 0;
    while (written < expected)
    {
        const float* input = mono.data() + offered;
        size_t consumed = 0;
        float* output = result.data() + start + written;
        // Once all the input is consumed the call passes null, which is how soxr learns that the
        // input has ended and gives out its delayed tail.
        const auto produced = resampler.process (offered < mono.size() ? &input : nullptr, mono.size() - offered,
                                                 consumed, &output, result.size() - start - written);
        offered += consumed;
        written += produced;
        // Without this exit a resampler that ends short of the expected count would keep the loop
        // running forever.
        if (produced == 0 && offered >= mono.size())
            break;
    }
    result.resize (start + std::min (written, expected));
    return result;
}

void prepareNoteSamples (std::vector<float>& samples, int blockSize, int pitchShiftCents, double sampleRate)
{
    // The gate runs first, so the peak is measured on what it leaves.
    applyBlockLevelGate (samples.data(), (int64_t) samples.size(), blockSize, 0.0032f);

    float peak = 0.0f;
    for (const auto s : samples)
        peak = std::max (peak, std::abs (s));

    // Silence stays silence: scaling it to a peak would divide by zero.
    if (peak > 0.0f)
    {
        // A peak of 0.5 gives a gain of about 1.905 and a new peak of about 0.952.
        const auto gain = (float) ((1.0 / 1.05) / peak);
        for (auto& s : samples)
            s *= gain;
    }

    if (pitchShiftCents != 0)
        pitchShiftOffline (samples, (size_t) std::lround (sampleRate), pitchShiftCents);
}

std::vector<float> mixDrumSource (const ReferenceCountedBuffer& buffer)
{
    auto count = buffer.getNumSamplesLoaded();
    if (count < 1 || count > buffer.getNumSamples())
        count = buffer.getNumSamples();
    return mixToMono (buffer, count);
}
