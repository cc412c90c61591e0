/*
 * Runs stem separation for the open song and turns the result into a playable mixer. GenerateStems
 * checks the song, the backend and the model file, then hands a job to the pool. The job's
 * callback builds a MultiMixer from the separated buffers and passes it to onStemsGenerated, which
 * installs it or reports the failure. A backend must have been set beforehand, or GenerateStems
 * refuses. The generating flag spans the whole run and blocks a second one, while the audio
 * model's load generation ties a result to the song it was made from.
 */
#include "stems/StemsDataModel.h"

#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/SongDocumentServices.h"
#include "document/UserDialogs.h"
#include "jobs/SourceSeparationJob.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFolders.h"
#include "stems/Quillon_Backend.h"

#include <algorithm>
#include <cmath>

namespace stems_generation_detail
{
// Key of the stem that can take in the others. It is matched as plain text against the requested
// names and the result map, so it must stay untranslated.
constexpr const char* theRest = "the rest";

// Null both when there is no app context and when the store holds no audio model, so callers check
// once for either case.
AudioDataModel* findAudioModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
}

AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

// Falls back to the standard dialogs when there is no app context, so a caller gets a usable
// reference in either case.
UserDialogs& dialogs()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getUserDialogs() : UserDialogs::getStandard();
}

