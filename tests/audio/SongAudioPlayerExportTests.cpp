#include "audio/AudioFileLoader.h"
#include "audio/ExportAudioBackgroundThread.h"
#include "audio/LameEncoder.h"
#include "audio/MetronomeAudioSource.h"
#include "audio/MetronomeController.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/SongAudioPlayer.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/SongInfoDataModel.h"
#include "support/BeatGridFixtures.h"
#include "support/ClickDetection.h"
#include "support/DspTestRig.h"
#include "support/LogCapture.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedWorkingFolder.h"
#include "support/SongPlayerRig.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

using lyrevale::test::makeStereoSine;
using lyrevale::test::SongPlayerRig;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

namespace
{
constexpr double rate = 44100.0;
constexpr double toneHz = 440.0;
constexpr double songSeconds = 4.0;

/** Sets the search path for one test and puts the old one back (and forgets the encoder found). */
class ScopedSearchPath
{
public:
    explicit ScopedSearchPath (const juce::String& value)
    {
        if (const auto* old = std::getenv ("PATH"))
            previous = juce::String (old);
        ::setenv ("PATH", value.toRawUTF8(), 1);
        releaseLameEncoderFormat();
    }

    ~ScopedSearchPath()
    {
        if (previous.has_value())
            ::setenv ("PATH", previous->toRawUTF8(), 1);
        else
            ::unsetenv ("PATH");
        releaseLameEncoderFormat();
    }

private:
    std::optional<juce::String> previous;
};

struct ReadBack
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

ReadBack readBack (const juce::File& file)
{
    auto reader = AudioFileLoader::createReaderFor (file, 0.0);
    if (reader == nullptr)
        return {};
    return { lyrevale::test::readWholeFile (*reader), reader->sampleRate };
}

/** Sets a variable of the test's environment, which the programs it starts inherit, and puts back
    what it was.
*/
struct ScopedEnvironmentValue
{
    ScopedEnvironmentValue (const char* nameToSet, const char* value) : name (nameToSet)
    {
        if (const auto* old = std::getenv (name))
            previous = old;
        ::setenv (name, value, 1);
    }

    ~ScopedEnvironmentValue()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

/** What ffprobe reads of an audio file: its stream, its length in seconds and its title, artist and
    album tags, as "key=value" lines.
*/
juce::String probeAudio (const juce::File& file)
{
    juce::ChildProcess probe;
    if (!probe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_name,channels,sample_rate:format=duration:"
                                          "format_tags=title,artist,album:stream_tags=title,artist,album",
                                          "-of", "default=noprint_wrappers=1", file.getFullPathName() }))
        return "ffprobe could not be started";
    const auto output = probe.readAllProcessOutput();
    return probe.getExitCode() == 0 ? output : "ffprobe failed: " + output;
}

/** The value of a "key=value" line of probeAudio's answer (tags are looked up without case). */
juce::String probedValue (const juce::String& probed, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (probed))
        if (line.upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase (key))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return {};
}

/** Turns the message loop until the condition holds; false when it still does not after a minute,
    far longer than anything here takes unless it is broken.
*/
template <typename Condition>
bool dispatchUntil (Condition&& condition)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
    while (!condition() && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

/** What the modal window on top says (its title and message), empty when there is none. */
juce::String modalWindowText()
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    return modal != nullptr ? modal->getDescription() : juce::String();
}

class SongAudioPlayerExportTest : public ::testing::Test
{
protected:
    SongAudioPlayerExportTest()
    {
        rig.loadSong (makeStereoSine (toneHz, songSeconds));
        rig.render (2048);
    }

    ~SongAudioPlayerExportTest() override { releaseLameEncoderFormat(); }

    // The export's progress window is laid out, though never shown, and that needs a display.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display: run under xvfb-run";
    }

    /** Speed and pitch as the user sets them, taken by the processor with the next blocks. */
    void setSpeedAndPitch (float speed, int semitones)
    {
        rig.dsp.setSpeed (speed, nullptr);
        rig.dsp.setPitch (0, semitones, 0);
        rig.render (2048);
    }

    /** A folder on a search path whose "lame" runs the given shell script body. */
    juce::File makeEncoderFolder (const juce::String& scriptBody)
    {
        return folder.writeScript ("bin/lame", scriptBody).getParentDirectory();
    }

    /** A search path whose "lame" notes each run in the file "started", then holds its encode
        (growing its MP3 file meanwhile, as an encoder at work does) until the file "go" appears, then
        writes "encoded" and ends with `ending`. Released by nobody, it gives up after half a minute
        and writes "never released" instead. The system's programs come after it.
    */
    juce::String makeHeldEncoderPath (const juce::String& ending)
    {
        const juce::String script ("if [ \"$1\" = \"--version\" ]; then echo 'LAME 3.100'; exit 0; fi\n"
                                   "for last; do :; done\n"
                                   "echo run >> \"@STARTED@\"\n"
                                   "i=0\n"
                                   "while [ ! -f \"@GO@\" ] && [ $i -lt 3000 ]; do\n"
                                   "    printf . >> \"$last\"; sleep 0.01; i=$((i+1))\n"
                                   "done\n"
                                   "if [ -f \"@GO@\" ]; then echo encoded > \"$last\";\n"
                                   "else echo 'never released' > \"$last\"; fi\n");
        const auto bin = makeEncoderFolder (script.replace ("@STARTED@", (folder / "started").getFullPathName())
                                                .replace ("@GO@", (folder / "go").getFullPathName()) +
                                            ending);
        return bin.getFullPathName() + ":/usr/bin:/bin";
    }

    juce::StringArray listFolder (const juce::String& name) const
    {
        juce::StringArray names;
        for (const auto& file : (folder / name).findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    std::vector<lyrevale::test::ScriptedUserDialogs::Shown> errorBoxes() const
    {
        return rig.context.dialogs.shownOfKind (Kind::notice);
    }

    SongPlayerRig rig;
    lyrevale::test::TemporaryFolder folder;
};
} // namespace

TEST_F (SongAudioPlayerExportTest, WritesTheSongAtTheSetSpeedAndPitchInEveryFormat)
{
    setSpeedAndPitch (1.5f, 2);
    const auto shiftedHz = toneHz * std::pow (2.0, 2.0 / 12.0);
    const auto expectedSeconds = songSeconds / 1.5;

    for (const auto* name : { "song.wav", "song.flac", "song.ogg", "song.mp3" })
    {
        SCOPED_TRACE (name);
        const auto file = folder / ("out/" + juce::String (name));
        if (file.hasFileExtension ("mp3") && !lameExists())
        {
            ADD_FAILURE() << "the lame program is not installed (scripts/setup installs it)";
            continue;
        }

        rig.player->ExportAudioToFile (file.getFullPathName(), false, 0);

        const auto audio = readBack (file);
        ASSERT_EQ (audio.samples.getNumChannels(), 2);
        EXPECT_EQ (audio.sampleRate, rate);

        // Within one block of 441 samples; an MP3 decoder adds the encoder's own padding.
        const auto seconds = audio.samples.getNumSamples() / audio.sampleRate;
        EXPECT_NEAR (seconds, expectedSeconds, file.hasFileExtension ("mp3") ? 0.15 : 441.0 / rate);

        // The middle of the file: the shifted tone, not the original one.
        const auto middle = audio.samples.getNumSamples() / 2;
        const auto* samples = audio.samples.getReadPointer (0, middle - 4096);
        EXPECT_GT (lyrevale::test::measureToneAmplitude (samples, 8192, shiftedHz, rate), 0.3);
        EXPECT_LT (lyrevale::test::measureToneAmplitude (samples, 8192, toneHz, rate), 0.05);
    }

    EXPECT_TRUE (errorBoxes().empty());
    EXPECT_TRUE (rig.player->getExportLog().isEmpty()) << "a successful export clears its log";
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "song.flac", "song.mp3", "song.ogg", "song.wav" }))
        << "no temporary file is left";
}

