/*
 * Computes chroma features from a constant-Q spectrogram and passes them to the chord classifier.
 * Samples become a spectrogram, its columns become semitone spectra, and those are folded into one
 * 12-value row per sub-band; with beatsync the rows are then merged between beats. The stages hand
 * their results on through the members, so their order matters: the tuning is set before the
 * spectrogram is computed, and the frame chroma exists before the beats are applied. The progress
 * callback is asked between stages, and a stop leaves the results so far in place.
 */
#include "analysis/chords/ChordRecognizer.h"

#include "analysis/chords/BeatSyncChroma.h"
#include "analysis/chords/ChordFeatureMath.h"
#include "analysis/dsp/GaborConstQSpectrogram.h"
#include "analysis/dsp/TuningEstimation.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numeric>

namespace chord_recognizer_detail
{
// A checkpoint: true when the callback asks the work to stop.
bool shouldStop (const ChordRecognizer::ProgressCallback& progress, int percent)
{
    return progress && progress (percent);
}

/** The triangular kernel of k points that weighs the bins of one semitone: 1 - |c - h| / (h + 1). */
std::vector<float> semitoneKernel (int k)
{
    std::vector<float> kernel ((size_t) std::max (0, k));
    // For k = 5, h is 2 and the weights are 1/3, 2/3, 1, 2/3, 1/3. An even k peaks right of the
    // middle: k = 2 gives 0.5, 1. A k of 0 or less gives an empty kernel.
    const int h = k / 2;
    for (int c = 0; c < k; ++c)
        kernel[(size_t) c] = 1.0f - (float) std::abs (c - h) / (float) (h + 1);
    return kernel;
}
} // namespace chord_recognizer_detail

ChordRecognizer::ChordRecognizer (const ChordFeatureParams& featureParams, double referenceFrequencyHz,
                                  float tuningOffsetSemitones)
    : params (featureParams)
    , referenceFrequency (referenceFrequencyHz)
    , tuningOffset (tuningOffsetSemitones)
{
    // A tenth of a second per hop: at 22050 Hz that is 2205 samples, or 10 frames per second.
    if (params.cq_nhop <= 0)
        params.cq_nhop = (std::int32_t) std::round (params.sampleRate * 0.1);
    if (params.cq_minFreq <= 0.0f)
        params.cq_minFreq = 100.0f;
    if (params.cq_maxFreq <= 0.0f)
        params.cq_maxFreq = (float) (params.sampleRate * 0.5);
    if (params.cq_bpo <= 0)
        params.cq_bpo = 60;

    // These front ends replace given settings as well as defaults, so the block has to stand
    // before the frame rate, kernel and band weights derived from them. With both switches on, the
    // hop of 256 wins: 22050 / 256 is about 86.1 frames per second, against about 21.5 for 1024.
    if (params.useBPConstQ || params.useDnnConstQ)
    {
        params.sampleRate = 22050;
        params.cq_nhop = params.useBPConstQ ? 256 : 1024;
        params.cq_bpo = 12;
        params.cq_minFreq = 27.5f;
        params.cq_maxFreq = 4434.922f;
        params.subtractBgMinThreshold = 0.0001f;
        params.numOutsideBinsToIgnore = 1;
        params.subMeanStdDevFromBG = false;
        params.subtractBG = false;
    }

    framesPerSecond = params.cq_nhop > 0 ? (double) params.sampleRate / (double) params.cq_nhop : 0.0;
    // Multiplying by 6 and adding 1 keeps the length odd, so the window has a middle point: 60
    // bins per octave give 31 points, 12 give 7.
    backgroundKernel = hammingWindow ((params.cq_bpo / 12) * 6 + 1);

    const int numBands = getNumBands();
    const auto weights = params.bandScoreWeights.begin();
    const double sum = std::accumulate (weights, weights + numBands, 0.0);
    // Only the weights of the bands in use are scaled: 1, 1, 2 become 0.25, 0.25, 0.5. A sum of 0
    // leaves them unchanged, as there is nothing to divide by.
    if (sum != 0.0)
        std::for_each (weights, weights + numBands, [sum] (double& w) { w /= sum; });

    // The later stages assign to these slots by band index and read through the pointers without a
    // null test, so both lists need one object per band from the start.
    for (int b = 0; b < numBands; ++b)
    {
        frameChroma.push_back (std::make_unique<Chromagram>());
        beatChroma.push_back (std::make_unique<Chromagram>());
    }
    bandWeights = chordBandWeights (numBands, getMinMidi(), getMaxMidi());
}

