#include "support/DummyJackServer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace lyrevale::test
{
namespace jack_server_detail
{
juce::File findProgram (const juce::String& name)
{
    const auto* path = std::getenv ("PATH");
    for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
    {
        const juce::File candidate (juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name)
                                                                        : juce::File());
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}
} // namespace jack_server_detail

DummyJackServer::DummyJackServer()
    : name ("lyrevale-test-" + juce::String ((int) getpid()))
{
    const auto jackd = jack_server_detail::findProgram ("jackd");
    if (!jackd.existsAsFile())
        return;

    if (!process.start (juce::StringArray { jackd.getFullPathName(), "--no-realtime", "-n", name, "-d", "dummy", "-r",
                                            "44100", "-p", "512" },
                        0))
        return;

    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);

    // The server is up once a client sees its playback ports.
    for (int attempt = 0; attempt < 100 && !usable; ++attempt)
    {
        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        type->scanForDevices();
        usable = !type->getDeviceNames (false).isEmpty();
        if (!usable)
            juce::Thread::sleep (100);
    }
}

DummyJackServer::~DummyJackServer()
{
    // Asked to terminate, jackd takes its server out of JACK's shared registry; killed, it leaves the
    // entry behind, and once the registry is full no test server starts on this machine again.
    if (process.isRunning())
    {
        juce::ChildProcess stopper;
        if (stopper.start (juce::StringArray { "pkill", "-TERM", "-f", "--", "-n " + name + " -d dummy" }, 0))
            stopper.waitForProcessToFinish (2000);

        if (!process.waitForProcessToFinish (5000))
            process.kill();
    }
    unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace lyrevale::test
