/*
 * Exercises the search client in two ways: its static functions are given literal replies and
 * links, and whole searches run against a local HTTP server whose handler decides each reply. The
 * helpers nest: item makes one entry, suggestion wraps entries into a reply document, and reply
 * puts that into an HTTP response. A search started with false as its last argument can be read as
 * soon as the call returns, while one started with true needs the message loop pumped before
 * onFinished runs. Where a test has both, the server is declared before the client and so outlives
 * it.
 */
#include "document/SafeXml.h"
#include "library/WebSearchApi.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using lyrevale::test::LocalHttpServer;

namespace
{
// The body is inserted as raw markup, so a caller can pass several items, an item without a Url,
// or nothing. An empty body gives a well-formed reply with an empty Section, which stands for
// "nothing found".
juce::String suggestion (const juce::String& sectionBody)
{
    return "<?xml version=\"1.0\"?><SearchSuggestion xmlns=\"http://opensearch.org/searchsuggest2\" version=\"2.0\">"
           "<Query xml:space=\"preserve\">q</Query><Section>"
           + sectionBody + "</Section></SearchSuggestion>";
}

// The url is not escaped. The document type case below depends on that: its "&a;" has to reach the
// parser as an entity reference, not as text.
juce::String item (const juce::String& url)
{
    return "<Item><Text xml:space=\"preserve\">Text</Text><Url xml:space=\"preserve\">" + url + "</Url></Item>";
}

LocalHttpServer::Response reply (int status, const juce::String& body)
{
    LocalHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}
} // namespace

