// The encyclopedia's OpenSearch reply, its bytes taken as the search takes them, from which the song
// information links take their first address.
#include "FuzzInput.h"
#include "library/WebSearchApi.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) WebSearchApi::maxReplyBytes)
        return 0;

    const auto link = WebSearchApi::parseFirstLink (lyrevale::fuzz::asText (data, size));
    WebSearchApi::isOpenableLink (link, "https://wiki.example");
    return 0;
}
