#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <vector>

// How the transcription jobs prepare a song's or stem's audio for the note and drum models. A
// sample that is no number or infinite (a damaged float file) is silence to both.

/** The loaded part of the buffer as mono at targetRate (channel 0, or the average of channels 0
    and 1), with leadingZeros zero samples in front. An empty vector (apart from the zeros) for a
    buffer without samples or a rate that cannot be converted.
*/
std::vector<float> renderMonoForTranscription (const ReferenceCountedBuffer& buffer, double targetRate, int leadingZeros);

/** What the note job does to the mono samples before the note model sees them: the level gate
    (blocks of blockSize, threshold 0.0032), scaling to a peak of 1/1.05 (a signal without any
    non-zero sample is left as it is) and, when pitchShiftCents is not 0, an offline pitch shift
    at the same length.
*/
void prepareNoteSamples (std::vector<float>& samples, int blockSize, int pitchShiftCents, double sampleRate);

/** The drum model's input: the valid samples of the buffer (all of them when its valid count is
    below 1 or beyond its length), channel 0 of a mono buffer or (channel 0 + channel 1) × 0.5.
*/
std::vector<float> mixDrumSource (const ReferenceCountedBuffer& buffer);