// The files are for other programs: ffprobe reads each one as the format it is named for, with the
// song's title, artist and album in every format that carries them (a WAV file has no place for them).
TEST_F (SongAudioPlayerExportTest, EveryFormatIsReadByFfprobeWithTheSongsTags)
{
    const auto songFile = folder / "Music/Tune.wav";
    ASSERT_TRUE (songFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (lyrevale::test::writeAudioFile (songFile, makeStereoSine (toneHz, songSeconds), rate).wasOk());
    SongInfoDataModel songInfo;
    rig.context.store.add (songInfo);
    songInfo.primaryAudioFileChanged (songFile.getFullPathName());
    // Accented letters too, from a program started without a UTF-8 locale: the MP3 encoder reads its
    // arguments in the locale's encoding.
    const auto title = juce::String::fromUTF8 ("Caf\xc3\xa9 Fin\xc3\xa9");
    const ScopedEnvironmentValue plainLocale ("LC_ALL", "C");
    songInfo.setSongInfo (title, "Time Out", "The Quartet");
    ASSERT_NE (songInfo.getTrackInfo(), nullptr);

    struct Case
    {
        const char* name;
        const char* codec;
        bool tagged; ///< the format carries the song's texts
    };

    for (const auto& c : { Case { "song.wav", "pcm_s16le", false }, Case { "song.flac", "flac", true },
                           Case { "song.ogg", "vorbis", true }, Case { "song.mp3", "mp3", true } })
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / ("out/" + juce::String (c.name));
        if (file.hasFileExtension ("mp3") && !lameExists())
        {
            ADD_FAILURE() << "the lame program is not installed (scripts/setup installs it)";
            continue;
        }

        rig.player->ExportAudioToFile (file.getFullPathName(), false, 0);
        ASSERT_TRUE (errorBoxes().empty());

        const auto probed = probeAudio (file);
        SCOPED_TRACE (probed);
        EXPECT_EQ (probedValue (probed, "codec_name"), c.codec);
        EXPECT_EQ (probedValue (probed, "channels"), "2");
        EXPECT_EQ (probedValue (probed, "sample_rate"), "44100");
        EXPECT_NEAR (probedValue (probed, "duration").getDoubleValue(), songSeconds, 0.1);
        if (!file.hasFileExtension ("mp3"))
        {
            EXPECT_NEAR (readBack (file).samples.getNumSamples(), songSeconds * rate, 441.0) << "every sample is there";
        }

        if (c.tagged)
        {
            EXPECT_EQ (probedValue (probed, "TAG:title"), title);
            EXPECT_EQ (probedValue (probed, "TAG:artist"), "The Quartet");
            EXPECT_EQ (probedValue (probed, "TAG:album"), "Time Out");
        }
    }

    rig.context.store.UnregisterDataModel (SongInfoDataModel::storeName);
}

