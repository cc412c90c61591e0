// The stem separation networks the build installs into the program's data folder ("assets4.dat" and
// "assets3.dat", those that ship): they load with the processor DSP and give stems that add up to
// the song.
#include "stems/Quillon_Backend.h"
#include "support/BandSongSignal.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shipped_stem_model_tests
{
juce::File installedModel (const char* name)
{
    return juce::File (LYREVALE_STEM_MODEL_DIR).getChildFile (name);
}

/** Ten seconds of a small band, panned apart. */
struct BandSong
{
    static constexpr int length = 441000;

    const juce::AudioBuffer<float> buffer = lyrevale::test::makeBandSong (length, {}, 7);
    const float* pointers[2] = { buffer.getReadPointer (0), buffer.getReadPointer (1) };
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
            const float* input = song.pointers[channel];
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
