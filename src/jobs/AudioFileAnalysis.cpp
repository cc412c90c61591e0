/*
 * Runs song analyses, note and drum transcription and stem separation for a command line, turning
 * asynchronous jobs into blocking calls. A step that needs a job starts it with a callback that
 * fills local variables, then pumps the message loop until the callback has reported. analyse
 * works in a fixed order, because tuning and beats feed the chords, beats feed the sections, and
 * chords and sections help to place the bars. Its findings gather in one shared result object,
 * which getJson turns into text, so analyse has to run before getJson. The job steps belong on the
 * message thread.
 */
#include "jobs/AudioFileAnalysis.h"

#include "analysis/chords/ChordSlivers.h"

#include "analysis/beats/BeatActivationModel.h"
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "analysis/chords/ChordSlivers.h"
#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/sections/files/LabChordLabel.h"
#include "audio/AudioFileLoader.h"
#include "audio/CheckedFileOutputStream.h"
#include "document/AnalysisSignalBuilder.h"
#include "document/Identifiers.h"
#include "document/SectionLevelCodec.h"
#include "document/SectionsDataModel.h"
#include "jobs/BarDetectorJob.h"
#include "jobs/ChordEstimatorJob.h"
#include "jobs/KeyDetectorJob.h"
#include "jobs/SectionLsdJob.h"
#include "jobs/TranscriptionJobs.h"
#include "jobs/TuningEstimatorJob.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/NoteModelPath.h"
#include "transcription/PitchDataModel.h"
#include "transcription/TranscriptionModels.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "jobs/SaveAudioFilesJob.h"
#include "jobs/SourceSeparationJob.h"
#include "models/BeatPeriod.h"
#include "stems/Quillon_Backend.h"
#include "stems/StemsDataModel.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <optional>

