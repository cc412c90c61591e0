#include "library/WebSearchApi.h"

#include "document/SafeXml.h"

namespace WebSearchApiDetail
{
struct Address
{
    juce::String scheme;
    juce::String authority; ///< host and port, lower case, without a default port
    bool valid = false;
};

/** Scheme and authority of an absolute address; an address with user information, white space or
    control characters is refused as a whole.
*/
Address splitAddress (const juce::String& address)
{
    Address result;
    const auto separator = address.indexOf ("://");
    if (separator <= 0)
        return result;

    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return result;

    result.scheme = address.substring (0, separator).toLowerCase();
    auto rest = address.substring (separator + 3);
    const auto end = rest.indexOfAnyOf ("/?#");
    result.authority = (end >= 0 ? rest.substring (0, end) : rest).toLowerCase();
    if (result.authority.isEmpty() || result.authority.containsChar ('@') || result.authority.startsWithChar (':'))
        return result;

    if (result.scheme == "https" && result.authority.endsWith (":443"))
        result.authority = result.authority.dropLastCharacters (4);
    if (result.scheme == "http" && result.authority.endsWith (":80"))
        result.authority = result.authority.dropLastCharacters (3);

    result.valid = result.scheme == "https" || result.scheme == "http";
    return result;
}

juce::String hostOf (const juce::String& authority)
{
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);
    return authority.upToFirstOccurrenceOf (":", false, false);
}

bool isLoopback (const Address& address)
{
    const auto host = hostOf (address.authority);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

constexpr int readChunkBytes = 16384;
} // namespace WebSearchApiDetail

WebSearchApi::WebSearchApi (juce::String serviceAddress)
    : juce::Thread ("web-search")
    , service (serviceAddress.trimCharactersAtEnd ("/"))
{
}

WebSearchApi::~WebSearchApi()
{
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (currentStream != nullptr)
            currentStream->cancel();
    }
    stopThread (1000);
    cancelPendingUpdate();
}

bool WebSearchApi::isUsableService (const juce::String& serviceAddress)
{
    using namespace WebSearchApiDetail;
    const auto address = splitAddress (serviceAddress);
    return address.valid && (address.scheme == "https" || isLoopback (address));
}

bool WebSearchApi::isOpenableLink (const juce::String& link, const juce::String& serviceAddress)
{
    using namespace WebSearchApiDetail;
    if (!isUsableService (serviceAddress))
        return false;

    const auto target = splitAddress (link);
    const auto origin = splitAddress (serviceAddress);
    if (!target.valid || target.authority != origin.authority)
        return false;

    // Plain http is only ever the test service on this machine, never a page out on the network.
    return target.scheme == "https" || (target.scheme == origin.scheme && isLoopback (origin));
}

void WebSearchApi::search (const juce::String& primaryText, const juce::String& qualifiedText, bool inBackground)
{
    if (isThreadRunning())
        return;

    primary = primaryText;
    qualified = qualifiedText;
    background = inBackground;

    if (background)
        startThread (juce::Thread::Priority::normal);
    else
        runSearch();
}

void WebSearchApi::run()
{
    runSearch();
    if (!threadShouldExit())
        triggerAsyncUpdate();
}

void WebSearchApi::handleAsyncUpdate()
{
    // The thread has posted this as its last act; wait for it to be gone so that a new search can start.
    stopThread (1000);
    if (onFinished)
        onFinished();
}

void WebSearchApi::runSearch()
{
    errorText.clear();
    resultLink = queryOpenSearch (qualified);
    if (resultLink.isEmpty())
        resultLink = queryOpenSearch (primary);
    if (resultLink.isEmpty())
        errorText = "No search results found for " + primary;
}

juce::URL WebSearchApi::buildQueryUrl (const juce::String& text) const
{
    return juce::URL (service + "/w/api.php")
        .withParameter ("action", "opensearch")
        .withParameter ("search", text)
        .withParameter ("limit", "1")
        .withParameter ("namespace", "0")
        .withParameter ("format", "xml");
}

juce::String WebSearchApi::queryOpenSearch (const juce::String& text)
{
    if (text.trim().isEmpty() || !isUsableService (service))
        return {};
    return parseFirstLink (downloadReply (buildQueryUrl (text)));
}

juce::String WebSearchApi::downloadReply (const juce::URL& url)
{
    statusCode = 0;

    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
    {
        // Registered before the stop check, so that a destructor coming later finds it to cancel.
        const juce::ScopedLock sl (streamLock);
        currentStream = &stream;
    }
    const auto forgetStream = [this]
    {
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;
    };
    if (threadShouldExit())
    {
        forgetStream();
        return {};
    }

    const auto connected = stream.connect (nullptr);
    statusCode = connected ? juce::jmax (0, stream.getStatusCode()) : 0;
    if (!connected || threadShouldExit() || statusCode != 200)
    {
        forgetStream();
        return {};
    }

    // Read in bounded pieces: a reply longer than the limit, announced or not, is not taken at all.
    const auto total = stream.getTotalLength();
    juce::MemoryOutputStream body;
    bool tooLong = total > maxReplyBytes;
    while (!tooLong && !stream.isError() && !stream.isExhausted() && !threadShouldExit())
    {
        const auto room = maxReplyBytes + 1 - (juce::int64) body.getDataSize();
        if (room <= 0)
            break;
        if (body.writeFromInputStream (stream, juce::jmin ((juce::int64) WebSearchApiDetail::readChunkBytes, room)) < 1)
            break;
        tooLong = (juce::int64) body.getDataSize() > maxReplyBytes;
    }
    forgetStream();

    if (tooLong || threadShouldExit() || stream.isError())
        return {};
    // Bytes that are not well-formed UTF-8 must never reach the parser as such: it would read past them.
    return SafeXml::textFromBytes (body.getData(), body.getDataSize());
}

juce::String WebSearchApi::parseFirstLink (const juce::String& replyText)
{
    const auto root = SafeXml::parse (replyText);
    if (root == nullptr || !root->hasTagName ("SearchSuggestion"))
        return {};

    for (auto* section : root->getChildWithTagNameIterator ("Section"))
        for (auto* item : section->getChildWithTagNameIterator ("Item"))
            for (auto* url : item->getChildWithTagNameIterator ("Url"))
                return url->getAllSubText().trim();
    return {};
}