// The song's texts go into a FLAC file once its samples are written: a disk that fills up then
// fails the export as it would fail the samples.
TEST_F (SongAudioPlayerExportTest, AFlacFileWhoseTagsFindNoRoomFailsTheExport)
{
    const auto songFile = folder / "Music/Tune.wav";
    ASSERT_TRUE (songFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (lyrevale::test::writeAudioFile (songFile, makeStereoSine (toneHz, songSeconds), rate).wasOk());
    SongInfoDataModel songInfo;
    songInfo.primaryAudioFileChanged (songFile.getFullPathName());
    songInfo.setSongInfo (juce::String::repeatedString ("Take Five ", 200), "Time Out", "The Quartet");

    // How large the file is without its texts, and with them.
    const auto untagged = folder / "sizes/untagged.flac";
    rig.player->ExportAudioToFile (untagged.getFullPathName(), false, 0);
    rig.context.store.add (songInfo);
    const auto tagged = folder / "sizes/tagged.flac";
    rig.player->ExportAudioToFile (tagged.getFullPathName(), false, 0);
    ASSERT_TRUE (errorBoxes().empty());
    ASSERT_GT (tagged.getSize(), untagged.getSize() + 1000);

    const auto destination = folder.write ("out/Tune.flac", "the previous export");
    {
        const lyrevale::test::ScopedFileSizeLimit limit ((rlim_t) (untagged.getSize() + 500));
        ASSERT_TRUE (limit.isActive());
        rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
    }

    EXPECT_EQ (destination.loadFileAsString(), "the previous export");
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.flac" })) << "the partial file is removed";
    const auto boxes = errorBoxes();
    ASSERT_EQ (boxes.size(), 1u) << "the failure is reported, never success";
    EXPECT_TRUE (boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
    rig.context.store.UnregisterDataModel (SongInfoDataModel::storeName);
}

TEST_F (SongAudioPlayerExportTest, TheWholeSongIsExportedToItsLastSampleAtEverySpeedAndPitch)
{
    struct Case
    {
        float speed;
        int semitones;
    };

    for (const auto c : { Case { 0.5f, 0 }, Case { 1.0f, 0 }, Case { 1.5f, 0 }, Case { 0.5f, -12 }, Case { 1.0f, -12 } })
    {
        SCOPED_TRACE ("speed " + juce::String (c.speed) + ", " + juce::String (c.semitones) + " semitones");
        setSpeedAndPitch (c.speed, c.semitones);

        const auto file = folder / "out/whole.wav";
        rig.player->ExportAudioToFile (file.getFullPathName(), false, 0);
        const auto audio = readBack (file);
        ASSERT_EQ (audio.samples.getNumChannels(), 2);

        const auto expected = songSeconds * rate / c.speed;
        EXPECT_NEAR (audio.samples.getNumSamples(), expected, 441.0) << "the length within one block";

        // The song's last 100 ms are heard: the stretcher gave up everything it held.
        const auto tail = (int) (0.1 * rate);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_GT (audio.samples.getRMSLevel (channel, audio.samples.getNumSamples() - tail, tail), 0.2f);
    }
}

TEST (SongAudioPlayerExport, TheSongIsExportedFromWhicheverOutputsItPlaysOn)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display: run under xvfb-run";

    // A four-output device with the clicks on outputs 1-2 and the song on 3-4.
    lyrevale::test::TemporaryFolder folder;
    SongPlayerRig wide (SongPlayerRig::makeSpeakers (rate, 512, 4));
    auto& manager = *wide.engine->getDeviceManager();
    juce::BigInteger clickOutputs, songOutputs;
    clickOutputs.setRange (0, 2, true);
    songOutputs.setRange (2, 2, true);
    manager.setMainOutputChannels (songOutputs, false);
    manager.setMetronomeOutputChannels (clickOutputs, false);
    ASSERT_EQ (manager.getMainChannelIndices(), (std::vector<int> { 2, 3 }));

    wide.loadSong (makeStereoSine (toneHz, 1.0));
    wide.render (2048);

    const auto file = folder / "out/wide.wav";
    wide.player->ExportAudioToFile (file.getFullPathName(), false, 0);
    const auto audio = readBack (file);
    ASSERT_EQ (audio.samples.getNumChannels(), 2);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_GT (lyrevale::test::measureToneAmplitude (audio.samples, channel, audio.samples.getNumSamples() / 2,
                                                         toneHz, rate),
                   0.3)
            << "channel " << channel;
}

TEST_F (SongAudioPlayerExportTest, TheDialogProposesTheStoredChoicesAndExportsTheLoopOnce)
{
    auto& settings = *rig.context.settings;
    settings.setLastExportAudioDir (folder / "exports");
    rig.transport.setLoopRegion ({ 1.0f, 2.5f }, nullptr);
    rig.transport.setLooping (true, nullptr);
    rig.render (2048);

    const auto path = (folder / "exports/loop.wav").getFullPathName();
    AudioExportOptions chosen;
    chosen.currentLoopOnly = true;
    chosen.format = "wav";
    chosen.qualityIndex = 0;
    rig.context.dialogs.exportAudioAnswers.push_back ({ 1, path, chosen });

    rig.player->ExportAudioShowDialog();

    ASSERT_EQ (rig.context.dialogs.exportOptionsShown.size(), 1u);
    const auto& proposed = rig.context.dialogs.exportOptionsShown[0];
    EXPECT_TRUE (proposed.currentLoopOnly) << "looping preselects the current loop";
    EXPECT_EQ (proposed.format, "flac");
    EXPECT_EQ (proposed.qualityIndex, 5);
    EXPECT_EQ (rig.context.dialogs.shownOfKind (Kind::exportAudio)[0].message,
               (folder / "exports/song.flac").getFullPathName());

    EXPECT_EQ (settings.appSettings.getProperty (IDs::AudioExportFormat).toString(), "wav");
    EXPECT_EQ ((int) settings.appSettings.getProperty (IDs::AudioExportQ), 0);

    const auto audio = readBack (juce::File (path));
    const auto loopSamples = (int) ((float) rate * 2.5f) - (int) ((float) rate * 1.0f);
    EXPECT_NEAR (audio.samples.getNumSamples(), loopSamples, 0.02 * rate) << "the loop region once";
    EXPECT_GT (lyrevale::test::measureToneAmplitude (audio.samples, 0, audio.samples.getNumSamples() / 2, toneHz, rate),
               0.3);
}

TEST_F (SongAudioPlayerExportTest, ALoopThatHoldsNoAudioIsNotExportedAndTheUserIsTold)
{
    // Looping can be on over an empty loop (a song without bars gets no default loop); the loop
    // export then has nothing to write and must neither replace the chosen file nor report success.
    struct Case
    {
        const char* name;
        juce::Range<float> loop;
    };

    for (const auto& c : { Case { "an empty loop at the start", { 0.0f, 0.0f } },
                           Case { "an empty loop inside the song", { 2.0f, 2.0f } },
                           Case { "a loop after the song's end", { 5.0f, 6.0f } } })
    {
        SCOPED_TRACE (c.name);
        rig.context.dialogs.reset();
        rig.transport.loopRegion = c.loop;
        rig.transport.setLooping (true, nullptr);
        rig.render (2048);

        const auto destination = folder.write ("out/Loop.wav", "the previous export");
        rig.player->ExportAudioToFile (destination.getFullPathName(), true, 0);

        EXPECT_EQ (destination.loadFileAsString(), "the previous export");
        EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Loop.wav" }));
        EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";

        const auto boxes = errorBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].title, "Export Error");
        EXPECT_EQ (boxes[0].message, "The current loop holds no audio to export.");
    }

    // The song plays on as before.
    rig.transport.setLooping (false, nullptr);
    EXPECT_FALSE (rig.player->isExporting());
}

// The song plays from its first samples on while its file is still being read, and past what has
// been read it stands still in silence: an export then would write silence or a song out of time.
TEST_F (SongAudioPlayerExportTest, ASongStillLoadingIsNotExportedUntilItHasLoaded)
{
    const auto length = (int) (songSeconds * rate);
    ReferenceCountedBuffer::Ptr buffer (new ReferenceCountedBuffer ("song", rate, 2, length, length / 2));
    const auto tone = makeStereoSine (toneHz, songSeconds);
    for (int channel = 0; channel < 2; ++channel)
        buffer->audio.copyFrom (channel, 0, tone, channel, 0, length);
    rig.audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0);
    rig.player->usePrimaryAudio();
    rig.render (2048);

    const auto destination = folder.write ("out/Tune.wav", "the previous export");
    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);

    EXPECT_EQ (destination.loadFileAsString(), "the previous export");
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.wav" }));
    EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";
    const auto boxes = errorBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Export Error");
    EXPECT_EQ (boxes[0].message, "The song is still loading: it can be exported once it has loaded.");

    // Loaded to its end, the whole song is exported.
    buffer->publishNumSamplesLoaded (length);
    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
    EXPECT_EQ (errorBoxes().size(), 1u);
    const auto audio = readBack (destination);
    ASSERT_EQ (audio.samples.getNumChannels(), 2);
    EXPECT_NEAR (audio.samples.getNumSamples(), length, 441.0);
    const auto tail = (int) (0.5 * rate);
    EXPECT_GT (audio.samples.getRMSLevel (0, audio.samples.getNumSamples() - tail, tail), 0.2f);
}

// A song of stems (a folder of stem files opened as a song) plays through its stem mixer from the
// moment every stem's reading has begun: while any stem is still being read, an export would write
// that stem as silence and report success.
TEST_F (SongAudioPlayerExportTest, ASongOfStemsStillLoadingIsNotExportedUntilEveryStemHasLoaded)
{
    const auto length = (int) (songSeconds * rate);
    const auto tone = makeStereoSine (toneHz, songSeconds);
    std::vector<ReferenceCountedBuffer::Ptr> buffers;
    std::vector<MultiMixer::SourcePtr> tracks;
    for (const auto loaded : { length, length / 2 })
    {
        ReferenceCountedBuffer::Ptr buffer (new ReferenceCountedBuffer ("stem", rate, 2, length, loaded));
        for (int channel = 0; channel < 2; ++channel)
            buffer->audio.copyFrom (channel, 0, tone, channel, 0, length);
        buffers.push_back (buffer);
        tracks.push_back (std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0));
    }
    auto mixer = std::make_shared<MultiMixer> (rate);
    mixer->setTrackBuffers (tracks, { 2, 2 });
    mixer->setTrackMuted (0, true);
    rig.audio.stemMixer = mixer;
    rig.player->useStemAudio();
    rig.render (2048);

    const auto destination = folder.write ("out/Tune.wav", "the previous export");
    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);

    EXPECT_EQ (destination.loadFileAsString(), "the previous export");
    EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";
    const auto boxes = errorBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].message, "The song is still loading: it can be exported once it has loaded.");

    // With the last stem read to its end, the song is exported with that stem's sound to its end.
    buffers[1]->publishNumSamplesLoaded (length);
    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
    EXPECT_EQ (errorBoxes().size(), 1u);
    const auto audio = readBack (destination);
    ASSERT_EQ (audio.samples.getNumChannels(), 2);
    EXPECT_NEAR (audio.samples.getNumSamples(), length, 441.0);
    const auto tail = (int) (0.5 * rate);
    EXPECT_GT (audio.samples.getRMSLevel (0, audio.samples.getNumSamples() - tail, tail), 0.1f);
}

