/*
 * Answers requests for a group's notes from memory, from the song's stored data or by starting a
 * transcription job, and takes in what the job finds. A request passes through
 * requestPitchExtraction and runExtractPitchesJob to onDrumJobFinished or onNoteJobFinished, which
 * store results by group name, decode them at the group's threshold and inform listeners and
 * callbacks. Forced requests without audio wait in pendingForcedGroups until a retry. A generation
 * number, raised when the audio is replaced, marks late results as outdated. Choosing another
 * model path drops the held results, and a MIDI import adds results that no job replaces.
 */
#include "transcription/PitchDataModel.h"

#include "audio/LoadNoteEventListFromMidiFile.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/UserDialogs.h"
#include "jobs/TranscriptionJobs.h"
#include "transcription/DrumDecoder.h"
#include "transcription/NoteModelPath.h"
#include "transcription/OVF_PitchProcessor.h"

#include <cstdlib>

namespace
{
// These texts go to the log as they stand and through TRANS into the notices, so changing one also
// changes its translation key.
constexpr const char* noNoteModel = "no note transcription model is built into this program";
constexpr const char* noContourModel = "no pitch-contour transcription model is built into this program";
constexpr const char* noDrumModel = "no drum transcription model is built into this program";

void logExtractionEnd (const juce::String& groupName, bool found, const AAudioToPitch::OutputResults* result)
{
    if (!found)
    {
        juce::Logger::writeToLog ("Notes of \"" + groupName + "\" extracted: none, the extraction failed or was stopped");
        return;
    }
    // Success without a note list is logged as 0 notes, which keeps it apart from a failed or
    // stopped extraction.
    const int count = result != nullptr && result->notes != nullptr ? result->notes->size() : 0;
    juce::Logger::writeToLog ("Notes of \"" + groupName + "\" extracted: " + juce::String (count) + " notes");
}
} // namespace

// May start a job, and then returns null; getAvailableResults is the one to use for a look that
// must not start an extraction.
std::shared_ptr<AAudioToPitch::OutputResults> PitchDataModel::getResults (const juce::String& groupName)
{
    return requestPitchExtraction (groupName, false, {});
}

std::shared_ptr<AAudioToPitch::OutputResults> PitchDataModel::getAvailableResults (const juce::String& groupName)
{
    // Notes held from before are withheld while the group is listed as running, as they are about
    // to be replaced. getHeldResults still gives them out.
    if (runningGroups.count (groupName) > 0)
        return {};
    if (const auto found = results.find (groupName); found != results.end() && found->second != nullptr)
        return found->second;
    return getStoredResults (groupName, getSongFolder());
}

std::shared_ptr<AAudioToPitch::OutputResults> PitchDataModel::getHeldResults (const juce::String& groupName) const
{
    const auto found = results.find (groupName);
    return found != results.end() ? found->second : nullptr;
}

