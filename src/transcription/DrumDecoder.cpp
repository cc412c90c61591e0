/*
 * Finds drum hits in two activation grids, one row per class and one column per frame, and turns
 * them into note events and MIDI. The activations must be set before decode(), which takes each
 * row through a threshold, peak picking and suppression of near neighbours, then settles closed
 * against open hi-hats across rows and sorts the hits by time. NoteEventsToMidiSequence() works
 * from finished events and finds the class again by its note number.
 */
#include "transcription/DrumDecoder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// The position in this table is the class number: it also indexes the activation rows, the priors
// and the mapping's notes, so a new order here must be followed in all of them. The notes must
// stay distinct, because the MIDI export takes the first entry with a matching note.
const std::array<DrumClass, numDrumClasses> drumClasses { {
    { "kick", 36, 0.9f, 2, 0, 0.00001567604875241102 },
    { "snare", 38, 0.9f, 1, 4, -0.00015873015873069107 },
    { "clsd HH", 42, 0.9f, 1, 4, -0.00011621315192655857 },
    { "open HH", 46, 0.9f, 1, 6, -0.0000853577806125827 },
    { "low tom", 43, 0.9f, 2, 0, -0.000009668331915957395 },
    { "mid tom", 47, 0.93f, 1, 4, -0.00020391335033309588 },
    { "high tom", 50, 0.93f, 1, 4, -0.0005719276077087443 },
    { "crash", 49, 0.9f, 1, 4, -0.00001934501133948885 },
    { "ride", 51, 0.9f, 2, 4, -0.00009483478600913475 },
} };

namespace
{
constexpr int snareClass = 1;
constexpr int closedHiHatClass = 2;
constexpr int openHiHatClass = 3;
} // namespace

DrumDecoder::DrumDecoder (const DrumDecodingParams& parameters)
    : APitchActivationsToNotes (hop, (float) rate)
    , params (parameters)
{
}

int DrumDecoder::getFrameCount() const
{
    return onset != nullptr ? onset->cols : 0;
}

void DrumDecoder::setActivations (const AAudioToPitch::OutputResults& results)
{
    // A missing name yields a null pointer, which replaces any earlier grid and makes decode()
    // return an empty list.
    const auto find = [&results] (const char* name) -> std::shared_ptr<Block2d<float>> {
        const auto found = results.activations.find (name);
        return found != results.activations.end() ? found->second : nullptr;
    };
    onset = find ("onset");
    velocity = find ("velocity");
}

void DrumDecoder::setThresholds (const DecoderThresholds& thresholds)
{
    params.thresholds.onsetThreshold = thresholds.onsetThreshold;
}

float DrumDecoder::peakThreshold (float prior, float onsetThreshold)
{
    const auto p = (double) std::clamp (prior, 0.000001f, 0.999999f);
    const auto o = (double) std::clamp (onsetThreshold, 0.0f, 1.0f);
    // Bayes' rule on the two values. A prior of 0.9 turns an onset threshold of 0.5 into 0.45 /
    // (0.45 + 0.05) = 0.9 and one of 0.1 into 0.09 / (0.09 + 0.09) = 0.5; a prior of 0.5 leaves it
    // unchanged.
    const auto u = p * o / (p * o + (1.0 - p) * (1.0 - o));
    // With an onset threshold of 0 the result would be 0, and even a silent row would count as a
    // peak; the floor prevents that.
    return (float) std::clamp (u, 0.06, 1.0);
}

std::vector<int> DrumDecoder::pickPeaks (const float* x, int numFrames, float threshold, int halfWidth)
{
    std::vector<int> peaks;
    int runStart = -1;

    // Picks one frame from a plateau run [first, last] of candidate frames.
    const auto closeRun = [&] (int first, int last) {
        const auto largest = *std::max_element (x + first, x + last + 1);
        std::vector<int> atLargest;
        for (int i = first; i <= last; ++i)
            if (x[i] == largest)
                atLargest.push_back (i);
        // An even number of equal frames gives the later of the middle two: frames 4 and 5 yield
        // 5.
        peaks.push_back (atLargest[atLargest.size() / 2]);
    };

    for (int i = 0; i < numFrames; ++i)
    {
        bool candidate = x[i] >= threshold;
        if (candidate)
        {
            const auto from = std::max (i - halfWidth, 0);
            const auto to = std::min (i + halfWidth, numFrames - 1);
            // Comparing for equality lets every frame of a flat top through; the run logic below
            // then reduces it to one.
            candidate = x[i] == *std::max_element (x + from, x + to + 1);
        }

        if (candidate && runStart < 0)
            runStart = i;
        else if (!candidate && runStart >= 0)
        {
            closeRun (runStart, i - 1);
            runStart = -1;
        }
    }
    // A run that reaches the last frame has no later frame to close it.
    if (runStart >= 0)
        closeRun (runStart, numFrames - 1);

    return peaks;
}