TEST_F (SongAudioPlayerExportTest, DialogAnswersThatExportNothing)
{
    struct Case
    {
        int result;
        const char* path;
        const char* error; ///< the error box's text, or nothing
    };

    for (const auto& c : { Case { 0, "", nullptr },
                           Case { 1, "exports/song.wav", "The filename 'exports/song.wav' is not a valid filename" },
                           Case { 1, "song.wav", "The filename 'song.wav' is not a valid filename" } })
    {
        SCOPED_TRACE (c.path);
        rig.context.dialogs.reset();
        rig.context.dialogs.exportAudioAnswers.push_back ({ c.result, c.path, AudioExportOptions() });

        rig.player->ExportAudioShowDialog();

        const auto boxes = errorBoxes();
        if (c.error == nullptr)
        {
            EXPECT_TRUE (boxes.empty());
        }
        else
        {
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].title, "Export Error");
            EXPECT_EQ (boxes[0].message, c.error);
        }
        EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";
        EXPECT_FALSE (rig.context.settings->appSettings.hasProperty (IDs::AudioExportFormat));
    }
}

TEST_F (SongAudioPlayerExportTest, AnMp3WithoutTheEncoderIsWrittenAsWav)
{
    lyrevale::test::LogCapture log;
    const ScopedSearchPath noPrograms ((folder / "empty").getFullPathName());
    ASSERT_FALSE (lameExists());

    rig.player->ExportAudioToFile ((folder / "out/Tune.MP3").getFullPathName(), false, 0);

    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.wav" }));
    EXPECT_GT (readBack (folder / "out/Tune.wav").samples.getNumSamples(), 0);
    EXPECT_TRUE (errorBoxes().empty());
    EXPECT_TRUE (log.contains ("Export: no encoder found for '.MP3' (lame missing/quarantined?), falling back to wav"));
}

// A song or file name that starts with '~' is a name, not a home folder: the proposed file and
// the WAV written for an MP3 without the encoder stay in the chosen folder, instead of going to
// the program's working folder.
TEST_F (SongAudioPlayerExportTest, ANameThatStartsWithATildeStaysInTheChosenFolder)
{
    // A file that went astray would land here.
    const lyrevale::test::ScopedWorkingFolder working (folder.makeFolder ("working"));

    rig.audio.audioFilename = (folder / "Music/~Demo.flac").getFullPathName();
    rig.context.settings->setLastExportAudioDir (folder / "exports");
    rig.context.settings->setAudioExportFormat ("wav", 0);
    AudioExportOptions wav;
    wav.format = "wav";
    rig.context.dialogs.exportAudioAnswers.push_back ({ 0, {}, wav });
    rig.player->ExportAudioShowDialog();
    const auto proposals = rig.context.dialogs.shownOfKind (Kind::exportAudio);
    ASSERT_EQ (proposals.size(), 1u);
    EXPECT_EQ (proposals[0].message, (folder / "exports/~Demo.wav").getFullPathName());

    {
        const ScopedSearchPath noPrograms ((folder / "empty").getFullPathName());
        folder.write ("out/~Old.wav", "keep me");
        rig.player->ExportAudioToFile ((folder / "out/~Tune.mp3").getFullPathName(), false, 0);
        rig.player->ExportAudioToFile ((folder / "out/~Old.mp3").getFullPathName(), false, 0);
    }
    EXPECT_TRUE (errorBoxes().empty());
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "~Old (export).wav", "~Old.wav", "~Tune.wav" }));
    EXPECT_GT (readBack (folder / "out/~Tune.wav").samples.getNumSamples(), 0);
    EXPECT_EQ ((folder / "out/~Old.wav").loadFileAsString(), "keep me");
    EXPECT_TRUE (listFolder ("working").isEmpty()) << listFolder ("working").joinIntoString (", ");
}

// A dot in the song's name is part of it: "Mr. Brightside" is proposed as "Mr. Brightside.wav",
// not "Mr.wav", and so is the name beside it when that is the song's own file.
TEST_F (SongAudioPlayerExportTest, TheProposedNameKeepsADotInTheSongsName)
{
    rig.context.settings->setLastExportAudioDir (folder / "exports");
    rig.context.settings->setAudioExportFormat ("wav", 0);
    AudioExportOptions wav;
    wav.format = "wav";
    const auto propose = [&]
    {
        rig.context.dialogs.reset();
        rig.context.dialogs.exportAudioAnswers.push_back ({ 0, {}, wav });
        rig.player->ExportAudioShowDialog();
        const auto shown = rig.context.dialogs.shownOfKind (Kind::exportAudio);
        return shown.size() == 1 ? shown[0].message : juce::String();
    };

    rig.audio.audioFilename = (folder / "Music/Mr. Brightside.flac").getFullPathName();
    EXPECT_EQ (propose(), (folder / "exports/Mr. Brightside.wav").getFullPathName());

    rig.audio.audioFilename = (folder / "exports/Mr. Brightside.wav").getFullPathName();
    EXPECT_EQ (propose(), (folder / "exports/Mr. Brightside (export).wav").getFullPathName());
}

TEST_F (SongAudioPlayerExportTest, AFailedExportLeavesTheExistingFileAndReportsWhy)
{
    lyrevale::test::LogCapture log;
    const auto bin = makeEncoderFolder ("exit 1");
    const ScopedSearchPath failingEncoder (bin.getFullPathName());
    ASSERT_TRUE (lameExists());

    const auto destination = folder.write ("out/Tune.mp3", "the previous export");

    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);

    EXPECT_EQ (destination.loadFileAsString(), "the previous export");
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.mp3" })) << "the partial file is removed";

    const auto boxes = errorBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Export Error");
    EXPECT_TRUE (boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
    EXPECT_TRUE (boxes[0].message.contains ("The MP3 encoder could not be started. Antivirus software may be "
                                            "blocking it.\nTry adding an antivirus exclusion for:\n" +
                                            bin.getChildFile ("lame").getFullPathName()));

    EXPECT_TRUE (log.contains ("==== Audio Export FAILED ===="));
    EXPECT_TRUE (log.contains ("  thread: completed"));
    EXPECT_TRUE (log.contains ("  canceled: 0"));
    EXPECT_TRUE (log.containsText ("  lame spawn test: started=1  ranOk=0  exeExists=1  exe=" +
                                   bin.getChildFile ("lame").getFullPathName()));
    EXPECT_TRUE (rig.player->getExportLog().isEmpty()) << "the failure block took the lines";
}

