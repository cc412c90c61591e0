/*
 * Turns onset, note and contour activations, stored as bins × frames, into note events. decode()
 * takes peaks of the smoothed onset rows as note starts, follows the note row until it stays
 * quiet, drops notes that are far too quiet, and on request derives pitch bends from the contour.
 * It needs setActivations() first, and works on copies because found notes are erased from the
 * note rows as it goes. The bend steps depend on their order: compute for all notes, clear
 * overlaps, then trim.
 */
#include "transcription/PitchGramsToNoteEvents.h"

#include "analysis/sections/GaussianKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

PitchGramsToNoteEvents::PitchGramsToNoteEvents (int32_t hop, float rate, const Parameters& parameters)
    : APitchActivationsToNotes (hop, rate)
    , params (parameters)
{
}

PitchGramsToNoteEvents::PitchGramsToNoteEvents()
    : PitchGramsToNoteEvents (256, 22050.0f, Parameters())
{
}

int PitchGramsToNoteEvents::getFrameCount() const
{
    return note != nullptr ? note->cols : 0;
}

void PitchGramsToNoteEvents::setActivations (const AAudioToPitch::OutputResults& results)
{
    // A missing entry becomes null, which decode() answers with an empty list for "onset" or
    // "note" and with notes without bends for "contour".
    const auto find = [&results] (const char* name) -> std::shared_ptr<Block2d<float>> {
        const auto found = results.activations.find (name);
        return found != results.activations.end() ? found->second : nullptr;
    };
    onset = find ("onset");
    note = find ("note");
    contour = find ("contour");
}

void PitchGramsToNoteEvents::setThresholds (const DecoderThresholds& thresholds)
{
    // Assigns just the base part of params, so the fields that Parameters adds keep their values.
    static_cast<DecoderThresholds&> (params) = thresholds;
}

// Raises onsets where the note activation climbs. D holds the smallest rise against the frames 1
// to onsetDiffFrames back, or 0 as soon as one of them is not lower. With two frames back and
// values 0.1, 0.2, 0.7, the last frame rises by 0.5 and 0.6, so D is 0.5.
void PitchGramsToNoteEvents::inferOnsetsFromNotes (Block2d<float>& O, const Block2d<float>& N, int lowRow,
                                                   int highRow) const
{
    const auto frames = N.cols;
    Block2d<float> D (N.rows, frames);
    // 1.0 is the neutral start for the minimum below, given activations between 0 and 1. Frame 0
    // has no predecessor and therefore gets 0.
    std::fill (D.data.begin(), D.data.end(), 1.0f);
    for (int r = 0; r < D.rows; ++r)
        if (frames > 0)
            D.at (r, 0) = 0.0f;

    for (int n = 1; n <= params.onsetDiffFrames; ++n)
        for (int r = lowRow; r < highRow; ++r)
            for (int t = n; t < frames; ++t)
            {
                const auto d = N.at (r, t) - N.at (r, t - n);
                D.at (r, t) = d > 0.0f ? std::min (D.at (r, t), d) : 0.0f;
            }

    // minmax_element returns end iterators for empty data, and those must not be dereferenced.
    if (O.data.empty() || D.data.empty())
        return;

    const auto [oMinIt, oMaxIt] = std::minmax_element (O.data.begin(), O.data.end());
    const auto [dMinIt, dMaxIt] = std::minmax_element (D.data.begin(), D.data.end());
    const auto oMin = *oMinIt, oMax = *oMaxIt, dMin = *dMinIt, dMax = *dMaxIt;

    // Without any spread of differences there is nothing to scale from.
    if (!(dMax > dMin))
        return;

    for (int r = lowRow; r < highRow; ++r)
        for (int t = 0; t < O.cols; ++t)
        {
            // Maps D linearly onto the range of the onsets. With D from 0 to 0.5 and onsets from 0
            // to 0.8, a rise of 0.25 becomes 0.4; it replaces a smaller onset if it also exceeds
            // half the onset threshold.
            const auto v = (D.at (r, t) - dMin) * (oMax - oMin) / (dMax - dMin) + oMin;
            if (v > 0.5f * params.onsetThreshold && v > O.at (r, t))
                O.at (r, t) = v;
        }
}