// Returns notes at once if it has them, otherwise null; found notes then arrive through
// groupResultsReady. With force set, held and stored notes are passed over. The callback belongs
// to a job, the one started here or the one already running, and is not called when the notes are
// returned directly.
std::shared_ptr<AAudioToPitch::OutputResults>
    PitchDataModel::requestPitchExtraction (const juce::String& groupName, bool force,
                                            std::optional<ExtractCallback> callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A group opened from a MIDI file has no audio of its own: its notes are the file's. Without stems
    // its job would be the whole song's, replacing those notes, edited or not, without a word.
    if (transientGroups.count (groupName.toStdString()) > 0)
    {
        const auto found = results.find (groupName);
        return found != results.end() ? found->second : nullptr;
    }

    if (runningGroups.count (groupName) > 0)
    {
        // No second job is started: this callback waits and gets the result of the running one.
        if (callback.has_value() && *callback)
            waitingCallbacks[groupName].push_back (std::move (*callback));
        return {};
    }

    auto* audio = connections.audio;
    const auto audioFile = audio != nullptr ? audio->getAudioFilename() : juce::String();
    if (force)
    {
        // The waiting names all belong to one audio file. The first forced request for another
        // file drops those of the file before.
        if (audioFile != pendingAudioFile)
        {
            pendingForcedGroups.clear();
            pendingAudioFile = audioFile;
        }
        // A forced request is the user's consent to replace a cache of a newer version, so the
        // mark that blocks it below is lifted.
        newerFormat.forget (groupName);
        // Entered before the audio is looked for and erased once the job was handed over, so a
        // name that stays in the set is one still waiting for audio.
        pendingForcedGroups.insert (groupName);
    }
    else
    {
        if (const auto found = results.find (groupName); found != results.end() && found->second != nullptr)
            return found->second;
        if (auto cached = getStoredResults (groupName, getSongFolder()))
            return cached;
        // A cache of a newer version is never replaced without the user asking for it.
        if (newerFormat.isUnreadable (groupName))
            return {};
    }

    const float tempo = connections.tempo ? connections.tempo() : 120.0f;
    int cents = connections.tuningCents ? connections.tuningCents() : 0;
    // Small deviations count as in tune: 8 or -8 becomes 0, while 9 and -12 are kept.
    if (std::abs (cents) < 9)
        cents = 0;

    // Without stems a request for whichever group becomes the job of the whole song, and its
    // results are stored under "All".
    const auto jobGroup = stemGroups ? groupName : juce::String ("All");
    if (auto buffer = findGroupBuffer (jobGroup))
    {
        runExtractPitchesJob (jobGroup, std::move (buffer), tempo, cents, std::move (callback));
        pendingForcedGroups.erase (groupName);
    }
    else
    {
        // A forced request waits for the stems and is made again when their mixer arrives.
        loadStemsForGroups();
    }
    return {};
}

void PitchDataModel::retryPendingExtractions()
{
    const auto audioFile = connections.audio != nullptr ? connections.audio->getAudioFilename() : juce::String();
    // Requests made for another audio file are dropped, not run on the song loaded now.
    if (audioFile != pendingAudioFile)
    {
        pendingForcedGroups.clear();
        pendingAudioFile.clear();
        return;
    }
    // Loops over a copy, because requestPitchExtraction inserts into and erases from the set
    // itself.
    for (const auto& name : std::set<juce::String> (pendingForcedGroups))
    {
        if (findGroupIndex (name) < 0)
            pendingForcedGroups.erase (name);
        else
            requestPitchExtraction (name, true, {});
    }
}

