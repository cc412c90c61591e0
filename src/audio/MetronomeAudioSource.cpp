#include "audio/MetronomeAudioSource.h"

#include <ClickData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace metronome_source_detail
{
// At most this much of a recording is kept.
constexpr double maxRecordingSeconds = 1.0;

// The loudest recording is scaled to this peak, and the others by the same factor: a click at the
// default volume and the centre pan (a gain of 2 on the way out) then peaks at half of full scale,
// so the click alone never reaches the output's clip mark and leaves room for the song.
constexpr float loudestRecordingPeak = 0.5f / 2.0f;

// Below this a pan gain counts as silent.
constexpr float minimumPanGain = 0.0001f;

// Two source positions this close are the same place.
constexpr double samePositionTolerance = 0.000001;

/** How far before a place that playback jumped to a grid click may lie and still be the one the
    place was meant for: loop starts and playhead times are held in single-precision seconds, which
    land up to half a float step from the time they were taken from, and both are rounded to whole
    samples. A loop from a downbeat then starts a sample or two after the beat's own sample.
*/
double jumpSlackSamples (double position, double rate) noexcept
{
    if (!(rate > 0.0))
        return 1.0;

    const auto seconds = std::abs ((float) (position / rate));
    const auto step = (double) std::nextafter (seconds, std::numeric_limits<float>::max()) - (double) seconds;
    return 1.0 + step * rate;
}

// Room for the notes of one render call beyond its samples (free-tempo clicks of two bars).
constexpr int extraNoteRoom = 64;

constexpr int beatReportsPerSecond = 120;

juce::AudioFormatManager& withWavFormat (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    return formats;
}
} // namespace metronome_source_detail

const std::vector<MetronomeAudioSource::ClickEntry>& MetronomeAudioSource::getClickTable()
{
    static const std::vector<ClickEntry> table {
        { "clave lo", 1, ClickData::clave_lo_wav, ClickData::clave_lo_wavSize },
        { "clave hi", 2, ClickData::clave_hi_wav, ClickData::clave_hi_wavSize },
        { "snap", 3, ClickData::snap_wav, ClickData::snap_wavSize },
        { "tambourine", 4, ClickData::tambourine_wav, ClickData::tambourine_wavSize },
        { "stick lo", 5, ClickData::stick_lo_wav, ClickData::stick_lo_wavSize },
        { "stick hi", 6, ClickData::stick_hi_wav, ClickData::stick_hi_wavSize },
        { "block", 7, ClickData::block_wav, ClickData::block_wavSize },
        { "thud", 8, ClickData::thud_wav, ClickData::thud_wavSize },
        { "blip lo", 9, ClickData::blip_lo_wav, ClickData::blip_lo_wavSize },
        { "blip hi", 10, ClickData::blip_hi_wav, ClickData::blip_hi_wavSize },
        { "pop lo", 11, ClickData::pop_lo_wav, ClickData::pop_lo_wavSize },
        { "pop hi", 12, ClickData::pop_hi_wav, ClickData::pop_hi_wavSize },
        { "click", 13, ClickData::click_wav, ClickData::click_wavSize },
        { "soft click", 14, ClickData::soft_click_wav, ClickData::soft_click_wavSize },
    };
    return table;
}

//==============================================================================
MetronomeAudioSource::ClickSynthesiser::ClickSynthesiser (juce::AudioFormatManager& formats,
                                                          const std::vector<ClickEntry>& table)
{
    for (const auto& entry : table)
    {
        if (!juce::isPositiveAndNotGreaterThan (entry.id, maxSoundId) || entry.data == nullptr || entry.size <= 0)
            continue;

        auto stream = std::make_unique<juce::MemoryInputStream> (entry.data, (size_t) entry.size, false);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
        if (reader == nullptr || reader->sampleRate <= 0.0)
            continue;

        const auto length = (int) juce::jmin (
            reader->lengthInSamples, (juce::int64) (reader->sampleRate * metronome_source_detail::maxRecordingSeconds));
        auto& sound = sounds[(size_t) entry.id];
        sound.name = entry.name;
        sound.sampleRate = reader->sampleRate;
        sound.samples.setSize (1, length);
        reader->read (&sound.samples, 0, length, 0, true, false);
        ++numSounds;
    }

    auto loudest = 0.0f;
    for (const auto& sound : sounds)
        if (sound.sampleRate > 0.0)
            loudest = std::max (loudest, sound.samples.getMagnitude (0, 0, sound.samples.getNumSamples()));

    if (loudest > 0.0f)
        for (auto& sound : sounds)
            if (sound.sampleRate > 0.0)
                sound.samples.applyGain (metronome_source_detail::loudestRecordingPeak / loudest);
}

