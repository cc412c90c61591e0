// A song separated into 4 and into 6 stems with the networks the build installs, end to end as the
// program does it: "Generate Stems" runs the "Separate Tracks" job on the job pool, the stems become
// the song's stem mixer, and saving the song writes them as files into its song folder's "stems".
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/SongDocument.h"
#include "support/BandSongSignal.h"
#include "support/StemSeparationRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shipped_models_on_the_job_pool
{
/** The program's models and settings around one song file in its song folder, with the stems
    saved into that folder and the installed networks as the separation models.
*/
struct ProgramWithASong : lyrevale::test::StemSeparationRig
{
    explicit ProgramWithASong (int quality)
    {
        auto& settings = context.settings->appSettings;
        settings.setProperty (IDs::StemModelDir, juce::String (LYREVALE_STEM_MODEL_DIR), nullptr);
        settings.setProperty (IDs::SaveStemsToSongFolder, true, nullptr);
        settings.setProperty (IDs::StemQuality, quality, nullptr);

        audio.sampleRate = 44100.0;
        audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (
            // A quieter band than the default (peaks below 0.7), so that no stem clips when it is saved.
            new ReferenceCountedBuffer ("song", 44100.0, lyrevale::test::makeBandSong (songLength, { 0.2, 0.3, 0.08, 0.12 }, 11)), 44100.0);
        songFile.getParentDirectory().createDirectory();
        context.shownSong = &song;
    }

    ~ProgramWithASong()
    {
        // The song document goes before the rig's models: nothing may still work on it then.
        waitUntilIdle();
        context.shownSong = nullptr;
    }

    bool waitUntilIdle (const std::function<void()>& whileWaiting = {})
    {
        return StemSeparationRig::waitUntilIdle (300000, whileWaiting);
    }

    const juce::AudioBuffer<float>& songAudio() const { return audio.memorySource->getBuffer()->audio; }

    static constexpr int songLength = 6 * 44100;

    const juce::File songFile = root / "Songs/Band/Band Song.lvsong/Band Song.song";
    SongDocument song { audio, songFile };
};

juce::StringArray sortedFileNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}
} // namespace shipped_models_on_the_job_pool

using namespace shipped_models_on_the_job_pool;

TEST (ShippedStemModels, SeparateASongOnTheJobPoolAndSaveItsStemsIntoItsSongFolder)
{
    struct Case
    {
        int stemCount;
        const char* modelFile;
        int quality; // 1 ("highest") cuts the song into two overlapping chunks, 0 into one
        juce::StringArray files;
    };
    const Case cases[] = {
        { 4, "assets4.dat", 1, { "Bass.flac", "Drums.flac", "the rest.flac", "Vocals.flac" } },
        { 6,
          "assets3.dat",
          0,
          { "Bass.flac", "Drums.flac", "Guitar.flac", "Piano.flac", "the rest.flac", "Vocals.flac" } },
    };

    const auto installed = juce::StringArray::fromTokens (LYREVALE_STEM_MODEL_FILES, ",", {});
    if (installed.isEmpty())
        GTEST_SKIP() << "no stem network ships with this build";

    for (const auto& c : cases)
    {
        if (!installed.contains (c.modelFile))
            continue; // not shipped
        SCOPED_TRACE (c.modelFile);
        ProgramWithASong program (c.quality);

        // All of the model's stems, as the "Generate Stems" dialog asks for them.
        const auto names = stemnames::forCount (c.stemCount);
        ASSERT_TRUE (program.stems.GenerateStems (names, c.stemCount));
        ASSERT_EQ (program.pool.getTasks().size(), 1u);
        const auto task = program.pool.getTasks()[0];
        EXPECT_EQ (task->getName(), "Separate Tracks");

        // The gauge's view of the job: its progress only grows, within 0 to 1.
        std::vector<double> seen;
        const auto watchProgress = [&]
        {
            const auto progress = task->getProgress();
            if (seen.empty() || seen.back() != progress)
                seen.push_back (progress);
        };
        ASSERT_TRUE (program.waitUntilIdle (watchProgress));
        watchProgress();
        EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
        EXPECT_GE (seen.front(), 0.0);
        EXPECT_DOUBLE_EQ (seen.back(), 1.0);
        EXPECT_EQ (task->getState(), ProgressMonitorTask::showRemainingTime)
            << "the separation gives its remaining time";
        EXPECT_FALSE (task->isAborted());

        EXPECT_TRUE (program.context.dialogs.shown.empty()) << "no failure reported";
        ASSERT_TRUE (program.stems.hasStemMixer());
        EXPECT_EQ (program.stems.getStemMixer()->getNumTracks(), c.stemCount);
        EXPECT_FALSE (program.stems.areStemsSaved());

        // Saving the song writes the stems into its song folder, one file per stem.
        program.stems.saveStemsWithSongInfo();
        ASSERT_TRUE (program.waitUntilIdle());
        EXPECT_TRUE (program.stems.areStemsSaved());
        const auto folder = program.songFile.getParentDirectory().getChildFile ("stems");
        auto expected = c.files;
        expected.sort (false);
        ASSERT_EQ (sortedFileNames (folder), expected);
        EXPECT_FALSE ((program.root / "Cache").exists()) << "nothing written into the stem cache";

        // Each file holds the whole song at its rate, and together they give the song back.
        const auto& song = program.songAudio();
        juce::AudioBuffer<float> sum (2, ProgramWithASong::songLength);
        sum.clear();
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        int stemsWithSound = 0;
        for (const auto& name : c.files)
        {
            SCOPED_TRACE (name.toStdString());
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile (name)));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->sampleRate, 44100.0);
            EXPECT_EQ (reader->numChannels, 2u);
            ASSERT_EQ (reader->lengthInSamples, (juce::int64) ProgramWithASong::songLength);

            juce::AudioBuffer<float> stem (2, ProgramWithASong::songLength);
            ASSERT_TRUE (reader->read (&stem, 0, ProgramWithASong::songLength, 0, true, true));
            if (stem.getRMSLevel (0, 0, stem.getNumSamples()) > 1e-3f * song.getRMSLevel (0, 0, song.getNumSamples()))
                ++stemsWithSound;
            for (int channel = 0; channel < 2; ++channel)
                sum.addFrom (channel, 0, stem, channel, 0, ProgramWithASong::songLength);
        }
        EXPECT_GE (stemsWithSound, 2) << "the song is shared out among its stems";

        float worst = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < ProgramWithASong::songLength; ++i)
                worst = std::max (worst, std::abs (sum.getSample (channel, i) - song.getSample (channel, i)));
        // The networks' stems add up to 1e-3 of the song's peak; each 16-bit file adds its rounding.
        EXPECT_LT (worst, 1e-3f * song.getMagnitude (0, ProgramWithASong::songLength) + (float) c.stemCount / 32768.0f);
    }
}
