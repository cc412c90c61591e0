#pragma once

#include "analysis/chords/ChordClassifier.h"
#include "analysis/chords/ChordFeatureParams.h"
#include "analysis/chords/Chromagram.h"
#include "analysis/dsp/Block2d.h"
#include "analysis/dsp/ConstQSpectrogramBase.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** Turns a song's mono audio into chroma features: a constant-Q spectrogram on the song's tuning,
    one 12-value chroma vector per spectrogram frame for each frequency sub-band and, when the
    parameters ask for it, one per beat.

    Built per analysis and used by one worker thread; it owns everything it holds. The members are
    the results that the jobs read once the computation is done.
*/
class ChordRecognizer
{
public:
    /** Gets a percentage and answers true when the work must stop; an empty one never stops it. */
    using ProgressCallback = ChordClassifier::ProgressCallback;

    /** What run() gives. */
    enum RunResult
    {
        classified = 0,
        noModels = 1,
        stopped = 2
    };

    /** The song's tuning, measured on the samples: {frequency of A4 in Hz, offset from 440 Hz in
        semitones}; {440, 0} when nothing could be measured.
    */
    std::pair<double, double> estimateReferencePitch (const std::vector<double>& samples, int sampleRate);

    /** Copies the parameters, completes zero settings with defaults (and the fixed settings of the
        other constant-Q front ends when those are chosen), and derives the frame rate, the
        background kernel, the normalised band score weights and the per-band semitone weights.
        The classifier stays empty.
    */
    ChordRecognizer (const ChordFeatureParams& featureParams, double referenceFrequencyHz, float tuningOffsetSemitones);
    ~ChordRecognizer();

    /** Spectrogram, frame chroma and (with beatsync) beat chroma of the samples, reporting 5 to 40.
        With adjustTuning the given tuning replaces the constructor's (a frequency that is no number
        or not above 0 as 440 Hz, an offset that is no number as 0, any offset kept within 12
        semitones), otherwise 440 Hz and no offset are used. False when the callback asked to stop;
        what was computed before stays.
    */
    bool computeFeatures (const std::vector<double>& samples, int sampleRate, const std::string& name,
                          std::shared_ptr<const std::vector<double>> beatTimes, float referenceFrequencyHz,
                          float tuningOffsetSemitones, const ProgressCallback& progress);

    /** computeFeatures on a spectrogram computed before (taken over; its own sample rate counts),
        for audio of the given length.
    */
    bool computeFeaturesFromSpectrogram (std::unique_ptr<ConstQSpectrogramBase> spectrogramToUse, double audioSeconds,
                                         const std::string& name, std::shared_ptr<const std::vector<double>> beatTimes,
                                         float referenceFrequencyHz, float tuningOffsetSemitones,
                                         const ProgressCallback& progress);

    /** Features, then chords: the classifier gets the beat chroma with beatsync, else the frame chroma,
        and continues the progress from 40. Gives classified (0); noModels (1) when the classifier has
        no models and cannot load any, errorText then saying "ERROR: Model file was not found."; or
        stopped (2) when the callback stopped the features.
    */
    int run (const std::vector<double>& samples, int sampleRate, const std::string& name,
             std::shared_ptr<const std::vector<double>> beatTimes, float referenceFrequencyHz,
             float tuningOffsetSemitones, const ProgressCallback& progress);

    /** The constant-Q spectrogram of the samples on the current tuning (bands lowered by the offset). */
    void computeSpectrogram (const std::vector<double>& samples, int sampleRate);

    /** frameChroma of every sub-band from the spectrogram (pitchSpectrum and feature files too with
        writeFeatures).
    */
    void computeChroma();

    /** One spectrogram column (its rows in order) as a normalised spectrum of one value per semitone
        from minMidi up to maxMidi, from k bins per semitone weighted by the kernel.
    */
    void semitoneSpectrum (const std::vector<float>& column, int minMidi, int maxMidi, int k,
                           const std::vector<float>& kernel, std::vector<float>& out) const;

    /** Merges each band's frame chroma into one row per beat of the prepared beat list; reports 30
        after every band but the last and 40 after it. False when the callback asked to stop.
    */
    bool beatSynchronize (const std::vector<double>& times, const ProgressCallback& progress);

    /** Frees what only the computation needed (the spectrogram, the pitch spectrum, the chroma and
        the classifier's scores) once the chords are read; the tuning, the beat times, the models and
        the decoded path stay.
    */
    void releaseWorkingData();

    /** The semitone range of the features, [minMidi, maxMidi), from the current frequency range. */
    int getMinMidi() const;
    int getMaxMidi() const;

    std::unique_ptr<Block2d<float>> pitchSpectrum;
    ChordFeatureParams params;
    std::vector<std::unique_ptr<Chromagram>> frameChroma;
    std::vector<std::unique_ptr<Chromagram>> beatChroma;
    std::unique_ptr<ConstQSpectrogramBase> spectrogram;
    std::vector<float> backgroundKernel;
    std::vector<std::vector<float>> bandWeights;
    std::string analysisName;
    int audioSampleRate = 0;
    double referenceFrequency = 440.0;
    float tuningOffset = 0.0f;
    double framesPerSecond = 0.0;
    std::vector<double> beatTimes;
    std::unique_ptr<ChordClassifier> classifier;
    std::string errorText;

private:
    int getNumBands() const;

    /** Takes the given tuning (or 440 Hz without adjustTuning) and reports 5 and 10; false when asked to stop. */
    bool startFeatures (float referenceFrequencyHz, float tuningOffsetSemitones, const ProgressCallback& progress);

    /** The steps after the spectrogram: frame chroma, then beat chroma over audioSeconds. */
    bool computeChromaFeatures (double audioSeconds, const std::vector<double>* beats,
                                const ProgressCallback& progress);
};

/** The song's tuning, measured on the samples: {frequency of A4 in Hz, offset from 440 Hz in
    semitones}; {440, 0} when nothing could be measured.
*/
std::pair<double, double> estimateReferencePitch (const std::vector<double>& samples, int sampleRate);