ChordRecognizer::~ChordRecognizer() = default;

int ChordRecognizer::getNumBands() const
{
    // The header can weight no more bands than it has weights for.
    return std::clamp ((int) params.numSubBands, 0, ChordFeatureParams::maxSubBands);
}

int ChordRecognizer::getMinMidi() const
{
    return chordFeatureMidi (params.cq_minFreq);
}

// Worked out anew on each call, because computeSpectrogram may lower cq_maxFreq after
// construction.
int ChordRecognizer::getMaxMidi() const
{
    return chordFeatureMidi (params.cq_maxFreq);
}

bool ChordRecognizer::startFeatures (float referenceFrequencyHz, float tuningOffsetSemitones,
                                     const ProgressCallback& progress)
{
    using namespace chord_recognizer_detail;
    if (params.adjustTuning)
    {
        // A tuning read from a damaged song file can be anything: a frequency that is no number or
        // not above 0 leaves every band empty, and an offset of no number or of billions of
        // semitones cannot be turned into a shift of the bands. Such values count as in tune, and an
        // offset is kept within an octave.
        const bool usableFrequency = std::isfinite (referenceFrequencyHz) && referenceFrequencyHz > 0.0f;
        referenceFrequency = usableFrequency ? referenceFrequencyHz : 440.0;
        // The finite test comes before the clamp because NaN has no order for std::clamp to work
        // with. An offset of 15 becomes 12, while an infinite one becomes 0.
        tuningOffset = std::isfinite (tuningOffsetSemitones) ? std::clamp (tuningOffsetSemitones, -12.0f, 12.0f) : 0.0f;
    }
    else
    {
        referenceFrequency = 440.0;
        tuningOffset = 0.0f;
    }

    // A stop at 5 skips the report of 10. The tuning has been replaced by then, whatever the
    // callback answers.
    return !shouldStop (progress, 5) && !shouldStop (progress, 10);
}

bool ChordRecognizer::computeFeatures (const std::vector<double>& samples, int sampleRate, const std::string& name,
                                       std::shared_ptr<const std::vector<double>> beats, float referenceFrequencyHz,
                                       float tuningOffsetSemitones, const ProgressCallback& progress)
{
    using namespace chord_recognizer_detail;
    analysisName = name;
    audioSampleRate = sampleRate;

    if (!startFeatures (referenceFrequencyHz, tuningOffsetSemitones, progress))
        return false;

    computeSpectrogram (samples, sampleRate);

    // 441000 samples at 44100 Hz give 10 seconds; a rate of 0 or less gives 0 seconds instead of a
    // division by zero. The shared pointer held by this call keeps the beat list alive while its
    // raw pointer is in use below.
    const double audioSeconds = sampleRate > 0 ? (double) samples.size() / sampleRate : 0.0;
    return computeChromaFeatures (audioSeconds, beats.get(), progress);
}

bool ChordRecognizer::computeFeaturesFromSpectrogram (std::unique_ptr<ConstQSpectrogramBase> spectrogramToUse,
                                                      double audioSeconds, const std::string& name,
                                                      std::shared_ptr<const std::vector<double>> beats,
                                                      float referenceFrequencyHz, float tuningOffsetSemitones,
                                                      const ProgressCallback& progress)
{
    using namespace chord_recognizer_detail;
    // The rate is read through the member because the argument is empty after the move. The bands
    // were laid out before this call, so the tuning given here is stored without shifting them.
    spectrogram = std::move (spectrogramToUse);
    analysisName = name;
    audioSampleRate = spectrogram != nullptr ? (int) spectrogram->getSampleRate() : 0;

    if (!startFeatures (referenceFrequencyHz, tuningOffsetSemitones, progress))
        return false;

    return computeChromaFeatures (audioSeconds, beats.get(), progress);
}

