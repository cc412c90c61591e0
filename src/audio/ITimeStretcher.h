#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstddef>

/** What the playback needs of a time stretcher and pitch shifter.

    Speeds are playback speeds (2.0 plays twice as fast), pitch scales frequency ratios (2.0 is an
    octave up). Everything but prepare runs on the audio thread.
*/
class ITimeStretcher
{
public:
    virtual ~ITimeStretcher() = default;

    virtual void setPitchScale (float ratio) = 0;
    virtual void setTimeRatio (float speed) = 0;

    /** Parameters by number; unknown numbers are ignored. */
    virtual void setParameter (int id, float value) = 0;

    /** A parameter's value; 1.0 for unknown numbers. */
    virtual float getParameter (int id) const = 0;

    /** The playback speed the stretcher works at. */
    virtual double getTimeRatio() const = 0;

    /** Output samples ready to be retrieved (negative once the stretcher has finished). */
    virtual int available() const = 0;

    /** Builds the stretcher for a sample rate, a largest block and a channel count; may allocate. */
    virtual void prepare (const juce::dsp::ProcessSpec& processSpec) = 0;

    /** Copies up to count output samples into out; returns how many were copied. */
    virtual size_t retrieve (float* const* out, int count) = 0;

    /** Forgets all input and output, as after a jump. */
    virtual void reset() = 0;

    /** Feeds the input block and takes as much output as is ready, up to the output block's length. */
    virtual void processBlock (const juce::dsp::ProcessContextNonReplacing<float>& context) = 0;

    /** Feeds count samples of every channel. */
    virtual void process (const float* const* in, size_t count) = 0;
};
