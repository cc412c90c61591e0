#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Looks a song's lyrics up at the lyrics service: one HTTP GET of "<address>/api/get" with the
    track, album, artist and duration, the reading of its JSON reply (synchronised lyrics preferred,
    plain lyrics else), one more try three seconds after a "not found", and the service's rate limit
    (a 429 answer's "Retry-After" holds every further request back until it has passed).

    run() does the whole lookup on the calling thread and returns its outcome; the lyric download
    job calls it on a job-pool worker, never on the message thread. Replies are capped at
    maxReplyBytes; a connection that stalls longer than the service's time-out ends the request.
*/
class LrcLibDownloader
{
public:
    /** What a lookup found. */
    enum LyricType
    {
        failure = -2,  ///< network, service, reply or cancel; the message says which
        busy = -1,     ///< nothing was sent
        notFound = 0,  ///< the service has no lyrics for the song
        synced = 1,    ///< LRC text
        plain = 2      ///< plain text
    };

    /** The process-wide hold of the service's rate limit: milliseconds since 1970 before which no
        request is sent. Safe from any thread; it only ever moves later.
    */
    class RateLimit
    {
    public:
        juce::int64 getDeadline() const noexcept { return deadline.load(); }
        void raiseTo (juce::int64 newDeadline) noexcept;

        /** The one all downloads share unless a service names another. */
        static std::shared_ptr<RateLimit> getShared();

    private:
        std::atomic<juce::int64> deadline { 0 };
    };

    /** Where and how to ask. */
    struct Service
    {
        juce::String address;             ///< origin of the service, without a trailing "/"
        juce::String makerSite;           ///< the maker's web address, named in the User-Agent
        int connectionTimeoutMs = 10000;  ///< also the longest a reply may stall
        int retryDelayMs = 3000;          ///< wait before the second try after "not found"
        std::shared_ptr<RateLimit> rateLimit; ///< none: the shared one

        /** An "https" address, or an "http" one on this machine. */
        bool isUsable() const;
    };

    struct Result
    {
        LyricType type = notFound;
        juce::String text;    ///< the lyrics for synced and plain
        juce::String message; ///< for failure: what the user is told
    };

    /** What a reply's JSON holds: the type (notFound when nothing usable) and the text. Throws
        std::exception for text that is not JSON or a member of the wrong kind.
    */
    static Result parseReply (const juce::String& json);

    /** Replies longer than this are refused whole. */
    static constexpr juce::int64 maxReplyBytes = 2097152;

    /** `shouldStop` (may be empty) is asked while connecting, reading and waiting; true cancels. */
    explicit LrcLibDownloader (Service service, std::function<bool()> shouldStop = {});

    /** Looks the lyrics up (empty texts and a duration of 0 or less are not sent). */
    Result run (const juce::String& track, const juce::String& album, const juce::String& artist, float durationSeconds);

    /** The request's address for these texts. */
    juce::URL buildRequestUrl (const juce::String& track, const juce::String& album, const juce::String& artist,
                               float durationSeconds) const;

    /** The HTTP status of the last request (0 when none was answered). */
    int getLastStatusCode() const noexcept { return statusCode; }

    /** "The lyric service is temporarily limiting requests. Please try again in N second(s)." */
    static juce::String makeRateLimitMessage (juce::int64 seconds);

private:
    Result attempt (const juce::String& track, const juce::String& album, const juce::String& artist,
                    float durationSeconds);
    Result request (const juce::URL& url, juce::String& reply);
    bool stopRequested() const;
    bool waitForRetry();

    Service service;
    std::function<bool()> shouldStop;
    int statusCode = 0;
};
