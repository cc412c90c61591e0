/*
 * Runs VerdantaServer against an HTTP server on the loopback interface and checks both what is
 * sent and what the caller can read afterwards. A product request takes two steps: a POST to
 * /apitoken trades the account for a token, then a GET for the product carries that token. The
 * usual test gives the server a handler, builds a client on its base URL, makes one request and
 * reads the status, body and error text the client kept. Others cover cancelling, the notice shown
 * to the user and password scrambling.
 */
#include "document/Utf8Text.h"
#include "support/LocalHttpServer.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "update/VerdantaServer.h"

#include <gtest/gtest.h>

#include <thread>

using lyrevale::test::LocalHttpServer;

namespace
{
const juce::String accountUser = "updates@verdanta.test";
// Ampersand, space and equals sign all have a meaning in a form body, so this password arrives
// intact only if the client escapes it.
const juce::String accountPassword = "p&ss w=";

// The password goes in scrambled because the client unscrambles what it finds here before sending;
// a plain one would reach the server altered.
DeploymentConfig::UpdateService serviceAt (const juce::String& address, int timeoutMs = 10000)
{
    DeploymentConfig::UpdateService service;
    service.address = address;
    service.user = accountUser;
    service.scrambledPassword = VerdantaServer::scramblePassword (accountPassword);
    service.connectionTimeoutMs = timeoutMs;
    return service;
}

// A service that issues the token "tok-123" and answers the product request as told.
LocalHttpServer::Handler tokenThen (LocalHttpServer::Response productReply)
{
    // The reply is captured by value because the handler runs after the parameter has gone. Paths
    // other than /apitoken all get it, so a stray extra request is answered as well and shows in
    // the count.
    return [productReply] (const LocalHttpServer::Request& request)
    {
        if (request.path == "/apitoken")
            return LocalHttpServer::Response { 200, R"({"auth_token":"tok-123"})", {}, false };
        return productReply;
    };
}
} // namespace

TEST (VerdantaServer, SendsTheCredentialInTheTokenBodyAndTheTokenInAHeaderNeverInAnAddress)
{
    LocalHttpServer server (tokenThen ({ 200, R"({"version":"5.2.1"})", {}, false }));
    ASSERT_TRUE (server.isListening());

    VerdantaServer client (serviceAt (server.getBaseUrl()));
    client.requestProductInfo ("LVPRO", "5.2.0", "w", false);

    EXPECT_EQ (client.getStatusCode(), 200);
    EXPECT_EQ (client.getResponseBody(), R"({"version":"5.2.1"})");
    EXPECT_TRUE (client.getErrorText().isEmpty());

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);

    const auto& token = requests[0];
    EXPECT_EQ (token.method, "POST");
    EXPECT_EQ (token.path, "/apitoken");
    EXPECT_TRUE (token.query.isEmpty()) << "no credential in the address: " << token.query;
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (token.body, "username"), accountUser);
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (token.body, "password"), accountPassword)
        << "the scrambled password is restored just before it is sent";
    EXPECT_TRUE (token.getHeader ("Content-Type").startsWith ("application/x-www-form-urlencoded"));
    EXPECT_EQ (token.getHeader ("Accept"), "application/json");

    const auto& product = requests[1];
    EXPECT_EQ (product.method, "GET");
    EXPECT_EQ (product.path, "/api/v1/product/LVPRO");
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (product.query, "platform_tag"), "w");
    EXPECT_FALSE (product.query.contains ("tok-123")) << "the token stays out of the address";
    EXPECT_EQ (product.getHeader ("Authorization"), "Bearer tok-123");
    EXPECT_EQ (product.getHeader ("Accept"), "application/json");
}

TEST (VerdantaServer, WithoutAUsableTokenSendsNoProductRequest)
{
    struct Case
    {
        const char* name;
        int status;
        const char* body;
    };
    // In the case with a line break the server sends JSON escapes, which parsing turns into a real
    // carriage return and line feed. Put into the Authorization header, they would end it and
    // begin another.
    const Case cases[] = {
        { "empty token", 200, R"({"auth_token":""})" },
        { "not JSON", 200, "auth_token=abc" },
        { "JSON array", 200, R"(["auth_token","abc"])" },
        { "token not a string", 200, R"({"auth_token":12345})" },
        { "no such member", 200, R"({"token":"abc"})" },
        { "token that would break the header", 200, R"({"auth_token":"abc\r\nX-Evil: 1"})" },
        { "refused with an error status", 401, R"({"error":"bad account"})" },
    };

    for (const auto& c : cases)
    {
        // A fresh server for each case starts the count at zero, so one request means the client
        // stopped after the token step. Holding c by reference is fine, as the server goes before
        // the loop moves on.
        LocalHttpServer server (
            [&c] (const LocalHttpServer::Request&) {
                return LocalHttpServer::Response { c.status, c.body, {}, false };
            });
        VerdantaServer client (serviceAt (server.getBaseUrl()));
        client.requestProductInfo ("LVPRO", "5.2.0", "w", false);

        EXPECT_EQ (server.getNumRequests(), 1) << c.name;
        EXPECT_EQ (client.getErrorText(), "Unable to contact Verdanta server, please try again later.") << c.name;
        // This is 200 in all but the last case although the request failed, so the status alone
        // does not tell success.
        EXPECT_EQ (client.getStatusCode(), c.status) << c.name << ": the caller sees the token request's status";
        EXPECT_TRUE (client.getResponseBody().isEmpty()) << c.name;
    }
}