// Runs the drum job or the note job with the group's settings as they are at this moment. What
// changes during the job is caught at its end, where the results are decoded again at the current
// threshold.
void PitchDataModel::runExtractPitchesJob (const juce::String& groupName, ReferenceCountedBuffer::Ptr audio,
                                           float tempo, int cents, std::optional<ExtractCallback> callback)
{
    const int group = findGroupIndex (groupName);
    const auto tree = groupAt (group);
    const bool background = connections.runJobsInBackground;
    // Travels with the job. If it differs from the model's number at the end, the audio was
    // replaced in the meantime.
    const auto generation = currentAudioGeneration;
    const auto noteModels = connections.noteModels ? connections.noteModels : ModelBytesSource (&findEmbeddedTranscriptionModel);
    // A job may end after the model is gone; its completion then does nothing.
    auto model = juce::WeakReference<PitchDataModel> (this);

    if (isDrumGroup (group))
    {
        // The insert doubles as the test for a job already running. From here on each way out must
        // lead to onDrumJobFinished, which takes the name out again; a name left behind would turn
        // every later request for the group into a waiting one.
        if (!runningGroups.insert (groupName).second)
            return;
        juce::Logger::writeToLog ("Extracting the notes of \"" + groupName + "\"");

        DrumTranscriptionSettings settings;
        settings.gateThreshold = drumGateThreshold;
        settings.onsetThreshold = (float) (double) tree[IDs::NoteStart];
        settings.noteDuration = drumNoteDuration;
        settings.hiHatExclusive = drumHiHatExclusive;
        const auto drumModel = connections.drumModel.value_or (findEmbeddedTranscriptionModel (TranscriptionModelNames::drums));
        // Remembered so that a note duration changed during the job is noticed at its end.
        const float duration = drumNoteDuration;

        if (drumModel.isEmpty())
        {
            juce::Logger::writeToLog (noDrumModel);
            getUserDialogs().showNotice (TRANS ("Drum transcription"), TRANS (noDrumModel), TRANS ("OK"));
            // A missing model takes the ordinary way out as a failure, so that the group is free
            // again and the callbacks hear of it.
            onDrumJobFinished (groupName, std::move (callback), duration, generation, extractionFailed,
                               std::make_shared<AAudioToPitch::OutputResults>());
            return;
        }

        RunDrumTranscriptionJob (groupName.toStdString(), std::move (audio), juce::File(), drumModel, settings, background,
                                 [model, groupName, callback, duration, generation] (TranscriptionResultsPtr results,
                                                                                     DrumTasks::CallbackStatus status) mutable
                                 {
                                     // The cast carries the number over unchanged, so the status
                                     // values of the drum and note jobs must match those of
                                     // ExtractPitchesCallbackStatus.
                                     if (model != nullptr)
                                         model->onDrumJobFinished (groupName, std::move (callback), duration, generation,
                                                                   (ExtractPitchesCallbackStatus) status,
                                                                   std::move (results));
                                 });
        return;
    }

    // A copy, so that the group's thresholds apply to this job and not to the shared profile.
    auto profile = *getProfile (tree[IDs::Profile].toString().toStdString());
    applyGroupThresholds (profile, group);

    // The job runs the transcriber the model path chooses, so that its results have the frames of
    // the processor that answers for them: the note network by the group's algorithm, or the
    // pitch-contour network (built in, or from the path's file).
    const bool contour = !processorIsOvf;
    // The text has two meanings: for the contour network it is a model file, empty for the
    // built-in one, and for the note network it is the group's algorithm name.
    const std::wstring jobModel = contour ? NoteModelPath::pitchContourModelFile (modelName)
                                          : std::wstring (tree[IDs::PitchAlgoName].toString().toWideCharPointer());
    // A contour model read from a file needs nothing built in, so the built-in one is looked for
    // just when no file is named.
    const bool embeddedMissing = contour ? jobModel.empty() && noteModels (TranscriptionModelNames::pitchContour).isEmpty()
                                         : noteModels (OVF_PitchProcessor::chooseModel (jobModel)).isEmpty();
    if (embeddedMissing)
    {
        const auto* notice = contour ? noContourModel : noNoteModel;
        juce::Logger::writeToLog (notice);
        getUserDialogs().showNotice (TRANS ("Note transcription"), TRANS (notice), TRANS ("OK"));
        onNoteJobFinished (groupName, std::move (callback), generation, modelName, extractionFailed,
                           std::make_shared<AAudioToPitch::OutputResults>());
        return;
    }

    juce::Logger::writeToLog ("Extracting the notes of \"" + groupName + "\"");
    // The model path is captured as it is now, which lets onNoteJobFinished recognise notes of a
    // transcriber that has been exchanged since.
    RunOvfJob (groupName.toStdString(), profile, jobModel, tempo, std::move (audio),
               NoteModelPath::makeProcessor (modelName, noteModels), cents, background,
               [model, groupName, callback, generation, path = modelName] (TranscriptionResultsPtr results,
                                                                          OVF_Tasks::CallbackStatus status) mutable
               {
                   if (model != nullptr)
                       model->onNoteJobFinished (groupName, std::move (callback), generation, path,
                                                 (ExtractPitchesCallbackStatus) status, std::move (results));
               });
}

void PitchDataModel::setModelPath (const std::wstring& path)
{
    modelName = path;
    const bool ovf = !NoteModelPath::choosesPitchContour (path);
    // The processor is made again only when the kind of network changes. Another path of the same
    // kind replaces modelName, which later jobs read when they start.
    if (processor == nullptr || ovf != processorIsOvf)
    {
        processor = NoteModelPath::makeProcessor (path, &findEmbeddedTranscriptionModel);
        processorIsOvf = ovf;
    }

    // The waiting requests were made for the transcriber before and are not carried over.
    pendingForcedGroups.clear();
    pendingAudioFile.clear();
    if (results.empty())
        return;

    // The names are copied out first, because the map that holds them is emptied before the loop
    // needs them.
    std::vector<juce::String> names;
    for (const auto& entry : results)
        names.push_back (entry.first);
    results.clear();
    listeners.call ([] (Listener& l) { l.pitchGroupsCleared(); });

    for (const auto& name : names)
    {
        // Looks for notes stored with the song; no extraction is requested here.
        getAvailableResults (name);
        const int g = findGroupIndex (name);
        if (g < 0)
            continue;
        const auto tree = groupAt (g);
        // The group is already there, so its tree stays as it is and addGroup just announces it
        // again after pitchGroupsCleared.
        addGroup (name, tree[IDs::StemDisplayName].toString(), tree[IDs::ShowSpectrogram], tree[IDs::ShowNotes],
                  tree[IDs::ShowMidi]);
        for (int kind = 0; kind < 3; ++kind)
            if (hasGroupData (g, kind))
                setLayerVisible (g, kind, true);
    }
}