std::vector<int> DrumDecoder::suppressNearbyPeaks (const float* x, int numFrames, std::vector<int> peaks, int window)
{
    if (window <= 0)
        return peaks;

    std::sort (peaks.begin(), peaks.end(), [x] (int a, int b) { return x[a] != x[b] ? x[a] > x[b] : a < b; });

    std::vector<bool> marked ((size_t) numFrames, false);
    std::vector<int> kept;
    for (const auto f : peaks)
    {
        if (marked[(size_t) f])
            continue;
        kept.push_back (f);
        // Marks the frames closer than the window: for f = 10 and a window of 4 these are 7 to 13,
        // so a peak at 14 can still be kept.
        const auto from = std::max (f - (window - 1), 0);
        const auto to = std::min (f + (window - 1), numFrames - 1);
        for (int i = from; i <= to; ++i)
            marked[(size_t) i] = true;
    }

    std::sort (kept.begin(), kept.end());
    return kept;
}

std::vector<DrumHitCandidate> DrumDecoder::applyHiHatRule (const std::vector<DrumHitCandidate>& candidates,
                                                           const std::array<float, numDrumClasses>& priors)
{
    std::vector<DrumHitCandidate> result;
    struct HiHat
    {
        DrumHitCandidate hit;
        double margin;
    };
    std::vector<HiHat> hiHats;
    int lastFrame = 0;

    for (const auto& c : candidates)
    {
        if (c.drumClass != closedHiHatClass && c.drumClass != openHiHatClass)
        {
            result.push_back (c);
            continue;
        }
        const auto e = std::clamp ((double) c.onsetProbability, 0.000001, 0.999999);
        const auto p = std::clamp ((double) priors[(size_t) c.drumClass], 0.000001, 0.999999);
        // Dividing by the prior's odds makes classes with different priors comparable: a
        // probability of 0.95 against a prior of 0.9 gives ln (19 / 9), about 0.75.
        hiHats.push_back ({ c, std::log (e / (1.0 - e) * (1.0 - p) / p) });
        lastFrame = std::max (lastFrame, c.frame);
    }

    // Strongest first, since an accepted hit blocks those after it. Equal margins go to the
    // earlier frame, then to the closed hi-hat.
    std::sort (hiHats.begin(), hiHats.end(), [] (const HiHat& a, const HiHat& b) {
        if (a.margin != b.margin)
            return a.margin > b.margin;
        if (a.hit.frame != b.hit.frame)
            return a.hit.frame < b.hit.frame;
        return a.hit.drumClass < b.hit.drumClass;
    });

    // Per frame: bit 1 holds an accepted closed hi-hat, bit 2 an accepted open one.
    std::vector<uint8_t> kinds ((size_t) lastFrame + 3, 0);
    for (const auto& h : hiHats)
    {
        const auto f = h.hit.frame;
        const uint8_t own = h.hit.drumClass == closedHiHatClass ? 1 : 2;
        const uint8_t other = own == 1 ? 2 : 1;

        bool blocked = false;
        // Only the other kind blocks: an open hit accepted at frame 20 rules out closed ones at 19
        // to 21, but not another open one. The array's extra entries cover the read at lastFrame +
        // 1.
        for (int g = std::max (f - 1, 0); g <= f + 1; ++g)
            blocked = blocked || (kinds[(size_t) g] & other) != 0;

        if (blocked)
            continue;
        kinds[(size_t) f] |= own;
        result.push_back (h.hit);
    }
    return result;
}

