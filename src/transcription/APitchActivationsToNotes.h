#pragma once

#include "transcription/AAudioToPitch.h"

#include <cstdint>
#include <memory>

/** A decoder: turns a model's activations (per-frame probabilities per pitch or drum class) into
    note events. Built for one decoding (or one re-decoding with changed thresholds) and released
    afterwards; it holds shared references to the activations it decodes.
*/
class APitchActivationsToNotes
{
public:
    APitchActivationsToNotes (int32_t hop, float rate)
        : hopSize (hop)
        , sampleRate (rate)
    {
    }

    virtual ~APitchActivationsToNotes() = default;

    /** Frames (columns) of the activation the decoder reads first; 0 when it holds none. */
    virtual int getFrameCount() const = 0;

    /** Takes shared references to the named activations it needs; a missing name leaves an
        empty reference.
    */
    virtual void setActivations (const AAudioToPitch::OutputResults& results) = 0;

    /** Applies the thresholds of a profile, as far as this decoder reads them. */
    virtual void setThresholds (const DecoderThresholds& thresholds) = 0;

    /** The decoder's parameter record, which begins with its DecoderThresholds. */
    virtual DecoderThresholds* getParameters() = 0;

    /** Always a new list: empty and never refreshed when the activations are missing or fail the
        decoder's checks, else filled and refreshed.
    */
    virtual NoteEventList::Ptr decode() = 0;

    int32_t hopSize;  ///< input samples per frame
    float sampleRate; ///< Hz
};
