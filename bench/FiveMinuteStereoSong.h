#pragma once

#include "audio/ReferenceCountedBuffer.h"

#include <cmath>
#include <numbers>

/** A five-minute stereo song at 44.1 kHz (two low tones and a bright one), made once and shared by
    the benchmarks of the song's analysis signal and its waveform data.
*/
namespace five_minute_stereo_song
{
constexpr double rate = 44100.0;
constexpr int seconds = 300;
constexpr int length = (int) rate * seconds;

inline ReferenceCountedBuffer::Ptr get()
{
    static const ReferenceCountedBuffer::Ptr song = []
    {
        ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("allAudio", rate, 2, length, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer->audio.setSample (
                    ch, i,
                    0.4f * (float) std::sin (2.0 * std::numbers::pi * (110.0 * (ch + 1)) * i / rate) +
                        0.2f * (float) std::sin (2.0 * std::numbers::pi * 2500.0 * i / rate));
        buffer->publishNumSamplesLoaded (length);
        return buffer;
    }();
    return song;
}
} // namespace five_minute_stereo_song
