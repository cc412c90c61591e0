#pragma once

#include "analysis/dsp/Block2d.h"
#include "transcription/DecoderThresholds.h"
#include "transcription/NoteEventList.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

class APitchActivationsToNotes;

/** A note transcriber: a model runner that turns mono audio into activations and, through its
    decoder, into note events. Implementations answer the queries with constants of their model.
*/
class AAudioToPitch
{
public:
    virtual ~AAudioToPitch() = default;

    /** What one transcription run leaves behind, shared by std::shared_ptr between the job, its
        completion, the pitch data model and the viewer.
    */
    struct OutputResults
    {
        /** One activation per model output ("onset", "velocity", "note", "contour"): rows are pitch
            rows or drum classes, columns are frames.
        */
        std::map<std::string, std::shared_ptr<Block2d<float>>> activations;

        /** The visible notes; may be absent. */
        NoteEventList::Ptr notes;

        /** The notes that the amplitude filter hides; may be absent. */
        NoteEventList::Ptr hiddenNotes;

        /** Notes with an onset probability below it are hidden. */
        float amplitudeThreshold = 0.1f;

        /** The note cache file holds these notes. */
        bool notesSaved = false;

        /** The pitch-spectrum cache file holds these activations. */
        bool pitchDataSaved = false;

        /** The notes are drum hits. */
        bool isDrum = false;

        /** Drum decoding option kept for re-decoding: 1 applies the closed/open hi-hat rule. */
        int32_t hiHatExclusive = 1;

        /** The per-class drum priors of the last drum decoding. */
        std::array<float, 9> drumPriors {};

        /** durationSeconds was filled by a drum transcription. */
        bool drumTimingValid = false;

        /** Length of the transcribed audio in seconds (drums). */
        double durationSeconds = 0.0;
    };

    /** Samples by which the model's output lags its input. */
    virtual int getLatencySamples() const = 0;

    /** The rate the model's input must have, Hz. */
    virtual double getSampleRate() const = 0;

    /** Values per activation of that many frames. */
    virtual int getValueCount (int frames) const { return frames * getNumPitchBins(); }

    /** Pitch rows of an activation. */
    virtual int getNumPitchBins() const = 0;

    /** Input samples per output frame. */
    virtual int getHopSize() const = 0;

    /** Frequency of row 0, Hz. */
    virtual double getLowestFrequency() const { return 27.5; }

    /** The frequency of a bin when a semitone has binsPerSemitone bins. */
    virtual double getBinFrequency (int binsPerSemitone, double bin) const
    {
        return getLowestFrequency() * std::pow (2.0, bin / (12.0 * binsPerSemitone));
    }

    /** Seconds per frame. */
    virtual double getFramePeriod() const { return getHopSize() / getSampleRate(); }

    /** Nothing of the transcription asks it; both processors answer false. */
    virtual bool queryFlag() const { return false; }

    /** A new decoder with the processor's default parameters, hop size and sample rate. */
    virtual std::shared_ptr<APitchActivationsToNotes> makeDecoder() const = 0;

    /** Transcribes mono samples at getSampleRate() into the results' activations and notes; true
        when both were produced. Runs on a job worker. profile may be null; modelName chooses the
        model (its meaning belongs to the processor).
    */
    virtual bool run (float* samples, int32_t count, double sampleRate, float tempoBpm,
                      const InstrumentProfile* profile, const std::wstring& modelName, OutputResults& results) = 0;

    /** Asks a run in progress on another thread to stop as soon as it can (the run then returns
        false); any thread. A processor whose run cannot be stopped does nothing.
    */
    virtual void abort() {}
};

/** Moves notes between the results' visible and hidden lists so that the visible ones are those
    whose onset probability reaches the threshold; the visible list keeps both its orders. Takes
    the visible list's lock. True when the number of visible notes changed; false (and nothing
    changes) without a visible list or when the threshold is the current one. Message thread.
*/
bool applyAmplitudeThreshold (AAudioToPitch::OutputResults& results, float threshold);