int ChordRecognizer::run (const std::vector<double>& samples, int sampleRate, const std::string& name,
                          std::shared_ptr<const std::vector<double>> beats, float referenceFrequencyHz,
                          float tuningOffsetSemitones, const ProgressCallback& progress)
{
    if (!computeFeatures (samples, sampleRate, name, std::move (beats), referenceFrequencyHz, tuningOffsetSemitones,
                          progress))
        return stopped;

    // The models are looked for only after the features are done, so the chroma can be read even
    // when noModels is returned. loadModels is called only if the classifier holds none yet.
    if (classifier == nullptr || (!classifier->hasModels() && !classifier->loadModels()))
    {
        errorText = "ERROR: Model file was not found.";
        return noModels;
    }

    // From here the result is classified: stopped stands for a stop during the features alone.
    classifier->classify (params.beatsync ? beatChroma : frameChroma, name, progress);
    return classified;
}

void ChordRecognizer::releaseWorkingData()
{
    spectrogram.reset();
    pitchSpectrum.reset();
    // Empty chromagrams replace the old ones instead of clearing the lists, so the slots stay
    // valid for code that indexes them by band.
    for (auto* list : { &frameChroma, &beatChroma })
        for (auto& chroma : *list)
            chroma = std::make_unique<Chromagram>();
    if (classifier != nullptr)
        classifier->releaseScores();
}

bool ChordRecognizer::computeChromaFeatures (double audioSeconds, const std::vector<double>* beats,
                                             const ProgressCallback& progress)
{
    using namespace chord_recognizer_detail;
    if (shouldStop (progress, 20))
        return false;

    computeChroma();

    if (shouldStop (progress, 30))
        return false;

    if (params.beatsync)
    {
        const auto list = prepareBeatList (beats != nullptr ? *beats : std::vector<double>(), audioSeconds);
        // A list slower than the limit goes through doubleBeatTimes first. With a limit of 100, a
        // median of 80 is doubled, while exactly 100 is used as it is. A missing beat list has
        // already been turned into an empty one.
        if (medianTempo (list) >= params.beatsyncDoubleBpmIfLessThan)
            beatSynchronize (list, progress);
        else
            beatSynchronize (doubleBeatTimes (list), progress);
    }

    // A stop during beatSynchronize shows up through this last question and not through its return
    // value, so a callback must go on answering true once it has asked for a stop.
    return !shouldStop (progress, 40);
}

void ChordRecognizer::computeSpectrogram (const std::vector<double>& samples, int sampleRate)
{
    // Nothing above half the sample rate can be measured: audio at 8000 Hz lowers the top to 4000
    // Hz. The change is kept in params, so getMaxMidi and with it the number of semitones follow.
    if (params.cq_maxFreq > sampleRate * 0.5f)
        params.cq_maxFreq = (float) (sampleRate * 0.5);

    // The exponent is the whole part of the base-2 logarithm: a hop of 256 gives 8, 1024 gives 10
    // and 2205 gives 11.
    const int hopExponent = std::max (0, (int) std::log2 ((double) params.cq_nhop));
    const double rate = sampleRate > 0 ? (double) sampleRate : 1.0;
    const ConstQParameters settings (
        LogFrequencyScale (params.cq_bpo, params.cq_minFreq / rate, referenceFrequency / rate), 0.7, 1e-5);
    spectrogram = std::make_unique<GaborConstQSpectrogram> (settings, hopExponent, rate, (int) samples.size());

    if (params.verbose)
    {
        std::cout << "Tuning Estimate  : " << referenceFrequency << '\n'
                  << "minFrequency     : " << params.cq_minFreq << '\n'
                  << "maxFrequency     : " << params.cq_maxFreq << '\n'
                  << "Number of pitches: " << spectrogram->getNumBands() << '\n'
                  << "Hop              : " << params.cq_nhop << '\n'
                  << "bins per octave  : " << params.cq_bpo << '\n'
                  << "Gamma            : " << params.cq_gamma << std::endl;
    }

    // A single sample that is no number (a damaged float file) spreads through the whole transform
    // and leaves every frame silent: such samples are taken as silence.
    if (std::all_of (samples.begin(), samples.end(), [] (double s) { return std::isfinite (s); }))
    {
        spectrogram->compute (samples, -tuningOffset);
        return;
    }

    // The caller's samples are const, so the repair needs a copy; finite audio takes the branch
    // above and is spared it.
    auto finite = samples;
    std::replace_if (finite.begin(), finite.end(), [] (double s) { return !std::isfinite (s); }, 0.0);
    spectrogram->compute (finite, -tuningOffset);
}

