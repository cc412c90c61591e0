/*
 * Loads chord models, runs the recogniser over a signal and hands out its chords, features or a
 * key. Models must be loaded first; computeFeatures() and run() both check this and then let
 * prepare() build a fresh recogniser tuned to the signal. That recogniser stays in the object, and
 * the feature file, the template classification and the classifier pointer are all taken from it,
 * so they have nothing to give until one of those two methods has got that far. keyOf() needs only
 * a list of chords.
 */
#include "analysis/chords/ChordAnalysisDriver.h"

#include "analysis/chords/ChordRecognitionModelData.h"
#include "analysis/chords/ChordRecognizer.h"
#include "analysis/chords/ChordTemplateClassifier.h"
#include "analysis/chords/EmbeddedChordModels.h"
#include "analysis/chords/VrdnKeyFromChords.h"
#include "audio/CheckedFileOutputStream.h"
#include "document/Identifiers.h"

#include <cmath>

namespace chord_analysis_driver_detail
{
// The signal is passed on as having this rate and nothing here resamples it, so callers must
// supply it at 11025 Hz.
constexpr int analysisRate = 11025;

// What the chord job gives its classifier.
ChordRecognizerParams jobParams (bool beatsync)
{
    ChordRecognizerParams params;
    params.normalizeScores = ScoreNormalization::L1;
    params.useHmm = true;
    // The diagonal of a transition matrix is the chance of staying in a state. A chord lasts over
    // many more frames than beats, so steps of one frame take the far higher value.
    params.uniFormTransitionDiagonal = beatsync ? 0.045 : 0.96;
    params.verbose = false;
    params.writeLabFiles = false;
    params.writeResultFiles = false;
    return params;
}
} // namespace chord_analysis_driver_detail

ChordAnalysisDriver::ChordAnalysisDriver() = default;
ChordAnalysisDriver::~ChordAnalysisDriver() = default;

// Reads into a new object that replaces modelData only at the end, so a failed load leaves the
// earlier models in place. A default-constructed File selects the embedded models; a real file
// must also yield at least one model set.
juce::Result ChordAnalysisDriver::loadModels (const juce::File& imageFile)
{
    auto data = std::make_shared<ChordRecognitionModelData>();
    if (imageFile == juce::File())
    {
        if (! data->loadEmbedded (embedded_chord_models::getData(), embedded_chord_models::getSize()))
            return juce::Result::fail ("the embedded chord models cannot be read");
    }
    else if (! imageFile.existsAsFile() || ! data->loadFile (imageFile) || data->modelSets.empty())
    {
        return juce::Result::fail ("cannot read the chord models " + imageFile.getFullPathName());
    }

    modelData = std::move (data);
    return juce::Result::ok();
}

// False until models are loaded, because their parameters decide it; ask after loadModels().
bool ChordAnalysisDriver::needsBeats() const noexcept
{
    return modelData != nullptr && modelData->params.beatsync;
}

// Builds the recogniser and its classifier anew from a copy of the models' feature parameters, so
// the shared models are not altered. It uses modelData without a test, which its callers must make
// first. The chords are cleared before any work, so a run that fails does not leave those of an
// earlier signal.
void ChordAnalysisDriver::prepare (const std::vector<double>& signal)
{
    using namespace chord_analysis_driver_detail;
    chords.clear();

    auto features = modelData->params;
    features.verbose = false;
    features.showPlots = false;
    features.writeFeatures = false;

    const auto [reference, offset] = estimateReferencePitch (signal, analysisRate);
    referenceFrequency = reference;
    // Offsets of up to 0.05 either way count as none: -0.04 becomes 0, while 0.08 is kept.
    tuningOffset = std::abs (offset) <= 0.05 ? 0.0f : (float) offset;

    recognizer = std::make_shared<ChordRecognizer> (features, referenceFrequency, tuningOffset);
    // The classifier takes its feature parameters from the recogniser, which therefore has to
    // exist first.
    recognizer->classifier = std::make_unique<ChordClassifier> (jobParams (features.beatsync), recognizer->params);
    recognizer->classifier->setModels (modelData);
}

// Stops short of classification, so the chord list stays empty as prepare() left it.
juce::Result ChordAnalysisDriver::computeFeatures (const std::vector<double>& signal,
                                                   const std::vector<double>& beatTimes)
{
    using namespace chord_analysis_driver_detail;
    if (modelData == nullptr)
        return juce::Result::fail ("no chord models are loaded");

    prepare (signal);
    const auto beats = std::make_shared<const std::vector<double>> (beatTimes);
    if (! recognizer->computeFeatures (signal, analysisRate, "RefName", beats, (float) referenceFrequency,
                                       tuningOffset, {}))
        return juce::Result::fail ("the chord features stopped");
    return juce::Result::ok();
}