// The folders an export made for its file go again when it fails: a failed export changes nothing.
TEST_F (SongAudioPlayerExportTest, AFailedExportLeavesNoFolderItMadeForItsFile)
{
    const ScopedSearchPath failingEncoder (makeEncoderFolder ("exit 1").getFullPathName());
    ASSERT_TRUE (lameExists());
    folder.write ("out/kept.txt", "the user's");

    rig.player->ExportAudioToFile ((folder / "out/new/deeper/Tune.mp3").getFullPathName(), false, 0);

    ASSERT_EQ (errorBoxes().size(), 1u) << "the export failed";
    EXPECT_FALSE ((folder / "out/new").exists());
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "kept.txt" })) << "the folder that was there stays";
}

TEST_F (SongAudioPlayerExportTest, AnExportStoppedPartWayLeavesTheExistingFileAndSaysSo)
{
    // Quitting the application takes the progress window away while the song is being rendered:
    // what was rendered by then is only the start of the song.
    for (const bool existed : { true, false })
    {
        SCOPED_TRACE (existed ? "over an earlier export" : "to a new file");
        rig.context.dialogs.reset();
        rig.context.dialogs.dismissProgressWindows = true;
        lyrevale::test::LogCapture log;

        const auto destination = folder / "out/Tune.wav";
        if (existed)
            folder.write ("out/Tune.wav", "the previous export");

        rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);

        if (existed)
        {
            EXPECT_EQ (destination.loadFileAsString(), "the previous export");
            EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.wav" })) << "the partial file is removed";
        }
        else
        {
            EXPECT_FALSE (destination.exists());
            EXPECT_TRUE (listFolder ("out").isEmpty()) << "the partial file is removed";
        }

        const auto boxes = errorBoxes();
        ASSERT_EQ (boxes.size(), 1u) << "the stopped export is reported, never success";
        EXPECT_TRUE (boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
        EXPECT_TRUE (log.contains ("  canceled: 1"));
        destination.deleteFile();
    }
}

