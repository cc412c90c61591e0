#pragma once

#include "transcription/APitchActivationsToNotes.h"

#include <vector>

/** The pitch-contour model's decoder: onsets and sounding notes over 88 piano pitches become note
    events, with per-frame pitch bends from the 264-row contour (three rows per semitone) on request.
*/
class PitchGramsToNoteEvents : public APitchActivationsToNotes
{
public:
    struct Parameters : DecoderThresholds
    {
        Parameters()
        {
            onsetThreshold = 0.5f;
            minNoteFrames = 5;
        }

        float bendThreshold = 0.3f;      ///< weighted contour value a frame must exceed to give a bend
        bool inferOnsets = false;        ///< add onsets inferred from rises of the note activation
        bool multiplePitchBends = false; ///< keep the bends of overlapping notes
        float tempoBpm = 120.0f;         ///< not read
        int32_t onsetDiffFrames = 2;     ///< largest frame distance of the inferred-onset differences
        int32_t energyTolerance = 11;    ///< quiet frames in a row that end a note
        int32_t modelLowestPitch = 21;   ///< MIDI pitch of row 0
        int32_t modelHighestPitch = 108; ///< MIDI pitch of the last row
    };

    static constexpr int contourRows = 264;

    PitchGramsToNoteEvents (int32_t hop, float rate, const Parameters& parameters);
    PitchGramsToNoteEvents();

    /** Frames of the note activation. */
    int getFrameCount() const override;
    void setActivations (const AAudioToPitch::OutputResults& results) override;
    void setThresholds (const DecoderThresholds& thresholds) override;
    DecoderThresholds* getParameters() override { return &params; }
    Parameters& getContourParameters() noexcept { return params; }

    /** Notes in start order. A note starts where the smoothed onset activation peaks at or above
        onsetThreshold and lasts while the note activation holds (energyTolerance quiet frames end
        it); it must be longer than minNoteFrames. Notes far quieter than the rest (velocity below
        mean + velocityCutFactor × standard deviation) are dropped. An empty list when the onset or
        note activation is missing or their shapes differ.
    */
    NoteEventList::Ptr decode() override;

    /** Bends of a note in thirds of a semitone, trimmed: the zeros after the last non-zero value
        become one 0, and a vector of zeros only becomes empty.
    */
    static void trimPitchBends (std::vector<int8_t>& bends);

private:
    void inferOnsetsFromNotes (Block2d<float>& onsets, const Block2d<float>& notes, int lowRow, int highRow) const;
    void computePitchBends (NoteEvent& event);
    static void clearOverlappingBends (NoteEventList& list);

    Parameters params;
    std::shared_ptr<Block2d<float>> onset, note, contour;
    std::vector<int> bestRows;
    std::vector<float> bestValues;
};
