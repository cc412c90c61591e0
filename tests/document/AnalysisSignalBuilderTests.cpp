#include "audio/ResamplerState.h"
#include "document/AnalysisSignalBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace
{
/** A song long enough to be converted in pieces: tones that move, with seeded noise, different per channel. */
ReferenceCountedBuffer::Ptr makeSong (double rate, int seconds, int loaded)
{
    const auto length = (int) rate * seconds;
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (5);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto tone = 0.3 * std::sin (2.0 * std::numbers::pi * (110.0 + 3.0 * t) * t);
        audio.setSample (0, i, (float) tone + 0.05f * (random.nextFloat() - 0.5f));
        audio.setSample (1, i, (float) (0.5 * tone) + 0.05f * (random.nextFloat() - 0.5f));
    }

    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("allAudio", rate, std::move (audio));
    buffer->publishNumSamplesLoaded (loaded < 0 ? length : loaded);
    return buffer;
}

/** The analysis signal made in one pass over the loaded samples, as the builder describes it. */
std::vector<double> convertInOnePass (const ReferenceCountedBuffer& buffer, double rate)
{
    const auto loaded = buffer.getNumSamplesLoaded();
    std::vector<float> mono ((size_t) loaded);
    for (int i = 0; i < loaded; ++i)
        mono[(size_t) i] = (buffer.audio.getSample (0, i) + buffer.audio.getSample (1, i)) * 0.5f;

    const auto length = AnalysisSignalBuilder::getAnalysisLength (buffer.getNumSamples(), rate);
    std::vector<float> converted ((size_t) length, 0.0f);
    ResamplerState resampler;
    EXPECT_TRUE (resampler.init (1, rate, AnalysisSignalBuilder::analysisRate, 4));
    auto offered = (std::uint32_t) loaded;
    auto room = (std::uint32_t) length;
    resampler.process (0, mono.data(), offered, converted.data(), room);

    std::vector<double> signal ((size_t) length + 4, 0.0);
    std::copy (converted.begin(), converted.end(), signal.begin());
    AnalysisSignalBuilder::normalise (signal);
    return signal;
}
} // namespace

TEST (AnalysisSignalBuilderTest, ALongSongConvertedInPiecesGivesExactlyTheSamplesOfOnePass)
{
    struct Case
    {
        double rate;
        int seconds;
        int loaded; // -1: the whole song
    };

    // At the working rate and at a rate whose filter phase repeats only every 147 outputs; whole
    // songs, and one whose load stopped inside its second piece.
    for (const auto& c : { Case { 44100.0, 190, -1 }, Case { 48000.0, 130, -1 }, Case { 44100.0, 190, 44100 * 100 + 7 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.seconds) + " s, loaded " +
                      juce::String (c.loaded));
        const auto buffer = makeSong (c.rate, c.seconds, c.loaded);

        const auto signal = AnalysisSignalBuilder::fromBuffer (*buffer, c.rate);
        const auto expected = convertInOnePass (*buffer, c.rate);

        ASSERT_NE (signal, nullptr);
        ASSERT_EQ (signal->size(), expected.size());
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if ((*signal)[i] != expected[i] && differing++ == 0)
                first = i;
        EXPECT_EQ (differing, 0u) << "first at " << first << " of " << expected.size();
    }
}

TEST (AnalysisSignalBuilderTest, ASignalMadeWhileTheLoadPublishesItsBlocksIsTheSameAsOneMadeAfterIt)
{
    struct Case
    {
        double rate;
        int seconds;
        int loaded; // where the load ends; -1: the whole song
    };

    // Several pieces at the working rate and at 48 kHz, and a load that stopped inside the second piece.
    for (const auto& c : { Case { 44100.0, 190, -1 }, Case { 48000.0, 130, -1 }, Case { 44100.0, 190, 44100 * 100 + 7 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.seconds) + " s, loaded " +
                      juce::String (c.loaded));
        const auto buffer = makeSong (c.rate, c.seconds, 0);
        const auto end = c.loaded < 0 ? buffer->getNumSamples() : c.loaded;

        // The samples are all there already; the count grows as a loader publishes its blocks.
        std::atomic<bool> loadEnded { false }, stop { false };
        std::thread loader ([&]
        {
            for (int published = 0; published < end;)
            {
                published = juce::jmin (end, published + 32768);
                buffer->publishNumSamplesLoaded (published);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            loadEnded = true;
        });
        const auto signal = AnalysisSignalBuilder::followingLoad (*buffer, c.rate, loadEnded, stop);
        loader.join();

        const auto expected = AnalysisSignalBuilder::fromBuffer (*buffer, c.rate);
        ASSERT_NE (signal, nullptr);
        EXPECT_TRUE (*signal == *expected);
    }

    // Stopped while it waits for samples that never come: it gives up and makes nothing.
    const auto buffer = makeSong (44100.0, 70, 44100);
    std::atomic<bool> loadEnded { false }, stop { false };
    std::thread stopper ([&] { stop = true; });
    EXPECT_EQ (AnalysisSignalBuilder::followingLoad (*buffer, 44100.0, loadEnded, stop), nullptr);
    stopper.join();
}

TEST (AnalysisSignalBuilderTest, SamplesThatAreNoNumberOrInfiniteAreSilence)
{
    // A short song (one pass) and a long one (converted in pieces), each damaged at its very first
    // sample, in the middle and near its end.
    for (const auto seconds : { 4, 190 })
    {
        SCOPED_TRACE (juce::String (seconds) + " s");
        const auto rate = 44100.0;
        const auto damaged = makeSong (rate, seconds, -1);
        const auto clean = makeSong (rate, seconds, -1);
        const auto length = damaged->getNumSamples();
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        const int where[] = { 0, length / 2, length - 10 };
        for (int k = 0; k < 3; ++k)
            for (int channel = 0; channel < 2; ++channel)
            {
                damaged->audio.setSample (channel, where[k], bad[k]);
                clean->audio.setSample (channel, where[k], 0.0f);
            }

        const auto signal = AnalysisSignalBuilder::fromBuffer (*damaged, rate);
        const auto expected = AnalysisSignalBuilder::fromBuffer (*clean, rate);
        ASSERT_NE (signal, nullptr);
        ASSERT_NE (expected, nullptr);
        ASSERT_EQ (signal->size(), expected->size());
        EXPECT_TRUE (std::all_of (signal->begin(), signal->end(), [] (double v) { return std::isfinite (v); }));
        EXPECT_TRUE (*signal == *expected);
        EXPECT_GT (*std::max_element (signal->begin(), signal->end()), 0.9) << "scaled as the clean song is";
    }
}
