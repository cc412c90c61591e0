#include "support/DummyJackServer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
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
// A server of the same process that went a moment ago may still hold its name.
std::atomic<int> serversStarted { 0 };
} // namespace jack_server_detail

DummyJackServer::DummyJackServer()
    : name ("lyrevale-test-" + juce::String ((int) getpid()) + "-" + juce::String (++jack_server_detail::serversStarted))
{
    const auto jackd = jack_server_detail::findProgram ("jackd");
    if (!jackd.existsAsFile())
        return;

    if (!process.start (juce::StringArray { jackd.getFullPathName(), "--no-realtime", "-n", name, "-d", "dummy", "-r",
                                            "44100", "-p", "512" },
                        0))
        return;

    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);

    // The server is up once a client sees both its playback ports: a device opened before the
    // second is registered starts with one channel and is opened again when it appears.
    for (int attempt = 0; attempt < 100 && !usable; ++attempt)
    {
        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        type->scanForDevices();
        const auto names = type->getDeviceNames (false);
        if (!names.isEmpty())
            if (std::unique_ptr<juce::AudioIODevice> device (type->createDevice (names[0], {})); device != nullptr)
                usable = device->getOutputChannelNames().size() >= 2;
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
