#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** A JACK server of this test process alone, running JACK's dummy driver (no sound card, no
    real-time rights needed), named apart from any other server on the machine. While it runs,
    JACK clients of this process connect to it.
*/
class DummyJackServer
{
public:
    DummyJackServer();
    ~DummyJackServer();

    /** False when jackd is missing or its server did not come up. */
    bool isUsable() const noexcept { return usable; }

private:
    juce::String name;
    juce::ChildProcess process;
    bool usable = false;
};
} // namespace lyrevale::test
