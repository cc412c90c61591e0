#pragma once

class ChordsDataModel;
class DspDataModel;

/** "Auto Pitch": retunes the song to A = 440 Hz from the tuning the analysis estimated. */
struct AutoPitch
{
    /** The cents that bring a song tuned to `estimatedTuningHz` to 440 Hz: minus its distance in
        whole cents from the nearest semitone of the 440 Hz scale, 0 within 3 cents.
    */
    static int centsFor (float estimatedTuningHz);

    /** Resets the octaves and semitones and sets the cents from the chords model's estimate. */
    static void apply (const ChordsDataModel& chords, DspDataModel& dsp);
};