NoteEventList::Ptr DrumDecoder::decode()
{
    auto list = std::make_shared<NoteEventList>();

    if (onset == nullptr || velocity == nullptr || onset->rows != numDrumClasses || velocity->rows != numDrumClasses
        || onset->cols != velocity->cols)
        return list;

    for (const auto prior : params.classPriors)
        if (!std::isfinite (prior) || prior < 0.001f || prior > 0.999f)
            return list;

    const auto frames = onset->cols;
    std::vector<DrumHitCandidate> candidates;

    for (int c = 0; c < numDrumClasses; ++c)
    {
        const auto& drumClass = drumClasses[(size_t) c];
        const auto* row = onset->getRow (c);
        const auto threshold = peakThreshold (params.classPriors[(size_t) c], params.thresholds.onsetThreshold);
        const auto peaks = pickPeaks (row, frames, threshold, drumClass.peakHalfWidth);

        // Without the lower limit, a snare in frame 0 would start at about -0.00016 s. The frame
        // number stays uncorrected, because the velocity is looked up by it.
        for (const auto f : suppressNearbyPeaks (row, frames, peaks, drumClass.suppressionWindow))
            candidates.push_back ({ c, f, std::max (f * framePeriod + drumClass.timeCorrection, 0.0), row[f] });
    }

    if (params.hiHatExclusive == 1)
        candidates = applyHiHatRule (candidates, params.classPriors);

    // The candidates arrive grouped by class, or with the hi-hats last in margin order, so time
    // order is made here.
    std::sort (candidates.begin(), candidates.end(), [] (const DrumHitCandidate& a, const DrumHitCandidate& b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.drumClass != b.drumClass)
            return a.drumClass < b.drumClass;
        return a.frame < b.frame;
    });

    list->events.reserve (candidates.size());
    for (const auto& c : candidates)
    {
        if (c.time < 0.0 || (params.audioDuration > 0.0 && c.time >= params.audioDuration))
            continue;

        const auto hitVelocity = velocity->at (c.drumClass, c.frame);
        if (params.snareGhostFilter && c.drumClass == snareClass)
        {
            // Judged on the MIDI scale: a velocity of 0.16 becomes 20 and needs an onset
            // probability of at least 0.95 to stay, while 0.17 becomes 22 and stays regardless.
            const auto midiVelocity = std::floor (127.0f * velocity->at (snareClass, c.frame) + 0.5f);
            if (midiVelocity <= 21.0f && c.onsetProbability < 0.95f)
                continue;
        }

        auto event = std::make_unique<NoteEvent>();
        event->startFrame = c.frame;
        event->endFrame = c.frame + 1;
        event->pitch = drumClasses[(size_t) c.drumClass].midiNote;
        event->velocity = hitVelocity;
        event->startTime = (float) c.time;
        event->endTime = event->startTime + std::max (params.noteDuration, 0.001f);
        event->onsetProbability = c.onsetProbability;
        list->events.push_back (std::move (event));
    }

    list->refreshSnapshot();
    return list;
}

std::shared_ptr<juce::MidiMessageSequence> NoteEventsToMidiSequence (const juce::String& name, const NoteEventList& list,
                                                                     double timeOffset, double rangeStart, double rangeEnd,
                                                                     const DrumMidi::Mapping& mapping, int64_t* unmappedCount)
{
    constexpr int drumChannel = 10;
    auto sequence = std::make_shared<juce::MidiMessageSequence>();

    if (name.isNotEmpty())
        sequence->addEvent (juce::MidiMessage::textMetaEvent (3, name), 0.0);

    for (const auto& event : list.events)
    {
        const auto s = (double) event->startTime;
        const auto e = (double) event->endTime;
        if (s >= rangeEnd || e < rangeStart)
            continue;

        // A hit that began before the range is cut, not moved: for a range of 10 to 20 s, one from
        // 9.995 to 10.005 s becomes 0 to 0.005 s.
        const auto start = s < rangeStart ? 0.0 : std::min (s, rangeEnd) - rangeStart;
        const auto end = std::min (e, rangeEnd) - rangeStart;
        if (end <= start)
            continue;

        // A note-on with velocity 0 means note-off in MIDI, hence the lower limit of 1.
        const auto midiVelocity = (juce::uint8) juce::jlimit (1, 127, juce::roundToInt (event->velocity * 127.0f));

        auto note = event->pitch;
        const auto found = std::find_if (drumClasses.begin(), drumClasses.end(),
                                         [note] (const DrumClass& d) { return d.midiNote == note; });
        // The counter is added to, not reset, so the caller chooses its starting value; hits
        // skipped above are not counted.
        if (found != drumClasses.end())
            note = mapping.notes[(size_t) (found - drumClasses.begin())];
        else if (!juce::isPositiveAndBelow (note, 128))
            continue; // no MIDI note (a damaged note cache): it cannot be kept as it is
        else if (unmappedCount != nullptr)
            ++*unmappedCount;

        sequence->addEvent (juce::MidiMessage::noteOn (drumChannel, note, midiVelocity), start + timeOffset);
        sequence->addEvent (juce::MidiMessage::noteOff (drumChannel, note, (juce::uint8) 0), end + timeOffset);
    }

    // Pairing looks forward from each note-on for its note-off, so it follows the sort.
    sequence->sort();
    sequence->updateMatchedPairs();
    return sequence;
}