TEST (WebSearchApi, TakesTheFirstUrlOfASearchSuggestionOnly)
{
    // An item without a Url is passed over, so the third reply yields the link of its second item.
    // Another root element, JSON, a document type declaration and an empty reply all give an empty
    // link.
    const struct
    {
        juce::String reply, link;
    } cases[] {
        { suggestion (item ("https://wiki.example/wiki/First") + item ("https://wiki.example/wiki/Second")),
          "https://wiki.example/wiki/First" },
        { suggestion (""), "" },
        { suggestion ("<Item><Text>no address</Text></Item>" + item ("https://wiki.example/wiki/Later")),
          "https://wiki.example/wiki/Later" },
        { "<Other><Section>" + item ("https://wiki.example/wiki/X") + "</Section></Other>", "" },
        { "[\"q\",[\"Text\"],[\"\"],[\"https://wiki.example/wiki/X\"]]", "" },
        { "<!DOCTYPE x [<!ENTITY a \"b\">]>" + suggestion (item ("https://wiki.example/&a;")), "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WebSearchApi::parseFirstLink (c.reply), c.link) << c.reply;
}

TEST (WebSearchApi, OpensOnlyHttpsAddressesOnTheServicesHost)
{
    const struct
    {
        const char* link;
        const char* service;
        bool openable;
    } cases[] {
        { "https://wiki.example/wiki/Song", "https://wiki.example", true },
        { "https://WIKI.example:443/wiki/Song", "https://wiki.example", true },
        { "http://wiki.example/wiki/Song", "https://wiki.example", false },
        { "https://evil.example/wiki/Song", "https://wiki.example", false },
        { "https://wiki.example.evil.example/x", "https://wiki.example", false },
        { "https://wiki.example@evil.example/x", "https://wiki.example", false },
        { "https://wiki.example:8443/x", "https://wiki.example", false },
        { "file:///etc/passwd", "https://wiki.example", false },
        { "javascript:alert(1)", "https://wiki.example", false },
        { "https://wiki.example/a b", "https://wiki.example", false },
        { "https://wiki.example/wiki/Song", "http://wiki.example", false },
        { "http://127.0.0.1:8080/wiki/Song", "http://127.0.0.1:8080", true },
        { "http://127.0.0.1:9090/wiki/Song", "http://127.0.0.1:8080", false },
        { "https://wiki.example/wiki/Song", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WebSearchApi::isOpenableLink (c.link, c.service), c.openable) << c.link << " from " << c.service;

    // Plain http is accepted for localhost but not for another host. The offline client in the
    // failure test relies on the second half of this rule.
    EXPECT_TRUE (WebSearchApi::isUsableService ("https://wiki.example"));
    EXPECT_TRUE (WebSearchApi::isUsableService ("http://localhost:1234"));
    EXPECT_FALSE (WebSearchApi::isUsableService ("http://wiki.example"));
    EXPECT_FALSE (WebSearchApi::isUsableService ("ftp://wiki.example"));
}

TEST (WebSearchApi, AsksForTheQualifiedTextFirstAndThenThePrimaryText)
{
    // The qualified query gets status 200 and an empty Section, so it is the missing link that
    // causes the second request, not a failed transfer.
    LocalHttpServer server ([] (const LocalHttpServer::Request& request)
                            {
                                const auto search = LocalHttpServer::Request::getFormValue (request.query, "search");
                                return reply (200, suggestion (search == "Song" ? item ("https://wiki.example/wiki/Song")
                                                                                : juce::String()));
                            });
    ASSERT_TRUE (server.isListening());

    // The extra slash must not be doubled: the path expected below is still "/w/api.php".
    WebSearchApi api (server.getBaseUrl() + "/");
    // The primary text is the first argument although it is asked for last.
    api.search ("Song", "Song Band song", false);
    EXPECT_EQ (api.getResultLink(), "https://wiki.example/wiki/Song");
    EXPECT_TRUE (api.getErrorText().isEmpty());
    EXPECT_EQ (api.getStatusCode(), 200);

    const auto requests = server.getRequests();
    // Must stop the test on a mismatch, because requests[0] and requests[1] are indexed below.
    ASSERT_EQ (requests.size(), 2u);
    const std::pair<const char*, const char*> expected[] { { "action", "opensearch" }, { "limit", "1" },
                                                           { "namespace", "0" }, { "format", "xml" } };
    for (const auto& request : requests)
    {
        EXPECT_EQ (request.method, "GET");
        EXPECT_EQ (request.path, "/w/api.php");
        for (const auto& [name, value] : expected)
            EXPECT_EQ (LocalHttpServer::Request::getFormValue (request.query, name), value) << name;
    }
    // The spaces have to survive the encoding of the query string and its decoding by the server.
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (requests[0].query, "search"), "Song Band song");
    EXPECT_EQ (LocalHttpServer::Request::getFormValue (requests[1].query, "search"), "Song");
}

TEST (WebSearchApi, ErrorsEmptyAndOverlongRepliesFindNothing)
{
    // This reply would yield a link by itself, so in the 500 and 404 rows only the status can
    // prevent one. In the last row only the size can: the padding alone is maxReplyBytes long,
    // which puts the body over the limit by the length of found, and trailing spaces leave the XML
    // well formed.
    const juce::String found = suggestion (item ("https://wiki.example/wiki/Song"));
    const struct
    {
        int status;
        juce::String body;
    } cases[] {
        { 500, found },
        { 404, found },
        { 200, "" },
        { 200, found + juce::String::repeatedString (" ", (int) WebSearchApi::maxReplyBytes) },
    };
    for (const auto& c : cases)
    {
        // A new server for each row starts the request count at zero.
        LocalHttpServer server ([&c] (const LocalHttpServer::Request&) { return reply (c.status, c.body); });
        ASSERT_TRUE (server.isListening());
        WebSearchApi api (server.getBaseUrl());
        api.search ("Song", "Song Band song", false);
        EXPECT_TRUE (api.getResultLink().isEmpty()) << c.status << " " << c.body.length();
        EXPECT_EQ (api.getErrorText(), "No search results found for Song");
        // A failed first query does not end the search; the primary text is still asked for, which
        // makes two requests.
        EXPECT_EQ (server.getNumRequests(), 2);
    }

    // Without a usable service nothing is asked.
    WebSearchApi offline ("http://wiki.example");
    offline.search ("Song", "Song song", false);
    EXPECT_EQ (offline.getErrorText(), "No search results found for Song");
}

TEST (WebSearchApi, ABackgroundSearchReportsOnTheMessageThreadAndStopsWhenDestroyed)
{
    LocalHttpServer server ([] (const LocalHttpServer::Request&)
                            { return reply (200, suggestion (item ("https://wiki.example/wiki/Song"))); });
    ASSERT_TRUE (server.isListening());

    WebSearchApi api (server.getBaseUrl());
    bool finished = false;
    // Set before the search starts, so that the report cannot be missed.
    api.onFinished = [&]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        finished = true;
    };
    api.search ("Song", "Song song", true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return finished; }, 20000));
    EXPECT_EQ (api.getResultLink(), "https://wiki.example/wiki/Song");

    // A search that hangs ends with its object, without reporting.
    LocalHttpServer hanging ([] (const LocalHttpServer::Request&)
                             {
                                 LocalHttpServer::Response response;
                                 response.hang = true;
                                 return response;
                             });
    bool reported = false;
    {
        // The inner scope destroys the client while its request is still open. The flag and the
        // hanging server are declared outside it because both must outlive the client.
        WebSearchApi stuck (hanging.getBaseUrl());
        stuck.onFinished = [&] { reported = true; };
        stuck.search ("Song", "Song song", true);
        // Waits until the request has arrived; otherwise the client might be destroyed before its
        // search had really begun.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return hanging.getNumRequests() > 0; }, 20000));
        EXPECT_TRUE (stuck.isSearching());
    }
    // Runs whatever was posted before the destruction, so a late report would show in the flag.
    lyrevale::test::drainPostedMessages();
    EXPECT_FALSE (reported);
}

TEST (WebSearchApi, RepliesThatAreNotWellFormedUtf8AreReadSafely)
{
    // Fuzzing findings: bytes that are not UTF-8 reached the XML parser, which read past them; a reply
    // that ends inside a hexadecimal character reference, which the parser also reads past; and one
    // whose references hold letters, which it adds up into something that is no character; and a bare
    // '&', whose text up to the next ';' it parses again as markup.
    for (const auto* name : { "opensearch_reply-malformed-utf8.xml", "opensearch_reply-open-hex-reference-at-the-end.xml",
                              "opensearch_reply-letters-in-a-character-reference.xml",
                              "opensearch_reply-bare-ampersand-before-a-reference.xml" })
    {
        juce::MemoryBlock input;
        // A missing fixture must fail here, since an empty input would also give an empty link and
        // pass the check below.
        ASSERT_TRUE (lyrevale::test::getFixtureDir().getChildFile ("fuzz-regressions").getChildFile (name).loadFileAsData (input))
            << name;
        EXPECT_TRUE (WebSearchApi::parseFirstLink (SafeXml::textFromBytes (input.getData(), input.getSize())).isEmpty())
            << name;
    }
}
