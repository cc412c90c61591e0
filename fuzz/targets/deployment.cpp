// The deployment file ("deployment.json").
#include "FuzzInput.h"
#include "settings/DeploymentConfig.h"

// Loads the bytes as a .json file and queries the resulting config.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto result = juce::Result::ok();
    const auto config = DeploymentConfig::load (lyrevale::fuzz::asFile (data, size, ".json"), &result);
    // Asked even when result holds a failure.
    config.hasUpdateService();
    return 0;
}
