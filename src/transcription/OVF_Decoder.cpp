/*
 * Turns three activation grids into notes in passes over one candidate list: collect onsets,
 * average their velocities, measure lengths, then emit the survivors. setActivations must come
 * first, since decode reads the blocks it stored and gives an empty list without them. The passes
 * depend on the candidates being ordered by row and then by frame, which makes the next onset on a
 * row simply the next element. Frames become seconds only when the events are made.
 */
#include "transcription/OVF_Decoder.h"

#include <algorithm>
#include <cmath>

OVF_Decoder::OVF_Decoder (int32_t hop, float rate, const Parameters& parameters)
    : APitchActivationsToNotes (hop, rate)
    , params (parameters)
{
    if (params.lowestPitch == -1)
        params.lowestPitch = params.rowZeroPitch;
    if (params.highestPitch == -1)
        params.highestPitch = params.topRowPitch;
}

OVF_Decoder::OVF_Decoder()
    : OVF_Decoder (384, 16000.0f, Parameters())
{
}

int OVF_Decoder::getFrameCount() const
{
    return onset != nullptr ? onset->cols : 0;
}

// The blocks are shared with the results, not copied. A missing name clears the old pointer, so no
// block of an earlier run is left in use.
void OVF_Decoder::setActivations (const AAudioToPitch::OutputResults& results)
{
    const auto find = [&results] (const char* name) -> std::shared_ptr<Block2d<float>> {
        const auto found = results.activations.find (name);
        return found != results.activations.end() ? found->second : nullptr;
    };
    onset = find ("onset");
    note = find ("note");
    velocity = find ("velocity");
}

namespace
{
// An onset on its way to becoming a note. Row and start frame stay fixed, while length and
// absorbed are settled by the measuring pass.
struct Candidate
{
    int row = 0;
    int startFrame = 0;
    int length = 0;
    float velocity = 0.0f;
    float onsetProbability = 0.0f;
    bool absorbed = false;
};
} // namespace

NoteEventList::Ptr OVF_Decoder::decode()
{
    auto list = std::make_shared<NoteEventList>();

    if (onset == nullptr || note == nullptr || velocity == nullptr)
        return list;

    // The passes below read all three grids with the same row and frame, so their shapes have to
    // agree.
    const auto frames = onset->cols;
    for (const auto* block : { onset.get(), note.get(), velocity.get() })
        if (block->rows != numRows || block->cols != frames)
            return list;

    if (frames < 5 || std::isnan (onset->at (0, 0)))
        return list;

    const auto& O = *onset;
    const auto& N = *note;
    const auto& V = *velocity;

    std::vector<Candidate> candidates;
    candidates.reserve (1000);

    // Every frame above the threshold becomes a candidate, even neighbours within one peak. For
    // onsets of 0.5, 0.9 and 0.6 in frames 10 to 12, the first is cut off by the stronger second
    // and dropped, and the third can be absorbed, so the note starts at the peak.
    for (int r = 0; r < numRows; ++r)
        for (int f = 0; f < frames; ++f)
            if (O.at (r, f) > params.onsetThreshold)
                candidates.push_back ({ r, f, 0, 0.0f, O.at (r, f), false });

    for (auto& c : candidates)
    {
        // Averages the frames before, at and after the onset. At either edge the window moves
        // inwards, so an onset in frame 0 uses frames 0 to 2.
        const auto k = std::clamp (c.startFrame - 1, 0, frames - 3);
        c.velocity = (V.at (c.row, k) + V.at (c.row, k + 1) + V.at (c.row, k + 2)) * 0.33333334f;
    }

    const auto numCandidates = (int) candidates.size();
    const auto nextStartOnRow = [&] (int index, int row) {
        return index < numCandidates && candidates[(size_t) index].row == row ? candidates[(size_t) index].startFrame
                                                                              : frames;
    };

    // The measured lengths; 0 marks a dropped note.
    for (int j = 0; j < numCandidates;)
    {
        auto& c = candidates[(size_t) j];
        const auto r = c.row;
        auto a = j + 1;
        auto limit = nextStartOnRow (a, r);
        // Low rows must run this long before silence may end them, which bridges a sounding output
        // that rises late.
        const auto minFrames = r <= 16 ? 4 : (r <= 24 ? 3 : 0);

        int k = c.startFrame;
        int off = 0;
        int end = 0;

        for (;;)
        {
            bool stopped = false;
            while (k < limit)
            {
                // Checked before frame k is read, so k is the first frame after the silent run. A
                // sounding frame resets the count, and shorter gaps stay part of the note.
                if (k - c.startFrame >= minFrames && off >= params.offFrameTolerance + 1)
                {
                    stopped = true;
                    break;
                }
                off = N.at (r, k) < params.frameThreshold ? off + 1 : 0;
                ++k;
            }

            if (stopped)
            {
                end = k;
                break;
            }

            // Reached the next onset on this row while still sounding: a clearly weaker onset is
            // the same note played on, not a new one.
            if (off == 0 && limit < frames && a < numCandidates && O.at (r, limit) < 0.9f * O.at (r, c.startFrame))
            {
                // The scan goes on from the same k with the limit moved to the following onset.
                // Later onsets are still compared with the note's first one, not with the absorbed
                // one.
                candidates[(size_t) a].absorbed = true;
                ++a;
                limit = nextStartOnRow (a, r);
                continue;
            }

            // Ending one frame before the limit leaves a gap between a note and its repetition on
            // the same row.
            end = limit - 1;
            break;
        }

        // Trailing silent frames do not count. A note from frame 10 that falls silent in frames 20
        // and 21 stops at k = 22 and measures 22 - 10 - 2 = 10 frames.
        const auto measured = end - c.startFrame - off;
        // A note measured one frame long or less is a flicker of the onset output and is dropped;
        // the minimum length only lengthens notes that are really there.
        c.length = measured > 1 ? std::max (measured, (int) params.minNoteFrames) : 0;
        // Skips the absorbed candidates, which must not start notes of their own.
        j = a;
    }

    list->events.reserve ((size_t) numCandidates);
    const auto hop = (int64_t) hopSize;
    for (const auto& c : candidates)
    {
        if (c.absorbed || c.length <= 1)
            continue;

        auto event = std::make_unique<NoteEvent>();
        event->startFrame = c.startFrame;
        event->endFrame = c.startFrame + c.length;
        event->pitch = c.row + params.rowZeroPitch;
        event->velocity = c.velocity;
        event->onsetProbability = c.onsetProbability;
        // Frame 100 gives 100 * 384 / 16000 + 0.012 = 2.412 s. The 64-bit hop keeps the sample
        // position from overflowing in long recordings.
        event->startTime = (float) (c.startFrame * hop) / sampleRate + params.timeOffset;
        event->endTime = (float) ((int64_t) event->endFrame * hop) / sampleRate + params.timeOffset;
        list->events.push_back (std::move (event));
    }

    list->refreshSnapshot();

    for (const auto& event : list->events)
    {
        if (event->startFrame > 3)
            break;
        if (event->endFrame - event->startFrame > 3)
            event->onsetProbability = 0.7f;
    }

    return list;
}
