// The command-line analysis entry: arguments, reading files through the song loader, the paths of
// the analysis jobs as the evaluation reads them and the network input it exports for training.
#include "analysis/beats/BeatActivationModel.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "document/AnalysisSignalBuilder.h"
#include "jobs/AudioFileAnalysis.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/SynthesisedSong.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "transcription/TranscriptionModels.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace audio_file_analysis_tests
{
/** A stereo WAV file of clicks at the given times, 44.1 kHz. */
juce::File writeClickFile (const juce::File& file, const std::vector<double>& clicks, double seconds)
{
    const auto mono = lyrevale::test::makeClicks (clicks, 44100.0, seconds);
    juce::AudioBuffer<float> buffer (2, (int) mono.size());
    // Both channels get the same samples at half level, so neither a mix of the two nor a single
    // channel loses the clicks.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.5f * (float) mono[(size_t) i]);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE (lyrevale::test::writeAudioFile (file, buffer, 44100.0).wasOk());
    return file;
}

// Reads a JSON list of numbers. A property that is absent or no list gives an empty vector, which
// the callers then notice by its size.
std::vector<double> toTimes (const juce::var& list)
{
    std::vector<double> times;
    if (const auto* array = list.getArray())
        for (const auto& v : *array)
            times.push_back ((double) v);
    return times;
}
} // namespace audio_file_analysis_tests

using namespace audio_file_analysis_tests;

