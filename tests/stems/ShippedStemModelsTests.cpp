// The stem separation networks the build installs into the program's data folder ("assets4.dat" and
// "assets3.dat", those that ship): they load with the processor DSP and give stems that add up to
// the song.
#include "stems/Quillon_Backend.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shipped_stem_model_tests
{
juce::File installedModel (const char* name)
{
    return juce::File (LYREVALE_STEM_MODEL_DIR).getChildFile (name);
}

/** Ten seconds of a small band: a bass line, a kick and hi-hat pattern and a sung-like tone with
    vibrato, panned apart.
*/
struct BandSong
{
    static constexpr int length = 441000;

    BandSong()
        : left ((size_t) length)
        , right ((size_t) length)
    {
        constexpr double rate = 44100.0, twoPi = 6.283185307179586;
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double beat = std::fmod (t, 0.5);
            const double bass = 0.3 * std::sin (twoPi * (i < length / 2 ? 55.0 : 73.4) * t);
            const double kick = beat < 0.08 ? 0.6 * std::exp (-beat * 40.0) * std::sin (twoPi * 60.0 * beat) : 0.0;
            const double hat = std::fmod (t + 0.25, 0.5) < 0.02 ? 0.1 * (random.nextFloat() * 2.0 - 1.0) : 0.0;
            const double voice = 0.2 * std::sin (twoPi * 440.0 * t + 3.0 * std::sin (twoPi * 5.0 * t));
            left[(size_t) i] = (float) (bass + kick + 0.7 * hat + voice);
            right[(size_t) i] = (float) (bass + kick + 1.3 * hat + 0.8 * voice);
        }
    }

    std::vector<float> left, right;
    const float* pointers[2] = { left.data(), right.data() };
};
} // namespace shipped_stem_model_tests

using namespace shipped_stem_model_tests;

TEST (ShippedStemModels, SeparateASongIntoTheirStemsThatAddUpToIt)
{
    struct Case
    {
        const char* file;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "assets4.dat", { "Bass", "Drums", "Vocals", "the rest" } },
        { "assets3.dat", { "Bass", "Drums", "Guitar", "Piano", "Vocals", "the rest" } },
    };

    const auto installed = juce::StringArray::fromTokens (LYREVALE_STEM_MODEL_FILES, ",", {});
    if (installed.isEmpty())
        GTEST_SKIP() << "no stem network ships with this build";
    const BandSong song;
    for (const auto& c : cases)
    {
        if (!installed.contains (c.file))
            continue; // not shipped
        SCOPED_TRACE (c.file);
        const auto model = installedModel (c.file);
        ASSERT_TRUE (model.existsAsFile()) << model.getFullPathName();

        lyrevale::test::LogCapture log;
        Quillon_Backend backend;
        backend.setModelFile (model.getFullPathName().toWideCharPointer());
        backend.setQuality (0);
        StemBufferMap stems;
        ASSERT_TRUE (backend.Process (song.pointers, BandSong::length, stems, nullptr, false));
        EXPECT_TRUE (log.contains ("Quillon inference provider: CPUExecutionProvider"));

        std::vector<std::string> names;
        for (const auto& [name, stem] : stems)
            names.push_back (name);
        std::sort (names.begin(), names.end());
        auto expected = c.names;
        std::sort (expected.begin(), expected.end());
        ASSERT_EQ (names, expected);

        // The masks share each bin out among the stems, so the stems add up to the song (the 4-stem
        // file's rest is the residual by construction; the 6-stem file's holds through its masks).
        double worst = 0.0, songPeak = 0.0;
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& input = channel == 0 ? song.left : song.right;
            for (int i = 0; i < BandSong::length; ++i)
            {
                double sum = 0.0;
                for (const auto& [name, stem] : stems)
                {
                    ASSERT_EQ (stem->size(), (size_t) 2 * BandSong::length) << name;
                    const float v = (*stem)[(size_t) (channel * BandSong::length + i)];
                    ASSERT_TRUE (std::isfinite (v)) << name;
                    sum += v;
                }
                worst = std::max (worst, std::abs (sum - input[(size_t) i]));
                songPeak = std::max (songPeak, (double) std::abs (input[(size_t) i]));
            }
        }
        EXPECT_LT (worst, 1e-3 * songPeak);
    }
}
