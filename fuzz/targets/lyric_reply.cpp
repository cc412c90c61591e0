// The lyrics service's JSON reply.
#include "FuzzInput.h"
#include "library/LrcLibDownloader.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) LrcLibDownloader::maxReplyBytes)
        return 0;

    try
    {
        LrcLibDownloader::parseReply (juce::String::fromUTF8 ((const char*) data, (int) size));
    }
    catch (const std::exception&)
    {
        // An invalid reply is reported to the user; only a crash is a finding.
    }
    return 0;
}
