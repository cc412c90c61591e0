// The update service's release (product-information) reply, its bytes read as the client reads them.
#include "FuzzInput.h"
#include "update/UpdateServiceReplies.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size <= UpdateServiceReplies::maxReleaseReplyBytes)
        UpdateServiceReplies::readRelease (lyrevale::fuzz::asText (data, size));
    return 0;
}