NoteEventList::Ptr PitchGramsToNoteEvents::decode()
{
    auto list = std::make_shared<NoteEventList>();
    list->events.reserve (1000);

    if (onset == nullptr || note == nullptr || onset->rows != note->rows || onset->cols != note->cols)
        return list;

    const auto numRows = onset->rows;
    const auto lowRow = std::clamp (params.lowestPitch - params.modelLowestPitch, 0, numRows);
    // Row 0 is modelLowestPitch and highRow is exclusive: with a lowest model pitch of 21, pitches
    // 40 to 88 are rows 19 up to, but not including, 68.
    const auto highRow = std::clamp (params.highestPitch - params.modelLowestPitch + 1, 0, numRows);

    GaussianKernel kernel;
    kernel.length = 7;
    GaussianKernel::build (kernel, 3.0f);

    const auto T = onset->cols;

    // Inferred onsets are scaled by the smallest and largest values of the whole smoothed onset
    // activation, so they need full working copies; otherwise one row at a time is worked on.
    Block2d<float> O, N;
    if (params.inferOnsets)
    {
        O = *onset;
        N = *note;
        // Smoothing comes before the inference, so the rises are scaled to the smoothed onsets. N
        // stays unsmoothed, as in the row-by-row path below.
        convolveRowsMirrored (O, kernel);
        inferOnsetsFromNotes (O, N, lowRow, highRow);
    }

    Block2d<float> onsetRow (1, T);
    std::vector<float> noteRow ((size_t) T);

    // The frames that notes on lower rows took from every row above them (exclusive notes).
    std::vector<std::pair<int, int>> takenFrames;

    for (int r = lowRow; r < highRow; ++r)
    {
        float* o = nullptr;
        float* n = nullptr;
        if (params.inferOnsets)
        {
            o = O.getRow (r);
            n = N.getRow (r);
        }
        else
        {
            std::copy_n (onset->getRow (r), T, onsetRow.getRow (0));
            convolveRowsMirrored (onsetRow, kernel);
            o = onsetRow.getRow (0);
            std::copy_n (note->getRow (r), T, noteRow.begin());
            n = noteRow.data();
        }
        // Rows run from low to high, so with exclusive notes the lower pitch keeps the frames it
        // shares with a higher one.
        for (const auto& [from, to] : takenFrames)
            std::fill (n + from, n + to, 0.0f);

        // Going backwards lets a later note claim its frames first; an earlier note on the same
        // row then finds zeros there. The bounds keep j - 1 and j + 1 inside the row, and fewer
        // than three frames give no notes.
        for (int j = T - 2; j >= 1; --j)
        {
            if (!(o[j] >= params.onsetThreshold))
                continue;
            // Strict on the left and not on the right, so a flat peak counts once, at its first
            // frame. Frame 1 needs to pass just the threshold.
            if (j >= 2 && !(o[j] > o[j - 1] && o[j] >= o[j + 1]))
                continue;

            // The note ends after energyTolerance quiet frames in a row; shorter dips are bridged.
            // With a tolerance of 3, a start at 10 and quiet frames 20 to 22, the loop stops at k
            // = 23 and end is 23 - 3 = 20, exclusive.
            int quiet = 0;
            int k = j + 1;
            while (quiet < params.energyTolerance && k < T)
            {
                quiet = n[k] < params.frameThreshold ? quiet + 1 : 0;
                ++k;
            }
            const auto end = k - quiet;
            const auto length = end - j;
            // A length equal to minNoteFrames is still too short. Its frames are not erased, so an
            // earlier onset may run through them.
            if (length <= params.minNoteFrames)
                continue;

            // Velocity is the mean over at most the first 6 frames and must be read before they
            // are erased. The length is at least 1 here, so the division is defined.
            const auto m = std::min (length, 6);
            double sum = 0.0;
            for (int i = j; i < j + m; ++i)
                sum += n[i];
            const auto noteVelocity = (float) (sum / m);

            std::fill (n + j, n + end, 0.0f);
            if (params.exclusiveNotes)
                takenFrames.emplace_back (j, end);

            auto event = std::make_unique<NoteEvent>();
            event->startFrame = j;
            event->endFrame = end;
            event->pitch = r + params.modelLowestPitch;
            event->velocity = noteVelocity;
            event->startTime = (float) (hopSize * j) * (1.0f / sampleRate);
            event->endTime = (float) (hopSize * end) * (1.0f / sampleRate);
            event->onsetProbability = 1.0f;
            list->events.push_back (std::move (event));
        }
    }

    // Velocity cut: notes far quieter than the others are left out.
    const auto n = list->events.size();
    if (n > 0)
    {
        double mean = 0.0;
        for (const auto& e : list->events)
            mean += e->velocity;
        mean /= (double) n;

        double squares = 0.0;
        for (const auto& e : list->events)
            squares += ((double) e->velocity - mean) * ((double) e->velocity - mean);
        // A single note has deviation 0, so the cut equals its own velocity and it stays. For
        // velocities 0.8, 0.8 and 0.2 the mean is 0.6 and the deviation about 0.35; a factor of -1
        // would cut below about 0.25 and drop the third.
        const auto deviation = std::sqrt (squares / (double) (n > 1 ? n - 1 : n));

        const auto cut = (float) mean + params.velocityCutFactor * (float) deviation;
        list->events.erase (std::remove_if (list->events.begin(), list->events.end(),
                                            [cut] (const auto& e) { return e->velocity < cut; }),
                            list->events.end());
    }

    // Notes have been added row by row and from late to early, whereas clearOverlappingBends()
    // relies on startFrame order, so keep this call ahead of the bend steps.
    list->refreshSnapshot();

    if (params.withPitchBends && contour != nullptr && contour->rows == contourRows)
    {
        for (auto& event : list->events)
            computePitchBends (*event);
        if (!params.multiplePitchBends)
            clearOverlappingBends (*list);
        // Trimming waits until here because clearing leaves new zeros at the end and measures its
        // ranges on the untrimmed bends.
        for (auto& event : list->events)
            trimPitchBends (event->pitchBends);
    }

    return list;
}

