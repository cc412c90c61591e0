#pragma once

#include <cstdint>
#include <string>

/** The settings every note decoder reads first: the head of each decoder's parameter record and
    the decoding block of an instrument profile.
*/
struct DecoderThresholds
{
    int32_t lowestPitch = 21;       ///< lowest MIDI note to report (−1: the model's lowest)
    int32_t highestPitch = 108;     ///< highest MIDI note to report (−1: the model's highest)
    bool exclusiveNotes = false;    ///< contour decoder: a note clears the pitches above it
    bool withPitchBends = false;    ///< contour decoder: fill the notes' pitch bends
    float onsetThreshold = 0.1f;    ///< onset activation a note must exceed
    float frameThreshold = 0.3f;    ///< sustain activation below which a frame counts as off
    float velocityCutFactor = -2.0f; ///< contour decoder: velocity cut in standard deviations
    int32_t minNoteFrames = 2;      ///< minimum note length in frames
};

/** An instrument's decoding settings: a name and the thresholds its groups are decoded with. */
struct InstrumentProfile
{
    std::string name;
    DecoderThresholds decoding;
};

/** The profile's eight decoding fields. */
inline DecoderThresholds copyDecoderThresholds (const InstrumentProfile& profile)
{
    return profile.decoding;
}
