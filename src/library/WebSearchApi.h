#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Looks a text up in an on-line encyclopedia through its OpenSearch interface ("<service>/w/api.php")
    and keeps the address of the first article found.

    The service's origin comes from the deployment ("webSearchService"); it must be "https", or "http"
    on this machine. A search asks for the qualified text first and, when that finds nothing, for the
    primary text. Replies are read up to maxReplyBytes; a longer one counts as no reply.

    search() runs either on the calling thread (it then returns when done) or on the thread
    "web-search"; in that mode onFinished is called on the message thread afterwards, unless the object
    has been destroyed. The destructor stops a running search. Create, start, read and destroy on one
    thread (the message thread for the background mode).
*/
class WebSearchApi : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** `serviceAddress`: the encyclopedia's origin, e.g. "https://en.wikipedia.org" (no trailing "/"). */
    explicit WebSearchApi (juce::String serviceAddress);
    ~WebSearchApi() override;

    /** Stores the texts and runs the search (see the class comment); nothing happens while one runs. */
    void search (const juce::String& primaryText, const juce::String& qualifiedText, bool inBackground);

    /** Called on the message thread when a background search has ended. */
    std::function<void()> onFinished;

    /** The first article's address; empty when nothing was found. Read after the search ended. */
    const juce::String& getResultLink() const noexcept { return resultLink; }

    /** Empty, or "No search results found for " and the primary text. */
    const juce::String& getErrorText() const noexcept { return errorText; }

    /** The HTTP status of the last request (0 when none was answered). */
    int getStatusCode() const noexcept { return statusCode.load(); }

    /** True while a background search runs. */
    bool isSearching() const { return isThreadRunning(); }

    /** The request for one text: action, search, limit, namespace and format as parameters. */
    juce::URL buildQueryUrl (const juce::String& text) const;

    /** Asks the service for one text and returns the first link of its reply (empty when none). */
    juce::String queryOpenSearch (const juce::String& text);

    /** The text of the first "Url" of the first "Item" of a "Section" under a "SearchSuggestion" root;
        empty for anything else. Any text is accepted as input.
    */
    static juce::String parseFirstLink (const juce::String& replyText);

    /** True when a found link may be handed to the browser: an "https" address on the service's own
        host (and port), or, for a service on this machine over "http", an address of that service.
    */
    static bool isOpenableLink (const juce::String& link, const juce::String& serviceAddress);

    /** True for an address that may be asked: "https", or "http" on this machine. */
    static bool isUsableService (const juce::String& serviceAddress);

    static constexpr juce::int64 maxReplyBytes = 1024 * 1024;
    static constexpr int connectionTimeoutMs = 10000;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void runSearch();
    juce::String downloadReply (const juce::URL& url);

    const juce::String service;
    juce::String primary, qualified, resultLink, errorText;
    std::atomic<int> statusCode { 0 };
    bool background = false;

    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebSearchApi)
};