namespace audio_file_analysis_detail
{
// Job callbacks arrive through the message loop, so the waiting thread has to keep dispatching; a
// plain blocking wait would hold up the very callback it waits for. The condition is tested before
// the first pump, so a callback that has already run costs no wait, and again after each 5 ms of
// dispatching. The loop has no time limit, so a job has to report its failures as well as its
// successes.
void pumpUntil (const std::function<bool()>& isDone)
{
    while (!isDone())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace audio_file_analysis_detail

// parseArguments appends this text to its error messages, and it also documents the JSON keys that
// analyse writes. A new option or key therefore has to be added here too.
juce::String AudioFileAnalysis::getUsage()
{
    return "usage: lyrevale_analyse <audio file> [--beats] [--chords] [--key] [--sections] [--notes] [--drums]\n"
           "       lyrevale_analyse <audio file> --network-input <output file>\n"
           "       --beat-network <ONNX file>: use that beat network instead of the program's own\n"
           "       --chord-models <ChordModels file>: use those chord models instead of the program's own\n"
           "       --bar-evidence: also print what the bars are laid from (with beats and chords):\n"
           "       \"downbeatStrengths\" (the network's, one per beat) and \"chordChanges\" (chord starts)\n"
           "       --note-model _BP: take the notes from the pitch-contour network instead of the note network;\n"
           "       --note-model <ONNX file named *_BP*>: from that pitch-contour network\n"
           "       --note-algorithm general|\"grand piano\"|\"guitar dist\": the notes a new note group with that\n"
           "       algorithm shows (\"general\" unless given)\n"
           "       lyrevale_analyse <audio file> --stems <folder> [--count 4|6] [--stem-models <folder>]\n"
           "       writes one WAV file per stem into the folder (4 stems unless --count 6)\n"
           "Prints the analyses asked for (beats, chords, key and sections without a flag) as one JSON object:\n"
           "  \"beats\", \"downbeats\": times in seconds\n"
           "  \"chords\": [start, end, label], labels as in chord .lab files (C, A:min7, G:maj/3, N)\n"
           "  \"key\": \"<tonic>:major\" or \"<tonic>:minor\"\n"
           "  \"sections\": [start, end, letter] of the main sections; \"sectionLevels\": every level\n"
           "  \"notes\": [onset, offset, midi note, velocity], the notes a new note group shows;\n"
           "  \"hits\": [time, drum note, velocity]";
}

// Walks the arguments once. An option with a value takes the next argument through ++i, and the
// first argument that matches no option and has no leading dash becomes the audio path. An option
// whose value is missing fails its own test and falls through to the "unexpected argument" branch,
// as does a second path. "--count" is matched together with its value, so "--count 5" is reported
// as an unexpected "--count".
juce::Result AudioFileAnalysis::parseArguments (const juce::StringArray& args, juce::File& audioFile,
                                                Request& request)
{
    // Starts from the defaults, so nothing of an earlier parse survives in a reused Request.
    request = {};
    juce::String path;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--beats")
            request.beats = true;
        else if (arg == "--chords")
            request.chords = true;
        else if (arg == "--key")
            request.key = true;
        else if (arg == "--sections")
            request.sections = true;
        else if (arg == "--notes")
            request.notes = true;
        else if (arg == "--drums")
            request.drums = true;
        else if (arg == "--bar-evidence")
            request.barEvidence = request.beats = request.chords = true;
        else if (arg == "--network-input" && i + 1 < args.size())
            request.networkInputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--note-model" && i + 1 < args.size())
        {
            // The built-in name is a keyword and has to stay exactly as typed; anything else is a
            // file and is made absolute against the working directory.
            const auto model = args[++i];
            request.noteModelPath = (model == juce::String (NoteModelPath::builtInPitchContour)
                                         ? model
                                         : juce::File::getCurrentWorkingDirectory().getChildFile (model).getFullPathName())
                                        .toWideCharPointer();
        }
        else if (arg == "--note-algorithm" && i + 1 < args.size())
        {
            request.noteAlgorithm = args[++i];
            // The names are compared exactly, with case, because addTranscriptions later picks the
            // profile and the algorithm by these same strings.
            if (!juce::StringArray { "general", "grand piano", "guitar dist" }.contains (request.noteAlgorithm))
                return juce::Result::fail ("unknown note algorithm \"" + request.noteAlgorithm + "\"\n" + getUsage());
        }
        else if (arg == "--beat-network" && i + 1 < args.size())
            request.beatNetworkFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--chord-models" && i + 1 < args.size())
            request.chordModelsFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--stems" && i + 1 < args.size())
            request.stemsFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--stem-models" && i + 1 < args.size())
            request.stemModelFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--count" && i + 1 < args.size() && (args[i + 1] == "4" || args[i + 1] == "6"))
            request.stemCount = args[++i].getIntValue();
        else if (arg.startsWith ("-") || path.isNotEmpty())
            return juce::Result::fail ("unexpected argument \"" + arg + "\"\n" + getUsage());
        else
            path = arg;
    }

    // Tested after the loop, so options may stand before or after the path.
    if (path.isEmpty())
        return juce::Result::fail (getUsage());

    // Without a chosen analysis or a stems folder, the four song analyses are switched on.
    // "--notes" alone therefore stays notes alone, and "--stems out" alone asks for no analysis. A
    // network input file does not prevent the default, but analyse returns after writing that
    // file, before the four would run.
    if (!(request.beats || request.chords || request.key || request.sections || request.notes || request.drums) &&
        request.stemsFolder == juce::File())
        request.beats = request.chords = request.key = request.sections = true;

    // getChildFile returns an absolute path unchanged, so both relative and absolute arguments
    // work here.
    audioFile = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return juce::Result::ok();
}

// Checks what is cheap first (the model file, then the target names), and only then loads the
// song, separates it and writes the stems. The written list holds the files reported as finished,
// also when the method fails later on.
juce::Result AudioFileAnalysis::separateStems (const juce::File& audioFile, const juce::File& folder, int stemCount,
                                               const juce::File& modelFolder, juce::StringArray& written)
{
    JUCE_ASSERT_MESSAGE_THREAD
    written.clear();
    // A count other than 4 is taken as 6, so the lines below deal with two cases only.
    const auto count = stemCount == 4 ? 4 : 6;

    const auto modelFile = modelFolder != juce::File()
                               ? modelFolder.getChildFile (count == 4 ? "assets4.dat" : "assets3.dat")
                               : StemsDataModel::getSeparationModelFile (count);
    if (!modelFile.existsAsFile())
        return juce::Result::fail ("the stem separation model is missing: " + modelFile.getFullPathName());

    // Declared ahead of the pool, so it is destroyed after the pool; the job is handed a bare
    // pointer to it.
    SourceSeparationProcessor processor;
    processor.setBackend (std::make_unique<Quillon_Backend>());
    const auto names = processor.getBackend()->getStemNames (count);

    std::vector<juce::File> files;
    for (const auto& name : names)
    {
        files.push_back (folder.getChildFile (juce::String (name) + ".wav"));
        // The targets are tested before the separation starts, so a name already in use ends the
        // call early and leaves the existing file as it was. A folder with that name counts as
        // well.
        if (files.back().exists())
            return juce::Result::fail (files.back().getFullPathName() + " exists already; nothing was written");
    }

    ReferenceCountedBuffer::Ptr loaded;
    if (auto read = loadSongBuffer (audioFile, loaded); read.failed())
        return read;

    processor.getBackend()->setModelFile (modelFile.getFullPathName().toWideCharPointer());
    processor.getBackend()->setQuality (0);

    // Its own pool: the command line has no application whose pool it could use.
    ProgressMonitoredThreadPool pool (1);
    // Stays empty until the job reports, so that no status value, not even 0, can be mistaken for
    // "still running".
    std::optional<int> separation;
    StemBufferMap stems;
    RunSourceSeparationJob (std::make_shared<ProgressableMemoryAudioSource> (loaded, 0.0), count,
                            modelFile.getParentDirectory().getFullPathName().toStdString(), false, {}, 0, &processor,
                            [&] (SourceSeparationProcessor*, StemBufferMap result, int status)
                            {
                                // The stems are stored before the status, which is the value that
                                // ends the wait.
                                stems = std::move (result);
                                separation = status;
                            },
                            &pool);
    // The callback writes to locals of this method through references, so the method must not
    // return before it has run.
    audio_file_analysis_detail::pumpUntil ([&separation] { return separation.has_value(); });
    if (*separation != SourceSeparationTask::separated)
        return juce::Result::fail ("the stem separation failed (status " + juce::String (*separation) + ")");

    const auto mixer = StemsDataModel::buildMixerFromSeparation (std::move (stems), AudioFileLoader::workingSampleRate,
                                                                 names, names);
    // The order of the tests matters: the folder is created only once there is a mixer, so a
    // failed separation leaves no new folder behind.
    if (mixer == nullptr || (!folder.isDirectory() && folder.createDirectory().failed()))
        return juce::Result::fail ("the stems could not be written to " + folder.getFullPathName());

    // Paths and sources run in parallel: entry i of both belongs to track i of the mixer.
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<juce::PositionableAudioSource>> sources;
    for (int i = 0; i < mixer->getNumTracks(); ++i)
    {
        paths.push_back (folder.getChildFile (mixer->getTrackName (i) + ".wav").getFullPathName().toStdString());
        sources.push_back (mixer->getTrackSource (i));
    }

    bool ended = false, failed = false;
    RunSaveAudioFilesJob (
        "Saving Stems", paths, std::move (sources),
        [&] (std::string fileName, SaveAudioFilesTask::CallbackStatus status)
        {
            // The callback comes several times: once for a file that was written or has failed,
            // and with another status at the end of the run. Just that last one ends the wait, so
            // a failed file does not cut the others short.
            if (status == SaveAudioFilesTask::fileWritten)
                written.add (juce::String (fileName));
            else if (status == SaveAudioFilesTask::fileFailed)
                failed = true;
            else
                ended = true;
        },
        (int) AudioFileLoader::workingSampleRate, nullptr, 0, {}, &pool);
    audio_file_analysis_detail::pumpUntil ([&ended] { return ended; });

    // The count is compared as well, so a run that ended early without reporting a failed file is
    // still an error. With four paths and three written files the call fails.
    if (failed || written.size() != (int) paths.size())
        return juce::Result::fail ("not every stem could be written to " + folder.getFullPathName());
    return juce::Result::ok();
}

// Loads the file through loadSongBuffer and reduces it to the signal that the beat, tuning, chord
// and section jobs take. After success the signal is not null; a caller that passes songSeconds
// also gets the length of the loaded audio.
juce::Result AudioFileAnalysis::loadAnalysisSignal (const juce::File& audioFile,
                                                    std::shared_ptr<std::vector<double>>& signal, double* songSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    signal.reset();
    // Set at the start, so a caller reads 0 after any of the failures below.
    if (songSeconds != nullptr)
        *songSeconds = 0.0;

    if (!audioFile.existsAsFile())
        return juce::Result::fail ("no such file: " + audioFile.getFullPathName());

    ReferenceCountedBuffer::Ptr loaded;
    if (auto read = loadSongBuffer (audioFile, loaded); read.failed())
        return read;

    signal = AnalysisSignalBuilder::fromBuffer (*loaded, AudioFileLoader::workingSampleRate);
    if (signal == nullptr)
        return juce::Result::fail ("cannot read the audio of " + audioFile.getFullPathName());
    // The length comes from the loaded buffer and its own rate, not from the shorter analysis
    // signal: 441000 samples at 44100 Hz give 10 seconds. A rate of 0 gives 0 instead of a
    // division by zero.
    if (songSeconds != nullptr)
        *songSeconds = loaded->sampleRate > 0.0 ? (double) loaded->audio.getNumSamples() / loaded->sampleRate : 0.0;
    return juce::Result::ok();
}

// Starts the loader and waits here for its end. On success the buffer is not null, which the
// callers rely on when they dereference it.
juce::Result AudioFileAnalysis::loadSongBuffer (const juce::File& audioFile, ReferenceCountedBuffer::Ptr& loaded)
{
    JUCE_ASSERT_MESSAGE_THREAD
    loaded = nullptr;
    if (!audioFile.existsAsFile())
        return juce::Result::fail ("no such file: " + audioFile.getFullPathName());

    std::optional<AudioLoadStatus> ending;
    AudioFileLoader::OpenAudioResource (
        audioFile.getFullPathName(), false,
        [&] (ReferenceCountedBuffer::Ptr buffer, AudioLoadStatus status, int, int)
        {
            // Started and Progress are steps on the way; any other status is taken as the end, so
            // errors stop the wait too.
            if (status == AudioLoadStatus::Started || status == AudioLoadStatus::Progress)
                return;
            loaded = std::move (buffer);
            ending = status;
        },
        AudioFileLoader::workingSampleRate, 0, "Load Audio");

    audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });

    // A finished load without a buffer is treated as a failure, so callers need just the one check
    // on the Result.
    if (*ending != AudioLoadStatus::Finished || loaded == nullptr)
        return juce::Result::fail ("cannot read the audio of " + audioFile.getFullPathName());
    return juce::Result::ok();
}