namespace
{
/** values[i] = max (values[i], row[i] × weight), along a contour row. */
void keepLargerWeighted (float* __restrict values, const float* __restrict row, float weight, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = std::max (values[i], row[i] * weight);
}
} // namespace

void PitchGramsToNoteEvents::computePitchBends (NoteEvent& event)
{
    constexpr int tolerance = 6;
    float weights[2 * tolerance + 1];
    // Rows far from the centre count for less: the weight is 1 at the centre and about 0.49 six
    // rows away, so a value there must be about twice as large to win.
    for (int k = -tolerance; k <= tolerance; ++k)
        weights[k + tolerance] = (float) std::exp (-0.02 * k * k);

    // Three contour rows make one semitone, so a bend is counted in thirds of a semitone. Pitch 69
    // is row 145 and pitch 60 is row 118; pitch 21 is row 1, where the search range is cut off at
    // row 0.
    const auto centre = 3 * (event.pitch - 69) + 145;
    const auto low = std::max (centre - tolerance, 0);
    const auto high = std::min (centre + tolerance + 1, contourRows);

    event.pitchBends.clear();
    const auto firstFrame = std::max (event.startFrame, 0);
    const auto lastFrame = std::min (event.endFrame, contour->cols);
    if (lastFrame <= firstFrame)
        return;

    // First the largest weighted value of every frame, rows outer and frames inner so that the
    // contour is read along its rows. The search starts from the value 0 at the centre row.
    const auto numFrames = (size_t) (lastFrame - firstFrame);
    bestValues.assign (numFrames, 0.0f);
    for (int b = low; b < high; ++b)
    {
        keepLargerWeighted (bestValues.data(), contour->getRow (b) + firstFrame, weights[b - centre + tolerance],
                            numFrames);
    }

    // Then, where a frame gives a bend, the row it came from: the first row (from the lowest) that
    // reaches the largest value, as a later row only wins with a strictly larger one.
    bestRows.assign (numFrames, centre);
    for (size_t i = 0; i < numFrames; ++i)
    {
        // A frame whose best value is still the initial 0 keeps the centre row, even if the
        // threshold is negative.
        if (!(bestValues[i] > params.bendThreshold) || !(bestValues[i] > 0.0f))
            continue;
        // The comparison repeats the product from keepLargerWeighted() and expects an exact match,
        // so the two expressions must change together.
        const auto t = firstFrame + (int) i;
        for (int b = low; b < high; ++b)
            if (contour->at (b, t) * weights[b - centre + tolerance] == bestValues[i])
            {
                bestRows[i] = b;
                break;
            }
    }

    bool anyBend = false;
    // A frame at or below the threshold adds no entry, so pitchBends can be shorter than the note.
    // The offsets lie between -6 and 6 and fit int8_t.
    for (size_t i = 0; i < numFrames; ++i)
        if (bestValues[i] > params.bendThreshold)
        {
            const auto bend = bestRows[i] - centre;
            event.pitchBends.push_back ((int8_t) bend);
            anyBend = anyBend || bend != 0;
        }

    if (!anyBend)
        event.pitchBends.clear();
}

