#include "update/VerdantaServer.h"

#include "document/SafeXml.h"
#include "document/UserDialogs.h"
#include "update/UpdateServiceReplies.h"

#include <juce_events/juce_events.h>

namespace detail
{
const char* const verdantaNoTokenText = "Unable to contact Verdanta server, please try again later.";
}

VerdantaServer::VerdantaServer (DeploymentConfig::UpdateService serviceToUse)
    : juce::Thread ("VrdnServer")
    , service (std::move (serviceToUse))
{
}

VerdantaServer::~VerdantaServer()
{
    signalThreadShouldExit();
    cancel();
    stopThread (1000);

    const juce::ScopedLock sl (lock);
    currentStream.reset();
}

void VerdantaServer::requestProductInfo (const juce::String& code, const juce::String& versionText,
                                         const juce::String& tag, bool runAsynchronously)
{
    requestKind = RequestKind::productInfo;
    productCode = code;
    version = versionText;
    platformTag = tag;

    if (isThreadRunning())
        return;

    asynchronous = runAsynchronously;
    if (asynchronous)
    {
        // Made here, on the caller's (message) thread: the completion copies it on the client's thread.
        weakSelf = this;
        startThread (juce::Thread::Priority::normal);
    }
    else
    {
        run();
    }
}

void VerdantaServer::cancel()
{
    cancelled = true;
    const juce::ScopedLock sl (lock);
    if (currentStream != nullptr)
        currentStream->cancel();
}

bool VerdantaServer::shouldStop() const
{
    // The thread that reads is the client's own or the caller's: whichever it is may be asked to stop.
    return cancelled || juce::Thread::currentThreadShouldExit();
}

void VerdantaServer::run()
{
    errorText.clear();
    replyTooLarge = false;
    authToken = requestAuthToken();

    if (authToken.isNotEmpty() && requestKind == RequestKind::productInfo)
        fetchProductInfo (authToken, productCode, platformTag);

    if (authToken.isEmpty())
        errorText = detail::verdantaNoTokenText;

    if (asynchronous && !threadShouldExit())
    {
        juce::MessageManager::callAsync (
            [weak = weakSelf]
            {
                if (auto* client = weak.get())
                    client->handleCompletion();
            });
    }
}

void VerdantaServer::handleCompletion()
{
    if (statusCode == 400 && requestKind == RequestKind::productInfo && errorText.isNotEmpty())
        getUserDialogs().showNotice ("Lyrevale" + juce::String (" ERROR"), errorText, juce::translate ("OK"));
}

//==============================================================================
juce::String VerdantaServer::requestAuthToken()
{
    errorText.clear();

    // The credential goes into the form body of the post, never into the address.
    const auto url = juce::URL (service.address + "/apitoken")
                         .withParameter ("username", service.user)
                         .withParameter ("password", unscramblePassword (service.scrambledPassword));

    auto* stream = openStream (url, true, {});
    juce::String body;
    if (stream != nullptr && !shouldStop())
        body = readResponseBody (*stream, UpdateServiceReplies::maxTokenReplyBytes);
    releaseStream();
    return UpdateServiceReplies::readAuthToken (body);
}

void VerdantaServer::fetchProductInfo (const juce::String& token, const juce::String& code, const juce::String& tag)
{
    errorText.clear();
    const auto url = juce::URL (service.address + "/api/v1/product/" + juce::URL::addEscapeChars (code, false))
                         .withParameter ("platform_tag", tag);

    auto* stream = openStream (url, false, "Authorization: Bearer " + token);
    if (stream != nullptr && !shouldStop())
        responseBody = readResponseBody (*stream, UpdateServiceReplies::maxReleaseReplyBytes);
    releaseStream();
}

juce::WebInputStream* VerdantaServer::openStream (const juce::URL& url, bool postParametersInBody,
                                                  const juce::String& headers)
{
    auto stream = std::make_unique<juce::WebInputStream> (url, postParametersInBody);
    auto allHeaders = juce::String ("Accept: application/json");
    if (headers.isNotEmpty())
        allHeaders << "\r\n" << headers;
    stream->withExtraHeaders (allHeaders)
        .withConnectionTimeout (service.connectionTimeoutMs)
        .withNumRedirectsToFollow (0);

    // The stream becomes current before it connects, so that cancel() can end a connection attempt
    // that hangs as well as a slow download.
    juce::WebInputStream* raw = nullptr;
    {
        const juce::ScopedLock sl (lock);
        if (cancelled)
            return nullptr;
        currentStream = std::move (stream);
        raw = currentStream.get();
    }

    const auto connected = raw->connect (nullptr);
    statusCode = juce::jmax (0, raw->getStatusCode());

    if (!connected || raw->isError())
    {
        releaseStream();
        return nullptr;
    }
    return raw;
}

void VerdantaServer::releaseStream()
{
    const juce::ScopedLock sl (lock);
    currentStream.reset();
}

juce::String VerdantaServer::readResponseBody (juce::InputStream& stream, size_t maxBytes)
{
    // A reply that announces more than the cap is refused before any of it is read.
    if (stream.getTotalLength() > (juce::int64) maxBytes)
    {
        replyTooLarge = true;
        return {};
    }

    // Read at most one byte beyond the cap: a longer reply is refused whole, however long it goes on.
    juce::MemoryOutputStream body (256);
    auto* web = dynamic_cast<juce::WebInputStream*> (&stream);

    while (!stream.isExhausted() && body.getDataSize() <= maxBytes)
    {
        if ((web != nullptr && web->isError()) || shouldStop())
            break;
        const auto room = (juce::int64) (maxBytes + 1 - body.getDataSize());
        if (body.writeFromInputStream (stream, juce::jmin ((juce::int64) 8192, room)) <= 0)
            break;
    }

    if (body.getDataSize() > maxBytes)
    {
        replyTooLarge = true;
        return {};
    }
    // The framework keeps bytes that are not well-formed UTF-8 as they are and then miscounts the
    // string (the failed check's log line, cut from the body, read past its end): they are read a
    // character a byte.
    return SafeXml::textFromBytes (body.getData(), body.getDataSize());
}

//==============================================================================
juce::String VerdantaServer::scramblePassword (const juce::String& password)
{
    juce::String scrambled;
    int index = 0;
    for (auto p = password.getCharPointer(); !p.isEmpty(); ++index)
    {
        const auto c = (int) p.getAndAdvance();
        if (c <= index)
            return {};
        scrambled << (juce::juce_wchar) (c - index);
    }
    return scrambled;
}

juce::String VerdantaServer::unscramblePassword (const juce::String& scrambled)
{
    juce::String password;
    int index = 0;
    for (auto p = scrambled.getCharPointer(); !p.isEmpty(); ++index)
        password << (juce::juce_wchar) ((int) p.getAndAdvance() + index);
    return password;
}

bool VerdantaServer::isUsableToken (const juce::String& token)
{
    return UpdateServiceReplies::isUsableToken (token);
}