void PitchDataModel::forgetRunningJobs()
{
    // The jobs are not stopped. They run on, and the raised number makes their results count as
    // outdated when they arrive.
    ++currentAudioGeneration;
    runningGroups.clear();
    // Moved out before the calls, since a callback may make a new request and so add to
    // waitingCallbacks during the loop.
    auto waiting = std::move (waitingCallbacks);
    waitingCallbacks.clear();
    for (auto& [name, callbacks] : waiting)
        for (auto& callback : callbacks)
            callback (extractionCancelled, nullptr);
}

void PitchDataModel::onDrumJobFinished (const juce::String& groupName, std::optional<ExtractCallback> callback,
                                        float noteDuration, uint64_t audioGeneration, ExtractPitchesCallbackStatus status,
                                        std::shared_ptr<AAudioToPitch::OutputResults> result)
{
    // Hits of audio that is no longer shown belong to no group of this song.
    if (audioGeneration != currentAudioGeneration)
    {
        // runningGroups is not touched on this path: forgetRunningJobs has emptied it, and a job
        // for the new audio may have entered the same name since.
        logExtractionEnd (groupName, false, nullptr);
        if (callback.has_value() && *callback)
            (*callback) (extractionCancelled, std::move (result));
        return;
    }

    // Comes before the listeners are told, so that getAvailableResults gives them the new notes
    // and a further request can start a job.
    runningGroups.erase (groupName);
    std::vector<ExtractCallback> waiting;
    if (const auto found = waitingCallbacks.find (groupName); found != waitingCallbacks.end())
    {
        waiting = std::move (found->second);
        waitingCallbacks.erase (found);
    }

    if (status == extractionFound && result != nullptr)
    {
        results[groupName] = result;
        const int g = findGroupIndex (groupName);
        // The threshold or note duration may have moved during the job. Started at 0.5 with the
        // group now at 0.4, the hits are decoded again from the activations just found, without a
        // second job.
        if (g >= 0 && ((float) (double) groupAt (g)[IDs::NoteStart] != result->amplitudeThreshold ||
                       noteDuration != drumNoteDuration))
            redecodeGroup (groupName);
        // After a drum job only the notes are marked as still to be saved; onNoteJobFinished marks
        // the pitch data as well.
        result->notesSaved = false;
        result->pitchDataSaved = true;
        const bool showMidi = g >= 0 && (bool) groupAt (g)[IDs::ShowMidi];
        listeners.call ([&] (Listener& l) { l.groupResultsReady (groupName, showMidi, false); });
    }
    logExtractionEnd (groupName, status == extractionFound && result != nullptr, result.get());

    // The callback of the request that started the job comes first, then those that joined later,
    // in the order they came. All get the same result object.
    if (callback.has_value() && *callback)
        (*callback) (status, result);
    for (auto& waitingCallback : waiting)
        waitingCallback (status, result);
}

void PitchDataModel::onNoteJobFinished (const juce::String& groupName, std::optional<ExtractCallback> callback,
                                        uint64_t audioGeneration, const std::wstring& jobModelPath,
                                        ExtractPitchesCallbackStatus status,
                                        std::shared_ptr<AAudioToPitch::OutputResults> result)
{
    // Notes of audio that is no longer shown belong to no group of this song, and notes of the
    // transcriber chosen before the current one have frames that the current one does not answer for.
    if (audioGeneration != currentAudioGeneration || jobModelPath != modelName)
        status = extractionCancelled;

    if (status == extractionFound && result != nullptr)
    {
        results[groupName] = result;
        // Done without comparing first, because the group's threshold may have moved since the job
        // copied it.
        redecodeGroup (groupName);
        result->notesSaved = false;
        result->pitchDataSaved = false;
        const auto tree = groupAt (findGroupIndex (groupName));
        const bool showMidi = (bool) tree[IDs::ShowMidi], showNotes = (bool) tree[IDs::ShowNotes];
        listeners.call ([&] (Listener& l) { l.groupResultsReady (groupName, showMidi, showNotes); });
    }
    // An outdated result also gets here, as not found: it is not stored, but its callback still
    // learns of the cancellation.
    logExtractionEnd (groupName, status == extractionFound && result != nullptr, result.get());
    if (callback.has_value() && *callback)
        (*callback) (status, result);
}

