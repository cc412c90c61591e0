#include "transcription/PitchGramsToNoteEvents.h"

#include "analysis/sections/GaussianKernel.h"

#include <algorithm>
#include <cmath>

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
    static_cast<DecoderThresholds&> (params) = thresholds;
}

void PitchGramsToNoteEvents::inferOnsetsFromNotes (Block2d<float>& O, const Block2d<float>& N, int lowRow,
                                                   int highRow) const
{
    const auto frames = N.cols;
    Block2d<float> D (N.rows, frames);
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
    const auto highRow = std::clamp (params.highestPitch - params.modelLowestPitch + 1, 0, numRows);

    auto N = *note;
    auto O = *onset;

    GaussianKernel kernel;
    kernel.length = 7;
    GaussianKernel::build (kernel, 3.0f);
    convolveRowsMirrored (O, kernel);

    if (params.inferOnsets)
        inferOnsetsFromNotes (O, N, lowRow, highRow);

    const auto T = O.cols;

    for (int r = lowRow; r < highRow; ++r)
        for (int j = T - 2; j >= 1; --j)
        {
            const auto o = O.at (r, j);
            if (!(o >= params.onsetThreshold))
                continue;
            if (j >= 2 && !(o > O.at (r, j - 1) && o >= O.at (r, j + 1)))
                continue;

            int quiet = 0;
            int k = j + 1;
            while (quiet < params.energyTolerance && k < T)
            {
                quiet = N.at (r, k) < params.frameThreshold ? quiet + 1 : 0;
                ++k;
            }
            const auto end = k - quiet;
            const auto length = end - j;
            if (length <= params.minNoteFrames)
                continue;

            const auto m = std::min (length, 6);
            double sum = 0.0;
            for (int i = j; i < j + m; ++i)
                sum += N.at (r, i);
            const auto noteVelocity = (float) (sum / m);

            for (int row = r; row < (params.exclusiveNotes ? numRows : r + 1); ++row)
                std::fill (N.getRow (row) + j, N.getRow (row) + end, 0.0f);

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
        const auto deviation = std::sqrt (squares / (double) (n > 1 ? n - 1 : n));

        const auto cut = (float) mean + params.velocityCutFactor * (float) deviation;
        list->events.erase (std::remove_if (list->events.begin(), list->events.end(),
                                            [cut] (const auto& e) { return e->velocity < cut; }),
                            list->events.end());
    }

    list->refreshSnapshot();

    if (params.withPitchBends && contour != nullptr && contour->rows == contourRows)
    {
        for (auto& event : list->events)
            computePitchBends (*event);
        if (!params.multiplePitchBends)
            clearOverlappingBends (*list);
        for (auto& event : list->events)
            trimPitchBends (event->pitchBends);
    }

    return list;
}

void PitchGramsToNoteEvents::computePitchBends (NoteEvent& event) const
{
    constexpr int tolerance = 6;
    float weights[2 * tolerance + 1];
    for (int k = -tolerance; k <= tolerance; ++k)
        weights[k + tolerance] = (float) std::exp (-0.02 * k * k);

    const auto centre = 3 * (event.pitch - 69) + 145;
    const auto low = std::max (centre - tolerance, 0);
    const auto high = std::min (centre + tolerance + 1, contourRows);

    event.pitchBends.clear();
    bool anyBend = false;
    const auto lastFrame = std::min (event.endFrame, contour->cols);

    for (int t = std::max (event.startFrame, 0); t < lastFrame; ++t)
    {
        int best = centre;
        float bestValue = 0.0f;
        for (int b = low; b < high; ++b)
        {
            const auto value = contour->at (b, t) * weights[b - centre + tolerance];
            if (value > bestValue)
            {
                bestValue = value;
                best = b;
            }
        }

        if (bestValue > params.bendThreshold)
        {
            event.pitchBends.push_back ((int8_t) (best - centre));
            anyBend = anyBend || best != centre;
        }
    }

    if (!anyBend)
        event.pitchBends.clear();
}

void PitchGramsToNoteEvents::clearOverlappingBends (NoteEventList& list)
{
    auto& events = list.events;
    for (size_t i = 0; i < events.size(); ++i)
    {
        auto& a = *events[i];
        for (size_t k = i + 1; k < events.size() && events[k]->startFrame < a.endFrame; ++k)
        {
            auto& b = *events[k];
            if (a.pitchBends.empty() || b.pitchBends.empty())
                continue;

            const auto fromA = (size_t) std::min<int64_t> (b.startFrame - a.startFrame, (int64_t) a.pitchBends.size() - 1);
            std::fill (a.pitchBends.begin() + (std::ptrdiff_t) fromA, a.pitchBends.end(), (int8_t) 0);

            const auto countB = (size_t) std::min<int64_t> (a.endFrame - b.startFrame, (int64_t) b.pitchBends.size());
            std::fill (b.pitchBends.begin(), b.pitchBends.begin() + (std::ptrdiff_t) countB, (int8_t) 0);
        }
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
    bends.erase (lastNonZero.base(), bends.end());
    bends.push_back (0);
}