void ChordRecognizer::computeChroma()
{
    using namespace chord_recognizer_detail;
    const int numBands = getNumBands();
    const Block2d<float> none;
    // With no spectrogram the default-made block takes the place of the magnitudes, so the code
    // below needs no null case for them.
    const auto& magnitudes = spectrogram != nullptr ? spectrogram->getMagnitudes() : none;
    const int numBins = magnitudes.rows, numFrames = magnitudes.cols;

    for (int b = 0; b < numBands; ++b)
    {
        // The folding below adds to the rows, so a new chromagram per run keeps the sums of an
        // earlier run out.
        auto chroma = std::make_unique<Chromagram>();
        chroma->values.resize (numFrames, 12);
        chroma->framePeriod = (float) (1.0 / framesPerSecond);
        frameChroma[(size_t) b] = std::move (chroma);
    }

    // The resolution comes from the spectrogram and not from params, since one handed to
    // computeFeaturesFromSpectrogram may have been made with other settings. 60 bands per octave
    // give 5 bins per semitone.
    const int k = spectrogram != nullptr ? spectrogram->getBandsPerOctave() / 12 : 1;
    const auto kernel = semitoneKernel (k);
    const int minMidi = getMinMidi(), maxMidi = getMaxMidi();

    if (params.writeFeatures)
        pitchSpectrum = std::make_unique<Block2d<float>> (numFrames, std::max (0, maxMidi - minMidi + 1));

    std::vector<float> column ((size_t) numBins), semitones;
    for (int j = 0; j < numFrames; ++j)
    {
        // The spectrogram keeps bands in rows and frames in columns, while the chroma has one row
        // per frame, so each frame is gathered into a contiguous column first.
        for (int r = 0; r < numBins; ++r)
            column[(size_t) r] = magnitudes.at (r, j);

        semitoneSpectrum (column, minMidi, maxMidi, k, kernel, semitones);
        // Compression works on the normalised semitones, before they are folded, so it acts on
        // single pitches and not on their octave sums. A cq_gamma of 0 or less skips it.
        if (params.cq_gamma > 0)
            logCompress (semitones, params.cq_gamma);

        for (int b = 0; b < numBands; ++b)
        {
            float* row = frameChroma[(size_t) b]->values.getRow (j);
            const auto& weights = bandWeights[(size_t) b];
            // The band weights were made for the constructor's frequency range. If cq_maxFreq has
            // been lowered since, there can be fewer semitones than weights, and the shorter
            // length keeps both reads in range.
            const auto count = std::min (semitones.size(), weights.size());
            // Octaves fold onto one pitch class: MIDI 57 and 69 both land on index 9. The second
            // modulo is for negative numbers, where C++ gives a negative remainder: -1 becomes 11.
            for (size_t i = 0; i < count; ++i)
                row[(((minMidi + (int) i) % 12) + 12) % 12] += semitones[i] * weights[i];

            // Each band's row is normalised by itself, so a loud band does not set the scale of a
            // quiet one.
            normalizeVector (row, 12, (int) params.chromaNormalize, 0.001f, false, 0.0f);
        }

        // pitchSpectrum has maxMidi - minMidi + 1 columns, but semitoneSpectrum asks for maxMidi -
        // minMidi values, so the copy stops at the smaller count.
        if (params.writeFeatures)
            std::copy_n (semitones.begin(), std::min ((size_t) pitchSpectrum->cols, semitones.size()),
                         pitchSpectrum->getRow (j));
    }

    if (params.verbose && numBands > 0)
        std::cout << "cqt    : " << numBins << " x " << numFrames << '\n'
                  << "chroma : " << frameChroma[0]->values.rows << " x " << 12 << std::endl;

    if (params.writeFeatures && spectrogram != nullptr)
    {
        const auto base = (std::filesystem::path (params.featureOutputDirectory) / analysisName).string();
        const float framePeriod = audioSampleRate > 0 ? (float) params.cq_nhop / (float) audioSampleRate : 0.0f;
        // The first file holds the magnitudes as the spectrogram gave them, the second the
        // semitones after normalisation and compression, which are the values the chroma was
        // folded from.
        WritePitchSpectrum (base + ".spec", magnitudes, framePeriod, params.cq_minFreq, params.cq_maxFreq, k);
        WritePitchSpectrum (base + ".pspec", *pitchSpectrum, framePeriod, params.cq_minFreq, params.cq_maxFreq,
                            params.cq_bpo);
        for (int b = 0; b < numBands; ++b)
            WriteChroma (base + "_" + std::to_string (b) + ".chroma", frameChroma[(size_t) b]->values, framePeriod);
    }
}

