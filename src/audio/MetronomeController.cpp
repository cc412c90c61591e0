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
                                                                   const std::vector<TimeSignature>& timeSignatures)
{
    if (timings == nullptr)
        return {};

    if (timings->hasExactGrid())
        return { timings, std::move (exactPositions) };

    const auto& entries = timings->bars;
    std::vector<double> times;
    std::vector<uint32_t> barLines;
    std::vector<BarInfo> infos;
    times.reserve (entries.size() * 4);

    // A list that ends in a bar of beats has no closing bar line: the grid closes that bar a beat
    // after its last entry, but nothing lies there to be clicked.
    bool closedAfterTheList = false;

    for (size_t first = 0; first < entries.size();)
    {
        auto last = first;
        while (last + 1 < entries.size() && entries[last + 1].bar == entries[first].bar)
            ++last;

        const auto start = (double) entries[first].time;
        const auto next = last + 1 < entries.size() ? (double) entries[last + 1].time : start;
        const auto barStart = (uint32_t) times.size();

        // An entry alone in its bar that is not on the bar's first beat is a beat too: a list with
        // one entry per beat may open with a pickup of a single beat.
        if (last > first || entries[first].beat > 1)
        {
            // One entry per beat: the entries are the beats, the first of them may lie after the downbeat.
            for (auto i = first; i <= last; ++i)
                times.push_back ((double) entries[i].time);

            const auto numBeats = (uint32_t) (last - first + 1);
            const auto offset = (uint32_t) juce::jmax (0, entries[first].beat - 1);
            barLines.push_back (barStart);
            infos.push_back ({ juce::jmax (numBeats + offset, 1u), 4, offset });

            // The last bar closes one beat after its last entry.
            if (last + 1 == entries.size() && times.size() >= 2)
            {
                times.push_back (2.0 * times.back() - times[times.size() - 2]);
                closedAfterTheList = true;
            }
        }
        else if (last + 1 < entries.size() && next > start)
        {
            // A bar line: the beats of the time signature in force, evenly up to the next entry.
            int numerator = 4;
            for (const auto& signature : timeSignatures)
                if (signature.startTime <= start + 0.00001)
                    numerator = juce::jmax (1, signature.numerator);

            for (int beat = 0; beat < numerator; ++beat)
                times.push_back (start + (next - start) * beat / numerator);

            barLines.push_back (barStart);
            infos.push_back ({ (uint32_t) numerator, 4, 0 });
        }
        else if (last + 1 == entries.size())
        {
            // The closing bar line.
            times.push_back (start);
        }

        first = last + 1;
    }

    barLines.push_back ((uint32_t) times.size() - 1);
    if (times.empty() || infos.empty())
        return {};

    const auto count = times.size();
    auto beatTimes = ExactBeatTimes::create (std::move (times), 0, count);
    auto grid = ExactBeatGrid::create (beatTimes, std::move (barLines), std::move (infos));
    if (grid == nullptr)
        return {};

    auto positions = makeBeatSamplePositions (beatTimes, BeatSamplePositions::standardSampleRate);
    if (closedAfterTheList && positions != nullptr)
    {
        // The clicks end where the positions end.
        auto listed = std::make_shared<BeatSamplePositions> (*positions);
        listed->positions.pop_back();
        positions = std::move (listed);
    }

    auto clicked = std::make_shared<BeatTimings> (*timings);
    clicked->exactGrid = std::move (grid);
    return { std::move (clicked), std::move (positions) };
}

void MetronomeController::sendBeats (const BeatTimings::Ptr& timings, bool coalesce)
{
    auto* context = AppContext::getInstance();
    auto* communicator = context != nullptr ? context->getDspCommunicator() : nullptr;
    if (communicator == nullptr)
        return;

    lastSentTimings = timings;
    auto grid = makeClickGrid (timings, beats.getSamplePositions(), timeSignatures.getTimeSignatures());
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
