#include "jobs/AudioFileAnalysis.h"

#include "analysis/beats/BeatActivationModel.h"
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "analysis/sections/SongSections_LSD.h"
#include "audio/AudioFileLoader.h"
#include "document/AnalysisSignalBuilder.h"
#include "jobs/BarDetectorJob.h"
#include "models/BeatPeriod.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace audio_file_analysis_detail
{
void pumpUntil (const std::function<bool()>& isDone)
{
    while (!isDone())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace audio_file_analysis_detail

juce::String AudioFileAnalysis::getUsage()
{
    return "usage: lyrevale_analyse <audio file> [--beats] [--chords] [--key] [--sections]\n"
           "       lyrevale_analyse <audio file> --network-input <output file>\n"
           "       --beat-network <ONNX file>: use that beat network instead of the program's own\n"
           "Prints the analyses asked for (all without a flag) as one JSON object.";
}

juce::Result AudioFileAnalysis::parseArguments (const juce::StringArray& args, juce::File& audioFile,
                                                Request& request)
{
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
        else if (arg == "--network-input" && i + 1 < args.size())
            request.networkInputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--beat-network" && i + 1 < args.size())
            request.beatNetworkFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg.startsWith ("-") || path.isNotEmpty())
            return juce::Result::fail ("unexpected argument \"" + arg + "\"\n" + getUsage());
        else
            path = arg;
    }

    if (path.isEmpty())
        return juce::Result::fail (getUsage());

    if (!(request.beats || request.chords || request.key || request.sections))
        request.beats = request.chords = request.key = request.sections = true;

    audioFile = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return juce::Result::ok();
}

juce::Result AudioFileAnalysis::loadAnalysisSignal (const juce::File& audioFile,
                                                    std::shared_ptr<std::vector<double>>& signal)
{
    JUCE_ASSERT_MESSAGE_THREAD
    signal.reset();

    if (!audioFile.existsAsFile())
        return juce::Result::fail ("no such file: " + audioFile.getFullPathName());

    std::optional<AudioLoadStatus> ending;
    ReferenceCountedBuffer::Ptr loaded;
    AudioFileLoader::OpenAudioResource (
        audioFile.getFullPathName(), false,
        [&] (ReferenceCountedBuffer::Ptr buffer, AudioLoadStatus status, int, int)
        {
            if (status == AudioLoadStatus::Started || status == AudioLoadStatus::Progress)
                return;
            loaded = std::move (buffer);
            ending = status;
        },
        AudioFileLoader::workingSampleRate, 0, "Load Audio");

    audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });

    if (*ending != AudioLoadStatus::Finished || loaded == nullptr)
        return juce::Result::fail ("cannot read the audio of " + audioFile.getFullPathName());

    signal = AnalysisSignalBuilder::fromBuffer (*loaded, AudioFileLoader::workingSampleRate);
    if (signal == nullptr)
        return juce::Result::fail ("cannot read the audio of " + audioFile.getFullPathName());
    return juce::Result::ok();
}

std::shared_ptr<std::vector<double>> AudioFileAnalysis::detectBeats (std::shared_ptr<const std::vector<double>> signal,
                                                                     juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::optional<BarDetectorTask::CallbackStatus> ending;
    std::shared_ptr<std::vector<double>> beats;

    RunBarDetectorJob (std::move (signal), (int) AnalysisSignalBuilder::analysisRate, 0.0, -1.0, 0, false, {},
                       [&] (juce::ValueTree, std::shared_ptr<std::vector<double>> found, float,
                            BarDetectorTask::CallbackStatus status)
                       {
                           beats = std::move (found);
                           ending = status;
                       });

    audio_file_analysis_detail::pumpUntil ([&ending] { return ending.has_value(); });

    if (*ending != BarDetectorTask::CallbackStatus::finished)
        error = "beat detection failed";
    return beats;
}

std::vector<double> AudioFileAnalysis::placeDownbeats (const std::vector<double>& beats,
                                                       const std::vector<double>& chordStarts,
                                                       const std::vector<double>& sectionStarts)
{
    if (beats.size() < 2)
        return beats;

    // The analysis controller allows only four beats to the bar until chord changes can tell three.
    const std::vector<int> allowed = chordStarts.empty() ? std::vector<int> { 4 } : std::vector<int> { 3, 4 };
    std::vector<int> barStarts;
    estimateBarPhaseForBeats (beats, chordStarts, sectionStarts, allowed, barStarts);

    std::vector<double> downbeats;
    for (const auto index : barStarts)
        downbeats.push_back (beats[(size_t) index]);
    return downbeats;
}