TEST (AudioFileAnalysis, ParsesTheCommandLine)
{
    // One command line and what must come of it. Rows that are refused stop after ok = false.
    // Their other members keep false, null or the defaults given here and are not read, because
    // the loop goes on to the next row after checking the message.
    struct Case
    {
        juce::StringArray args;
        bool ok, beats, chords, key, sections;
        const char* networkInput;
        const char* chordModels = "";
        bool notes = false, drums = false, barEvidence = false;
    };
    // A song without any choice gets beats, chords, key and sections. Naming an analysis leaves
    // just those named: "--key song.flac --sections" gives key and sections. The network input
    // file is no such choice and keeps all four, while notes or drums alone leave all four off.
    // Bar evidence brings beats and chords with it. The refused rows have no song, two songs, an
    // unknown option, an option without its value or a stem count of 5.
    const Case cases[] = {
        { { "song.flac" }, true, true, true, true, true, "" },
        { { "song.flac", "--beats" }, true, true, false, false, false, "" },
        { { "--key", "song.flac", "--sections" }, true, false, false, true, true, "" },
        { { "song.flac", "--network-input", "song.lvni" }, true, true, true, true, true, "song.lvni" },
        { { "song.flac", "--chords", "--chord-models", "run.models" }, true, false, true, false, false, "", "run.models" },
        { { "song.flac", "--notes" }, true, false, false, false, false, "", "", true, false },
        { { "--drums", "song.flac", "--beats" }, true, true, false, false, false, "", "", false, true },
        { { "song.flac", "--bar-evidence" }, true, true, true, false, false, "", "", false, false, true },
        { {}, false },
        { { "--beats" }, false },
        { { "one.flac", "two.flac" }, false },
        { { "song.flac", "--tempo" }, false },
        { { "song.flac", "--network-input" }, false },
        { { "song.flac", "--beat-network" }, false },
        { { "song.flac", "--chord-models" }, false },
        { { "song.flac", "--stems" }, false },
        { { "song.flac", "--stems", "out", "--count", "5" }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::File audio;
        AudioFileAnalysis::Request request;
        const auto parsed = AudioFileAnalysis::parseArguments (c.args, audio, request);
        ASSERT_EQ (parsed.wasOk(), c.ok) << parsed.getErrorMessage();
        if (!c.ok)
        {
            EXPECT_TRUE (parsed.getErrorMessage().contains ("usage: lyrevale_analyse"));
            continue;
        }
        EXPECT_EQ (audio.getFileName(), "song.flac");
        EXPECT_EQ (request.beats, c.beats);
        EXPECT_EQ (request.chords, c.chords);
        EXPECT_EQ (request.key, c.key);
        EXPECT_EQ (request.sections, c.sections);
        EXPECT_EQ (request.notes, c.notes);
        EXPECT_EQ (request.drums, c.drums);
        EXPECT_EQ (request.barEvidence, c.barEvidence);
        // Just the file names are compared, so the result does not depend on the folder a relative
        // path is resolved against. An option that was not given must leave an empty name.
        EXPECT_EQ (request.networkInputFile.getFileName(), juce::String (c.networkInput));
        EXPECT_EQ (request.chordModelsFile.getFileName(), juce::String (c.chordModels));
    }
}

TEST (AudioFileAnalysis, NotesAreTranscribedWithTheAlgorithmAsked)
{
    // A null algorithm marks a command line that must be refused. Without the option the name is
    // "general". The name has to match in case, so "Guitar Dist" is refused though "guitar dist"
    // is accepted, and "drums" is no note algorithm.
    const std::vector<std::pair<juce::StringArray, const char*>> cases {
        { { "song.flac", "--notes" }, "general" },
        { { "song.flac", "--notes", "--note-algorithm", "guitar dist" }, "guitar dist" },
        { { "--note-algorithm", "grand piano", "song.flac", "--notes" }, "grand piano" },
        { { "song.flac", "--notes", "--note-algorithm", "drums" }, nullptr },
        { { "song.flac", "--notes", "--note-algorithm", "Guitar Dist" }, nullptr },
        { { "song.flac", "--notes", "--note-algorithm" }, nullptr },
    };
    for (const auto& [args, algorithm] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        juce::File audio;
        AudioFileAnalysis::Request request;
        const auto parsed = AudioFileAnalysis::parseArguments (args, audio, request);
        ASSERT_EQ (parsed.wasOk(), algorithm != nullptr);
        if (algorithm != nullptr)
            EXPECT_EQ (request.noteAlgorithm, algorithm);
        else
            EXPECT_TRUE (parsed.getErrorMessage().contains ("usage: lyrevale_analyse"));
    }
}

TEST (AudioFileAnalysis, EachNoteAlgorithmRunsItsOwnNetwork)
{
    // Four plucked tones, C4 E4 G4 C5, half a second apart, each of six decaying harmonics.
    const lyrevale::test::TemporaryFolder folder;
    constexpr double rate = 44100.0;
    const std::vector<int> keys { 60, 64, 67, 72 };
    juce::AudioBuffer<float> buffer (2, (int) (rate * 3.0));
    buffer.clear();
    for (size_t n = 0; n < keys.size(); ++n)
    {
        // Key 69 is 440 Hz and twelve keys make an octave, so key 60 gives 440 * 2^(-9/12), about
        // 261.6 Hz.
        const auto frequency = 440.0 * std::pow (2.0, (keys[n] - 69) / 12.0);
        const auto start = (int) (rate * (0.5 + 0.5 * (double) n));
        // Tones start at 0.5, 1.0, 1.5 and 2.0 s and stop after 0.45 s, which leaves 50 ms of
        // silence before the next one. The first condition keeps the writing inside the buffer.
        for (int i = 0; start + i < buffer.getNumSamples() && i < (int) (rate * 0.45); ++i)
        {
            const auto t = i / rate;
            double sum = 0.0;
            for (int k = 1; k <= 6; ++k)
                sum += std::sin (2.0 * juce::MathConstants<double>::pi * k * frequency * t) / k;
            // The level rises over the first 5 ms, so that the tone does not start with a click,
            // and decays to about a quarter (exp(-1.35)) by its end. addSample adds to what is
            // there, which is why the buffer had to be cleared first.
            for (int channel = 0; channel < 2; ++channel)
                buffer.addSample (channel, start + i, (float) (0.2 * sum * std::exp (-3.0 * t) * std::min (1.0, t / 0.005)));
        }
    }
    const auto file = folder / "tones.wav";
    ASSERT_TRUE (lyrevale::test::writeAudioFile (file, buffer, rate).wasOk());

    std::map<juce::String, juce::String> found;
    for (const auto* algorithm : { "general", "guitar dist", "grand piano" })
    {
        SCOPED_TRACE (algorithm);
        AudioFileAnalysis analysis;
        AudioFileAnalysis::Request request;
        request.notes = true;
        request.noteAlgorithm = algorithm;
        const auto outcome = analysis.analyse (file, request);
        ASSERT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        const auto notes = juce::JSON::parse (analysis.getJson())["notes"];
        std::set<int> pitches;
        // The third entry of a note is its pitch. The set drops repeats and order, so a tone split
        // into two notes still passes, while a missing or an additional pitch fails.
        for (const auto& note : *notes.getArray())
            pitches.insert ((int) note[2]);
        EXPECT_EQ (pitches, (std::set<int> { 60, 64, 67, 72 })) << juce::JSON::toString (notes, true);
        found[algorithm] = juce::JSON::toString (notes, true);
    }
    // Another network gives other velocities and note ends.
    const auto own = [] (const char* model)
    { return findEmbeddedTranscriptionModel (model).data != findEmbeddedTranscriptionModel (TranscriptionModelNames::noteDefault).data; };
    // If the name leads to the same data as the default model, both runs use one network and would
    // give equal notes. The results are therefore compared only where the data pointers differ.
    if (own (TranscriptionModelNames::noteGuitarDist))
    {
        EXPECT_NE (found["guitar dist"], found["general"]);
    }
    if (own (TranscriptionModelNames::noteGrandPiano))
    {
        EXPECT_NE (found["grand piano"], found["general"]);
    }
}

TEST (AudioFileAnalysis, StemsAreAskedForWithTheirFolderAndCount)
{
    struct Case
    {
        juce::StringArray args;
        const char* folder;
        int count;
    };
    // The count is 4 unless --count says otherwise, and the options may stand on either side of
    // the song.
    const Case cases[] = {
        { { "song.flac", "--stems", "out" }, "out", 4 },
        { { "song.flac", "--stems", "out", "--count", "6", "--stem-models", "models" }, "out", 6 },
        { { "--count", "4", "song.flac", "--stems", "six" }, "six", 4 },
    };
    for (const auto& c : cases)
    {
        juce::File audio;
        AudioFileAnalysis::Request request;
        ASSERT_TRUE (AudioFileAnalysis::parseArguments (c.args, audio, request).wasOk());
        EXPECT_EQ (request.stemsFolder.getFileName(), c.folder);
        EXPECT_EQ (request.stemCount, c.count);
        // Asking for stems must switch off the four analyses that a song without options gets.
        EXPECT_FALSE (request.beats || request.chords || request.key || request.sections) << "stems alone";
    }
}

TEST (AudioFileAnalysis, WritesOneWaveFilePerStemAndReplacesNone)
{
    const lyrevale::test::TemporaryFolder folder;
    (folder / "models").createDirectory();
    // Four stems are separated with the model file named assets4.dat. It is the only one put into
    // the folder, so the request for six stems at the end finds none.
    ASSERT_TRUE (lyrevale::test::getGeneratedDataDir().getChildFile ("stems/stem_scaled3.onnx")
                     .copyFileTo (folder / "models/assets4.dat"));
    const auto song = folder / "song.wav";
    {
        juce::ChildProcess sox;
        // Three seconds at 44100 Hz make 132300 samples per channel, the length that each stem
        // must have further down.
        ASSERT_TRUE (sox.start (juce::StringArray { "sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                                    song.getFullPathName(), "synth", "3", "sine", "220", "sine", "330" }));
        sox.waitForProcessToFinish (30000);
        // Starting sox does not tell whether it succeeded. The file does, and without it the
        // separation would fail for a reason that has nothing to do with stems.
        ASSERT_TRUE (song.existsAsFile());
    }

    juce::StringArray written;
    const auto separated = AudioFileAnalysis::separateStems (song, folder / "stems", 4, folder / "models", written);
    ASSERT_TRUE (separated.wasOk()) << separated.getErrorMessage();
    ASSERT_EQ (written.size(), 4);
    for (const auto* name : { "Drums", "Bass", "the rest", "Vocals" })
    {
        const auto file = folder / ("stems/" + juce::String (name) + ".wav");
        // The stems are read with a program other than the one that wrote them, so a header wrong
        // in the same way for writing and reading would show. For a WAV file duration_ts counts
        // samples per channel.
        juce::ChildProcess probe;
        ASSERT_TRUE (probe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries",
                                                      "stream=codec_name,channels,sample_rate,duration_ts", "-of",
                                                      "default=noprint_wrappers=1", file.getFullPathName() }));
        const auto answer = probe.readAllProcessOutput();
        EXPECT_TRUE (answer.contains ("codec_name=pcm_s16le")) << name << answer;
        EXPECT_TRUE (answer.contains ("channels=2")) << name << answer;
        EXPECT_TRUE (answer.contains ("duration_ts=132300")) << name << answer;
    }

    // A second run would replace them: it refuses and leaves them; a missing model is named.
    const auto before = (folder / "stems/Bass.wav").getLastModificationTime();
    const auto again = AudioFileAnalysis::separateStems (song, folder / "stems", 4, folder / "models", written);
    EXPECT_TRUE (again.failed());
    EXPECT_TRUE (again.getErrorMessage().contains ("exists already"));
    // An unchanged time shows that the refusal came before the stem was opened for writing, not
    // after it had been written anew.
    EXPECT_EQ ((folder / "stems/Bass.wav").getLastModificationTime(), before);

    const auto noModel = AudioFileAnalysis::separateStems (song, folder / "six", 6, folder / "models", written);
    EXPECT_TRUE (noModel.getErrorMessage().contains ("assets3.dat"));
    // The failed run must not leave an empty stems folder behind, which a user could take for a
    // result.
    EXPECT_FALSE ((folder / "six").exists());
}

TEST (AudioFileAnalysis, MissingAndUnreadableFilesFailWithTheirName)
{
    const lyrevale::test::TemporaryFolder folder;
    const auto missing = folder / "missing.flac";
    const auto garbage = folder / "garbage.wav";
    // This file exists and has the extension of an audio file, so it fails when its content is
    // read, while the other one fails because it is not there.
    ASSERT_TRUE (garbage.replaceWithText ("this is not audio"));

    for (const auto& file : { missing, garbage })
    {
        AudioFileAnalysis analysis;
        AudioFileAnalysis::Request request;
        request.beats = true;
        const auto outcome = analysis.analyse (file, request);
        ASSERT_TRUE (outcome.failed()) << file.getFileName();
        // The whole path is asked for, not just the file name, so that files of the same name in
        // different folders can be told apart in the message.
        EXPECT_TRUE (outcome.getErrorMessage().contains (file.getFullPathName())) << outcome.getErrorMessage();
    }
}

TEST (AudioFileAnalysis, NotesAndDrumsComeFromTheBuiltInModelsOrFailClearly)
{
    const lyrevale::test::TemporaryFolder folder;
    const auto file = writeClickFile (folder / "clicks.wav", { 0.5, 1.0, 1.5 }, 2.0);
    // Each row holds whether notes or drums are asked, the note model path, the embedded model
    // needed for it, the JSON property of the result and the exact refusal. With the path "_BP"
    // the notes need the pitch-contour model and not the default one.
    const std::vector<std::tuple<bool, const wchar_t*, const char*, const char*, const char*>> cases {
        { true, L"", TranscriptionModelNames::noteDefault, "notes", "no note transcription model is built into this program" },
        { true, L"_BP", TranscriptionModelNames::pitchContour, "notes",
          "no pitch-contour transcription model is built into this program" },
        { false, L"", TranscriptionModelNames::drums, "hits", "no drum transcription model is built into this program" },
    };
    for (const auto& [notes, notePath, model, property, refusal] : cases)
    {
        SCOPED_TRACE (model);
        AudioFileAnalysis analysis;
        AudioFileAnalysis::Request request;
        request.notes = notes;
        request.drums = ! notes;
        request.noteModelPath = notePath;
        const auto outcome = analysis.analyse (file, request);
        // Which models are built in differs between builds, so both outcomes are covered: without
        // the model the run must fail with exactly this message, and with it the form of the
        // result is checked.
        if (findEmbeddedTranscriptionModel (model).isEmpty())
        {
            ASSERT_TRUE (outcome.failed());
            EXPECT_EQ (outcome.getErrorMessage(), refusal);
            continue;
        }
        ASSERT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        const auto json = juce::JSON::parse (analysis.getJson());
        ASSERT_TRUE (json[property].isArray());
        // A note has four entries and a drum hit three. An empty list passes, as clicks need not
        // be heard as notes.
        for (const auto& entry : *json[property].getArray())
            EXPECT_EQ (entry.size(), notes ? 4 : 3);
        EXPECT_FALSE (json.hasProperty ("beats")) << "only what was asked";
    }
}

TEST (AudioFileAnalysis, ClickTrackFileGivesItsBeatsAndSections)
{
    const lyrevale::test::TemporaryFolder folder;
    std::vector<double> clicks;
    // Gives 36 clicks, from 1.0 to 18.5 s. The step of 0.5 is exact in binary, so the times gather
    // no rounding error and the end of the loop is certain.
    for (double t = 1.0; t < 19.0; t += 0.5)
        clicks.push_back (t);
    const auto file = writeClickFile (folder / "clicks.wav", clicks, 20.0);

    AudioFileAnalysis analysis;
    AudioFileAnalysis::Request request;
    request.beats = request.sections = true;
    ASSERT_TRUE (analysis.analyse (file, request).wasOk());
    EXPECT_TRUE (analysis.getNotBuilt().isEmpty());

    const auto json = juce::JSON::parse (analysis.getJson());
    ASSERT_TRUE (json.isObject());
    for (const auto* absent : { "chords", "key" })
        EXPECT_FALSE (json.hasProperty (absent)) << absent;

    // The levels of the section hierarchy, each covering the song from 0 s to its end in intervals
    // that follow each other (to the song's own end, not that of the analysis signal, which holds a
    // few samples more); "sections" is one of them.
    const auto* levels = json["sectionLevels"].getArray();
    ASSERT_NE (levels, nullptr);
    EXPECT_GT (levels->size(), 0);
    for (const auto& level : *levels)
    {
        ASSERT_GT (level.size(), 0);
        EXPECT_EQ ((double) level[0][0], 0.0);
        EXPECT_EQ ((double) level[level.size() - 1][1], 20.0);
        // Exact equality is meant: a section has to end at the very number at which the next one
        // starts, without gap or overlap.
        for (int i = 1; i < level.size(); ++i)
            EXPECT_EQ ((double) level[i][0], (double) level[i - 1][1]);
        EXPECT_TRUE (level[0][2].toString().containsOnly ("ABCDEFGHIJKLM"));
    }
    // "sections" is one of them as the song shows it once the bars are laid: the same sections.
    const auto* shown = json["sections"].getArray();
    ASSERT_NE (shown, nullptr);
    EXPECT_TRUE (std::any_of (levels->begin(), levels->end(),
                              [shown] (const juce::var& level)
                              {
                                  if (level.size() != shown->size())
                                      return false;
                                  // Just the number of sections and their labels are compared.
                                  // Putting sections on bar lines moves their times, so a
                                  // comparison of times could fail for the right level.
                                  for (int i = 0; i < level.size(); ++i)
                                      if (level[i][2] != (*shown)[i][2])
                                          return false;
                                  return true;
                              }));

    const auto beats = toTimes (json["beats"]);
    ASSERT_EQ (beats.size(), clicks.size());
    for (size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR (beats[i], clicks[i], 0.02) << "beat " << i;

    // Four beats to the bar, as a new song gets them before it has chords.
    const auto downbeats = toTimes (json["downbeats"]);
    // 36 clicks in bars of four make 9 bars, so at least 9 downbeats are wanted. The beats are 0.5
    // s apart, which makes a bar 2.0 s long.
    ASSERT_GE (downbeats.size(), clicks.size() / 4);
    for (size_t i = 1; i < downbeats.size(); ++i)
        EXPECT_NEAR (downbeats[i] - downbeats[i - 1], 2.0, 0.02);
}

TEST (AudioFileAnalysis, SynthesisedSongGivesChordsKeyAndSectionsAsTheEvaluationReadsThem)
{
    const lyrevale::test::TemporaryFolder folder;
    const lyrevale::test::SynthesisedSong song ("ABAB");
    const auto file = folder / "song.wav";
    ASSERT_TRUE (song.writeWav (file).wasOk());

    AudioFileAnalysis analysis;
    AudioFileAnalysis::Request request;
    request.beats = request.chords = request.key = request.sections = request.barEvidence = true;
    ASSERT_TRUE (analysis.analyse (file, request).wasOk());
    EXPECT_TRUE (analysis.getNotBuilt().isEmpty());

    const auto json = juce::JSON::parse (analysis.getJson());
    EXPECT_EQ (json["key"].toString(), "C:major");

    // What the bars were laid from: one downbeat strength per beat, and the start of every chord
    // as recognised, of which the chords shown keep some.
    ASSERT_TRUE (json["downbeatStrengths"].isArray());
    EXPECT_EQ (json["downbeatStrengths"].size(), json["beats"].size());
    const auto changes = toTimes (json["chordChanges"]);
    ASSERT_FALSE (changes.empty());
    // The times are looked up exactly, without tolerance. That holds only as long as a chord shown
    // keeps the start it was recognised with and both lists write it in the same way.
    for (const auto& chord : *json["chords"].getArray())
        EXPECT_NE (std::find (changes.begin(), changes.end(), (double) chord[0]), changes.end()) << (double) chord[0];

    // [start, end, label] in the colon syntax of annotation files: the bar's root and third.
    const auto* chords = json["chords"].getArray();
    ASSERT_NE (chords, nullptr);
    for (const auto& expected : song.chords)
    {
        // The chord is looked up at the middle of the expected one, so a change recognised a
        // little early or late does not count as a wrong chord.
        const double middle = 0.5 * (expected.start + expected.end);
        juce::String label;
        for (const auto& chord : *chords)
            if ((double) chord[0] <= middle && middle < (double) chord[1])
                label = chord[2].toString();
        ASSERT_TRUE (label.isNotEmpty()) << "no chord at " << middle;
        const auto written = label.fromFirstOccurrenceOf (":", false, false);
        // "A:min7" and "C:maj" pass and "A:m" does not. A label without a colon gives an empty
        // text here and passes too.
        EXPECT_TRUE (!written.startsWith ("m") || written.startsWith ("min") || written.startsWith ("maj"))
            << label << ": qualities are written out";

        int root = -1, bass = -1;
        std::string quality;
        PitchClassSet tones;
        analyseChordLabel (label.toStdString(), root, quality, bass, tones);
        EXPECT_EQ (root, expected.root) << label << " at " << middle;
        // The minor third lies three semitones above the root, counted round the octave: for root
        // 9 it is (9 + 3) % 12 = 0. It has to be among the chord's tones exactly when the chord is
        // minor. Sevenths and other added tones are let through.
        EXPECT_EQ (tones[(size_t) ((expected.root + 3) % 12)], expected.minor) << label << " at " << middle;
    }

    const auto* sections = json["sections"].getArray();
    ASSERT_NE (sections, nullptr);
    ASSERT_GT (sections->size(), 0);
    EXPECT_EQ ((double) (*sections)[0][0], 0.0);
    EXPECT_NEAR ((double) (*sections)[sections->size() - 1][1], song.getSeconds(), 0.01);

    // As the song shows them: every later section starts on one of the bar lines the bars were laid on.
    const auto downbeats = toTimes (json["downbeats"]);
    // Starts at 1 because the first section begins at 0 s, where there need not be a bar line.
    for (int i = 1; i < sections->size(); ++i)
        EXPECT_NE (std::find (downbeats.begin(), downbeats.end(), (double) (*sections)[i][0]), downbeats.end())
            << "section " << i << " at " << (double) (*sections)[i][0];
}

TEST (AudioFileAnalysis, SectionsGoOntoTheNearestBarLines)
{
    // Builds a list as the analysis writes it, [start, end, label]: each section ends where the
    // next one starts, the last at the given end, and the labels run A, B, C in order.
    const auto sections = [] (std::vector<double> starts, double end)
    {
        juce::Array<juce::var> list;
        for (size_t i = 0; i < starts.size(); ++i)
            list.add (juce::Array<juce::var> { starts[i], i + 1 < starts.size() ? starts[i + 1] : end,
                                               juce::String::charToString ((juce::juce_wchar) ('A' + i)) });
        return juce::var (list);
    };
    const std::vector<double> bars { 0.5, 2.5, 4.5, 6.5, 8.5, 10.5 };

    struct Case
    {
        const char* what;
        std::vector<double> starts, expected;
        std::vector<double> downbeats;
    };
    // The bar lines lie 2 s apart. 4.1 is 0.4 from 4.5 and 1.6 from 2.5, so it goes to 4.5, and
    // 9.7 goes to 10.5. A start outside the bar lines takes the first or last of them, while the
    // first section stays at 0. 4.4 and 4.6 both belong to 4.5, so the later one is put 0.05 s
    // behind it and neither section ends up empty. Without bar lines nothing moves.
    const std::vector<Case> cases {
        { "one beat late or early", { 0.0, 4.1, 9.7 }, { 0.0, 4.5, 10.5 }, bars },
        { "before the first and after the last bar line", { 0.0, 0.2, 11.9 }, { 0.0, 0.5, 10.5 }, bars },
        { "two on one bar line", { 0.0, 4.4, 4.6 }, { 0.0, 4.5, 4.55 }, bars },
        { "no bar lines", { 0.0, 4.1, 9.7 }, { 0.0, 4.1, 9.7 }, {} },
    };
    for (const auto& c : cases)
    {
        const auto shown = AudioFileAnalysis::putSectionsOnBars (sections (c.starts, 12.0), c.downbeats);
        ASSERT_EQ (shown.size(), (int) c.expected.size()) << c.what;
        for (int i = 0; i < shown.size(); ++i)
        {
            EXPECT_NEAR ((double) shown[i][0], c.expected[(size_t) i], 1.0e-6) << c.what << ", section " << i;
            // The ends have to move along with the starts, so that the sections still follow each
            // other. The end of the last one stays at 12.0.
            EXPECT_NEAR ((double) shown[i][1], i + 1 < shown.size() ? c.expected[(size_t) i + 1] : 12.0, 1.0e-6)
                << c.what << ", section " << i;
            EXPECT_EQ (shown[i][2].toString(), juce::String::charToString ((juce::juce_wchar) ('A' + i)));
        }
    }
}

TEST (AudioFileAnalysis, KeyNamesInTheEvaluationsForm)
{
    // A trailing m means minor and anything else major, with the sharp or flat kept as part of the
    // root. "-" and an empty name both give an empty text, not a key.
    const std::pair<const char*, const char*> cases[] = {
        { "C", "C:major" }, { "F#", "F#:major" }, { "Bbm", "Bb:minor" }, { "C#m", "C#:minor" }, { "-", "" }, { "", "" },
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ (AudioFileAnalysis::keyToText (name), juce::String (text)) << name;
}

TEST (AudioFileAnalysis, NetworkInputFileHoldsWhatTheNetworkReads)
{
    const lyrevale::test::TemporaryFolder folder;
    const auto file = writeClickFile (folder / "clicks.wav", { 0.5, 1.0, 1.5 }, 2.0);

    std::shared_ptr<std::vector<double>> signal;
    ASSERT_TRUE (AudioFileAnalysis::loadAnalysisSignal (file, signal).wasOk());
    ASSERT_NE (signal, nullptr);
    // The two seconds of the file at 44.1 kHz are 88200 samples per channel.
    EXPECT_EQ ((int) signal->size(), AnalysisSignalBuilder::getAnalysisLength (88200, 44100.0) + 4)
        << "the song's analysis signal, resampler tail included";

    AudioFileAnalysis analysis;
    AudioFileAnalysis::Request request;
    request.networkInputFile = folder / "clicks.lvni";
    ASSERT_TRUE (analysis.analyse (file, request).wasOk());
    // A request filled in by hand asks for nothing but what is set, so the result is an empty
    // object. On the command line the same option would bring the four analyses with it.
    EXPECT_EQ (analysis.getJson(), "{}");

    // The signal is held in doubles while the network input is computed from floats, so it is
    // converted here before the expected values are computed.
    const std::vector<float> samples (signal->begin(), signal->end());
    const auto expected = BeatActivationModel::computeNetworkInput (samples.data(), (uint32_t) samples.size(), 11025.0);
    ASSERT_NE (expected, nullptr);

    // The reads follow the order in the file: four letters, the number of rows, the number of
    // bands, one float, then the values. A field added or moved in the writer shifts everything
    // behind it.
    juce::FileInputStream in (request.networkInputFile);
    ASSERT_TRUE (in.openedOk());
    char magic[4] {};
    ASSERT_EQ (in.read (magic, 4), 4);
    EXPECT_EQ (juce::String (magic, 4), "LVNI");
    EXPECT_EQ (in.readInt(), expected->rows);
    EXPECT_EQ (in.readInt(), BeatActivationModel::networkBands);
    EXPECT_FLOAT_EQ (in.readFloat(), 86.1328125f);
    // Four bytes per value and nothing behind them: a file cut short or with something appended
    // fails here, before the values are read.
    ASSERT_EQ (in.getNumBytesRemaining(), (juce::int64) expected->data.size() * 4);
    for (size_t i = 0; i < expected->data.size(); ++i)
        ASSERT_EQ (in.readFloat(), expected->data[i]) << "value " << i;
}

TEST (AudioFileAnalysis, ANetworkInputFileTheDiskCannotHoldIsReportedAndLeavesNoFile)
{
    const lyrevale::test::TemporaryFolder folder;
    const auto file = writeClickFile (folder / "clicks.wav", { 0.5, 1.0, 1.5 }, 2.0);

    AudioFileAnalysis analysis;
    AudioFileAnalysis::Request request;
    request.networkInputFile = folder / "clicks.lvni";
    ASSERT_TRUE (analysis.analyse (file, request).wasOk());
    // The first run is there to learn the full size. Its file is deleted afterwards, so that a
    // file found at the end could only come from the failed run.
    const auto size = (rlim_t) request.networkInputFile.getSize();
    ASSERT_TRUE (request.networkInputFile.deleteFile());

    // A disk that fills up in the file's last write.
    const lyrevale::test::ScopedFileSizeLimit fullDisk (size - 1);
    ASSERT_TRUE (fullDisk.isActive());
    EXPECT_TRUE (analysis.analyse (file, request).failed());
    EXPECT_FALSE (request.networkInputFile.exists());
}

TEST (AudioFileAnalysis, BarsHoldFourBeatsUnlessTheChordChangesSayThree)
{
    // Twenty seconds at 120 BPM, as in an excerpt of a song.
    std::vector<double> beats;
    // Gives 40 beats, from 0.25 to 19.75 s.
    for (int k = 0; k < 40; ++k)
        beats.push_back (0.25 + 0.5 * k);

    // Puts a chord start on every step-th beat, beginning with the beat numbered first. With (2,
    // 3) these are beats 2, 5, 8 and so on, at 1.25, 2.75 and 4.25 s.
    const auto changesEvery = [&beats] (int first, int step)
    {
        std::vector<double> times;
        for (int k = first; k < (int) beats.size(); k += step)
            times.push_back (beats[(size_t) k]);
        return times;
    };

    struct Case
    {
        const char* what;
        std::vector<double> chordStarts;
        int beatsPerBar;
    };
    // Four beats are kept where the chords say too little, as with one chord or two. Changes every
    // eight beats fit two bars of four and must not lead to another bar length. Only the regular
    // changes every three beats give bars of three.
    const std::vector<Case> cases {
        { "one chord", { 0.25 }, 4 },
        { "two chords: the changes cannot tell", { 0.25, 8.25 }, 4 },
        { "chords every bar of 4/4", changesEvery (1, 4), 4 },
        { "chords every two bars of 4/4", changesEvery (2, 8), 4 },
        { "chords every bar of 3/4", changesEvery (2, 3), 3 },
    };

    for (const auto& c : cases)
    {
        // The last argument is left empty, so the bars follow from the beats and chord starts
        // alone.
        const auto downbeats = AudioFileAnalysis::placeDownbeats (beats, c.chordStarts, {});
        ASSERT_GE (downbeats.size(), 2u) << c.what;
        // Beats are 0.5 s apart, so a bar of four lasts 2.0 s and a bar of three 1.5 s. The first
        // two downbeats are enough to tell them apart, which is why at least two are required
        // above.
        EXPECT_NEAR (downbeats[1] - downbeats[0], 0.5 * c.beatsPerBar, 1.0e-9) << c.what;
    }
}
