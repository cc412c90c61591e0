#pragma once

#include "analysis/chords/ChordClassifier.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

class ChordRecognitionModelData;
class ChordRecognizer;

/** Runs the chord recogniser on a song's analysis signal outside the application, the way the chord
    job does (embedded models or a candidate image, tuning measured on the signal, job classifier
    settings), and keeps what the training and evaluation tools need: every sub-band's frame chroma,
    the chord segments, the key from those chords and, as a peer, the template classifier's chords on
    the same chroma.

    Built per song on one thread; it owns everything it holds.
*/
class ChordAnalysisDriver
{
public:
    ChordAnalysisDriver();
    ~ChordAnalysisDriver();

    /** The embedded models when the file is the default (empty) one, else the "ChordModels" image in the
        file. Fails with a message naming the file when it cannot be read as one.
    */
    juce::Result loadModels (const juce::File& imageFile = {});

    /** True when the loaded models' features are beat-synchronous, so run() reads the beat times. */
    bool needsBeats() const noexcept;

    /** Only the features of a mono signal at 11025 Hz, on the tuning measured on it, as run() computes them. */
    juce::Result computeFeatures (const std::vector<double>& signal, const std::vector<double>& beatTimes);

    /** Features and chords of a mono signal at 11025 Hz, with the song's beat times (read only when the
        models' features are beat-synchronous). Fails when no models are loaded or the recogniser fails.
    */
    juce::Result run (const std::vector<double>& signal, const std::vector<double>& beatTimes);

    /** Writes every sub-band's frame chroma: "LVCF", then the band count, the frame count and the
        column count (int32), the frame period in seconds (float32), then the values band by band,
        frame by frame (float32), all little-endian. Through a temporary file.
    */
    juce::Result writeFeatures (const juce::File& file) const;

    /** The recognised chords in the program's chord label text ("N" where no chord sounds). */
    const std::vector<ChordClassifier::LabeledSegment>& getChords() const noexcept { return chords; }

    /** The classifier of the last run (null before one), for its frame-by-frame measures. */
    const ChordClassifier* getClassifier() const noexcept;

    /** The chords the template classifier finds on the middle sub-band, frame by frame. */
    std::vector<ChordClassifier::LabeledSegment> classifyWithTemplates() const;

    /** The key of a chord list as the key step names it ("Eb", "F#m"); "-" without chords. */
    static std::string keyOf (const std::vector<ChordClassifier::LabeledSegment>& chordList);

private:
    /** A recogniser with the job's classifier on the models' feature parameters and the signal's tuning. */
    void prepare (const std::vector<double>& signal);

    std::shared_ptr<ChordRecognitionModelData> modelData;
    std::shared_ptr<ChordRecognizer> recognizer;
    std::vector<ChordClassifier::LabeledSegment> chords;
    double referenceFrequency = 440.0;
    float tuningOffset = 0.0f;
};
