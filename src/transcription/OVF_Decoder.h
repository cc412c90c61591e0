#pragma once

#include "transcription/APitchActivationsToNotes.h"

/** The note model's decoder: onsets, sounding notes and velocities over 88 piano pitches (row r is
    MIDI note rowZeroPitch + r) become note events.
*/
class OVF_Decoder : public APitchActivationsToNotes
{
public:
    /** The parameter record: the thresholds (only onsetThreshold, frameThreshold and minNoteFrames
        are read) followed by the note decoder's own fields.
    */
    struct Parameters : DecoderThresholds
    {
        int32_t offFrameTolerance = 1; ///< a note ends after this many + 1 off frames in a row
        float timeOffset = 0.012f;     ///< seconds added to frame times (half a frame)
        float tempo = 120.0f;          ///< the song's tempo; not read
        int32_t rowZeroPitch = 21;     ///< MIDI note of row 0
        int32_t topRowPitch = 108;     ///< MIDI note of the last row
    };

    static constexpr int numRows = 88;

    /** A decoder with the defaults of the note model; −1 pitch limits become the model's rows. */
    OVF_Decoder (int32_t hop, float rate, const Parameters& parameters);
    OVF_Decoder();

    int getFrameCount() const override;
    void setActivations (const AAudioToPitch::OutputResults& results) override;

    /** The note decoder keeps its own thresholds. */
    void setThresholds (const DecoderThresholds&) override {}

    DecoderThresholds* getParameters() override { return &params; }
    Parameters& getNoteParameters() noexcept { return params; }

    /** Notes from the onset, note and velocity activations (88 rows × frames each); an empty list
        for fewer than 5 frames, a missing or misshapen activation, or a first onset value that is
        not a number.

        Each onset above onsetThreshold starts a note on its row. The note sounds until
        offFrameTolerance + 1 frames in a row fall below frameThreshold (the lowest rows always
        run 4 or 3 frames first) or the next onset on its row; a next onset weaker than 90 % of
        this one while the note still sounds is absorbed into it. A note whose measured length is
        one frame or less is dropped; a longer one lasts at least minNoteFrames frames. Notes
        starting in the first 4 frames and longer than 3 get onset probability 0.7.
    */
    NoteEventList::Ptr decode() override;

private:
    Parameters params;
    std::shared_ptr<Block2d<float>> onset, note, velocity;
};