TEST_F (SongAudioPlayerExportTest, AnExportCutShortByAFullDiskLeavesTheExistingFileAndSaysSo)
{
    // The file that the disk fills up in: the export's own, or the WAV file into which the MP3
    // encoder's samples go first.
    struct Case
    {
        const char* name;
        const char* largestFile;
    };

    for (const auto& c : { Case { "Tune.wav", "Tune.wav" }, Case { "Tune.flac", "Tune.flac" },
                           Case { "Tune.mp3", "Tune.wav" } })
    {
        const auto* name = c.name;
        SCOPED_TRACE (name);
        rig.context.dialogs.reset();
        if (juce::File (name).hasFileExtension ("mp3") && !lameExists())
        {
            ADD_FAILURE() << "the lame program is not installed (scripts/setup installs it)";
            continue;
        }

        // How long the largest file is, from an export that has all the room it needs.
        const auto whole = folder / ("whole/" + juce::String (c.largestFile));
        rig.player->ExportAudioToFile (whole.getFullPathName(), false, 0);
        ASSERT_GT (whole.getSize(), 20000);
        ASSERT_TRUE (errorBoxes().empty());

        const auto destination = folder.write ("out/" + juce::String (name), "the previous export");

        // A size limit just short of that file fails its last writes, those made while it is
        // finished, as a disk that fills up at the end would.
        {
            const lyrevale::test::ScopedFileSizeLimit limit (whole.getSize() - 1000);
            ASSERT_TRUE (limit.isActive());
            rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
        }

        EXPECT_EQ (destination.loadFileAsString(), "the previous export");
        EXPECT_EQ (listFolder ("out"), juce::StringArray ({ name })) << "the partial file is removed";

        const auto boxes = errorBoxes();
        ASSERT_EQ (boxes.size(), 1u) << "the failure is reported, never success";
        EXPECT_TRUE (boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
        destination.deleteFile();
    }
}

TEST_F (SongAudioPlayerExportTest, AnEncoderThatExitsWithAnErrorFailsTheExportWithItsReport)
{
    // The program answers the version probe but fails the encoding, after writing a file.
    lyrevale::test::LogCapture log;
    const auto bin = makeEncoderFolder ("if [ \"$1\" = \"--version\" ]; then echo 'LAME 3.100'; exit 0; fi\n"
                                        "for last; do :; done\n"
                                        "echo 'half an mp3' > \"$last\"\n"
                                        "echo 'encoder broke down' >&2\n"
                                        "exit 3");
    const ScopedSearchPath failingEncoder (bin.getFullPathName());
    ASSERT_TRUE (lameExists());

    const auto destination = folder / "out/Tune.mp3";
    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);

    EXPECT_FALSE (destination.existsAsFile()) << "a failed encoder leaves no file behind";
    const auto boxes = errorBoxes();
    ASSERT_EQ (boxes.size(), 1u) << "the failure is reported, never success";
    EXPECT_TRUE (boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
    EXPECT_FALSE (boxes[0].message.contains ("could not be started")) << "the encoder did start";

    SCOPED_TRACE (log.getLines().joinIntoString ("\n"));
    EXPECT_TRUE (log.contains ("==== Audio Export FAILED ===="));
    EXPECT_TRUE (log.containsText ("  LAME cmd: /usr/bin/env LC_ALL=C.UTF-8 " + bin.getChildFile ("lame").getFullPathName()
                                   + " --quiet "));
    EXPECT_TRUE (log.containsText ("  LAME finished: 1, exit code: 3, temp wav size: "));
    EXPECT_TRUE (log.containsText ("  LAME output: encoder broke down"));
}

TEST_F (SongAudioPlayerExportTest, AnMp3IsEncodedBehindTheProgressWindowWhileTheMessageLoopGoesOn)
{
    struct Case
    {
        const char* name;
        const char* encoderEnding;
        bool closeTheSong; ///< the song is closed while the encoder runs
        bool succeeds;
    };

    // The song closed meanwhile comes last: the cases before need it.
    for (const auto& c : { Case { "the encode works", "exit 0", false, true },
                           Case { "the encoder fails", "echo 'encoder broke down' >&2; exit 3", false, false },
                           Case { "the song is closed meanwhile", "exit 0", true, true } })
    {
        SCOPED_TRACE (c.name);
        lyrevale::test::LogCapture log;
        rig.context.dialogs.reset();
        rig.context.dialogs.realProgressWindows = true;
        (folder / "started").deleteFile();
        (folder / "go").deleteFile();

        const ScopedSearchPath heldEncoder (makeHeldEncoderPath (c.encoderEnding));
        const auto destination = folder.write ("out/Tune.mp3", "the previous export");

        rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
        ASSERT_TRUE (dispatchUntil ([&] { return (folder / "started").existsAsFile(); })) << "the encoder never ran";

        // The encoder is at work: the export is not over, and the window says what goes on.
        EXPECT_TRUE (rig.player->isExporting());
        EXPECT_TRUE (dispatchUntil (
            [&] { return modalWindowText().contains (ExportAudioBackgroundThread::finishingMessage (destination)); }))
            << modalWindowText();

        // A message posted now is handled while the encoder still runs; it lets the encoder go on.
        bool handled = false, exportingThen = false;
        juce::String destinationThen;
        juce::MessageManager::callAsync (
            [&]
            {
                exportingThen = rig.player->isExporting();
                destinationThen = destination.loadFileAsString();
                if (c.closeTheSong)
                    rig.audio.clearAudio();
                (folder / "go").create();
                handled = true;
            });
        ASSERT_TRUE (dispatchUntil ([&] { return handled; }));
        EXPECT_TRUE (exportingThen) << "the encode ended before the message loop went on";
        EXPECT_EQ (destinationThen, "the previous export");

        // The result comes once the encoder has ended, and the window is gone by then.
        ASSERT_TRUE (dispatchUntil ([&] { return !rig.player->isExporting(); }));
        EXPECT_TRUE (
            dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.mp3" }));

        const auto boxes = errorBoxes();
        if (c.succeeds)
        {
            EXPECT_EQ (destination.loadFileAsString().trim(), "encoded");
            EXPECT_TRUE (boxes.empty());
        }
        else
        {
            EXPECT_EQ (destination.loadFileAsString(), "the previous export");
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_TRUE (
                boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
            EXPECT_FALSE (boxes[0].message.contains ("could not be started")) << "the encoder did start";
            EXPECT_TRUE (log.containsText ("  LAME finished: 1, exit code: 3, temp wav size: "));
            EXPECT_TRUE (log.containsText ("  LAME output: encoder broke down"));
        }
        destination.deleteFile();
    }
}

// The progress window keeps the user's mouse and keys from a second export, but a command mapped to
// a MIDI controller arrives all the same: it must not start another export over the running one.
TEST_F (SongAudioPlayerExportTest, AnExportAskedForWhileOneRunsLeavesTheRunningOneAlone)
{
    rig.context.dialogs.realProgressWindows = true;
    const ScopedSearchPath heldEncoder (makeHeldEncoderPath ("exit 0"));
    const auto destination = folder / "out/Tune.mp3";
    const auto second = folder / "out/Second.wav";

    rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
    ASSERT_TRUE (dispatchUntil ([&] { return (folder / "started").existsAsFile(); })) << "the encoder never ran";
    ASSERT_TRUE (rig.player->isExporting());

    AudioExportOptions wav;
    wav.format = "wav";
    rig.context.dialogs.exportAudioAnswers.push_back ({ 1, second.getFullPathName(), wav });
    rig.player->ExportAudioShowDialog();
    EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::exportAudio).empty()) << "no second dialog opens";

    rig.player->ExportAudioToFile (second.getFullPathName(), false, 0);
    const auto refusals = errorBoxes();
    ASSERT_EQ (refusals.size(), 1u) << "the request is answered";
    EXPECT_EQ (refusals[0].title, "Export Error");
    EXPECT_EQ (refusals[0].message, "An export is running: the audio can be exported again once it has finished.");

    (folder / "go").create();
    ASSERT_TRUE (dispatchUntil ([&] { return !rig.player->isExporting(); }));
    ASSERT_TRUE (
        dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    EXPECT_EQ (destination.loadFileAsString().trim(), "encoded") << "the running export finished its file";
    EXPECT_EQ (errorBoxes().size(), 1u) << "and reported no failure";
    EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.mp3" }));
    EXPECT_EQ ((folder / "started").loadFileAsString(), "run\n");
}

TEST_F (SongAudioPlayerExportTest, QuittingDuringAnMp3EncodeStopsTheEncoderAndLeavesTheExistingFile)
{
    struct Case
    {
        const char* name;
        bool playerGoes; ///< the program shuts down without the window being dismissed first
    };

    for (const auto& c : { Case { "the window is dismissed, as a quit does first", false },
                           Case { "the player goes, as at shutdown", true } })
    {
        SCOPED_TRACE (c.name);
        lyrevale::test::LogCapture log;
        clearEncoderLog();
        rig.context.dialogs.reset();
        rig.context.dialogs.realProgressWindows = true;
        (folder / "started").deleteFile();

        const ScopedSearchPath heldEncoder (makeHeldEncoderPath ("exit 0"));
        const auto destination = folder.write ("out/Tune.mp3", "the previous export");

        rig.player->ExportAudioToFile (destination.getFullPathName(), false, 0);
        ASSERT_TRUE (dispatchUntil ([&] { return (folder / "started").existsAsFile(); })) << "the encoder never ran";

        if (c.playerGoes)
        {
            rig.communicator.reset();
            rig.player.reset();
        }
        else
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            ASSERT_TRUE (dispatchUntil ([&] { return !rig.player->isExporting(); }));
        }

        ASSERT_TRUE (
            dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

        // The encoder was stopped, not left to finish or tried again; nothing of its file remains.
        EXPECT_EQ ((folder / "started").loadFileAsString(), "run\n");
        EXPECT_EQ (destination.loadFileAsString(), "the previous export");
        EXPECT_EQ (listFolder ("out"), juce::StringArray ({ "Tune.mp3" }));

        if (c.playerGoes)
        {
            EXPECT_TRUE (takeEncoderLog().contains ("LAME: the encode was stopped"));
            EXPECT_TRUE (errorBoxes().empty());
            continue; // the last case: the fixture has no player from here on
        }

        EXPECT_TRUE (log.contains ("  LAME: the encode was stopped"));
        EXPECT_TRUE (log.contains ("  canceled: 1"));
        EXPECT_FALSE (log.containsText ("lame spawn test")) << "a stopped encoder says nothing of its start";
        const auto boxes = errorBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_TRUE (
            boxes[0].message.startsWith ("Failed to save the audio to file:\n" + destination.getFullPathName()));
        EXPECT_TRUE (boxes[0].message.contains ("The export was stopped before the file was complete. Any file of "
                                                "that name was kept as it was."));
        EXPECT_FALSE (boxes[0].message.contains ("could not be started"));
    }
}

TEST_F (SongAudioPlayerExportTest, AWriterKeepsWorkingWhenTheCachedEncoderFormatIsReleased)
{
    lyrevale::test::LogCapture log;
    const auto bin = makeEncoderFolder ("for last; do :; done\necho 'encoded' > \"$last\"");
    const ScopedSearchPath encoder (bin.getFullPathName());

    auto format = getLameEncoderFormat();
    ASSERT_NE (format, nullptr);
    std::weak_ptr<juce::LAMEEncoderAudioFormat> watched = format;

    const auto destination = folder / "direct.mp3";
    {
        auto* stream = new juce::FileOutputStream (destination);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);

        // The engine shuts down and the cache lets go while an export still writes.
        releaseLameEncoderFormat();
        EXPECT_FALSE (watched.expired()) << "the holder keeps the format";
        format.reset();

        const auto block = makeStereoSine (toneHz, 0.1);
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()));
        writer.reset();
    }

    EXPECT_EQ (destination.loadFileAsString().trim(), "encoded");
    EXPECT_EQ (takeEncoderLog(), juce::StringArray()) << "a run that worked leaves no report";
    EXPECT_NE (getLameEncoderFormat(), nullptr) << "a new format is made on the next use";
}

