#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** Runs the song analyses on an audio file outside the application, exactly as a new song gets
    them: the file is read by the song loader at the working rate, turned into the 11025 Hz analysis
    signal, and handed to the analysis jobs in the order the analysis controller uses. The results
    come back as one JSON object.

    Analyses that the program does not have yet are left out of the result and named in
    getNotBuilt(); each one plugs in through its entry in analyse(). The jobs run here, one after
    the other on the calling thread, with the inputs the analysis controller gives them.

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
        bool notes = false; ///< the note model's notes of the whole mix
        bool drums = false; ///< the drum model's hits of the whole mix
        bool barEvidence = false; ///< also what the bars are laid from: the network's downbeat strengths and the chord changes
        /** The note model path, as the pitch data model takes it (NoteModelPath): empty for the note
            network, "_BP" for the built-in pitch-contour network, a path holding "_BP" for a
            pitch-contour network file. */
        std::wstring noteModelPath;
        /** The note group's algorithm the notes are transcribed with, as its algorithm box names it:
            "general", "grand piano" or "guitar dist" (each runs its own network). */
        juce::String noteAlgorithm { "general" };
        juce::File networkInputFile; ///< when set: write the beat network's input there instead
        juce::File beatNetworkFile;  ///< when set: the beat network to use instead of the embedded one
        juce::File chordModelsFile;  ///< when set: a "ChordModels" file to use instead of the embedded models
        juce::File stemsFolder;      ///< when set: separate the file into stems, one WAV each, written there
        int stemCount = 4;           ///< 4 or 6 stems
        juce::File stemModelFolder;  ///< when set: the folder of the stem models instead of the program's data folder
    };

    /** Parses the command line (without the program name): the audio file and the flags
        "--beats", "--chords", "--key", "--sections", "--notes" (with
        "--note-model <path>": the note model path as the pitch data model takes it, and
        "--note-algorithm general|grand piano|guitar dist"), "--drums",
        "--bar-evidence" (with beats and chords), "--network-input <file>",
        "--beat-network <ONNX file>" and "--chord-models <ChordModels file>" (candidate models, for
        evaluating training runs), "--stems <folder>" with "--count 4|6" and "--stem-models <folder>". No
        analysis flag means beats, chords, key and sections. Fails with a usage message.
    */
    static juce::Result parseArguments (const juce::StringArray& args, juce::File& audioFile, Request& request);

    /** The command-line help text. */
    static juce::String getUsage();

    /** Reads the file through the song loader and makes the analysis signal (mono, 11025 Hz, peak
        0.99). Fails with a message naming the file when it is missing or cannot be read. songSeconds,
        when given, receives the song's length as the song shows it (the signal holds a few samples more).
    */
    static juce::Result loadAnalysisSignal (const juce::File& audioFile, std::shared_ptr<std::vector<double>>& signal,
                                            double* songSeconds = nullptr);

    /** The beats of an analysis signal through the beat detection job; null when it found none or
        failed. downbeatStrengths, when given, receives the network's downbeat strength at each beat
        (null when the network gives no downbeats).
    */
    static std::shared_ptr<std::vector<double>> detectBeats (std::shared_ptr<const std::vector<double>> signal,
                                                             juce::String& error,
                                                             std::shared_ptr<std::vector<float>>* downbeatStrengths = nullptr);

    /** Downbeats of analysed beats, as the analysis controller places bars: estimated from chord
        changes and section starts (and the network's downbeat strengths, when given) when there are
        any chord changes, four beats to the bar otherwise.
    */
    static std::vector<double> placeDownbeats (const std::vector<double>& beats, const std::vector<double>& chordStarts,
                                               const std::vector<double>& sectionStarts,
                                               const std::vector<float>* downbeatStrengths = nullptr);

    /** The main sections as a song shows them once its analysis has laid the bars: every start but
        one at 0 s moved to the nearest of the downbeats (a start that lands on the one before it
        goes sectionMinimumGap later), each section ending where the next one starts and the last
        where it did. Without downbeats the sections stay as they are.
    */
    static juce::var putSectionsOnBars (const juce::var& sections, const std::vector<double>& downbeats);

    /** Seconds between two section starts that snap to the same bar line. */
    static constexpr double sectionMinimumGap = 0.05;

    /** Writes what the beat network reads for the signal: frames of float32 log-frequency bands,
        frame-major, preceded by a 16-byte header ("LVNI", frame count, band count, frames per
        second as float32), all little-endian.
    */
    static juce::Result writeNetworkInput (const std::vector<double>& signal, const juce::File& file);

    /** Separates a file into stems with the program's separation (model, job and mixer of a song's
        stems) and writes each stem as "<name>.wav" into the folder, made when missing. Refuses, writing
        nothing, when a stem file of that name exists already there, or when the model is missing.
    */
    static juce::Result separateStems (const juce::File& audioFile, const juce::File& folder, int stemCount,
                                       const juce::File& modelFolder, juce::StringArray& written);

    /** Runs the requested analyses on a file: the result object is filled with what they found. */
    juce::Result analyse (const juce::File& audioFile, const Request& request);

    /** The results as one JSON object, as asked: "beats" and "downbeats" (seconds); "chords" as
        [start, end, label] with labels in the colon syntax of chord annotation files ("C",
        "A:min7", "G:maj/3", "N"); "key" as "<tonic>:major" or "<tonic>:minor"; "sections" (the level
        a new song shows as its main sections) and "sectionLevels" (every level of the section
        hierarchy) as [start, end, letter]; "notes" as [onset, offset, midi note, velocity] and
        "hits" as [time, drum note, velocity]. With the bar evidence: "downbeatStrengths" (the beat
        network's downbeat strength at each beat, one per beat, empty when it gives none) and
        "chordChanges" (the start of every chord as recognised, before slivers are merged).
    */
    juce::String getJson() const;

    /** A key name of the key estimate ("F#", "Bbm") in the form "F#:major", "Bb:minor"; empty for
        anything else.
    */
    static juce::String keyToText (const juce::String& keyName);

    /** The analyses that were asked for but are not part of the program yet. */
    const juce::StringArray& getNotBuilt() const noexcept { return notBuilt; }

private:
    juce::DynamicObject::Ptr result = new juce::DynamicObject();
    juce::StringArray notBuilt;

    static juce::var toVar (const std::vector<double>& times);

    /** Reads the file through the song loader at the working rate. */
    static juce::Result loadSongBuffer (const juce::File& audioFile, ReferenceCountedBuffer::Ptr& buffer);

    /** "notes" and "hits" through the note and drum jobs; fails clearly when no model is built in. */
    juce::Result addTranscriptions (const juce::File& audioFile, const Request& request);
    static double roundTime (double seconds);

    /** The chord track of the chord job, or an empty "Chords" tree with the job's failure. */
    static juce::Result detectChords (std::shared_ptr<const std::vector<double>> signal,
                                      std::shared_ptr<const std::vector<double>> beats, double referenceHz,
                                      double offsetSemitones, const juce::File& modelsFile, juce::ValueTree& chords);

    /** "sectionLevels": every level of the section job's hierarchy as the song keeps it, as
        [start, end, letter] intervals, the last ending at songSeconds; "sections": the level a new song
        shows as its main sections. Fills the starts of the main sections.
    */
    juce::Result addSections (std::shared_ptr<const std::vector<double>> signal,
                              std::shared_ptr<const std::vector<double>> beats, double songSeconds,
                              std::vector<double>& sectionStarts);
};
