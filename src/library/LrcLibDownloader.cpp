/*
 * Fetches the lyrics of a song from a web service and turns each outcome into a Result with a
 * type, a text and a message for the user. run() makes an attempt and repeats it once, after a
 * pause, when nothing was found; each attempt builds the URL, sends it through request() and
 * parses a reply that arrived. A deadline shared between downloaders holds back requests after the
 * service has asked for a pause. Stop requests are checked between the blocking steps, and
 * exceptions from parsing are caught in run().
 */
#include "library/LrcLibDownloader.h"

#include "settings/DeploymentConfig.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace LrcLibDownloaderDetail
{
const char* const cancelledMessage = "Downloading of lyric canceled.";
const char* const tooLargeMessage = "The lyric service returned an unexpectedly large response.";

const char* const userAgentProduct = "Lyrevale Pro 5";
const char* const userAgentVersion = "5.2.00";

juce::String fromJsonText (const nlohmann::json& value)
{
    // get_ref throws when the value is not a string, which run() reports as an invalid response.
    return juce::String::fromUTF8 (value.get_ref<const std::string&>().c_str());
}

/** The lyrics of one reply element: synced or plain, or notFound when it has neither (or is no
    element of a track). Members of the wrong kind throw.
*/
LrcLibDownloader::Result readElement (const nlohmann::json& element)
{
    LrcLibDownloader::Result result;

    if (!element.is_object() || !element.contains ("trackName"))
        return result;

    // Only a text is a track name; anything else makes the reply invalid.
    juce::ignoreUnused (element.at ("trackName").get<std::string>());

    // Synced lyrics win over plain ones. A JSON null counts as absent, so the search goes on to
    // the plain text.
    if (const auto synced = element.find ("syncedLyrics"); synced != element.end() && !synced->is_null())
        return { LrcLibDownloader::synced, fromJsonText (*synced), {} };

    if (const auto plain = element.find ("plainLyrics"); plain != element.end() && !plain->is_null())
        return { LrcLibDownloader::plain, fromJsonText (*plain), {} };

    return result;
}

/** The seconds a 429 answer asks to wait: its "Retry-After" when that is a whole number (below 1
    counts as 60), else 60.
*/
juce::int64 readRetryAfter (const juce::StringPairArray& headers)
{
    juce::String value;
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].equalsIgnoreCase ("Retry-After"))
            value = headers.getAllValues()[i].trim();

    // The header may also hold a date, which contains other characters and so gives 60.
    if (value.isEmpty() || !value.containsOnly ("0123456789"))
        return 60;

    // A day is as long as any service would ask; longer numbers are read as that.
    const auto seconds = value.length() > 6 ? (juce::int64) 86400 : value.getLargeIntValue();
    return seconds < 1 ? 60 : juce::jmin ((juce::int64) 86400, seconds);
}
} // namespace LrcLibDownloaderDetail

//==============================================================================
void LrcLibDownloader::RateLimit::raiseTo (juce::int64 newDeadline) noexcept
{
    auto current = deadline.load();
    // Moves the deadline only forward. A failed exchange loads the present value into current, so
    // the loop ends once another thread has set a later one: raising to 9000 and 7000 at the same
    // time leaves 9000.
    while (current < newDeadline && !deadline.compare_exchange_weak (current, newDeadline))
    {
    }
}

std::shared_ptr<LrcLibDownloader::RateLimit> LrcLibDownloader::RateLimit::getShared()
{
    // One instance for the whole process, created on first use; the language makes this
    // initialisation thread-safe.
    static const auto shared = std::make_shared<RateLimit>();
    return shared;
}

bool LrcLibDownloader::Service::isUsable() const
{
    return DeploymentConfig::isAcceptableServiceAddress (address);
}

//==============================================================================
LrcLibDownloader::LrcLibDownloader (Service serviceToUse, std::function<bool()> stopCheck)
    : service (std::move (serviceToUse)), shouldStop (std::move (stopCheck))
{
    // request() uses the limit without a null test. A service that brings its own limit is held
    // back independently of the shared one.
    if (service.rateLimit == nullptr)
        service.rateLimit = RateLimit::getShared();
}

