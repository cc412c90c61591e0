#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace lyrevale::test
{
/** A small HTTP/1.1 server on 127.0.0.1 for tests of the program's web clients. It listens on a
    free port from construction on and answers one connection at a time from its own thread with
    what the handler returns; every request is recorded.
*/
class LocalHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;  ///< without the query
        juce::String query; ///< after "?", still encoded
        juce::StringPairArray headers;
        juce::String body;

        /** A header's value, by a name in any case. */
        juce::String getHeader (const juce::String& name) const;

        /** A parameter of the query or of a form body, decoded. */
        static juce::String getFormValue (const juce::String& encoded, const juce::String& name);
    };

    struct Response
    {
        int status = 200;
        juce::String body;
        juce::StringPairArray headers;

        /** Keep the connection open without answering, until the client gives up or the server stops. */
        bool hang = false;

        /** Bytes sent as the body in place of `body` when not empty: replies that are not UTF-8. */
        juce::MemoryBlock rawBody;
    };

    using Handler = std::function<Response (const Request&)>;

    explicit LocalHttpServer (Handler handler);
    ~LocalHttpServer() override;

    bool isListening() const noexcept { return port > 0; }
    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:" + the port. */
    juce::String getBaseUrl() const;

    std::vector<Request> getRequests() const;
    int getNumRequests() const;

    /** A port on 127.0.0.1 where nothing listens (it was free a moment ago). */
    static int findClosedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    static bool readRequest (juce::StreamingSocket& connection, Request& request);
    static void writeResponse (juce::StreamingSocket& connection, const Response& response);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;

    mutable juce::CriticalSection lock;
    std::vector<Request> requests;
};
} // namespace lyrevale::test