void MetronomeAudioSource::ClickSynthesiser::setCurrentPlaybackSampleRate (double newRate) noexcept
{
    if (newRate > 0.0)
        playbackRate = newRate;
    sounding = nullptr;
}

bool MetronomeAudioSource::ClickSynthesiser::hasSound (int id) const noexcept
{
    return juce::isPositiveAndNotGreaterThan (id, maxSoundId) && sounds[(size_t) id].sampleRate > 0.0;
}

juce::String MetronomeAudioSource::ClickSynthesiser::getSoundName (int id) const
{
    return hasSound (id) ? sounds[(size_t) id].name : juce::String();
}

const juce::AudioBuffer<float>* MetronomeAudioSource::ClickSynthesiser::getRecording (int id,
                                                                                      double& rate) const noexcept
{
    if (!hasSound (id))
        return nullptr;

    rate = sounds[(size_t) id].sampleRate;
    return &sounds[(size_t) id].samples;
}

void MetronomeAudioSource::ClickSynthesiser::startNote (int id) noexcept
{
    if (!hasSound (id))
        return;

    // Root note 0: sound `id` plays id semitones above its recording.
    sounding = &sounds[(size_t) id];
    readPosition = 0.0;
    increment = std::pow (2.0, id / 12.0) * sounding->sampleRate / playbackRate;
}

void MetronomeAudioSource::ClickSynthesiser::renderVoice (float* out, int count) noexcept
{
    if (sounding == nullptr)
        return;

    const auto* data = sounding->samples.getReadPointer (0);
    const auto last = sounding->samples.getNumSamples() - 1;

    for (int i = 0; i < count; ++i)
    {
        const auto index = (int) readPosition;
        if (index >= last)
        {
            sounding = nullptr;
            return;
        }

        const auto fraction = (float) (readPosition - index);
        out[i] += data[index] + fraction * (data[index + 1] - data[index]);
        readPosition += increment;
    }
}

void MetronomeAudioSource::ClickSynthesiser::render (juce::AudioBuffer<float>& buffer, int start, int count,
                                                     const Note* notes, int numNotes) noexcept
{
    if (buffer.getNumChannels() < 1 || count <= 0)
        return;

    auto* out = buffer.getWritePointer (0, start);
    int done = 0;

    for (int n = 0; n < numNotes; ++n)
    {
        const auto at = juce::jlimit (done, count, notes[n].offset);
        renderVoice (out + done, at - done);
        done = at;
        startNote (notes[n].sound);
    }

    renderVoice (out + done, count - done);
}

//==============================================================================
MetronomeAudioSource::MetronomeAudioSource()
    : synth (metronome_source_detail::withWavFormat (formatManager), getClickTable())
{
    prepareToPlay (512, 44100.0);
}

MetronomeAudioSource::~MetronomeAudioSource()
{
    stopTimer();
}

void MetronomeAudioSource::setUseBeatGrid (bool useBeatGrid) noexcept
{
    // Free tempo is asked for each time the clicks start without playback (a count-in among them),
    // so each start begins its bar afresh, even when the clicks before were free-running too.
    freeTempo.store (!useBeatGrid);
    if (!useBeatGrid)
        freeTempoRestart.store (true);
}

void MetronomeAudioSource::setTimeSignature (int numerator, int denominator) noexcept
{
    beatsPerBar.store (numerator);
    beatUnit.store (denominator);
}

void MetronomeAudioSource::setVolume (float newVolume) noexcept
{
    volume.store (juce::jlimit (0.0f, 2.0f, newVolume));
}

