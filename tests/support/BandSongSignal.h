#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace lyrevale::test
{
/** The levels of a small generated band's parts. */
struct BandSongLevels
{
    double bass = 0.3, kick = 0.6, hat = 0.1, voice = 0.2;
};

/** A small band at 44,100 Hz, `length` samples of it: a bass line (55 Hz, then 73.4 Hz from the
    middle on), a kick on every half second with a hi-hat between, and a sung-like tone with vibrato;
    the hi-hat and the tone are panned apart. `seed` chooses the hi-hat's noise.
*/
inline juce::AudioBuffer<float> makeBandSong (int length, const BandSongLevels& levels, juce::int64 seed)
{
    constexpr double rate = 44100.0, twoPi = 6.283185307179586;
    juce::AudioBuffer<float> song (2, length);
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t, 0.5);
        const double bass = levels.bass * std::sin (twoPi * (i < length / 2 ? 55.0 : 73.4) * t);
        const double kick = beat < 0.08 ? levels.kick * std::exp (-beat * 40.0) * std::sin (twoPi * 60.0 * beat) : 0.0;
        const double hat = std::fmod (t + 0.25, 0.5) < 0.02 ? levels.hat * (random.nextFloat() * 2.0 - 1.0) : 0.0;
        const double voice = levels.voice * std::sin (twoPi * 440.0 * t + 3.0 * std::sin (twoPi * 5.0 * t));
        song.setSample (0, i, (float) (bass + kick + 0.7 * hat + voice));
        song.setSample (1, i, (float) (bass + kick + 1.3 * hat + 0.8 * voice));
    }
    return song;
}
} // namespace lyrevale::test
