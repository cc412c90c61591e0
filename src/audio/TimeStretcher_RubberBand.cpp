#include "audio/TimeStretcher_RubberBand.h"

#include "audio/FiniteSamples.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace time_stretcher_detail
{
constexpr int parameterStored = 4;
constexpr int parameterPitch = 5;

// Rubber Band's pitch shifter resamples by the pitch ratio taken as an exact fraction, and allocates
// when the fraction's terms outgrow what it reserved (twice the sample rate) or when its filter needs
// a longer buffer than any ratio before. The ratio is therefore given as the nearest fraction whose
// terms stay within that reserve (off by far less than a thousandth of a cent), and shifting some
// silence two octaves up and down while nothing plays grows the filter buffers to full length. So
// pitch changes on the audio thread need no memory.
double quantisePitchScale (double ratio, double sampleRate) noexcept
{
    if (!(ratio > 0.0) || !std::isfinite (ratio))
        return ratio;

    const auto limit = (long long) std::max (2.0, 2.0 * std::round (sampleRate));

    // The last convergent of the continued fraction whose terms fit the limit.
    long long previousNumerator = 0, numerator = 1;
    long long previousDenominator = 1, denominator = 0;
    auto rest = ratio;
    for (int term = 0; term < 64; ++term)
    {
        const auto whole = std::floor (rest);
        const auto nextNumerator = (long long) whole * numerator + previousNumerator;
        const auto nextDenominator = (long long) whole * denominator + previousDenominator;
        if (nextNumerator > limit || nextDenominator > limit)
            break;

        previousNumerator = std::exchange (numerator, nextNumerator);
        previousDenominator = std::exchange (denominator, nextDenominator);

        const auto fraction = rest - whole;
        if (fraction < 1e-12)
            break;
        rest = 1.0 / fraction;
    }

    return denominator > 0 && numerator > 0 ? (double) numerator / (double) denominator : ratio;
}

// Rubber Band's finer engine, in real time, resamples before stretching for pitch shifts down with
// high-quality pitch (and for shifts up with high-speed pitch; never with high-consistency pitch).
bool resamplesBeforeStretching (RubberBand::RubberBandStretcher::Options options, double pitchScale) noexcept
{
    using Stretcher = RubberBand::RubberBandStretcher;
    if ((options & Stretcher::OptionEngineFiner) == 0 || (options & Stretcher::OptionProcessRealTime) == 0 ||
        (options & Stretcher::OptionPitchHighConsistency) != 0)
        return false;
    if ((options & Stretcher::OptionPitchHighQuality) != 0)
        return pitchScale < 1.0;
    return pitchScale > 1.0;
}

// Releases of Rubber Band before 3.2 report the start pad and delay of the modes that resample
// before stretching by the rule of the modes that resample after: the pad is half the longest window
// and the delay that half divided by the pitch scale. 3.2 corrected the reports to what these modes
// do: the input resampled by 1 / pitch scale must fill half the window, so the pad is that half times
// the pitch scale, and the output, not resampled again, is delayed by the half window itself.
constexpr bool reportsResampledStartWrongly (const char* version) noexcept
{
    int parts[2] = { 0, 0 };
    for (int part = 0; part < 2 && *version != 0; ++version)
    {
        if (*version == '.')
            ++part;
        else if (*version >= '0' && *version <= '9' && part < 2)
            parts[part] = parts[part] * 10 + (*version - '0');
    }
    return parts[0] < 3 || (parts[0] == 3 && parts[1] < 2);
}

void growPitchBuffers (RubberBand::RubberBandStretcher& stretcher, size_t numChannels, double sampleRate)
{
    constexpr size_t chunk = 2048;
    juce::AudioBuffer<float> silence ((int) numChannels, (int) chunk);
    juce::AudioBuffer<float> sink ((int) numChannels, (int) chunk);
    silence.clear();

    for (const auto pitch : { 4.0, 0.25 })
    {
        stretcher.setPitchScale (quantisePitchScale (pitch, sampleRate));
        for (int round = 0; round < 2; ++round)
        {
            stretcher.process (silence.getArrayOfReadPointers(), chunk, false);
            for (auto ready = stretcher.available(); ready > 0; ready = stretcher.available())
                stretcher.retrieve (sink.getArrayOfWritePointers(), std::min (chunk, (size_t) ready));
        }
    }

    stretcher.reset();
}
/** The library gives NaN at some pitch ratios the controls reach (around three octaves and ten
    semitones down); such samples would poison the whole mix and reach the device as full-scale
    noise, so they are heard as silence.
*/
void silenceNonFiniteSamples (float* const* channels, size_t numChannels, size_t count) noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
        silenceNonFinite (channels[channel], count);
}
} // namespace time_stretcher_detail

TimeStretcher_RubberBand::TimeStretcher_RubberBand() = default;
TimeStretcher_RubberBand::~TimeStretcher_RubberBand() = default;