bool contains (const std::vector<std::string>& names, const std::string& name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace stems_generation_detail

// Replaces the processor's backend. Until a backend is set, GenerateStems returns false and
// getModelStemNames gives an empty list.
void StemsDataModel::makeQuillonBackend()
{
    using namespace stems_generation_detail;

    // A graphics card that cannot be used for want of its support files turns the "UseGpu" setting
    // off, and the user learns that separation goes on on the processor.
    auto backend = std::make_unique<Quillon_Backend>();
    backend->setGpuFallback ({ []
                               {
                                   // Settings are looked up when the fallback happens, not
                                   // captured here, so the callback holds no pointer that could
                                   // outlive them.
                                   if (auto* settings = findSettings())
                                       settings->setUseGpu (false);
                               },
                               [] (const juce::String& title, const juce::String& message)
                               { dialogs().showInformation (TRANS (title), TRANS (message), TRANS ("OK")); } },
                             GpuRuntimePackLayout::forThisProcess());
    // Ownership moves to the processor, so the fallback has to be set before this line.
    processor.setBackend (std::move (backend));
}

std::vector<std::string> StemsDataModel::getModelStemNames (int stemCount)
{
    auto* backend = processor.getBackend();
    return backend != nullptr ? backend->getStemNames (stemCount) : std::vector<std::string>();
}

// Gives the path the model should have, without checking that it exists; GenerateStems does that
// and names the path to the user.
juce::File StemsDataModel::getSeparationModelFile (int stemCount)
{
    auto folder = SettingsFolders::findDataFolder();
    // When settings exist, their folder replaces the data folder, even if it is empty.
    if (auto* settings = stems_generation_detail::findSettings())
        folder = settings->getStemModelDir();

    // An empty file fails the existsAsFile check in GenerateStems, so having no folder ends in the
    // same notice as a missing model.
    if (folder == juce::File())
        return {};
    return folder.getChildFile (stemCount == 4 ? "assets4.dat" : "assets3.dat");
}

void StemsDataModel::showGenerateStemsDialog()
{
    if (showDialog)
        showDialog();
}

void StemsDataModel::setGenerating (bool isGenerating)
{
    // Listeners hear real changes only; setting the same value again is silent.
    if (generating == isGenerating)
        return;

    // The flag changes before the call, so a listener that asks for stems on hearing true is
    // already refused.
    generating = isGenerating;
    listeners.call ([isGenerating] (Listener& l) { l.stemGenerationChanged (isGenerating); });
}

// Returns true once the job has been handed over, not when stems exist; the outcome arrives later
// in onStemsGenerated. False means nothing was started and the generating flag was left alone.
bool StemsDataModel::GenerateStems (const std::vector<std::string>& stemNames, int stemCount)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace stems_generation_detail;

    // Any request other than 4 becomes 6, so 2 also runs as 6. The model file and the stem names
    // are both chosen from this one number.
    const auto count = stemCount == 4 ? 4 : 6;
    auto* audio = findAudioModel();
    auto source = audio != nullptr ? audio->memorySource : nullptr;

    // This refusal shows no notice, unlike the ones below.
    if (generating || processor.getBackend() == nullptr)
        return false;

    // A song without samples (an empty audio file) has nothing to separate: no run, which would end
    // in a failure blamed on the memory.
    if (source != nullptr && source->getTotalLength() <= 0)
    {
        dialogs().showNotice (TRANS ("Stems not generated"),
                              TRANS ("Stems cannot be generated: the song holds no audio."), TRANS ("OK"));
        return false;
    }

    // The song's file is read into memory after it opens: what is not read yet would separate as
    // silence, and those stems would be kept and saved as the song's.
    if (const auto* buffer = source != nullptr ? source->getBuffer().get() : nullptr;
        buffer != nullptr && buffer->getNumSamplesLoaded() < buffer->getNumSamples())
    {
        dialogs().showNotice (TRANS ("Stems not generated"),
                              TRANS ("Stems cannot be generated while the song is still being read. Please try again "
                                     "once it is read."),
                              TRANS ("OK"));
        return false;
    }

    // Without the separation model there is nothing to run; the user learns what is missing.
    const auto modelFile = getSeparationModelFile (count);
    if (!modelFile.existsAsFile())
    {
        juce::Logger::writeToLog ("Stem separation model not found: " + modelFile.getFullPathName());
        dialogs().showNotice (TRANS ("Stem model missing"),
                              TRANS ("Stems cannot be generated: the stem separation model \"MODEL\" is not "
                                     "installed in the folder \"FOLDER\".")
                                  .replace ("MODEL", modelFile.getFileName())
                                  .replace ("FOLDER", modelFile.getParentDirectory().getFullPathName()),
                              TRANS ("OK"));
        return false;
    }

    // The wide pointer belongs to a temporary string and is valid only until this statement ends.
    processor.getBackend()->setModelFile (modelFile.getFullPathName().toWideCharPointer());

    auto* settings = findSettings();
    // A stored quality outside the range is pulled in: 5 becomes 1, -2 becomes 0, and a missing
    // one counts as 0.
    const auto quality = settings != nullptr
                             ? juce::jlimit (0, 1, (int) settings->appSettings.getProperty (IDs::StemQuality, 0))
                             : 0;
    const auto useGpu = settings != nullptr && settings->getUseGpu();
    processor.getBackend()->setQuality (quality);

    // Remembered now and compared when the job ends, which is how a song opened in the meantime is
    // noticed.
    const auto audioGeneration = audio != nullptr ? audio->loadGeneration : -1;
    const auto sampleRate = audio != nullptr ? audio->sampleRate.get() : 44100.0;
    const auto modelNames = getModelStemNames (count);

    // Raised before the job starts, so listeners hear the start before the end that
    // onStemsGenerated announces.
    setGenerating (true);

    // The job is given the number of all the model's stems, not of the requested ones; the choice
    // among them is made afterwards in buildMixerFromSeparation.
    RunSourceSeparationJob (
        std::move (source), (int) modelNames.size(), modelFile.getParentDirectory().getFullPathName().toStdString(),
        useGpu, {}, 0, &processor,
        [model = juce::WeakReference<StemsDataModel> (this), requested = stemNames, modelNames, sampleRate,
         audioGeneration] (SourceSeparationProcessor* separator, StemBufferMap stems, int status)
        {
            juce::Logger::writeToLog ("In separate stem callback completed...");

            std::shared_ptr<MultiMixer> mixer;
            if (status == SourceSeparationTask::separated)
            {
                juce::Logger::writeToLog ("Converting stems for playback...");
                mixer = buildMixerFromSeparation (std::move (stems), sampleRate, requested, modelNames);
                // A separation that yields no usable requested stem counts as failed, so the user
                // gets a notice instead of an empty mixer.
                if (mixer == nullptr)
                    status = SourceSeparationTask::failed;
            }

            // The model is released whatever the status, and even if the StemsDataModel is already
            // gone.
            if (separator != nullptr)
                if (auto* backend = separator->getBackend())
                    backend->releaseModel();

            // The weak reference turns null when the StemsDataModel is deleted during the run; the
            // finished mixer is then simply dropped.
            if (model != nullptr)
                model->onStemsGenerated (status, std::move (mixer), audioGeneration);
        },
        jobPool);
    return true;
}