juce::Result AudioFileAnalysis::writeNetworkInput (const std::vector<double>& signal, const juce::File& file)
{
    const std::vector<float> samples (signal.begin(), signal.end());
    const auto spectrogram = BeatActivationModel::computeNetworkInput (samples.data(), (uint32_t) samples.size(),
                                                                       AnalysisSignalBuilder::analysisRate);
    if (spectrogram == nullptr)
        return juce::Result::fail ("no network input for this signal");

    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (!out.openedOk())
            return juce::Result::fail ("cannot write " + file.getFullPathName());
        out.write ("LVNI", 4);
        out.writeInt (spectrogram->rows);
        out.writeInt (spectrogram->cols);
        out.writeFloat ((float) (AnalysisSignalBuilder::analysisRate /
                                 BeatActivationModel::getHopForSampleRate (AnalysisSignalBuilder::analysisRate)));
        for (const auto v : spectrogram->data)
            out.writeFloat (v);
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }
    if (!temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}

juce::Result AudioFileAnalysis::analyse (const juce::File& audioFile, const Request& request)
{
    result = new juce::DynamicObject();
    notBuilt.clear();

    if (request.beatNetworkFile != juce::File())
    {
        juce::MemoryBlock network;
        if (!request.beatNetworkFile.loadFileAsData (network) || network.isEmpty())
            return juce::Result::fail ("cannot read the beat network " + request.beatNetworkFile.getFullPathName());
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

    std::shared_ptr<std::vector<double>> signal;
    if (auto loaded = loadAnalysisSignal (audioFile, signal); loaded.failed())
        return loaded;

    if (request.networkInputFile != juce::File())
        return writeNetworkInput (*signal, request.networkInputFile);

    // The order of the analysis controller: beats, then chords, key and sections. An analysis that
    // is not built yet is named and left out.
    std::vector<double> beats;
    if (request.beats || request.chords || request.sections)
    {
        juce::String error;
        if (auto found = detectBeats (signal, error))
            beats = *found;
        if (error.isNotEmpty())
            return juce::Result::fail (error);
    }

    std::vector<double> chordStarts, sectionStarts;
    if (request.chords)
        notBuilt.add ("chords");
    if (request.key)
        notBuilt.add ("key");
    if (request.sections)
        addSections (*signal, beats);

    if (request.beats)
    {
        result->setProperty ("beats", toVar (beats));
        result->setProperty ("downbeats", toVar (placeDownbeats (beats, chordStarts, sectionStarts)));
    }
    return juce::Result::ok();
}

void AudioFileAnalysis::addSections (const std::vector<double>& signal, const std::vector<double>& beats)
{
    // The section hierarchy as a new song gets it: levels of 2 to 13 clusters over the beats, four
    // beats to the bar, merged and aligned; a song the analysis cannot take is one section "A".
    const auto samples = std::make_shared<const std::vector<float>> (signal.begin(), signal.end());
    const auto beatTimes = std::make_shared<const std::vector<double>> (beats);
    const double interval = steadyBeatPeriod (beats.data(), beats.size());
    const auto tempo = (float) (interval > 0.0 ? 60.0 / interval : 120.0);
    const double duration = (double) signal.size() / AnalysisSignalBuilder::analysisRate;

    SongSections_LSD analyser;
    juce::Array<juce::var> levels;
    if (analyser.analyze (samples, AnalysisSignalBuilder::analysisRate, beatTimes, tempo, 4, 2, 13, nullptr, {}, {}, false))
    {
        for (int level = 0; level < analyser.getNumLevels(); ++level)
        {
            const auto segments = analyser.getMergedLevel (level);
            juce::Array<juce::var> intervals;
            for (size_t i = 0; i < segments.size(); ++i)
            {
                const double end = i + 1 < segments.size() ? segments[i + 1].start : duration;
                intervals.add (juce::Array<juce::var> { std::round (segments[i].start * 1.0e6) / 1.0e6,
                                                        std::round (end * 1.0e6) / 1.0e6,
                                                        juce::String::charToString ((juce::juce_wchar) ('A' + segments[i].id)) });
            }
            levels.add (intervals);
        }
    }
    else
    {
        levels.add (juce::Array<juce::var> { juce::Array<juce::var> { 0.0, duration, "A" } });
    }

    const int chosen = analyser.labels != nullptr ? analyser.chooseBestLevel() : 0;
    result->setProperty ("sectionLevels", levels);
    result->setProperty ("sections", levels[juce::jlimit (0, levels.size() - 1, chosen)]);
}

juce::String AudioFileAnalysis::getJson() const
{
    return juce::JSON::toString (juce::var (result.get()), true);
}

juce::var AudioFileAnalysis::toVar (const std::vector<double>& times)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) times.size());
    for (const auto t : times)
        list.add (std::round (t * 1.0e6) / 1.0e6);
    return list;
}
