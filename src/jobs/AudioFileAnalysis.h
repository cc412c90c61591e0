#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Runs the song analyses on an audio file outside the application, exactly as a new song gets
    them: the file is read by the song loader at the working rate, turned into the 11025 Hz analysis
    signal, and handed to the analysis jobs in the order the analysis controller uses. The results
    come back as one JSON object.

    Analyses that the program does not have yet are left out of the result and named in
    getNotBuilt(); each one plugs in through its entry in analyse().

    Everything here runs on the message thread and pumps its messages while a job reports back.
*/
class AudioFileAnalysis
{
public:
    /** Which results to produce. */
    struct Request
    {
        bool beats = false;
        bool chords = false;
        bool key = false;
        bool sections = false;
        juce::File networkInputFile; ///< when set: write the beat network's input there instead
        juce::File beatNetworkFile;  ///< when set: the beat network to use instead of the embedded one
    };

    /** Parses the command line (without the program name): the audio file and the flags
        "--beats", "--chords", "--key", "--sections", "--network-input <file>" and
        "--beat-network <ONNX file>" (a candidate network, for evaluating training runs). No analysis flag
        means every analysis. Fails with a usage message.
    */
    static juce::Result parseArguments (const juce::StringArray& args, juce::File& audioFile, Request& request);

    /** The command-line help text. */
    static juce::String getUsage();

    /** Reads the file through the song loader and makes the analysis signal (mono, 11025 Hz, peak
        0.99). Fails with a message naming the file when it is missing or cannot be read.
    */
    static juce::Result loadAnalysisSignal (const juce::File& audioFile, std::shared_ptr<std::vector<double>>& signal);

    /** The beats of an analysis signal through the beat detection job; null when it found none or failed. */
    static std::shared_ptr<std::vector<double>> detectBeats (std::shared_ptr<const std::vector<double>> signal,
                                                             juce::String& error);

    /** Downbeats of analysed beats, as the analysis controller places bars: estimated from chord
        changes and section starts when there are any, four beats to the bar otherwise.
    */
    static std::vector<double> placeDownbeats (const std::vector<double>& beats, const std::vector<double>& chordStarts,
                                               const std::vector<double>& sectionStarts);

    /** Writes what the beat network reads for the signal: frames of float32 log-frequency bands,
        frame-major, preceded by a 16-byte header ("LVNI", frame count, band count, frames per
        second as float32), all little-endian.
    */
    static juce::Result writeNetworkInput (const std::vector<double>& signal, const juce::File& file);

    /** Runs the requested analyses on a file: the result object is filled with what they found. */
    juce::Result analyse (const juce::File& audioFile, const Request& request);

    /** The results as one JSON object: "beats", "downbeats", "chords", "key", "sections" and
        "sectionLevels" as asked and available.
    */
    juce::String getJson() const;

    /** The analyses that were asked for but are not part of the program yet. */
    const juce::StringArray& getNotBuilt() const noexcept { return notBuilt; }

private:
    juce::DynamicObject::Ptr result = new juce::DynamicObject();
    juce::StringArray notBuilt;

    static juce::var toVar (const std::vector<double>& times);

    /** "sectionLevels": every level of the section hierarchy as [start, end, letter] intervals;
        "sections": the level whose clusters are spread most evenly over more segments than the
        song's length asks for.
    */
    void addSections (const std::vector<double>& signal, const std::vector<double>& beats);
};
