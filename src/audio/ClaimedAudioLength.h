#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <optional>

/** The length that an audio file's header claimed, kept beside the buffer its audio was loaded into
    when the file held far less (see AudioFileLoader::claimedLengthKey): a file cut short or damaged
    that opens at its real length, of which the user is told. In samples at the buffer's rate.
    The note goes with its buffer. Any thread.
*/
void noteClaimedLength (const ReferenceCountedBuffer& buffer, juce::int64 claimedSamples);

/** The claimed length noted for the buffer, or nothing when its file held what it claimed. */
std::optional<juce::int64> findClaimedLength (const ReferenceCountedBuffer& buffer);