// Transcribes the whole file and adds "notes" and "hits" to the result object, which analyse has
// to have created before. The notes come from one of two kinds of network, chosen by the note
// model path; the drums have a network of their own. If the drums fail after the notes succeeded,
// the call fails although "notes" is already set.
juce::Result AudioFileAnalysis::addTranscriptions (const juce::File& audioFile, const Request& request)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Asked before the audio is read, so that a build without models says so at once.
    const bool contour = NoteModelPath::choosesPitchContour (request.noteModelPath);
    const auto contourFile = NoteModelPath::pitchContourModelFile (request.noteModelPath);
    if (request.notes && !contour && findEmbeddedTranscriptionModel (TranscriptionModelNames::noteDefault).isEmpty())
        return juce::Result::fail ("no note transcription model is built into this program");
    // The built-in contour model is needed only when the model path names no file of its own,
    // hence the extra test for an empty file name.
    if (request.notes && contour && contourFile.empty()
        && findEmbeddedTranscriptionModel (TranscriptionModelNames::pitchContour).isEmpty())
        return juce::Result::fail ("no pitch-contour transcription model is built into this program");
    if (request.drums && findEmbeddedTranscriptionModel (TranscriptionModelNames::drums).isEmpty())
        return juce::Result::fail ("no drum transcription model is built into this program");

    ReferenceCountedBuffer::Ptr buffer;
    if (auto read = loadSongBuffer (audioFile, buffer); read.failed())
        return read;

    // Rounds to three decimals, which is a millisecond for times: 1.23456 becomes 1.235.
    const auto round3 = [] (double value) { return std::round (value * 1000.0) / 1000.0; };

    if (request.notes)
    {
        // Filled by the callback together with the results; the wait below ends as soon as it has
        // a value.
        std::optional<OVF_Tasks::CallbackStatus> ending;
        TranscriptionResultsPtr found;
        // The whole file is decoded as a new "All" note group with the algorithm would be (instrument
        // profile "other", or "guitar dist" for that algorithm); the note network's runner reads no
        // profile, only the algorithm's name, which chooses the network.
        const auto profile = request.noteAlgorithm == "guitar dist" ? "guitar dist" : "other";
        const std::wstring algorithm = request.noteAlgorithm == "general" ? L"" : request.noteAlgorithm.toWideCharPointer();
        RunOvfJob ("All", PitchDataModel::builtInProfile (profile), contour ? contourFile : algorithm, 120.0f,
                   buffer, NoteModelPath::makeProcessor (request.noteModelPath, &findEmbeddedTranscriptionModel), 0,
                   false,
                   [&] (TranscriptionResultsPtr results, OVF_Tasks::CallbackStatus status)
                   {
                       found = std::move (results);
                       ending = status;
                   });
        audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });
        // Both are tested, because the results are dereferenced right after this.
        if (*ending != OVF_Tasks::found || found == nullptr)
            return juce::Result::fail ("the note transcription failed");

        // The notes a new group shows in the program: those at or above its default sensitivity.
        applyAmplitudeThreshold (*found, PitchDataModel::defaultNoteStart (request.noteAlgorithm));

        // A result without a note list leaves this array empty, so "notes" is still present in the
        // output whenever notes were asked for.
        juce::Array<juce::var> notes;
        if (found->notes != nullptr)
            for (const auto& note : found->notes->events)
                notes.add (juce::Array<juce::var> { round3 (note->startTime), round3 (note->endTime), note->pitch,
                                                    round3 (note->velocity) });
        // One entry per note: start, end, pitch and velocity.
        result->setProperty ("notes", notes);
    }

    if (request.drums)
    {
        // Separate variables from those of the notes step, so the earlier status cannot end this
        // wait too soon.
        std::optional<DrumTasks::CallbackStatus> ending;
        TranscriptionResultsPtr found;
        RunDrumTranscriptionJob ("drums", buffer, juce::File(),
                                 findEmbeddedTranscriptionModel (TranscriptionModelNames::drums),
                                 DrumTranscriptionSettings {}, false,
                                 [&] (TranscriptionResultsPtr results, DrumTasks::CallbackStatus status)
                                 {
                                     found = std::move (results);
                                     ending = status;
                                 });
        audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });
        if (*ending != DrumTasks::found || found == nullptr)
            return juce::Result::fail ("the drum transcription failed");

        // A hit is written without an end: time, drum note and velocity. As with the notes, no
        // hits give an empty list and not a missing key.
        juce::Array<juce::var> hits;
        if (found->notes != nullptr)
            for (const auto& hit : found->notes->events)
                hits.add (juce::Array<juce::var> { round3 (hit->startTime), hit->pitch, round3 (hit->velocity) });
        result->setProperty ("hits", hits);
    }
    return juce::Result::ok();
}