void PitchGramsToNoteEvents::clearOverlappingBends (NoteEventList& list)
{
    // Each pair of overlapping notes with bends clears the earlier note's bends from where the later
    // one starts, and the later note's bends while the earlier one lasts. The union of those ranges
    // is found first, so that every note's bends are cleared once.
    auto& events = list.events;
    const auto count = events.size();
    // The starting values mean that nothing is cleared: a start beyond any size, and an end of 0.
    std::vector<int64_t> clearFrom (count, std::numeric_limits<int64_t>::max());
    std::vector<int64_t> clearUntil (count, 0);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& a = *events[i];
        if (a.pitchBends.empty())
            continue;
        // Stopping at the first note that starts at or after a's end is right only while the
        // events are ordered by startFrame.
        for (size_t k = i + 1; k < count && events[k]->startFrame < a.endFrame; ++k)
        {
            const auto& b = *events[k];
            if (b.pitchBends.empty())
                continue;
            // If a spans frames 10 to 30 with 20 bends and b starts at 24, a is cleared from entry
            // 14 and b for its first 6. The limits by size keep both ranges inside bends shorter
            // than their notes.
            clearFrom[i] = std::min (clearFrom[i], std::min<int64_t> (b.startFrame - a.startFrame,
                                                                      (int64_t) a.pitchBends.size() - 1));
            clearUntil[k] = std::max (clearUntil[k], std::min<int64_t> (a.endFrame - b.startFrame,
                                                                        (int64_t) b.pitchBends.size()));
        }
    }

    for (size_t i = 0; i < count; ++i)
    {
        auto& bends = events[i]->pitchBends;
        // The test also keeps the untouched maximum from being added to an iterator.
        if (clearFrom[i] < (int64_t) bends.size())
            std::fill (bends.begin() + (std::ptrdiff_t) clearFrom[i], bends.end(), (int8_t) 0);
        std::fill (bends.begin(), bends.begin() + (std::ptrdiff_t) clearUntil[i], (int8_t) 0);
    }
}

void PitchGramsToNoteEvents::trimPitchBends (std::vector<int8_t>& bends)
{
    const auto lastNonZero = std::find_if (bends.rbegin(), bends.rend(), [] (int8_t v) { return v != 0; });
    if (lastNonZero == bends.rend())
    {
        bends.clear();
        return;
    }
    // base() points just behind the last non-zero bend. The zero added after it brings the pitch
    // back: 0, 2, 3, 0, 0 becomes 0, 2, 3, 0, and 1, 2 grows to 1, 2, 0.
    bends.erase (lastNonZero.base(), bends.end());
    bends.push_back (0);
}