TEST_F (SongAudioPlayerExportTest, PlaybackContinuesAsBeforeAfterAnExport)
{
    MetronomeAudioSource clicks;
    clicks.setUseBeatGrid (false);
    rig.player->getDspProcessor().setMetronomeSource (&clicks);
    rig.metronome.setAutoOnPlay (true);
    ASSERT_FALSE (rig.metronome.metronomeEnabled.get());

    rig.transport.setPlayheadTime (1.5, nullptr, false);
    rig.render (2048);
    const auto position = rig.player->getCurrentSource()->getNextReadPosition();

    for (const auto* name : { "a.wav", "missing-folder/b.flac" })
    {
        SCOPED_TRACE (name);
        rig.player->ExportAudioToFile ((folder / ("out/" + juce::String (name))).getFullPathName(), false, 0);
        EXPECT_TRUE ((folder / ("out/" + juce::String (name))).existsAsFile());

        EXPECT_FALSE (rig.player->isExporting());
        EXPECT_EQ (rig.player->getCurrentSource()->getNextReadPosition(), position);
        EXPECT_FALSE (rig.metronome.metronomeEnabled.get());
        EXPECT_TRUE (clicks.isFreeTempo()) << "the clicks follow the grid again only when they did before";
    }

    // The device callback renders the song again, from where it stood.
    rig.play();
    rig.render (4096);
    const auto output = rig.render (8192);
    EXPECT_GT (lyrevale::test::measureToneAmplitude (output, 0, 0, toneHz, rate), 0.3);
    PlaybackClockSnapshot snapshot;
    ASSERT_TRUE (rig.player->readPlaybackClock (snapshot));
    EXPECT_NEAR (snapshot.positionSeconds, 1.5 + (4096 + 8192) / rate, 0.1);

    rig.player->getDspProcessor().setMetronomeSource (nullptr);
}

// The metronome switched on for playback clicks in the file on the song's beats, at the set speed.
TEST_F (SongAudioPlayerExportTest, TheMetronomeClicksOnTheSongsBeatsAtTheSetSpeed)
{
    juce::AudioBuffer<float> silence (2, (int) (songSeconds * rate));
    silence.clear(); // only clicks are heard
    rig.loadSong (std::move (silence));
    MetronomeAudioSource clicks;
    rig.player->getDspProcessor().setMetronomeSource (&clicks);
    {
        MetronomeController controller (clicks);
        clicks.setSubdivision (1);
        for (int which = 0; which < 3; ++which)
            clicks.setClickSound (which, 13); // starts at its loudest, so that each click is found where it begins
        rig.timeSignatures.setTree (lyrevale::test::makeTimeSigsTree ({ { 0.0, 4, 4, 0 } }), nullptr, true);
        BeatTimings timings;
        timings.bars = lyrevale::test::makeBarList ({ 0.0, 2.0, 4.0 });
        updateSamplePositions (timings, (float) rate);
        rig.beats.setBeatTimings (std::make_shared<const BeatTimings> (std::move (timings)), false, nullptr, true);
        rig.metronome.setAutoOnPlay (true);
        rig.render (2048);

        for (const auto speed : { 1.0f, 0.5f })
        {
            SCOPED_TRACE ("speed " + juce::String (speed));
            setSpeedAndPitch (speed, 0);
            const auto file = folder / "out/clicks.wav";
            rig.player->ExportAudioToFile (file.getFullPathName(), false, 0);
            ASSERT_TRUE (errorBoxes().empty());

            // A click every half second of the song, the first on the downbeat at its start.
            const auto offsets = lyrevale::test::clickOffsets (lyrevale::test::findClicks (readBack (file).samples, 0));
            ASSERT_EQ (offsets.size(), 8u);
            for (size_t k = 0; k < offsets.size(); ++k)
                EXPECT_NEAR (offsets[k], 0.5 * (double) k * rate / speed, 2.0) << "click " << k;
            EXPECT_FALSE (rig.metronome.metronomeEnabled.get()) << "off again after the export, as before it";
        }
    }
    rig.player->getDspProcessor().setMetronomeSource (nullptr);
}

TEST_F (SongAudioPlayerExportTest, ASongPausedAfterPlayingResumesAfterAnExportInStepWithItsPosition)
{
    // Silence, then a tone from two seconds on: where the tone is heard tells which part of the song plays.
    constexpr double onsetSeconds = 2.0;
    auto song = makeStereoSine (toneHz, songSeconds);
    song.clear (0, (int) (onsetSeconds * rate));
    rig.loadSong (std::move (song));
    rig.render (2048);

    // Played for a while and paused: the stretcher has read the song well ahead of what was heard.
    rig.transport.setPlayheadTime (0.5, nullptr, false);
    rig.render (2048);
    rig.play();
    rig.render ((int) (0.7 * rate));
    rig.pause();
    rig.render (4096);

    const auto& processor = rig.player->getDspProcessor();
    const auto pausedAt = processor.getReadPosition();
    ASSERT_LT (pausedAt, onsetSeconds * rate - 0.3 * rate);

    rig.player->ExportAudioToFile ((folder / "out/song.wav").getFullPathName(), false, 0);
    ASSERT_TRUE (errorBoxes().empty());
    EXPECT_EQ (processor.getReadPosition(), pausedAt);

    rig.play();
    const auto output = rig.render ((int) (1.5 * rate));

    int heardOnset = -1;
    for (int i = 0; i < output.getNumSamples() && heardOnset < 0; ++i)
        if (std::abs (output.getSample (0, i)) > 0.25f)
            heardOnset = i;

    // The tone comes when the song's position reaches it, as it would had there been no export.
    ASSERT_GE (heardOnset, 0);
    EXPECT_NEAR (heardOnset, onsetSeconds * rate - pausedAt, 0.01 * rate);
}