// Runs the bar detector and hands back its beats. A failure is told through the error text, which
// is otherwise left as it was, and the return value may be null or not in either case, so callers
// have to look at both.
std::shared_ptr<std::vector<double>> AudioFileAnalysis::detectBeats (std::shared_ptr<const std::vector<double>> signal,
                                                                     juce::String& error,
                                                                     std::shared_ptr<std::vector<float>>* downbeatStrengths)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::optional<BarDetectorTask::CallbackStatus> ending;
    std::shared_ptr<std::vector<double>> beats;

    RunBarDetectorJob (std::move (signal), (int) AnalysisSignalBuilder::analysisRate, 0.0, -1.0, 0, false, {},
                       [&] (juce::ValueTree tree, std::shared_ptr<std::vector<double>> found, float,
                            BarDetectorTask::CallbackStatus status)
                       {
                           // The strengths travel inside the tree and are read here, because the
                           // tree is not kept beyond the callback. Callers that do not need them
                           // pass null.
                           if (downbeatStrengths != nullptr)
                               *downbeatStrengths = getDownbeatStrengths (tree);
                           beats = std::move (found);
                           ending = status;
                       });

    audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });

    if (*ending != BarDetectorTask::CallbackStatus::finished)
        error = "beat detection failed";
    return beats;
}

