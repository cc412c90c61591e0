// The update service's token reply, its bytes read as the client reads them.
#include "FuzzInput.h"
#include "update/UpdateServiceReplies.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size <= UpdateServiceReplies::maxTokenReplyBytes)
        UpdateServiceReplies::readAuthToken (lyrevale::fuzz::asText (data, size));
    return 0;
}
