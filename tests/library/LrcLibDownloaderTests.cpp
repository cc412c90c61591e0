/*
 * Runs the lyrics downloader against a small HTTP server on the local machine and checks what it
 * asks, how it sorts each reply into synced, plain, not found or failure, and when it waits,
 * retries or sends nothing. A server-backed test gives the server a handler lambda, points a
 * Service at it, starts a look-up and compares the Result with the requests the server counted.
 * Look-ups block the calling thread until the answer, a stop or a time-out ends them. The hold
 * after a 429 reply lives in the RateLimit that a Service points to, so it lasts from one
 * downloader to the next when they use the same Service.
 */
#include "library/LrcLibDownloader.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>

using lyrevale::test::LocalHttpServer;

namespace
{
// Each call makes a new RateLimit, so a hold caused in one test cannot delay another. A test that
// needs a hold to carry over has to keep the returned Service and use it again.
LrcLibDownloader::Service serviceAt (const LocalHttpServer& server)
{
    LrcLibDownloader::Service service;
    service.address = server.getBaseUrl();
    service.makerSite = "https://maker.example";
    service.retryDelayMs = 100;
    service.connectionTimeoutMs = 5000;
    service.rateLimit = std::make_shared<LrcLibDownloader::RateLimit>();
    return service;
}

LocalHttpServer::Response reply (int status, const juce::String& body = {})
{
    LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

// The downloader is built anew for each call, so what one look-up leaves for the next can travel
// only through the Service. The duration has a fraction so that the request test can see it arrive
// as "200.5".
LrcLibDownloader::Result lookUp (const LrcLibDownloader::Service& service)
{
    LrcLibDownloader downloader (service);
    return downloader.run ("Song", "Album", "Artist", 200.5f);
}
} // namespace

TEST (LrcLibDownloader, AsksWithTheGivenTextsAndTakesTheFirstUsableElement)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&)
                            {
                                // The first element has no lyrics and is passed over. The second
                                // has a null synced text but a usable plain one and wins; the
                                // synced lyrics of the third do not outrank it, because the order
                                // of the elements decides.
                                return reply (200, R"([{"id":1},
                                                       {"trackName":"A","syncedLyrics":null,"plainLyrics":"plain A"},
                                                       {"trackName":"B","syncedLyrics":"[00:01.00]B"}])");
                            });
    ASSERT_TRUE (server.isListening());

    const auto result = lookUp (serviceAt (server));
    EXPECT_EQ (result.type, LrcLibDownloader::plain);
    EXPECT_EQ (result.text, "plain A");
    EXPECT_TRUE (result.message.isEmpty());

    const auto requests = server.getRequests();
    // A usable answer ends the run, so the second try that follows a not-found reply must not show
    // up here.
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, "/api/get");
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (request.query, "track_name"), "Song");
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (request.query, "album_name"), "Album");
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (request.query, "artist_name"), "Artist");
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (request.query, "duration"), "200.5");
    EXPECT_EQ (request.getHeader ("Accept"), "application/json");
    // The address in the brackets is the makerSite set in serviceAt.
    EXPECT_EQ (request.getHeader ("User-Agent"), "Lyrevale Pro 5 v5.2.00 (https://maker.example)");
}

TEST (LrcLibDownloader, LeavesOutEmptyTextsAndAMissingDuration)
{
    LrcLibDownloader downloader (LrcLibDownloader::Service { "https://lyrics.example", {}, 1000, 0, nullptr });
    // The URL is built without sending anything, so no server or rate limit is needed. The empty
    // album and the duration of 0 must drop out as whole parameters, not appear with empty values.
    const auto query = downloader.buildRequestUrl ("T", {}, "A", 0.0f).toString (true);
    EXPECT_EQ (query, "https://lyrics.example/api/get?track_name=T&artist_name=A");
}