void MetronomeAudioSource::setPan (float pan) noexcept
{
    const auto theta = (juce::jlimit (-1.0f, 1.0f, pan) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    const auto gainOrSilence = [] (float gain) { return gain < metronome_source_detail::minimumPanGain ? 0.0f : gain; };
    leftGain.store (gainOrSilence (std::cos (theta)));
    rightGain.store (gainOrSilence (std::sin (theta)));
}

void MetronomeAudioSource::setClickSound (int which, int soundId) noexcept
{
    if (which == 0)
        accentSound.store (soundId);
    else if (which == 1)
        beatSound.store (soundId);
    else if (which == 2)
        subdivisionSound.store (soundId);
}

int MetronomeAudioSource::getClickSound (int which) const noexcept
{
    return which == 0 ? accentSound.load() : which == 1 ? beatSound.load() : which == 2 ? subdivisionSound.load() : 0;
}

//==============================================================================
void MetronomeAudioSource::setBeatCallback (std::function<void (int)> callback, int numClicks)
{
    JUCE_ASSERT_MESSAGE_THREAD
    nextStartClickLimit.store (juce::jmax (0, numClicks));
    callbackActive = false;
    callbackGeneration = ++callbackGenerationCounter;
    beatCallback = std::move (callback);
    emptyBeatQueue();

    if (beatCallback)
    {
        callbackActive = true;
        startTimerHz (metronome_source_detail::beatReportsPerSecond);
    }
    else
    {
        stopTimer();
    }
}

void MetronomeAudioSource::clearBeatCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    nextStartClickLimit.store (0);
    callbackActive = false;
    ++callbackGenerationCounter;
    stopTimer();
    beatCallback = nullptr;
    emptyBeatQueue();
}

void MetronomeAudioSource::emptyBeatQueue()
{
    uint64_t entry = 0;
    while (beatFifo.tryDequeue (entry))
    {
    }
}

void MetronomeAudioSource::timerCallback()
{
    auto callback = beatCallback;
    if (!callback)
        return;

    const auto generation = callbackGeneration;
    uint64_t entry = 0;

    while (beatFifo.tryDequeue (entry))
    {
        if ((uint32_t) (entry >> 32) != (uint32_t) generation)
            continue;

        callback ((int) (entry & 0xffffffffu));

        // The callback may have replaced or cleared itself.
        if (callbackGeneration != generation || !beatCallback)
            return;
    }
}

//==============================================================================
void MetronomeAudioSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    const auto length = 2 * juce::jmax (1, samplesPerBlockExpected);
    if (clickBuffer.getNumChannels() != 1 || clickBuffer.getNumSamples() != length)
        clickBuffer.setSize (1, length);

    notes.resize ((size_t) (length + metronome_source_detail::extraNoteRoom));
    numNotes = 0;

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    synth.setCurrentPlaybackSampleRate (sampleRate);
    resyncNeeded = true;
}

void MetronomeAudioSource::swapBeats (BeatTimings::Ptr& newBeats, BeatSamplePositions::Ptr& newPositions)
{
    std::swap (beats, newBeats);
    std::swap (beatPositions, newPositions);
    resyncNeeded = true;
}

void MetronomeAudioSource::swapTimeSignatures (std::unique_ptr<TimeSignatureList>& list)
{
    std::swap (timeSignatures, list);
    resyncNeeded = true;
}

int MetronomeAudioSource::soundForLevel (int level) const noexcept
{
    return level == accentLevel ? accentSound.load() : level == beatLevel ? beatSound.load() : subdivisionSound.load();
}

void MetronomeAudioSource::addClick (int offset, int soundId)
{
    // Sound 0 is no click; a full list drops the click (the list has room for a click per sample).
    if (soundId <= 0 || numNotes >= (int) notes.size())
        return;

    notes[(size_t) numNotes++] = { offset, soundId };
}