juce::String LrcLibDownloader::makeRateLimitMessage (juce::int64 seconds)
{
    return "The lyric service is temporarily limiting requests. Please try again in " + juce::String (seconds) +
           (seconds == 1 ? " second." : " seconds.");
}

bool LrcLibDownloader::stopRequested() const
{
    // The second test covers calls on a JUCE thread that was told to exit; on other threads it is
    // false.
    return (shouldStop != nullptr && shouldStop()) || juce::Thread::currentThreadShouldExit();
}

juce::URL LrcLibDownloader::buildRequestUrl (const juce::String& track, const juce::String& album,
                                             const juce::String& artist, float durationSeconds) const
{
    auto url = juce::URL (service.address + "/api/get");

    // Unknown details are left out rather than sent empty. withParameter() returns a new URL, so
    // its result has to be assigned.
    if (track.isNotEmpty())
        url = url.withParameter ("track_name", track);
    if (album.isNotEmpty())
        url = url.withParameter ("album_name", album);
    if (artist.isNotEmpty())
        url = url.withParameter ("artist_name", artist);
    if (durationSeconds > 0.0f)
        url = url.withParameter ("duration", juce::String (durationSeconds));

    return url;
}

LrcLibDownloader::Result LrcLibDownloader::parseReply (const juce::String& json)
{
    using namespace LrcLibDownloaderDetail;

    // Throws on text that is not valid JSON; run() catches it.
    const auto root = nlohmann::json::parse (json.toStdString());

    if (root.is_array())
    {
        // The first element with lyrics wins and later ones are not looked at. An invalid element
        // before it throws and ends the whole reply.
        for (const auto& element : root)
            if (auto found = readElement (element); found.type != notFound)
                return found;
        return {};
    }

    return readElement (root);
}

LrcLibDownloader::Result LrcLibDownloader::request (const juce::URL& url, juce::String& reply)
{
    using namespace LrcLibDownloaderDetail;

    reply.clear();
    // Reset for each request, so that run() judges the last attempt and not an earlier one.
    statusCode = 0;

    const auto now = juce::Time::currentTimeMillis();
    // Asked before any connection is made. The answer looks like a real 429 from the service.
    if (const auto deadline = service.rateLimit->getDeadline(); deadline > now)
    {
        statusCode = 429;
        const auto waitMs = deadline - now;
        // Rounded up to whole seconds: 1500 ms left is shown as 2, 2000 ms as 2 and 1 ms as 1, so
        // the message never says 0.
        return { failure, {}, makeRateLimitMessage (waitMs / 1000 + (waitMs % 1000 != 0 ? 1 : 0)) };
    }

    if (!service.isUsable())
        return { failure, {}, "Unable to connect to the lyric service. Please check your connection and try again." };

    auto headers = juce::String ("Accept: application/json\r\nUser-Agent: ") + userAgentProduct + " v" +
                   userAgentVersion;
    if (service.makerSite.isNotEmpty())
        headers << " (" << service.makerSite << ")";
    headers << "\r\n";

    juce::WebInputStream stream (url, false);
    // Redirects are not followed, so the request goes only to the address that isUsable() has
    // tested.
    stream.withExtraHeaders (headers).withConnectionTimeout (service.connectionTimeoutMs).withNumRedirectsToFollow (0);

    const auto connected = stream.connect (nullptr);

    // connect() blocks, so a stop requested meanwhile is noticed here, before a status is stored.
    if (stopRequested())
        return { failure, {}, cancelledMessage };

    statusCode = connected ? juce::jmax (0, stream.getStatusCode()) : 0;

    if (statusCode == 429)
    {
        const auto wait = readRetryAfter (stream.getResponseHeaders());
        // Downloaders that use the same limit are also refused until this time, without contacting
        // the service.
        service.rateLimit->raiseTo (juce::Time::currentTimeMillis() + wait * 1000);
        return { failure, {}, makeRateLimitMessage (wait) };
    }

    // Not a failure: run() tries once more after this type.
    if (statusCode == 404)
        return { notFound, {}, {} };

    if (!connected || statusCode == 0)
        return { failure, {}, "Unable to connect to the lyric service. Please check your connection and try again." };

    if (statusCode == 200)
    {
        // Negative when the service gives no length. A stated length above the limit is refused
        // before anything is read.
        const auto total = stream.getTotalLength();
        if (total > maxReplyBytes)
            return { failure, {}, tooLargeMessage };

        juce::MemoryOutputStream body;
        while (!stream.isError() && !stream.isExhausted() && !stopRequested())
        {
            // One byte more than the limit may be read, which tells a full reply from one that is
            // too large. With a limit of 100, a reply of unknown length stops at 101 bytes and is
            // refused, while exactly 100 are accepted.
            auto room = maxReplyBytes + 1 - (juce::int64) body.getDataSize();
            // With a known length, reading ends at its last byte instead of waiting for the
            // connection to close.
            if (total >= 0)
                room = juce::jmin (room, total - (juce::int64) body.getDataSize());
            if (room <= 0)
                break;
            // At most 32768 bytes are read at a time, so the stop check in the loop's condition
            // gets its turn.
            if (body.writeFromInputStream (stream, juce::jmin ((juce::int64) 32768, room)) < 1)
                break;
        }

        const auto received = (juce::int64) body.getDataSize();
        if (received > maxReplyBytes)
            return { failure, {}, tooLargeMessage };

        // Asked before the completeness test, because a stop also leaves the body short and would
        // otherwise be reported as a failed download.
        if (stopRequested())
            return { failure, {}, cancelledMessage };

        if (stream.isError() || (total > 0 && received < total))
            return { failure, {}, "Failed attempting to download lyric." };

        if (received == 0)
            return { failure, {}, "The lyric service returned an empty response. Please try again later." };

        reply = body.toUTF8();
        // The type only marks success here; attempt() replaces this result with what parseReply()
        // finds.
        return { synced, {}, {} };
    }

    if (statusCode >= 500 && statusCode <= 599)
        return { failure, {}, "The lyric service is temporarily unavailable. Please try again later." };

    if (statusCode == 400)
        return { failure, {}, "The lyric service could not process the song information." };

    return { failure, {}, "Unable to download lyrics from the lyric service. Please try again later." };
}