RubberBand::RubberBandStretcher::Options TimeStretcher_RubberBand::getOptions (int mode) noexcept
{
    using Stretcher = RubberBand::RubberBandStretcher;
    const Stretcher::Options common = Stretcher::OptionProcessRealTime | Stretcher::OptionFormantPreserved |
                                      Stretcher::OptionPitchHighQuality | Stretcher::OptionChannelsTogether |
                                      Stretcher::OptionEngineFiner;
    if (mode == 0)
        return common;
    if (mode == 1)
        return common | Stretcher::OptionWindowShort;
    return common | Stretcher::OptionWindowLong;
}

void TimeStretcher_RubberBand::setPitchScale (float ratio)
{
    if (stretcher != nullptr)
        stretcher->setPitchScale (time_stretcher_detail::quantisePitchScale (ratio, sampleRate));
}

void TimeStretcher_RubberBand::setTimeRatio (float speed)
{
    // Rubber Band speaks in output duration per input duration, the playback in speed.
    if (stretcher != nullptr)
        stretcher->setTimeRatio (1.0 / (double) speed);
}

void TimeStretcher_RubberBand::setParameter (int id, float value)
{
    if (id == time_stretcher_detail::parameterStored)
    {
        parameter4 = value;
    }
    else if (id == time_stretcher_detail::parameterPitch)
    {
        pitchParameter = value;
        setPitchScale (value);
    }
}

float TimeStretcher_RubberBand::getParameter (int id) const
{
    if (id == time_stretcher_detail::parameterStored)
        return parameter4;
    if (id == time_stretcher_detail::parameterPitch)
        return pitchParameter;
    return 1.0f;
}

double TimeStretcher_RubberBand::getTimeRatio() const
{
    return stretcher != nullptr ? 1.0 / stretcher->getTimeRatio() : 1.0;
}

int TimeStretcher_RubberBand::available() const
{
    return stretcher != nullptr ? stretcher->available() : 0;
}

void TimeStretcher_RubberBand::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    // The playback is stereo; processBlock handles the first two channels.
    numChannels = juce::jlimit<size_t> (1, 2, processSpec.numChannels);
    sampleRate = processSpec.sampleRate;
    auto replacement = std::make_unique<RubberBand::RubberBandStretcher> ((size_t) processSpec.sampleRate, numChannels,
                                                                          reports, getOptions (qualityMode), 1.0, 1.0);
    time_stretcher_detail::growPitchBuffers (*replacement, numChannels, processSpec.sampleRate);
    replacement->setTimeRatio (1.0);
    replacement->setPitchScale (time_stretcher_detail::quantisePitchScale (pitchParameter, processSpec.sampleRate));
    replacement->setMaxProcessSize (4 * (size_t) std::max<juce::uint32> (1, processSpec.maximumBlockSize));
    stretcher = std::move (replacement);
    builtMode = qualityMode;
}

TimeStretcher_RubberBand::StartAlignment TimeStretcher_RubberBand::getStartAlignment() const noexcept
{
    if (stretcher == nullptr)
        return {};

    StartAlignment alignment { (int) stretcher->getPreferredStartPad(), (int) stretcher->getStartDelay() };

    if constexpr (time_stretcher_detail::reportsResampledStartWrongly (RUBBERBAND_VERSION))
    {
        const auto pitch = stretcher->getPitchScale();
        if (time_stretcher_detail::resamplesBeforeStretching (getOptions (builtMode), pitch))
        {
            const auto halfWindow = alignment.pad;
            alignment.pad = (int) std::ceil ((double) halfWindow * pitch);
            alignment.delay = halfWindow;
        }
    }

    return alignment;
}

size_t TimeStretcher_RubberBand::retrieve (float* const* out, int count)
{
    if (stretcher == nullptr || count <= 0)
        return 0;
    const auto retrieved = stretcher->retrieve (out, (size_t) count);
    time_stretcher_detail::silenceNonFiniteSamples (out, numChannels, retrieved);
    return retrieved;
}

void TimeStretcher_RubberBand::reset()
{
    if (stretcher != nullptr)
        stretcher->reset();
}

void TimeStretcher_RubberBand::processBlock (const juce::dsp::ProcessContextNonReplacing<float>& context)
{
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();

    if (!enabled || context.isBypassed || stretcher == nullptr || input.getNumSamples() == 0 ||
        input.getNumChannels() < numChannels || output.getNumChannels() < numChannels)
        return;

    const float* in[2] = { input.getChannelPointer (0),
                           input.getChannelPointer (std::min<size_t> (1, numChannels - 1)) };
    const auto length = output.getNumSamples();
    stretcher->process (in, std::min (length, input.getNumSamples()), false);

    float* out[2] = { output.getChannelPointer (0), output.getChannelPointer (std::min<size_t> (1, numChannels - 1)) };
    const auto ready = std::max (0, stretcher->available());
    const auto retrieved = stretcher->retrieve (out, std::min (length, (size_t) ready));
    time_stretcher_detail::silenceNonFiniteSamples (out, std::min<size_t> (numChannels, 2), retrieved);
}

void TimeStretcher_RubberBand::process (const float* const* in, size_t count)
{
    if (stretcher != nullptr && count > 0)
        stretcher->process (in, count, false);
}