void MetronomeAudioSource::render (juce::AudioBuffer<float>& buffer, int start, int count, double position,
                                   double speed)
{
    if (!enabled.load())
    {
        resyncNeeded = true;
        return;
    }

    // A longer stretch than the click buffer holds is rendered in pieces that follow each other.
    const auto capacity = clickBuffer.getNumSamples();
    if (count > capacity)
    {
        render (buffer, start, capacity, position, speed);
        render (buffer, start + capacity, count - capacity, position + capacity * speed, speed);
        return;
    }

    if (count <= 0 || buffer.getNumChannels() < 1)
        return;

    numNotes = 0;

    if (freeTempo.load())
    {
        resyncNeeded = true;
        placeFreeTempoClicks (count);
    }
    else if (beats != nullptr && beats->hasExactGrid() && beatPositions != nullptr && speed > 0.0)
    {
        using metronome_source_detail::samePositionTolerance;

        // Playback that goes on where the last call ended keeps the cursor; so does a position that
        // stands still (nothing plays, and nothing may click twice). Anything else is a jump.
        const bool followsOn =
            expectedNextPosition >= 0.0 && (std::abs (position - expectedNextPosition) <= samePositionTolerance ||
                                            std::abs (position - previousBlockStart) <= samePositionTolerance);
        if (!followsOn)
            resyncNeeded = true;

        blockStartPosition = position;
        previousBlockStart = position;
        placeGridClicks (count, speed, !followsOn);
        expectedNextPosition = position + count * speed;
    }

    if (numNotes == 0 && !synth.isSounding())
        return;

    clickBuffer.clear (0, count);
    synth.render (clickBuffer, 0, count, notes.data(), numNotes);

    const auto gain = volume.load() * 2.0f;
    buffer.addFrom (0, start, clickBuffer, 0, 0, count, gain * leftGain.load());
    if (buffer.getNumChannels() > 1)
        buffer.addFrom (1, start, clickBuffer, 0, 0, count, gain * rightGain.load());
}

//==============================================================================
void MetronomeAudioSource::placeFreeTempoClicks (int count)
{
    const auto beatsPerMinute = (double) tempo.load();
    const auto clicksPerBeat = juce::jmax (1, subdivision.load());
    const auto beatsInBar = juce::jmax (1, beatsPerBar.load());

    if (freeTempoRestart.exchange (false))
    {
        freeTempoCounter = 0.0;
        const auto limit = nextStartClickLimit.exchange (0);
        freeTempoClicksLeft = limit > 0 ? limit : -1;
    }

    if (!(beatsPerMinute > 0.0) || !(sampleRate > 0.0))
        return;

    const auto beatLength = sampleRate * 60.0 / beatsPerMinute;

    // A new tempo (the speed slider moving) keeps the place within the bar: the clicks heard so far
    // stay behind it and those to come ahead of it, so none sounds twice or comes early.
    if (freeTempoBeatLength > 0.0 && beatLength != freeTempoBeatLength)
        freeTempoCounter *= beatLength / freeTempoBeatLength;
    freeTempoBeatLength = beatLength;
    const auto spacing = beatLength / clicksPerBeat;
    const auto barLength = (int) (beatsInBar * beatLength);
    const auto clicksPerBar = beatsInBar * clicksPerBeat;
    const bool reporting = callbackActive.load();
    const auto generation = (uint64_t) (uint32_t) callbackGenerationCounter.load();

    for (int i = 0; i < 2 * clicksPerBar && freeTempoClicksLeft != 0; ++i)
    {
        // Rounded down, so that a click just before the call's start belongs to the call before.
        const auto offset = (int) std::floor (i * spacing - freeTempoCounter);
        if (offset < 0)
            continue;
        if (offset >= count)
            break;

        if (freeTempoClicksLeft > 0)
            --freeTempoClicksLeft;

        const auto level = i % clicksPerBar == 0 ? accentLevel : i % clicksPerBeat != 0 ? subdivisionLevel : beatLevel;
        addClick (offset, soundForLevel (level));

        // A full queue drops the report; the clicks sound all the same.
        if (reporting)
            beatFifo.tryEnqueue ((generation << 32) | (uint64_t) (uint32_t) i);
    }

    freeTempoCounter += count;
    if (barLength > 0)
        while (freeTempoCounter >= barLength)
            freeTempoCounter -= barLength;
}

size_t MetronomeAudioSource::getLastGridClick() const noexcept
{
    // The closing bar line, unless the positions end before it: a bar list whose last bar has no
    // bar line after it ends on its last beat.
    return std::min ((size_t) beats->exactGrid->barFirstBeat.back(), beatPositions->positions.size() - 1);
}

bool MetronomeAudioSource::isGridBarStart (size_t beat) const noexcept
{
    const auto& grid = *beats->exactGrid;
    if (barIndex >= grid.barFirstBeat.size() || beat != grid.barFirstBeat[barIndex])
        return false;

    // A bar that begins part-way (a pickup) does not begin on its downbeat.
    return barIndex >= grid.barInfos.size() || grid.barInfos[barIndex].firstBeatOffset == 0;
}