TEST (VerdantaServer, KeepsTheProductReplyAsItCameWithoutFollowingRedirects)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Response reply;
        int status;
        juce::String body;
    };
    // The address is relative, so a client that followed it would come back to this same server
    // and push the count past 2.
    juce::StringPairArray elsewhere;
    elsewhere.set ("Location", "/somewhere-else");
    const Case cases[] = {
        { "no newer version", { 204, {}, {}, false }, 204, {} },
        { "see other, with a body",
          { 303, R"({"version":"5.3.0"})", elsewhere, false },
          303,
          R"({"version":"5.3.0"})" },
        { "server error", { 500, "oops", {}, false }, 500, "oops" },
    };

    for (const auto& c : cases)
    {
        LocalHttpServer server (tokenThen (c.reply));
        VerdantaServer client (serviceAt (server.getBaseUrl()));
        client.requestProductInfo ("LVPRO", "5.2.0", "w", false);

        EXPECT_EQ (client.getStatusCode(), c.status) << c.name;
        EXPECT_EQ (client.getResponseBody(), c.body) << c.name;
        EXPECT_EQ (server.getNumRequests(), 2) << c.name << ": nothing follows a redirect";
    }
}

TEST (VerdantaServer, AReplyThatIsNotUtf8IsReadACharacterAByte)
{
    // The framework keeps such bytes as they are and then miscounts the string: the update check's
    // log line, cut from the body, read past its end.
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
    };
    // The bytes 0xe0 0x8a 0x8a work out to 0x28a, which fits in two bytes, so the three-byte form
    // is overlong. 0xf0 announces four bytes but is the last one. 0xed 0xa0 0x80 works out to
    // 0xd800, a surrogate, which UTF-8 does not allow.
    const Case cases[] = {
        { "a Latin-1 letter", { 'c', 'a', 'f', 0xe9, '!' } },
        { "an overlong sequence", { '{', 0xe0, 0x8a, 0x8a, '}' } },
        { "a sequence cut off at the end", { 'o', 'o', 'p', 's', 0xf0 } },
        { "a surrogate", { 0xed, 0xa0, 0x80 } },
    };

    for (const auto& c : cases)
    {
        LocalHttpServer::Response reply { 500, {}, {}, false };
        reply.rawBody.append (c.bytes.data(), c.bytes.size());
        LocalHttpServer server (tokenThen (reply));
        VerdantaServer client (serviceAt (server.getBaseUrl()));
        client.requestProductInfo ("LVPRO", "5.2.0", "w", false);

        // Each byte becomes the character with the same code: 0xe9 turns into U+00E9. The five
        // bytes of the first case thus give five characters, but six bytes when written as UTF-8.
        juce::String expected;
        for (const auto byte : c.bytes)
            expected += juce::String::charToString ((juce::juce_wchar) byte);
        const auto& body = client.getResponseBody();
        EXPECT_EQ (client.getStatusCode(), 500) << c.name;
        EXPECT_EQ (body, expected) << c.name;
        EXPECT_TRUE (Utf8Text::isWellFormed (std::string_view (body.toRawUTF8(), body.getNumBytesAsUTF8())))
            << c.name;
    }
}

TEST (VerdantaServer, ReportsStatusZeroWhenNothingAnswers)
{
    VerdantaServer client (serviceAt ("http://127.0.0.1:" + juce::String (LocalHttpServer::findClosedPort())));
    client.requestProductInfo ("LVPRO", "5.2.0", "w", false);

    EXPECT_EQ (client.getStatusCode(), 0);
    EXPECT_TRUE (client.getResponseBody().isEmpty());
    EXPECT_EQ (client.getErrorText(), "Unable to contact Verdanta server, please try again later.");
}