void ChordRecognizer::semitoneSpectrum (const std::vector<float>& column, int minMidi, int maxMidi, int k,
                                        const std::vector<float>& kernel, std::vector<float>& out) const
{
    // Every spectrogram here holds its highest band in row 0, so the semitones start at the last row.
    const auto threshold = params.subtractBG ? std::optional<float> (params.subtractBgMinThreshold) : std::nullopt;
    // maxMidi is exclusive: a range from 45 to 105 asks for 60 semitones. The threshold is passed
    // only with subtractBG.
    sumSemitoneBins (column, true, maxMidi - minMidi, k, kernel, threshold, out);

    double energy = 0.0;
    for (const auto v : out)
        energy += (double) v * v;

    // A nearly silent frame becomes flat, so that normalising cannot blow its noise up into a
    // false pitch. Sixty values of 0.0001 have an energy of 6e-7 and are flattened; sixty of 0.001
    // have 6e-5 and are kept.
    if (energy < 1e-5)
        std::fill (out.begin(), out.end(), 1e-13f);
    else if (params.subMeanStdDevFromBG)
        subtractBackground (out, backgroundKernel, true, 5e-5f, 1e-8f, 1e-13f);
    else
        normalizeVector (out.data(), (int) out.size(), 1, 0.01f, false, 1e-13f);
}

bool ChordRecognizer::beatSynchronize (const std::vector<double>& times, const ProgressCallback& progress)
{
    std::vector<int> indices;
    frameTimesToIndices (times, framesPerSecond, indices, beatTimes);

    const int numBands = getNumBands();
    const int numFrames = numBands > 0 ? frameChroma[0]->values.rows : 0;
    // Segments lie between neighbouring indices, so the last beat needs an end. With 25 frames, 0,
    // 10, 20 becomes 0, 10, 20, 25: three segments for three beats.
    if (!indices.empty() && indices.back() < numFrames)
        indices.push_back (numFrames);

    // If the last index already reaches the end, no closing index was added and the last beat
    // starts no segment. With 25 frames, indices 0, 10, 25 and three times, 3 is less than 4, so
    // one time is dropped and two remain for the two segments.
    if (indices.size() < beatTimes.size() + 1 && !beatTimes.empty())
        beatTimes.pop_back();
    if (indices.empty())
        beatTimes.clear();

    for (int b = 0; b < numBands; ++b)
    {
        auto chroma = std::make_unique<Chromagram>();
        chroma->frameTimes = beatTimes;
        // Beats need not be evenly spaced, so the rows are placed by frameTimes and have no fixed
        // period.
        chroma->framePeriod = 0.0f;
        beatSyncChroma (frameChroma[(size_t) b]->values, chroma->values, indices, params.beatsyncUseAverage,
                        params.beatsync_neighborhood, (int) params.chromaNormalize);
        beatChroma[(size_t) b] = std::move (chroma);

        // The integer division stays 0 until the last band: three bands report 30, 30, 40. The
        // band's chroma is stored before the callback is asked, so a stop keeps it but skips its
        // feature file.
        if (progress && progress (30 + 10 * ((b + 1) / numBands)))
            return false;

        if (params.writeFeatures)
            WriteBeatChroma (params.featureOutputDirectory + "/" + analysisName + "_" + std::to_string (b) +
                                 ".beatchroma",
                             beatChroma[(size_t) b]->values, beatTimes);
    }
    return true;
}

std::pair<double, double> estimateReferencePitch (const std::vector<double>& samples, int sampleRate)
{
    TuningEstimateParams settings;
    // At 44100 Hz this length puts the FFT bins about 10.8 Hz apart.
    settings.fftLength = 4096;
    settings.lowRampStartHz = 100.0;
    settings.lowRampEndHz = 200.0;
    settings.highRampStartHz = 800.0;
    settings.highRampEndHz = 1600.0;

    // A signal that gave nothing to measure counts as in tune.
    const auto offset =
        estimateTuning (samples.data(), (std::int64_t) samples.size(), sampleRate, settings).value_or (0.0);
    // Both values describe one tuning and fit the two tuning arguments of computeFeatures: an
    // offset of 0 goes with 440 Hz, an offset of 1 with about 466.2 Hz.
    return { tuningOffsetToReferenceHz (offset), offset };
}
