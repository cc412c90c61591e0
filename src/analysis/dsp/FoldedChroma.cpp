/*
 * Folds the bands of a constant-Q spectrogram into twelve pitch-class rows per frame, and scales
 * matrix columns to unit length. The fold first builds one weight per band, counted from the
 * lowest, then clears some, and last adds the weighted bands to their semitone's row. It takes the
 * lowest band to lie at minimumHz.
 */
#include "analysis/dsp/FoldedChroma.h"

#include "analysis/chords/ChordFeatureMath.h"
#include "analysis/dsp/ConstQSpectrogramBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace foldedchroma_detail
{
/** The MIDI note nearest to a frequency, in single precision as the chord features compute it. */
int nearestMidi (double hz)
{
    return chordFeatureMidi ((float) hz);
}

int pitchClassOf (int midi)
{
    return ((midi % 12) + 12) % 12;
}
} // namespace foldedchroma_detail

void foldToChroma (FoldedChroma& out, const ConstQSpectrogramBase& spectrogram, double minimumHz, double maximumHz,
                   bool gaussianWeights, int centreMidi, int widthSemitones, int droppedPerSemitone)
{
    using namespace foldedchroma_detail;
    const auto& bands = spectrogram.getMagnitudes();
    out.minimumHz = minimumHz;
    out.maximumHz = maximumHz;
    out.droppedPerSemitone = droppedPerSemitone;
    out.values.resize (0, 0);
    out.values.resize (12, bands.cols);

    const int bandsPerOctave = spectrogram.getBandsPerOctave();
    const int perSemitone = std::max (1, bandsPerOctave / 12);
    const int numBands = std::min (spectrogram.getNumBands(), bands.rows);
    const int m0 = nearestMidi (minimumHz), m1 = nearestMidi (maximumHz);

    std::vector<float> weights ((size_t) numBands, 1.0f);
    if (gaussianWeights)
    {
        // Only as many weights as there are bands: a wider range would read past the lowest band.
        const int count = std::clamp ((m1 - m0) * perSemitone, 0, numBands);
        const double deviation = (double) widthSemitones * perSemitone;
        weights.resize ((size_t) count);
        for (int k = 0; k < count; ++k)
        {
            // Distance from the centre note in bands. With m0 = 48, a centre of 60 and 3 bands a
            // semitone, band 36 gives 0 and weight 1.
            const double x = (double) m0 * perSemitone + k - (double) centreMidi * perSemitone;
            weights[(size_t) k] = (float) std::exp (-(x * x) / (2.0 * deviation * deviation));
        }
    }

    // At 3 bands a semitone, dropping 2 clears bands 1, 2, 4, 5 and so on, leaving 0, 3, 6, the
    // middle of each group below.
    if (droppedPerSemitone != 0 && perSemitone > 2)
        for (size_t start = 1; start < weights.size(); start += (size_t) perSemitone)
            for (int d = 0; d < droppedPerSemitone && start + (size_t) d < weights.size(); ++d)
                weights[start + (size_t) d] = 0.0f;

    // Weight index i is band i counted from the lowest, which is row numBands - 1 - i.
    const int firstGroup = bandsPerOctave / 24 + 1;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        // The lowest note has no bands below its centre, so its group is shorter: at 36 bands an
        // octave, bands 0 and 1 go to m0, bands 2 to 4 to m0 + 1.
        const int offset = (int) i < firstGroup ? 0 : 1 + ((int) i - firstGroup) / perSemitone;
        float* chroma = out.values.getRow (pitchClassOf (m0 + offset));
        const float* band = bands.getRow (numBands - 1 - (int) i);
        const float w = weights[i];
        for (int t = 0; t < bands.cols; ++t)
            chroma[t] += band[t] * w;
    }
}

void normalizeColumns (Block2d<float>& m, int norm, float threshold, bool useUniform, float fillValue)
{
    if (norm != 2)
        return;

    const float uniform = useUniform ? (float) (1.0 / std::sqrt ((double) m.rows)) : fillValue;
    for (int c = 0; c < m.cols; ++c)
    {
        double sum = 0.0;
        for (int r = 0; r < m.rows; ++r)
            sum += (double) m.at (r, c) * m.at (r, c);
        const float length = (float) std::sqrt (sum);

        // With a threshold of zero or more, a silent column takes the fill value rather than
        // dividing by zero. For 12 rows the uniform value is about 0.289, which again gives length
        // 1.
        for (int r = 0; r < m.rows; ++r)
            m.at (r, c) = threshold < length ? m.at (r, c) / length : uniform;
    }
}