// Fits the notes to the group's current threshold without running a network. Drum hits are decoded
// anew from the kept activations, other notes are sorted by their amplitude threshold. On false
// setNoteStart does not announce changed notes; for drums a new extraction may have been requested
// instead.
bool PitchDataModel::redecodeGroup (const juce::String& groupName)
{
    const auto found = results.find (groupName);
    // Notes in memory are taken even while the group is listed as running; stored ones are looked
    // for only when it is not.
    auto result = found != results.end() ? found->second : getAvailableResults (groupName);
    if (result == nullptr)
        return false;

    const auto threshold = (float) (double) groupAt (findGroupIndex (groupName))[IDs::NoteStart];
    if (result->isDrum)
    {
        if (result->activations.count ("onset") == 0 || result->activations.count ("velocity") == 0)
        {
            // Hits read back from the song's note cache come without the activations they were
            // found in: the group is transcribed again to find its hits at the new threshold.
            if (transientGroups.count (groupName.toStdString()) == 0)
                requestPitchExtraction (groupName, true, {});
            return false;
        }
        DrumDecodingParams params;
        params.thresholds.lowestPitch = 21;
        params.thresholds.highestPitch = 108;
        params.thresholds.onsetThreshold = threshold;
        params.thresholds.frameThreshold = 0.3f;
        params.thresholds.velocityCutFactor = -2.0f;
        params.thresholds.minNoteFrames = 5;
        params.classPriors = { 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.93f, 0.93f, 0.9f, 0.9f };
        params.snareGhostFilter = true;
        params.noteDuration = drumNoteDuration;
        params.audioDuration = result->durationSeconds;
        // Comes from the result, so hits keep the hi-hat rule they were found with, whereas the
        // note duration above is the model's current one.
        params.hiHatExclusive = result->hiHatExclusive;
        DrumDecoder decoder (params);
        decoder.setActivations (*result);
        result->notes = decoder.decode();
        // Kept with the notes so that a later comparison with NoteStart shows whether they still
        // fit.
        result->amplitudeThreshold = threshold;
        result->notesSaved = false;
        return true;
    }
    if (result->notes != nullptr)
    {
        // The note cache holds the notes on both sides of the threshold and the threshold itself:
        // once the threshold moves it no longer holds these notes.
        if (threshold != result->amplitudeThreshold)
            result->notesSaved = false;
        return applyAmplitudeThreshold (*result, threshold);
    }
    return false;
}

// Returns the name of the new group, or an empty string for a file that cannot be read or has no
// notes; in that case nothing in the model has changed.
juce::String PitchDataModel::importMidiFile (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto notes = loadNoteEventListFromMidiFile (file, true);
    if (notes == nullptr || notes->events.empty())
        return {};

    // Numbered after the groups there are; a number some group has taken already moves on.
    int number = getNumGroups() + 1;
    // With three groups the first try is "Midi4"; if that name is taken, "Midi5" follows.
    while (findGroupIndex ("Midi" + juce::String (number)) >= 0)
        ++number;
    const auto name = "Midi" + juce::String (number);

    auto imported = std::make_shared<AAudioToPitch::OutputResults>();
    imported->notes = std::move (notes);
    // The mark and the notes must be in place before addGroup tells the listeners. A listener that
    // asks for the notes at that moment gets those of the file, where otherwise it could start an
    // extraction.
    transientGroups.insert (name.toStdString());
    results[name] = std::move (imported);
    addGroup (name, name, false, false, true);
    listeners.call ([&name] (Listener& l) { l.groupResultsReady (name, true, false); });
    return name;
}