TEST (LrcLibDownloader, ReadsEachKindOfAnswer)
{
    struct Case
    {
        const char* name;
        int status;
        juce::String body;
        LrcLibDownloader::LyricType type;
        juce::String text, message;
        // Requests the server must have seen: 2 where the answer counts as not found, because that
        // is tried once more, and 1 for the others, which are final at once.
        int requests;
    };

    // An object with null lyrics and a bare number are valid JSON without lyrics, so they are
    // treated like a 404. Broken JSON, a field of the wrong kind and an empty body are failures
    // instead. The oversize body is one byte above maxReplyBytes, one byte per character, so it
    // tests the first size that is refused.
    const Case cases[] = {
        { "synced object", 200, R"({"trackName":"T","syncedLyrics":"[00:01.00]x","plainLyrics":"x"})",
          LrcLibDownloader::synced, "[00:01.00]x", "", 1 },
        { "object without lyrics", 200, R"({"trackName":"T","syncedLyrics":null,"plainLyrics":null})",
          LrcLibDownloader::notFound, "", "", 2 },
        { "not found", 404, "", LrcLibDownloader::notFound, "", "", 2 },
        { "bad request", 400, "{}", LrcLibDownloader::failure, "",
          "The lyric service could not process the song information.", 1 },
        { "server error", 503, "", LrcLibDownloader::failure, "",
          "The lyric service is temporarily unavailable. Please try again later.", 1 },
        { "other status", 418, "", LrcLibDownloader::failure, "",
          "Unable to download lyrics from the lyric service. Please try again later.", 1 },
        { "malformed JSON", 200, "{\"trackName\":", LrcLibDownloader::failure, "",
          "The lyric service returned an invalid response. Please try again later.", 1 },
        { "track name of the wrong kind", 200, R"({"trackName":5,"syncedLyrics":"x"})", LrcLibDownloader::failure, "",
          "The lyric service returned an invalid response. Please try again later.", 1 },
        { "lyrics of the wrong kind", 200, R"({"trackName":"T","syncedLyrics":[1]})", LrcLibDownloader::failure, "",
          "The lyric service returned an invalid response. Please try again later.", 1 },
        { "empty reply", 200, "", LrcLibDownloader::failure, "",
          "The lyric service returned an empty response. Please try again later.", 1 },
        { "oversize reply", 200, juce::String::repeatedString ("x", (int) LrcLibDownloader::maxReplyBytes + 1),
          LrcLibDownloader::failure, "", "The lyric service returned an unexpectedly large response.", 1 },
        { "a number", 200, "42", LrcLibDownloader::notFound, "", "", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new server for each case starts the request count at zero again.
        LocalHttpServer server ([&c] (const LocalHttpServer::Request&) { return reply (c.status, c.body); });
        ASSERT_TRUE (server.isListening());

        const auto result = lookUp (serviceAt (server));
        EXPECT_EQ (result.type, c.type);
        EXPECT_EQ (result.text, c.text);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (server.getNumRequests(), c.requests);
    }
}

TEST (LrcLibDownloader, TriesOnceMoreAfterNotFoundAndTakesTheSecondAnswer)
{
    // The look-up blocks the test's thread, so the handler has to run on another one; the counter
    // is atomic for that reason.
    std::atomic<int> calls { 0 };
    LocalHttpServer server (
        [&calls] (const LocalHttpServer::Request&)
        { return ++calls == 1 ? reply (404) : reply (200, R"({"trackName":"T","syncedLyrics":"[00:02.00]y"})"); });

    auto service = serviceAt (server);
    service.retryDelayMs = 300;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = lookUp (service);

    // The bound is 10 ms below the 300 ms delay, which leaves room for timer inaccuracy but still
    // fails if the second try goes out at once.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 290.0);
    EXPECT_EQ (result.type, LrcLibDownloader::synced);
    EXPECT_EQ (result.text, "[00:02.00]y");
    EXPECT_EQ (calls.load(), 2);
}

TEST (LrcLibDownloader, HoldsRequestsBackAsLongAsRetryAfterSays)
{
    struct Case
    {
        const char* retryAfter;
        juce::int64 seconds;
    };
    // A positive number is taken as seconds, with blanks around it ignored. Zero, a word and a
    // missing header all fall back to 60 seconds.
    const Case cases[] = { { "5", 5 }, { "1", 1 }, { "0", 60 }, { "soon", 60 }, { nullptr, 60 }, { " 7 ", 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.retryAfter != nullptr ? c.retryAfter : "(none)");
        LocalHttpServer server (
            [&c] (const LocalHttpServer::Request&)
            {
                auto response = reply (429);
                if (c.retryAfter != nullptr)
                    response.headers.set ("Retry-After", c.retryAfter);
                return response;
            });

        // Both look-ups below use this one Service: the first stores the hold in its RateLimit,
        // and the second, a new downloader, finds it there.
        const auto service = serviceAt (server);
        // Taken before the request, so it is a lower bound for the moment the reply is handled:
        // with "5" the deadline is at least 5000 ms after this.
        const auto before = juce::Time::currentTimeMillis();
        const auto first = lookUp (service);
        EXPECT_EQ (first.type, LrcLibDownloader::failure);
        EXPECT_EQ (first.message, LrcLibDownloader::makeRateLimitMessage (c.seconds));
        EXPECT_GE (service.rateLimit->getDeadline(), before + c.seconds * 1000);

        // Within the hold nothing is sent, and the message counts the seconds left.
        const auto second = lookUp (service);
        EXPECT_EQ (second.type, LrcLibDownloader::failure);
        // Only the start is compared, because the number of seconds left depends on how long the
        // first look-up took.
        EXPECT_TRUE (second.message.startsWith ("The lyric service is temporarily limiting requests."));
        EXPECT_EQ (server.getNumRequests(), 1);
    }

    EXPECT_EQ (LrcLibDownloader::makeRateLimitMessage (1),
               "The lyric service is temporarily limiting requests. Please try again in 1 second.");
    EXPECT_EQ (LrcLibDownloader::makeRateLimitMessage (5),
               "The lyric service is temporarily limiting requests. Please try again in 5 seconds.");
}

// A reply that asks for a shorter wait must not cut a longer hold short: after 5000, the call with
// 3000 changes nothing, while 9000 moves the deadline on.
TEST (LrcLibDownloader, TheHoldOnlyEverMovesLater)
{
    LrcLibDownloader::RateLimit limit;
    limit.raiseTo (5000);
    limit.raiseTo (3000);
    EXPECT_EQ (limit.getDeadline(), 5000);
    limit.raiseTo (9000);
    EXPECT_EQ (limit.getDeadline(), 9000);
}

TEST (LrcLibDownloader, ReportsAServiceThatIsNotThere)
{
    LrcLibDownloader::Service service;
    service.address = "http://127.0.0.1:" + juce::String (LocalHttpServer::findClosedPort());
    service.rateLimit = std::make_shared<LrcLibDownloader::RateLimit>();
    const auto result = lookUp (service);
    EXPECT_EQ (result.type, LrcLibDownloader::failure);
    EXPECT_EQ (result.message, "Unable to connect to the lyric service. Please check your connection and try again.");

    // Addresses lyrics may not be asked at: nothing is sent.
    service.address = "http://lyrics.example";
    EXPECT_EQ (lookUp (service).type, LrcLibDownloader::failure);
}

TEST (LrcLibDownloader, AStopEndsTheWaitBeforeTheSecondTry)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&) { return reply (404); });
    auto service = serviceAt (server);
    // Far longer than the 20 seconds allowed below, so the test passes only if the wait itself is
    // broken off.
    service.retryDelayMs = 60000;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The stop condition turns true 200 ms after the start, which is normally after the 404 has
    // arrived, so that it falls into the wait before the second try.
    LrcLibDownloader downloader (service, [started] { return juce::Time::getMillisecondCounterHiRes() - started > 200; });
    const auto result = downloader.run ("Song", {}, "Artist", 0.0f);

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20000.0);
    EXPECT_EQ (result.type, LrcLibDownloader::failure);
    EXPECT_EQ (result.message, "Downloading of lyric canceled.");
    EXPECT_EQ (server.getNumRequests(), 1);
}

TEST (LrcLibDownloader, AStalledReplyEndsWithinTheTimeOut)
{
    LocalHttpServer server (
        [] (const LocalHttpServer::Request&)
        {
            auto response = reply (200);
            response.hang = true;
            return response;
        });
    auto service = serviceAt (server);
    // Nothing else ends this look-up: the handler's reply hangs and no stop condition is given.
    // The 20 second bound below is loose, so it shows that the call returns, not how exactly the
    // time-out is kept.
    service.connectionTimeoutMs = 1500;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = lookUp (service);
    EXPECT_EQ (result.type, LrcLibDownloader::failure);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20000.0);
}
