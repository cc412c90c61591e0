#include "audio/MetronomeController.h"

#include "audio/DspCommunicator.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"

MetronomeController::MetronomeController (MetronomeAudioSource& sourceToControl)
    : source (sourceToControl)
    , metronome (getDataModelStore().get<MetronomeDataModel>())
    , dsp (getDataModelStore().get<DspDataModel>())
    , beats (getDataModelStore().get<BeatsDataModel>())
    , timeSignatures (getDataModelStore().get<TimeSignatureDataModel>())
{
    JUCE_ASSERT_MESSAGE_THREAD
    dsp.addListener (this);
    beats.addListener (this);
    timeSignatures.addListener (this);
    metronome.addListener (this);

    source.setVolume (metronome.metronomeVolume.get());
    source.setSubdivision (metronome.subdivisions);
    for (int position = 1; position <= 3; ++position)
        source.setClickSound (position - 1, metronome.getBeatSound (position));
}

MetronomeController::~MetronomeController()
{
    metronome.removeListener (this);
    timeSignatures.removeListener (this);
    beats.removeListener (this);
    dsp.removeListener (this);
}

//==============================================================================
MetronomeController::ClickGrid MetronomeController::makeClickGrid (const BeatTimings::Ptr& timings,
                                                                   BeatSamplePositions::Ptr exactPositions,
                                                                   const BeatsDataModel::BarGridLines& lines)
{
    if (timings == nullptr)
        return {};

    if (timings->hasExactGrid())
        return { timings, std::move (exactPositions) };

    if (timings->bars.empty() || lines.times == nullptr || lines.beatNumbers == nullptr ||
        lines.times->size() != lines.beatNumbers->size())
        return {};

    // The beat lines leave out the first bar line; it starts the first bar here.
    std::vector<double> times;
    std::vector<uint32_t> barLines;
    times.reserve (lines.times->size() + 1);

    const auto firstBarLine = (double) timings->bars.front().time;
    if (firstBarLine >= 0.0 && (lines.times->empty() || firstBarLine < lines.times->front()))
    {
        times.push_back (firstBarLine);
        barLines.push_back (0);
    }

    for (size_t i = 0; i < lines.times->size(); ++i)
    {
        if ((*lines.beatNumbers)[i] == 1)
            barLines.push_back ((uint32_t) times.size());
        times.push_back ((*lines.times)[i]);
    }

    if (barLines.size() < 2)
        return {};

    std::vector<BarInfo> infos;
    infos.reserve (barLines.size() - 1);
    for (size_t bar = 0; bar + 1 < barLines.size(); ++bar)
        infos.push_back ({ barLines[bar + 1] - barLines[bar], 4, 0 });

    const auto count = times.size();
    auto beatTimes = ExactBeatTimes::create (std::move (times), 0, count);
    auto grid = ExactBeatGrid::create (beatTimes, std::move (barLines), std::move (infos));
    if (grid == nullptr)
        return {};

    auto clicked = std::make_shared<BeatTimings> (*timings);
    clicked->exactGrid = std::move (grid);
    return { std::move (clicked), makeBeatSamplePositions (beatTimes, BeatSamplePositions::standardSampleRate) };
}

void MetronomeController::sendBeats (const BeatTimings::Ptr& timings, bool coalesce)
{
    auto* context = AppContext::getInstance();
    auto* communicator = context != nullptr ? context->getDspCommunicator() : nullptr;
    if (communicator == nullptr)
        return;

    lastSentTimings = timings;
    auto grid = makeClickGrid (timings, beats.getSamplePositions(), beats.getBarGridLines());
    communicator->postMetronomeBeats (std::move (grid.timings), std::move (grid.positions), coalesce);
}

void MetronomeController::beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly)
{
    // A refresh of an exact grid already sent changes no beat.
    if (refreshOnly && timings == lastSentTimings && timings != nullptr && timings->hasExactGrid())
        return;

    sendBeats (timings, isPreview);
}

void MetronomeController::timeSignaturesChanged (juce::ValueTree&, juce::UndoManager*)
{
    // The beats of a bar list depend on the time signatures; an exact grid carries its own.
    auto timings = beats.getBeatTimings();
    if (timings != nullptr && !timings->hasExactGrid())
        sendBeats (timings, false);
}

void MetronomeController::dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == IDs::speed)
        metronome.setSpeed (dsp.speed.get());
}

//==============================================================================
void MetronomeController::metronomeStateChanged (bool on, bool freeRunning)
{
    if (!on)
    {
        source.setEnabled (false);
        return;
    }

    if (freeRunning)
        source.setTempo (metronome.metronomeBpm.get() * metronome.speed);

    source.setUseBeatGrid (!freeRunning);
    source.setEnabled (true);
}

void MetronomeController::metronomeTempoChanged (float bpm, float speed)
{
    source.setTempo (bpm * speed);
}

void MetronomeController::metronomeTimeSignatureChanged (int beatsPerBar, int beatUnit)
{
    source.setTimeSignature (beatsPerBar, beatUnit);
}

void MetronomeController::metronomeVolumeChanged (float volume)
{
    source.setVolume (volume);
}

void MetronomeController::metronomePanChanged (double pan)
{
    source.setPan ((float) pan);
}

void MetronomeController::metronomeSoundChanged (int index, int sound)
{
    // Positions 1 to 3 of the model are the source's bar starts, beats and subdivisions.
    source.setClickSound (index - 1, sound);
}

void MetronomeController::metronomeSubdivisionsChanged (int subdivisions)
{
    source.setSubdivision (subdivisions);
}