// Returns null when no requested stem can be used. Tracks follow the order of modelNames, not of
// the request, and names absent from modelNames are ignored.
std::shared_ptr<MultiMixer> StemsDataModel::buildMixerFromSeparation (StemBufferMap result, double sampleRate,
                                                                      const std::vector<std::string>& requested,
                                                                      const std::vector<std::string>& modelNames)
{
    using stems_generation_detail::contains;
    using stems_generation_detail::theRest;

    // Stems that were not asked for go into "the rest" when that is asked for.
    const auto rest = result.find (theRest);
    // If the model gives A, B, C and "the rest", and A and "the rest" are requested, B and C are
    // added into "the rest". Without that request, or without its buffer, unrequested stems are
    // left out of the mixer.
    if (contains (requested, theRest) && rest != result.end() && rest->second != nullptr)
    {
        auto& restSamples = *rest->second;
        for (const auto& [name, samples] : result)
        {
            if (name == theRest || contains (requested, name) || samples == nullptr)
                continue;

            // Buffers may differ in length; adding only the shorter length keeps the sum inside
            // both.
            const auto length = std::min (restSamples.size(), samples->size());
            juce::FloatVectorOperations::add (restSamples.data(), samples->data(), (int) length);
        }
    }

    std::vector<MultiMixer::SourcePtr> sources;
    std::vector<juce::String> names;
    for (const auto& name : modelNames)
    {
        if (!contains (requested, name))
            continue;

        const auto found = result.find (name);
        if (found == result.end() || found->second == nullptr || found->second->size() < 2)
            continue; // a stem the separation did not deliver is left out

        // Samples are interleaved stereo, two values to a frame: 88200 values make 44100 frames.
        // The size check above ensures at least one frame.
        const auto frames = (int) (found->second->size() / 2);
        // The buffer carries the separation's own rate, while the mixer below is created with the
        // song's rate.
        ReferenceCountedBuffer::Ptr buffer =
            new ReferenceCountedBuffer (name, (double) SourceSeparationJob::separationRate, found->second, frames);
        sources.push_back (std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0));
        names.push_back (juce::String (name));
    }

    if (sources.empty())
        return nullptr;

    auto mixer = std::make_shared<MultiMixer> (sampleRate);
    // Every track has two channels. The count comes from names, which grew in step with sources,
    // because sources is moved from in this same call.
    mixer->setTrackBuffers (std::move (sources), std::vector<int> (names.size(), 2));
    for (size_t i = 0; i < names.size(); ++i)
        mixer->setTrackName ((int) i, names[i]);
    return mixer;
}

// The status number appears only in the low-memory text. Memory is shown in thousands of megabytes
// with one decimal, so 4000 reads as 4.0.
std::pair<juce::String, juce::String> StemsDataModel::describeGenerationFailure (int status, int memoryMegabytes)
{
    if (memoryMegabytes > 4999)
        return { TRANS ("Problem generating stems"),
                 TRANS ("This may be caused by low memory and/or limited disk space. You might try rebooting your "
                        "computer and trying again to see if that makes the issue go away.") };

    return { TRANS ("Insufficient Memory"),
             TRANS ("You have less than the required amount of memory Lyrevale\nneeds to generate STEM audio tracks. "
                    "[Error=") +
                 juce::String (status) + "]\n\n" + TRANS ("You have") + " " +
                 juce::String (memoryMegabytes * 0.001, 1) + TRANS ("GBs---the required amount is 8GBs") };
}

void StemsDataModel::onStemsGenerated (int status, std::shared_ptr<MultiMixer> generated, int audioGeneration)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* audio = stems_generation_detail::findAudioModel();
    // The stems fit only if the same load of the audio is still current and its samples are still
    // held.
    const auto sameSong = audio != nullptr && audio->loadGeneration == audioGeneration && audio->memorySource != nullptr;

    if (status == SourceSeparationTask::separated && generated != nullptr && sameSong)
    {
        // Hidden flags from earlier stems are cleared so that they do not carry over. Each track
        // is a handle to shared ValueTree data, so the write reaches state.
        for (auto track : state)
            track.setProperty (IDs::StemIgnore, false, nullptr);

        audio->setStemMixer (generated, true);
        // Ranks the tracks by their matching label, with unmatched ones last, before listeners
        // hear of the new stems.
        sortTracksByLabel();
        listeners.call ([] (Listener& l) { l.stemsGenerated(); });
        // Set after the stemsGenerated listeners have run, so it ends up false whatever they did
        // to it.
        stemsSaved = false;
        listeners.call ([] (Listener& l) { l.stemsSavedChanged (false); });

        if (auto* context = AppContext::getInstance())
            context->getSongDocumentServices().usePlayerSource (true);
    }
    else if (status == SourceSeparationTask::separated)
    {
        // The separation itself worked, so this is only logged and no failure is shown. A
        // cancelled run passes through with neither log nor notice.
        juce::Logger::writeToLog ("Generated stems dropped: the song they were made for is no longer open");
    }
    else if (status != SourceSeparationTask::cancelled)
    {
        juce::Logger::writeToLog ("Stem Generation failed: err=" + juce::String (status));
        // The added megabyte counts in the choice of text: 4998 reported becomes 4999 and gets the
        // memory text, 4999 becomes 5000 and gets the general one.
        const auto memory = (int) (juce::SystemStats::getMemorySizeInMegabytes()) + 1;
        const auto [title, text] = describeGenerationFailure (status, memory);
        stems_generation_detail::dialogs().showNotice (title, text, TRANS ("OK"));
    }

    // Every outcome reaches this line; if one skipped it, GenerateStems would refuse all later
    // runs. Coming last, it tells listeners of the end after the result has been dealt with.
    setGenerating (false);
}