LrcLibDownloader::Result LrcLibDownloader::attempt (const juce::String& track, const juce::String& album,
                                                    const juce::String& artist, float durationSeconds)
{
    juce::String reply;
    auto result = request (buildRequestUrl (track, album, artist, durationSeconds), reply);

    // A reply arrived: what it holds decides (nothing usable is "not found").
    if (result.type > 0 && reply.isNotEmpty())
        return parseReply (reply);

    return result;
}

bool LrcLibDownloader::waitForRetry()
{
    // Waits in short steps so that a stop request ends the wait at once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, service.retryDelayMs);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (stopRequested())
            return false;
        juce::Thread::sleep (juce::jmin (50, (int) (end - juce::Time::getMillisecondCounter())));
    }
    // Catches a stop that came during the last sleep, or when there was no delay at all.
    return !stopRequested();
}

LrcLibDownloader::Result LrcLibDownloader::run (const juce::String& track, const juce::String& album,
                                                const juce::String& artist, float durationSeconds)
{
    Result result;

    try
    {
        result = attempt (track, album, artist, durationSeconds);

        // Both a 404 and a valid reply without lyrics lead here. Failures are not retried.
        if (result.type == notFound)
        {
            if (!waitForRetry())
                return { failure, {}, LrcLibDownloaderDetail::cancelledMessage };

            result = attempt (track, album, artist, durationSeconds);
        }
    }
    catch (const std::exception& e)
    {
        // The exception's text goes to the log only; the user gets a general message.
        juce::Logger::writeToLog ("Exception while downloading lyrics: " + juce::String (e.what()));
        return { failure, {}, "The lyric service returned an invalid response. Please try again later." };
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Unknown exception while downloading lyrics.");
        return { failure, {}, "An unexpected lyric download error occurred. Please try again later." };
    }

    // Lyrics only ever come from a reply the service gave with success.
    if (statusCode != 200)
        result.text.clear();

    return result;
}