juce::Result ChordAnalysisDriver::run (const std::vector<double>& signal, const std::vector<double>& beatTimes)
{
    using namespace chord_analysis_driver_detail;
    if (modelData == nullptr)
        return juce::Result::fail ("no chord models are loaded");

    prepare (signal);
    const auto beats = std::make_shared<const std::vector<double>> (beatTimes);
    const auto outcome = recognizer->run (signal, analysisRate, "RefName", beats, (float) referenceFrequency,
                                          tuningOffset, {});
    // An outcome other than classified is a failure, and one without an error text is reported as
    // a stop.
    if (outcome != ChordRecognizer::classified)
        return juce::Result::fail (recognizer->errorText.empty() ? juce::String ("the chord recognition stopped")
                                                                  : juce::String (recognizer->errorText));

    recognizer->classifier->toLabeledSegments (chords);
    return juce::Result::ok();
}

// The recogniser owns the classifier and prepare() replaces both, so fetch the pointer again after
// each computeFeatures() or run().
const ChordClassifier* ChordAnalysisDriver::getClassifier() const noexcept
{
    return recognizer != nullptr ? recognizer->classifier.get() : nullptr;
}

juce::Result ChordAnalysisDriver::writeFeatures (const juce::File& file) const
{
    if (recognizer == nullptr)
        return juce::Result::fail ("no chord features were computed");

    // The row and column counts come from the first band and are written once for all, so a reader
    // can split the values correctly only if the bands share one shape.
    const auto& bands = recognizer->frameChroma;
    const int numFrames = bands.empty() ? 0 : bands.front()->values.rows;
    const int numColumns = bands.empty() ? 0 : bands.front()->values.cols;

    // Writing to a temporary file first keeps an existing target intact when the write fails.
    juce::TemporaryFile temp (file);
    bool writeFailed = false;
    {
        // The stream lives only in this block, so it is closed before writeFailed is tested and
        // the temporary file takes the target's place.
        CheckedFileOutputStream out (temp.getFile(), 1 << 16, writeFailed);
        if (! out.openedOk())
            return juce::Result::fail ("cannot write " + file.getFullPathName());
        out.write ("LVCF", 4);
        out.writeInt ((int) bands.size());
        out.writeInt (numFrames);
        out.writeInt (numColumns);
        // Stored as seconds per frame: 10 frames per second gives 0.1, and a rate that is not
        // above 0 gives 0 instead of a division by zero.
        out.writeFloat (recognizer->framesPerSecond > 0.0 ? (float) (1.0 / recognizer->framesPerSecond) : 0.0f);
        for (const auto& band : bands)
            out.write (band->values.data.data(), band->values.data.size() * sizeof (float));
    }
    if (writeFailed || ! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}

std::vector<ChordClassifier::LabeledSegment> ChordAnalysisDriver::classifyWithTemplates() const
{
    using namespace chord_analysis_driver_detail;
    std::vector<ChordClassifier::LabeledSegment> segments;
    if (recognizer == nullptr)
        return segments;

    // Frame by frame: the template likenesses are too alike for the chord HMM to leave a chord.
    auto params = jobParams (false);
    params.useHmm = false;
    ChordTemplateClassifier templates (params, recognizer->params);
    // The templates hold whole chords: they are given the middle sub-band, where the chord tones
    // sound above the bass.
    const auto& bands = recognizer->params.beatsync ? recognizer->beatChroma : recognizer->frameChroma;
    std::vector<std::unique_ptr<Chromagram>> middle;
    // The band is copied because the list owns its elements while the recogniser keeps its own.
    // Index size / 2 picks the second of three bands, and the only one when there is one.
    if (! bands.empty())
        middle.push_back (std::make_unique<Chromagram> (*bands[bands.size() / 2]));
    templates.classify (middle, "RefName");

    std::vector<std::string> labels;
    for (int i = 0; i < templates.getNumLabels(); ++i)
        labels.push_back (templates.labelText (i));

    // Beats differ in length and have no fixed period, so 0 is passed for them along with the
    // times of the rows.
    const double period = recognizer->params.beatsync ? 0.0 : templates.getFramePeriod();
    // Both branches yield a temporary vector, which the const reference keeps alive to the end of
    // the method.
    const auto& times = bands.empty() ? std::vector<double>() : bands.front()->frameTimes;
    appendPathSegments (templates.getPath(), labels, period, times, segments);
    return segments;
}

// Rebuilds the chords as a track of markers, the form in which the estimator receives them.
std::string ChordAnalysisDriver::keyOf (const std::vector<ChordClassifier::LabeledSegment>& chordList)
{
    juce::ValueTree track (IDs::Chords);
    for (const auto& chord : chordList)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, chord.start, nullptr);
        marker.setProperty (IDs::endTime, chord.end, nullptr);
        marker.setProperty (IDs::markerText, juce::String (chord.label), nullptr);
        track.appendChild (marker, nullptr);
    }

    // Without chords the estimator is not run, and the name that belongs to -1 is returned.
    if (track.getNumChildren() == 0)
        return VrdnKeyFromChords::keyName (-1);

    const VrdnKeyFromChords estimator;
    return VrdnKeyFromChords::keyName (estimator.estimateKey (track));
}