TEST_F (SongAudioPlayerExportTest, AnExportNeverReplacesTheSongsOwnFilesAndAsksBeforeReplacingAnother)
{
    // The song plays a WAV file of the music folder, which is also where exports go, in WAV.
    const auto source = folder / "Music/Song.wav";
    ASSERT_TRUE (source.getParentDirectory().createDirectory());
    ASSERT_TRUE (lyrevale::test::writeAudioFile (source, makeStereoSine (toneHz, songSeconds), rate).wasOk());
    juce::MemoryBlock sourceBytes;
    ASSERT_TRUE (source.loadFileAsData (sourceBytes));
    auto samples = std::make_shared<juce::AudioBuffer<float>> (makeStereoSine (toneHz, songSeconds));
    ASSERT_TRUE (rig.audio.setExtractedVideoAudio (source.getFullPathName(), samples, rate).wasOk());
    rig.player->usePrimaryAudio();
    rig.render (2048);

    const auto songFile = folder.write ("Songs/Song.lvsong/Song.song", "<SongData/>");
    SongDocument song (rig.audio, songFile);
    rig.context.shownSong = &song;

    auto& settings = *rig.context.settings;
    settings.setLastExportAudioDir (folder / "Music");
    settings.setAudioExportFormat ("wav", 0);
    AudioExportOptions wav;
    wav.format = "wav";

    const auto sourceUnchanged = [&]
    {
        juce::MemoryBlock now;
        return source.loadFileAsData (now) && now == sourceBytes;
    };

    // The proposed name is not the song's own.
    rig.context.dialogs.exportAudioAnswers.push_back ({ 0, {}, wav });
    rig.player->ExportAudioShowDialog();
    EXPECT_EQ (rig.context.dialogs.shownOfKind (Kind::exportAudio)[0].message,
               (folder / "Music/Song (export).wav").getFullPathName());

    // The song's audio or song file, chosen in the dialog or named directly, is refused with a word.
    for (const auto& own : { source, songFile })
    {
        SCOPED_TRACE (own.getFileName());
        for (const bool throughDialog : { true, false })
        {
            rig.context.dialogs.reset();
            if (throughDialog)
            {
                rig.context.dialogs.exportAudioAnswers.push_back ({ 1, own.getFullPathName(), wav });
                rig.player->ExportAudioShowDialog();
            }
            else
            {
                rig.player->ExportAudioToFile (own.getFullPathName(), false, 0);
            }

            const auto boxes = errorBoxes();
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].title, "Export Error");
            EXPECT_TRUE (boxes[0].message.contains (own.getFullPathName()));
            EXPECT_TRUE (boxes[0].message.contains ("belongs to the open song")) << boxes[0].message;
            EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";
            EXPECT_TRUE (sourceUnchanged());
            EXPECT_EQ (songFile.loadFileAsString(), "<SongData/>");
        }
    }

    // An MP3 export without the encoder falls back to WAV: never onto the song's audio either.
    {
        const ScopedSearchPath noPrograms ((folder / "empty").getFullPathName());
        rig.context.dialogs.reset();
        rig.player->ExportAudioToFile ((folder / "Music/Song.mp3").getFullPathName(), false, 0);
        EXPECT_TRUE (sourceUnchanged());
        EXPECT_GT (readBack (folder / "Music/Song (export).wav").samples.getNumSamples(), 0);
    }

    // Any other existing file is replaced only when the user agrees.
    const auto other = folder.write ("Music/Other.wav", "keep me");
    for (const bool overwrite : { false, true })
    {
        rig.context.dialogs.reset();
        rig.context.dialogs.exportAudioAnswers.push_back ({ 1, other.getFullPathName(), wav });
        rig.player->ExportAudioShowDialog();
        const auto asked = rig.context.dialogs.shownOfKind (Kind::asyncQuestion);
        ASSERT_EQ (asked.size(), 1u);
        EXPECT_EQ (asked[0].title, "File already exists");
        EXPECT_TRUE (asked[0].message.contains (other.getFullPathName()));
        ASSERT_TRUE (rig.context.dialogs.answerPending (overwrite));

        if (overwrite)
            EXPECT_GT (readBack (other).samples.getNumSamples(), 0);
        else
            EXPECT_EQ (other.loadFileAsString(), "keep me");
    }

    EXPECT_TRUE (sourceUnchanged());
    rig.context.shownSong = nullptr;
}

// The export names and asks about a file for the song the dialog was opened for: a song opened
// while the dialog or the replace question is still up (by a remote command, say) is not written
// under that name, and the file asked about stays as it was.
TEST_F (SongAudioPlayerExportTest, ASongOpenedWhileTheExportIsChosenIsNotExportedUnderTheFirstSongsName)
{
    rig.context.settings->setLastExportAudioDir (folder / "Music");
    AudioExportOptions wav;
    wav.format = "wav";

    const auto openAnotherSong = [this]
    {
        auto other = std::make_shared<juce::AudioBuffer<float>> (makeStereoSine (2.0 * toneHz, songSeconds));
        ASSERT_TRUE (rig.audio.setExtractedVideoAudio ("other.wav", other, rate).wasOk());
        rig.player->usePrimaryAudio();
        rig.render (2048);
    };

    for (const bool whileTheQuestionIsOpen : { false, true })
    {
        SCOPED_TRACE (whileTheQuestionIsOpen ? "while the replace question is open" : "while the dialog is open");
        rig.loadSong (makeStereoSine (toneHz, songSeconds));
        rig.render (2048);
        rig.context.dialogs.reset();

        const auto destination = whileTheQuestionIsOpen ? folder.write ("Music/Kept.wav", "the previous export")
                                                        : folder / "Music/New.wav";
        rig.context.dialogs.exportAudioAnswers.push_back ({ 1, destination.getFullPathName(), wav });
        if (!whileTheQuestionIsOpen)
            rig.context.dialogs.whileExportAudioOpen = openAnotherSong;

        rig.player->ExportAudioShowDialog();
        if (whileTheQuestionIsOpen)
        {
            ASSERT_EQ (rig.context.dialogs.shownOfKind (Kind::asyncQuestion).size(), 1u);
            openAnotherSong();
            ASSERT_TRUE (rig.context.dialogs.answerPending (true));
            EXPECT_EQ (destination.loadFileAsString(), "the previous export");
        }
        else
        {
            EXPECT_FALSE (destination.exists());
        }

        EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";
        const auto boxes = errorBoxes();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].title, "Export Error");
        EXPECT_EQ (boxes[0].message, "Another song was opened before the export began: nothing was exported.");
        EXPECT_FALSE (rig.player->isExporting());
    }
}

// A folder that has the chosen name is not a file to replace: the export asks nothing, renders
// nothing and leaves the folder, empty or not, where a file moved over it would take its place.
TEST_F (SongAudioPlayerExportTest, AFolderOfTheChosenNameIsNeitherAskedAboutNorReplaced)
{
    AudioExportOptions flac;
    flac.format = "flac";

    for (const bool empty : { true, false })
    {
        for (const bool throughDialog : { true, false })
        {
            SCOPED_TRACE (juce::String (empty ? "an empty folder" : "a folder with a file") +
                          (throughDialog ? " chosen in the dialog" : " named directly"));
            rig.context.dialogs.reset();
            const auto target = folder / (empty ? "Music/Empty.flac" : "Music/Full.flac");
            ASSERT_TRUE (target.createDirectory());
            if (!empty)
                folder.write ("Music/Full.flac/notes.txt", "keep me");

            if (throughDialog)
            {
                rig.context.dialogs.exportAudioAnswers.push_back ({ 1, target.getFullPathName(), flac });
                rig.player->ExportAudioShowDialog();
                EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::asyncQuestion).empty());
                rig.context.dialogs.answerPending (true); // as the user would, were it asked
            }
            else
            {
                rig.player->ExportAudioToFile (target.getFullPathName(), false, 5);
            }

            EXPECT_TRUE (target.isDirectory());
            EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFiles), empty ? 0 : 1);
            EXPECT_TRUE (rig.context.dialogs.shownOfKind (Kind::progressWindow).empty()) << "nothing was rendered";
            const auto boxes = errorBoxes();
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].title, "Export Error");
            EXPECT_EQ (boxes[0].message, "'" + target.getFullPathName() +
                                             "' is a folder: the audio can only be exported to a file.");
        }
    }
}

TEST (SongAudioPlayerExport, ASongIsExportedWithItsSoundWhenNoAudioDeviceWasEverOpened)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display: run under xvfb-run";

    // No device type at all, as on a machine without a sound card: no block is ever rendered.
    SongPlayerRig rig ([] (juce::OwnedArray<juce::AudioIODeviceType>&) {});
    rig.loadSong (makeStereoSine (toneHz, songSeconds));
    rig.serviceBridge();

    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "out/song.wav";
    rig.player->ExportAudioToFile (file.getFullPathName(), false, 0);

    const auto audio = readBack (file);
    ASSERT_EQ (audio.samples.getNumChannels(), 2);
    EXPECT_NEAR (audio.samples.getNumSamples() / audio.sampleRate, songSeconds, 441.0 / rate);
    const auto middle = audio.samples.getNumSamples() / 2;
    EXPECT_GT (lyrevale::test::measureToneAmplitude (audio.samples.getReadPointer (0, middle - 4096), 8192, toneHz, rate),
               0.3);
}
