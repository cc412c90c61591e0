// The lyrics service's JSON reply, and the same bytes as the Retry-After header of a 429 answer.
#include "FuzzInput.h"
#include "library/LrcLibDownloader.h"

#include <cstdlib>
#include <exception>

namespace LrcLibDownloaderDetail
{
juce::int64 readRetryAfter (const juce::StringPairArray& headers);
}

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

    // A header line "name: value" among others, the whole text as the header's value (the framework
    // joins repeated headers with commas), and no header at all.
    const auto text = lyrevale::fuzz::asText (data, juce::jmin (size, (size_t) 256));
    juce::StringPairArray line, value;
    line.set ("Content-Type", "application/json");
    line.set (text.upToFirstOccurrenceOf (":", false, false), text.fromFirstOccurrenceOf (":", false, false));
    value.set ("retry-after", text);
    for (const auto& headers : { line, value, juce::StringPairArray() })
    {
        const auto seconds = LrcLibDownloaderDetail::readRetryAfter (headers);
        if (seconds < 1 || seconds > 86400)
            std::abort();
    }
    return 0;
}