TEST (VerdantaServer, CancelEndsARequestThatTheServerLeavesHanging)
{
    LocalHttpServer server (
        [] (const LocalHttpServer::Request&) {
            return LocalHttpServer::Response { 200, {}, {}, true };
        });

    // A time-out far beyond the wait below: only cancel() can end the request in time.
    VerdantaServer client (serviceAt (server.getBaseUrl(), 60000));
    juce::WaitableEvent finished;
    // With false as its last argument requestProductInfo() blocks until the request is over, so it
    // runs on its own thread and leaves this one free to cancel.
    std::thread requester (
        [&]
        {
            client.requestProductInfo ("LVPRO", "5.2.0", "w", false);
            finished.signal();
        });

    // Waiting for the server to have the token request makes cancel() meet a request under way,
    // not one yet to start.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return server.getNumRequests() == 1; }, 10000));
    client.cancel();
    const auto ended = finished.wait (20000);
    requester.join();

    EXPECT_TRUE (ended);
    EXPECT_EQ (client.getStatusCode(), 0);
    EXPECT_EQ (server.getNumRequests(), 1) << "no product request after a cancelled token request";
}

TEST (VerdantaServer, AnAsynchronousRequestRefusedWith400IsReportedToTheUser)
{
    lyrevale::test::TestAppContext context;
    LocalHttpServer server (
        [] (const LocalHttpServer::Request&) {
            return LocalHttpServer::Response { 400, R"({"error":"no"})", {}, false };
        });

    VerdantaServer client (serviceAt (server.getBaseUrl()));
    client.requestProductInfo ("LVPRO", "5.2.0", "w", true);

    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    // The call above does not wait for the reply, so messages are pumped until the notice has been
    // recorded.
    ASSERT_TRUE (
        lyrevale::test::pumpMessagesUntil ([&] { return !context.dialogs.shownOfKind (Kind::notice).empty(); }, 10000));
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Lyrevale ERROR");
    EXPECT_EQ (notices[0].message, "Unable to contact Verdanta server, please try again later.");
}

TEST (VerdantaServer, ScramblesThePasswordByPositionAndBack)
{
    // Each character is lowered by its position, counted from 0: a less 0, b less 1 and c less 2
    // all give a. Unscrambling adds the position back.
    EXPECT_EQ (VerdantaServer::scramblePassword ("abc"), juce::String ("aaa"));
    EXPECT_EQ (VerdantaServer::unscramblePassword ("aaa"), "abc");

    for (const auto* password : { "s3cr3t!", "p&ss w=", "\xc3\xa9t\xc3\xa9-2026" })
    {
        const auto text = juce::String::fromUTF8 (password);
        const auto scrambled = VerdantaServer::scramblePassword (text);
        // The first character never changes, as its position is 0. The later ones make the
        // difference, so a password of one character would fail this check.
        EXPECT_NE (scrambled, text);
        EXPECT_EQ (VerdantaServer::unscramblePassword (scrambled), text);
    }

    // The string is an exclamation mark and 39 spaces. At position 32 a space, code 32, would come
    // down to 0, the string terminator, so the result is empty as a whole and not cut short.
    EXPECT_TRUE (VerdantaServer::scramblePassword (juce::String::charToString (0x21).paddedRight (' ', 40)).isEmpty())
        << "a character whose code is not above its position cannot be stored";
}

// A reply that does not end would grow the program without bound: each reply is read up to its cap
// and a longer one counts as missing.
TEST (VerdantaServer, RepliesBeyondTheirCapAreNotKept)
{
    // Beyond both caps; far larger replies can make the loopback stream fail before a byte arrives.
    const auto huge = juce::String::repeatedString ("x", 100 * 1024);
    struct Case
    {
        const char* name;
        juce::String tokenReply;
        juce::String productReply;
        bool expectToken;
    };
    // Both oversized replies are complete JSON with a usable value at the front, so only their
    // length can be the reason they are dropped.
    const Case cases[] = {
        { "endless token reply", R"({"auth_token":"tok-123","pad":")" + huge + "\"}", R"({"version":"5.3.0"})", false },
        { "endless release reply", R"({"auth_token":"tok-123"})", R"({"version":"5.3.0","pad":")" + huge + "\"}", true },
    };

    for (const auto& c : cases)
    {
        LocalHttpServer server (
            [&c] (const LocalHttpServer::Request& request)
            {
                return LocalHttpServer::Response { 200, request.path == "/apitoken" ? c.tokenReply : c.productReply,
                                                   {}, false };
            });
        VerdantaServer client (serviceAt (server.getBaseUrl()));
        client.requestProductInfo ("LVPRO", "5.2.0", "w", false);

        EXPECT_TRUE (client.wasReplyTooLarge()) << c.name;
        EXPECT_TRUE (client.getResponseBody().isEmpty()) << c.name;
        // An oversized token reply counts as no token and sets the error text. An oversized
        // product reply leaves that text empty, so there the caller has to ask wasReplyTooLarge().
        EXPECT_EQ (client.getErrorText().isEmpty(), c.expectToken) << c.name;
    }
}