// Chooses which beats start a bar, using chord changes, section starts and, where given, the
// network's downbeat strengths as evidence. The downbeats returned are copies of beat times, so a
// bar line falls exactly on a beat.
std::vector<double> AudioFileAnalysis::placeDownbeats (const std::vector<double>& beats,
                                                       const std::vector<double>& chordStarts,
                                                       const std::vector<double>& sectionStarts,
                                                       const std::vector<float>* downbeatStrengths)
{
    // One beat is too little to find a bar length from, so it is returned as the downbeat; no
    // beats give no downbeats.
    if (beats.size() < 2)
        return beats;

    // The analysis controller allows only four beats to the bar until chord changes can tell three;
    // where they cannot tell, four.
    const std::vector<int> allowed = chordStarts.empty() ? std::vector<int> { 4 } : std::vector<int> { 4, 3 };
    std::vector<int> barStarts;
    estimateBarPhaseForBeats (beats, chordStarts, sectionStarts, allowed, barStarts, downbeatStrengths);

    // The estimate returns positions in the beat list, not times. With beats at 0.5, 1.0, 1.5, 2.0
    // and 2.5 and bar starts 0 and 4, the downbeats are 0.5 and 2.5.
    std::vector<double> downbeats;
    for (const auto index : barStarts)
        downbeats.push_back (beats[(size_t) index]);
    return downbeats;
}

// Moves section starts to the nearest downbeat and then derives the ends from the moved starts. It
// works on a copy of the values, so the list passed in stays as it was.
juce::var AudioFileAnalysis::putSectionsOnBars (const juce::var& sections, const std::vector<double>& downbeats)
{
    const auto* list = sections.getArray();
    // Without sections or without downbeats there is nothing to move, and the input goes back
    // unchanged. The code below relies on a non-empty downbeat list when it calls back().
    if (list == nullptr || list->isEmpty() || downbeats.empty())
        return sections;

    std::vector<double> starts;
    double previous = -1.0;
    for (const auto& interval : *list)
    {
        auto start = (double) interval[0];
        // A section that starts exactly at 0 keeps its place, so the song's opening is not pushed
        // to a first downbeat that comes later.
        if (start != 0.0)
        {
            // Finds the first downbeat at or after the start and compares it with the one before.
            // With downbeats at 0, 2 and 4, a start of 2.9 is 1.1 from 4 and 0.9 from 2, so it
            // becomes 2; at 3.0 the distances are equal and the earlier one wins. Starts outside
            // the downbeats go to the first or the last one.
            const auto after = std::lower_bound (downbeats.begin(), downbeats.end(), start);
            if (after == downbeats.end())
                start = downbeats.back();
            else if (after == downbeats.begin() || *after - start < start - *(after - 1))
                start = *after;
            else
                start = *(after - 1);

            if (start == previous)
                start = previous + sectionMinimumGap;
            previous = start;
        }
        starts.push_back (start);
    }

    juce::Array<juce::var> shown;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        const auto& interval = (*list)[(int) i];
        // A section ends where the next one now starts, so moving the starts opens no gaps between
        // neighbours. The last section has no successor and keeps its own end.
        const auto end = i + 1 < starts.size() ? starts[i + 1] : (double) interval[1];
        shown.add (juce::Array<juce::var> { roundTime (starts[i]), roundTime (end), interval[2] });
    }
    return shown;
}