void MetronomeAudioSource::advanceGridCursor()
{
    const auto& grid = *beats->exactGrid;
    const auto& positions = beatPositions->positions;
    const auto lastClick = getLastGridClick();
    const auto clicksPerBeat = cursorSubdivision;

    if (beatIndex == lastClick || subClickCount + 1 >= clicksPerBeat)
    {
        ++beatIndex;
        subClickCount = 0;

        if (beatIndex > lastClick)
        {
            cursorPastEnd = true;
            return;
        }

        if (barIndex + 1 < grid.barFirstBeat.size() && beatIndex == grid.barFirstBeat[barIndex + 1])
            ++barIndex;

        nextClickPosition = (double) positions[beatIndex];
        return;
    }

    ++subClickCount;
    const auto here = (double) positions[beatIndex];
    const auto next = (double) positions[beatIndex + 1];
    nextClickPosition = here + (next - here) * subClickCount / clicksPerBeat;
}

bool MetronomeAudioSource::rebuildGridCursor (bool jumped)
{
    const auto& grid = *beats->exactGrid;
    const auto& positions = beatPositions->positions;

    if (grid.barFirstBeat.size() < 2 || (size_t) grid.barFirstBeat.front() >= positions.size())
        return false;

    const auto firstBeat = (size_t) grid.barFirstBeat.front();
    const auto lastClick = getLastGridClick();

    // The last beat between the first bar and the last click at or before the block's start.
    const auto begin = positions.begin() + (std::ptrdiff_t) firstBeat;
    const auto end = positions.begin() + (std::ptrdiff_t) lastClick + 1;
    const auto after = std::upper_bound (begin, end, blockStartPosition,
                                         [] (double value, int64_t beat) { return value < (double) beat; });
    beatIndex = after == begin ? firstBeat : (size_t) (after - positions.begin()) - 1;

    const auto bar = std::upper_bound (grid.barFirstBeat.begin(), grid.barFirstBeat.end(), (uint32_t) beatIndex);
    barIndex = (size_t) (bar - grid.barFirstBeat.begin()) - 1;

    subClickCount = 0;
    cursorSubdivision = juce::jmax (1, subdivision.load());
    nextClickPosition = (double) positions[beatIndex];
    cursorPastEnd = false;

    // After a jump a click just before the new place is the one it was meant for, and sounds at its
    // start; where playback went on, the call before placed everything before this one.
    const auto earliest =
        blockStartPosition -
        (jumped ? metronome_source_detail::jumpSlackSamples (blockStartPosition, beatPositions->sampleRate) : 0.0);
    while (!cursorPastEnd && earliest > nextClickPosition)
        advanceGridCursor();

    resyncNeeded = false;
    return true;
}

void MetronomeAudioSource::placeGridClicks (int count, double speed, bool jumped)
{
    if (resyncNeeded || juce::jmax (1, subdivision.load()) != cursorSubdivision)
    {
        if (!rebuildGridCursor (jumped))
        {
            cursorPastEnd = true;
            return;
        }
    }

    if (cursorPastEnd)
        return;

    const auto end = blockStartPosition + count * speed;
    int pendingOffset = -1;
    int pendingLevel = subdivisionLevel;

    while (nextClickPosition < end)
    {
        const auto level = subClickCount != 0 ? subdivisionLevel : isGridBarStart (beatIndex) ? accentLevel : beatLevel;
        const auto offset =
            juce::jlimit (0, count - 1, juce::roundToInt ((nextClickPosition - blockStartPosition) / speed));

        // Clicks that land on one output sample become one, with the strongest sound.
        if (offset == pendingOffset)
        {
            pendingLevel = juce::jmax (pendingLevel, (int) level);
        }
        else
        {
            if (pendingOffset >= 0)
                addClick (pendingOffset, soundForLevel (pendingLevel));
            pendingOffset = offset;
            pendingLevel = level;
        }

        advanceGridCursor();
        if (cursorPastEnd)
            break;
    }

    if (pendingOffset >= 0)
        addClick (pendingOffset, soundForLevel (pendingLevel));
}
