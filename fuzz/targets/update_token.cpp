// The update service's token reply.
#include "FuzzInput.h"
#include "update/UpdateServiceReplies.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size <= UpdateServiceReplies::maxTokenReplyBytes)
        UpdateServiceReplies::readAuthToken (juce::String::fromUTF8 ((const char*) data, (int) size));
    return 0;
}