// Writes the spectrogram the beat network would be fed for this signal, computed by
// BeatActivationModel itself so that it matches what the program uses.
juce::Result AudioFileAnalysis::writeNetworkInput (const std::vector<double>& signal, const juce::File& file)
{
    // The signal is held in doubles, but the network input is computed from floats, hence the
    // copy.
    const std::vector<float> samples (signal.begin(), signal.end());
    const auto spectrogram = BeatActivationModel::computeNetworkInput (samples.data(), (uint32_t) samples.size(),
                                                                       AnalysisSignalBuilder::analysisRate);
    if (spectrogram == nullptr)
        return juce::Result::fail ("no network input for this signal");

    // The data goes to a temporary file that replaces the target at the very end, so a failed
    // write does not leave a half-written target.
    juce::TemporaryFile temp (file);
    bool writeFailed = false;
    {
        // The inner block closes the stream before writeFailed is read and before the temporary
        // file is moved over the target.
        CheckedFileOutputStream out (temp.getFile(), 1 << 16, writeFailed);
        if (!out.openedOk())
            return juce::Result::fail ("cannot write " + file.getFullPathName());
        // The header takes 16 bytes: a four-character tag, the row and column counts as 32-bit
        // integers and the frame rate as a float. JUCE writes these little-endian. The values
        // follow as floats in the order in which the spectrogram stores them, so a reader needs
        // the two counts to find its way.
        out.write ("LVNI", 4);
        out.writeInt (spectrogram->rows);
        out.writeInt (spectrogram->cols);
        // The rate divided by the hop gives spectrogram frames per second; with a rate of 11025
        // and a hop of 441 samples, for example, it would be 25.
        out.writeFloat ((float) (AnalysisSignalBuilder::analysisRate /
                                 BeatActivationModel::getHopForSampleRate (AnalysisSignalBuilder::analysisRate)));
        for (const auto v : spectrogram->data)
            out.writeFloat (v);
    }
    if (writeFailed || !temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}

// Carries out a Request and leaves the findings in the result object. The first failing step ends
// the run with its message. Steps that others depend on run even when their own output was not
// asked for: a request for the key alone still finds tuning, beats and chords, but just "key"
// reaches the result.
juce::Result AudioFileAnalysis::analyse (const juce::File& audioFile, const Request& request)
{
    // A fresh object for each run, so keys from an earlier file cannot show up in this one.
    result = new juce::DynamicObject();
    notBuilt.clear();

    // The replacement network has to be in place before detectBeats runs. It goes into the
    // instance that getInstance hands out, and nothing here puts the earlier network back
    // afterwards.
    if (request.beatNetworkFile != juce::File())
    {
        juce::MemoryBlock network;
        if (!request.beatNetworkFile.loadFileAsData (network) || network.isEmpty())
            return juce::Result::fail ("cannot read the beat network " + request.beatNetworkFile.getFullPathName());
        // LoadModel reports a bad network by throwing; the exception is turned into a Result here
        // so that callers have one way of learning about errors.
        try
        {
            BeatActivationModel::getInstance().LoadModel (network.getData(), (int) network.getSize());
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail ("cannot load the beat network " + request.beatNetworkFile.getFullPathName() +
                                       ": " + e.what());
        }
    }

    // Transcription works on the loaded audio and not on the analysis signal, so it reads the file
    // by itself and needs none of the steps below.
    if (request.notes || request.drums)
    {
        if (auto transcribed = addTranscriptions (audioFile, request); transcribed.failed())
            return transcribed;
        // With nothing else to do the run ends here, which spares a second reading of the file for
        // the analysis signal.
        if (!(request.beats || request.chords || request.key || request.sections)
            && request.networkInputFile == juce::File())
            return juce::Result::ok();
    }

    std::shared_ptr<std::vector<double>> signal;
    double songSeconds = 0.0;
    if (auto loaded = loadAnalysisSignal (audioFile, signal, &songSeconds); loaded.failed())
        return loaded;

    // Ends the run: the analyses below are skipped even if their flags are set.
    if (request.networkInputFile != juce::File())
        return writeNetworkInput (*signal, request.networkInputFile);

    // The order of the analysis controller: tuning and beats, then chords, sections and the key.
    const std::shared_ptr<const std::vector<double>> samples = signal;
    // These values stand when neither chords nor key are wanted, as the tuning job is then not
    // run.
    double referenceHz = 440.0, offsetSemitones = 0.0;
    if (request.chords || request.key)
    {
        std::optional<TuningEstimator::CallbackStatus> ending;
        RunTuningEstimatorJob (samples, (int) AnalysisSignalBuilder::analysisRate, 0.0, -1.0, 0, false,
                               [&] (double hz, double offset, TuningEstimator::CallbackStatus status)
                               {
                                   referenceHz = hz;
                                   offsetSemitones = offset;
                                   ending = status;
                               });
        // The status serves just to end the wait here; the tuning values the callback brought are
        // used as they are.
        audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });
    }

    // Begins as an empty list and not as null, because the code below dereferences it even when
    // the detector hands back no beats.
    std::shared_ptr<std::vector<double>> beats = std::make_shared<std::vector<double>>();
    std::shared_ptr<std::vector<float>> downbeatStrengths;
    // All four analyses build on the beats: the chord and section jobs take them directly, and the
    // key is read from the chords.
    if (request.beats || request.chords || request.key || request.sections)
    {
        juce::String error;
        if (auto found = detectBeats (signal, error, &downbeatStrengths))
            beats = std::move (found);
        // The error text decides, not the list: a detection that ends well without beats goes on
        // with the empty list.
        if (error.isNotEmpty())
            return juce::Result::fail (error);
    }

    std::vector<double> chordStarts, sectionStarts;
    juce::ValueTree chords (IDs::Chords);
    // The key is estimated from the chord track, so asking for the key alone also runs the chord
    // recognition.
    if (request.chords || request.key)
    {
        if (auto found = detectChords (samples, beats, referenceHz, offsetSemitones, request.chordModelsFile, chords);
            found.failed())
            return found;

        // Reading the time through its text form works whether the marker holds it as a string or
        // as a number.
        for (const auto& marker : chords)
            chordStarts.push_back ((double) marker[IDs::startTime].toString().getDoubleValue());
    }

    if (request.sections)
        if (auto found = addSections (samples, beats, songSeconds, sectionStarts); found.failed())
            return found;

    // As the finishing step of a song's analysis: bars from the chord changes and section starts,
    // then the chords the bars do not support merged into their neighbours.
    const auto downbeats = placeDownbeats (*beats, chordStarts, sectionStarts, downbeatStrengths.get());
    // addSections has already stored "sections" with the times as detected; this replaces them by
    // the ones moved to the bars. "sectionLevels" keeps the detected times, so the two may differ
    // slightly.
    if (request.sections)
        result->setProperty ("sections", putSectionsOnBars (result->getProperty ("sections"), downbeats));

    if (request.chords)
    {
        // On a copy: the key is estimated from the chords as recognised, as in the program.
        auto shown = chords.createCopy();
        // Needs the downbeats, and so has to come after placeDownbeats.
        mergeChordSliversInTrack (shown, *beats, downbeats, nullptr);
        juce::Array<juce::var> list;
        for (const auto& marker : shown)
            list.add (juce::Array<juce::var> { roundTime (marker[IDs::startTime].toString().getDoubleValue()),
                                               roundTime (marker[IDs::endTime].toString().getDoubleValue()),
                                               juce::String (toLabChordLabel (marker[IDs::markerText].toString()
                                                                                  .toStdString())) });
        result->setProperty ("chords", list);
    }

    if (request.key)
    {
        // Holds nothing until the job reports; after that, true means it was aborted and false
        // that keyName is valid.
        std::optional<bool> aborted;
        std::string keyName;
        RunKeyDetectorJobOnChords (chords, false,
                                   [&] (const juce::ValueTree&, const std::string& name, bool wasAborted)
                                   {
                                       keyName = name;
                                       aborted = wasAborted;
                                   });
        audio_file_analysis_detail::pumpUntil ([&aborted] { return aborted.has_value(); });
        if (*aborted)
            return juce::Result::fail ("key detection failed");
        result->setProperty ("key", keyToText (keyName));
    }

    // The beats were needed in any case but are written out only on request.
    if (request.beats)
    {
        result->setProperty ("beats", toVar (*beats));
        result->setProperty ("downbeats", toVar (downbeats));
    }

    if (request.barEvidence)
    {
        juce::Array<juce::var> strengths;
        // Rounded to four decimals, so 0.123456 becomes 0.1235. Without strengths the list stays
        // empty and the key is still written.
        if (downbeatStrengths != nullptr)
            for (const auto s : *downbeatStrengths)
                strengths.add (std::round ((double) s * 1.0e4) / 1.0e4);
        result->setProperty ("downbeatStrengths", strengths);
        // These are the chord starts as recognised, which placeDownbeats worked from. Starts that
        // the merging removed from "chords" are still listed here.
        result->setProperty ("chordChanges", toVar (chordStarts));
    }
    return juce::Result::ok();
}

// Runs the chord recognition on the given beats and tuning, and on success points the caller's
// tree at the chords found.
juce::Result AudioFileAnalysis::detectChords (std::shared_ptr<const std::vector<double>> signal,
                                              std::shared_ptr<const std::vector<double>> beats, double referenceHz,
                                              double offsetSemitones, const juce::File& modelsFile,
                                              juce::ValueTree& chords)
{
    // Stays null unless a file is given, and the job then uses the program's own models. A file
    // that cannot be loaded ends the call before any job is started.
    std::shared_ptr<ChordRecognitionModelData> models;
    if (modelsFile != juce::File())
    {
        models = std::make_shared<ChordRecognitionModelData>();
        if (!models->loadFile (modelsFile))
            return juce::Result::fail ("cannot load the chord models " + modelsFile.getFullPathName());
    }

    std::optional<ChordEstimatorTask::CallbackStatus> ending;
    RunChordEstimatorJob (std::move (signal), 0.0, -1.0, 0, "Best", (float) referenceHz, (float) offsetSemitones,
                          std::move (beats), false, {},
                          [&] (const juce::ValueTree& found, ChordEstimatorTask::CallbackStatus status)
                          {
                              // Assigning a ValueTree shares the underlying data and does not copy
                              // it, which is why analyse makes its own copy before it merges
                              // chords.
                              chords = found;
                              ending = status;
                          },
                          std::move (models));
    audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });

    if (*ending != ChordEstimatorTask::CallbackStatus::found)
        return juce::Result::fail ("chord detection failed");
    return juce::Result::ok();
}

// Detects the section hierarchy, writes its levels and the main level to the result object, and
// appends the main level's starts to sectionStarts for the placing of the bars. Expects a list
// that is empty on entry, since it does not clear it.
juce::Result AudioFileAnalysis::addSections (std::shared_ptr<const std::vector<double>> signal,
                                             std::shared_ptr<const std::vector<double>> beats, double songSeconds,
                                             std::vector<double>& sectionStarts)
{
    // The section hierarchy as a new song gets it: levels of 2 to 13 clusters over the beats, four
    // beats to the bar, merged and aligned; a song the analysis cannot take is one section "A".
    const double interval = steadyBeatPeriod (beats->data(), beats->size());
    // Turns the beat period into beats per minute: 0.5 seconds gives 120. Where no positive period
    // is found, 120 is used, which also avoids a division by zero.
    const auto tempo = (float) (interval > 0.0 ? 60.0 / interval : 120.0);

    std::optional<SectionLsdDetectTask::CallbackStatus> ending;
    juce::ValueTree hierarchy;
    RunSectionLsdJob (std::move (signal), (int) AnalysisSignalBuilder::analysisRate, std::move (beats), tempo, 4,
                      0.0f, -1.0f, 2, 13, 440.0, 0.0f, nullptr, false, {}, {}, false,
                      [&] (juce::ValueTree& found, SectionLsdDetectTask::CallbackStatus status)
                      {
                          hierarchy = found;
                          ending = status;
                      });
    audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });
    if (*ending != SectionLsdDetectTask::CallbackStatus::done)
        return juce::Result::fail ("section detection failed");

    // The song keeps the hierarchy as its sections model installs it and shows its proposed level.
    SectionsDataModel sections;
    // The levels are read back from the model and not from the job's tree, because installing the
    // hierarchy may change it.
    sections.replaceHierarchy (hierarchy, nullptr);
    const auto& kept = sections.getHierarchy();

    juce::Array<juce::var> levels;
    for (const auto& level : kept)
    {
        const auto decoded = SectionLevelCodec::decode (level);
        juce::Array<juce::var> intervals;
        // Sections are stored by their starts alone, so an end is the start of the next section,
        // and the last one runs to the end of the song. Starts at 0, 20 and 50 in a 90-second song
        // give 0 to 20, 20 to 50 and 50 to 90.
        for (size_t i = 0; i < decoded.sections.size(); ++i)
        {
            const double start = decoded.sections[i].startTime;
            const double end = i + 1 < decoded.sections.size() ? decoded.sections[i + 1].startTime : songSeconds;
            intervals.add (juce::Array<juce::var> { roundTime (start), roundTime (end), decoded.sections[i].label });
        }
        levels.add (intervals);
    }

    // Keeps the proposed level inside the list: a proposal of 7 with five levels becomes 4. For an
    // empty list the inner jmax turns -1 into 0, and levels[0] then yields an empty value instead
    // of reading past the end.
    const int main = juce::jlimit (0, juce::jmax (0, levels.size() - 1), sections.getDefaultMainLevel());
    result->setProperty ("sectionLevels", levels);
    result->setProperty ("sections", levels[main]);

    // An empty value has no array, so sectionStarts gains nothing when there are no levels. The
    // starts are read from the output list and are therefore already rounded to microseconds.
    if (const auto* mainLevel = levels[main].getArray())
        for (const auto& interval : *mainLevel)
            sectionStarts.push_back ((double) interval[0]);
    return juce::Result::ok();
}

// Translates a key name into the output form: "Am" becomes "A:minor", "F#" becomes "F#:major" and
// "Bbm" becomes "Bb:minor".
juce::String AudioFileAnalysis::keyToText (const juce::String& keyName)
{
    const bool minor = keyName.endsWith ("m");
    const auto tonic = minor ? keyName.dropLastCharacters (1) : keyName;
    // A name without a tonic, such as a lone "m", or one that does not begin with a capital letter
    // from A to G gives an empty text. The first letter alone is checked; what follows it is
    // passed on as it is.
    if (tonic.isEmpty() || !juce::String ("ABCDEFG").containsChar (tonic[0]))
        return {};
    return tonic + (minor ? ":minor" : ":major");
}

juce::String AudioFileAnalysis::getJson() const
{
    // The second argument asks JUCE for the compact form, so the whole object is printed on a
    // single line.
    return juce::JSON::toString (juce::var (result.get()), true);
}

// Converts times to a JSON list in their given order, each rounded by roundTime.
juce::var AudioFileAnalysis::toVar (const std::vector<double>& times)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) times.size());
    for (const auto t : times)
        list.add (roundTime (t));
    return list;
}

double AudioFileAnalysis::roundTime (double seconds)
{
    return std::round (seconds * 1.0e6) / 1.0e6;
}
