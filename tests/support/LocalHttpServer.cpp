/*
 * Accepts loopback connections on a background thread and takes each through reading, recording,
 * handling and replying before it accepts the next, so a hanging reply holds up later clients. The
 * request list is shared with the test's threads and guarded by a lock. The port is fixed before
 * the thread starts and stays 0 when listening fails, in which case the thread ends at once. Waits
 * are cut into short slices so that the exit flag is noticed, except while a request is being
 * read.
 */
#include "support/LocalHttpServer.h"

#include <sys/socket.h>

namespace lyrevale::test
{
namespace detail
{
juce::String reasonPhrase (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}
} // namespace detail

juce::String LocalHttpServer::Request::getHeader (const juce::String& name) const
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].equalsIgnoreCase (name))
            return headers.getAllValues()[i];
    return {};
}

juce::String LocalHttpServer::Request::getFormValue (const juce::String& encoded, const juce::String& name)
{
    // The first pair with the name wins, and a missing name gives an empty string. Plus signs
    // become spaces before the escapes are decoded, so "a%2Bb+c" yields "a+b c" and an escaped
    // plus survives.
    for (const auto& pair : juce::StringArray::fromTokens (encoded, "&", {}))
        if (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)) == name)
            return juce::URL::removeEscapeChars (
                pair.fromFirstOccurrenceOf ("=", false, false).replaceCharacter ('+', ' '));
    return {};
}

LocalHttpServer::LocalHttpServer (Handler handlerToUse)
    : juce::Thread ("LocalHttpServer")
    , handler (std::move (handlerToUse))
{
    // Port 0 asks the system for a free port; the real number is known only after binding.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();
    startThread();
}

LocalHttpServer::~LocalHttpServer()
{
    signalThreadShouldExit();
    listener.close();
    // The limit exceeds the 5 s that a single wait in readRequest can last without looking at the
    // exit flag.
    stopThread (10000);
}

juce::String LocalHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

int LocalHttpServer::getNumRequests() const
{
    const juce::ScopedLock sl (lock);
    return (int) requests.size();
}

int LocalHttpServer::findClosedPort()
{
    juce::StreamingSocket socket;
    if (!socket.createListener (0, "127.0.0.1"))
        return 0;
    const auto freePort = socket.getBoundPort();
    socket.close();
    return freePort;
}

void LocalHttpServer::run()
{
    while (!threadShouldExit() && port > 0)
    {
        // A timeout comes back here every 50 ms to test the exit flag; waiting for a connection
        // directly would block.
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection != nullptr)
            serve (*connection);
    }
}

void LocalHttpServer::serve (juce::StreamingSocket& connection)
{
    Request request;
    if (!readRequest (connection, request))
        return;

    {
        // Recorded before the handler runs, so a request is already counted when its reply
        // arrives. The lock is released first, leaving other threads free to query while the
        // handler works.
        const juce::ScopedLock sl (lock);
        requests.push_back (request);
    }

    const auto response = handler != nullptr ? handler (request) : Response {};
    if (response.hang)
    {
        // Until the client closes its end (a read then returns 0) or the server stops.
        char scratch[256];
        while (!threadShouldExit())
        {
            const auto ready = connection.waitUntilReady (true, 50);
            if (ready < 0 || (ready == 1 && connection.read (scratch, sizeof (scratch), false) <= 0))
                break;
        }
        return;
    }

    writeResponse (connection, response);

    // Close gently: end our side, then wait (briefly) for the client to end its own. Closing a socket
    // with the client's bytes still unread resets the connection, and a reset can throw away reply
    // bytes the client has not read yet.
    ::shutdown (connection.getRawSocketHandle(), SHUT_WR);
    char scratch[256];
    // At most 40 rounds of up to 50 ms, so a client that never closes delays the next connection
    // by no more than about 2 s.
    for (int waited = 0; waited < 2000 && !threadShouldExit(); waited += 50)
    {
        const auto ready = connection.waitUntilReady (true, 50);
        if (ready < 0 || (ready == 1 && connection.read (scratch, sizeof (scratch), false) <= 0))
            break;
    }
}

bool LocalHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
{
    juce::MemoryBlock received;
    int headerEnd = -1;
    char buffer[4096];

    auto readSome = [&]
    {
        // Fails after 5 s of silence, on an error or when the client closes; otherwise it appends
        // whatever has arrived, without waiting for a full buffer.
        if (connection.waitUntilReady (true, 5000) != 1)
            return false;
        const auto n = connection.read (buffer, sizeof (buffer), false);
        if (n <= 0)
            return false;
        received.append (buffer, (size_t) n);
        return true;
    };

    while (headerEnd < 0)
    {
        if (!readSome())
            return false;
        // The whole buffer is searched again after each read because the blank line may be split
        // between two reads.
        headerEnd = received.toString().indexOf ("\r\n\r\n");
    }

    const auto text = received.toString();
    const auto lines = juce::StringArray::fromLines (text.substring (0, headerEnd));
    // "GET /songs?id=3 HTTP/1.1" gives method "GET", path "/songs" and query "id=3". Missing
    // tokens read as empty strings.
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});
    request.method = requestLine[0];
    const auto target = requestLine[1];
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);

    // Splitting at the first colon keeps later ones in the value, as in "Host: name:80". A
    // repeated header keeps its last value.
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].containsChar (':'))
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // Skips the four bytes of the blank line. The index counts characters but serves as a byte
    // offset, which requires an ASCII head.
    const auto bodyStart = (size_t) headerEnd + 4;
    const auto length = request.getHeader ("Content-Length").getIntValue();
    // Without a Content-Length the value is 0 and nothing more is read. A body cut short is kept
    // as far as it came, and the request still counts.
    while (received.getSize() < bodyStart + (size_t) length)
        if (!readSome())
            break;

    if (received.getSize() > bodyStart)
        request.body = juce::String::fromUTF8 (static_cast<const char*> (received.getData()) + bodyStart,
                                               (int) (received.getSize() - bodyStart));
    return true;
}

void LocalHttpServer::writeResponse (juce::StreamingSocket& connection, const Response& response)
{
    juce::String head;
    head << "HTTP/1.1 " << response.status << " " << detail::reasonPhrase (response.status) << "\r\n";
    head << "Connection: close\r\n";
    // Sizes are taken in bytes, not characters: "é" adds 2 to Content-Length.
    juce::MemoryBlock body (response.rawBody);
    if (body.isEmpty())
        body.append (response.body.toRawUTF8(), response.body.getNumBytesAsUTF8());

    // A 204 reply must not carry a body, so the body and its two headers are left out even if the
    // handler supplied one.
    if (response.status != 204)
    {
        head << "Content-Type: application/json\r\n";
        head << "Content-Length: " << (int) body.getSize() << "\r\n";
    }
    for (int i = 0; i < response.headers.size(); ++i)
        head << response.headers.getAllKeys()[i] << ": " << response.headers.getAllValues()[i] << "\r\n";
    head << "\r\n";

    juce::MemoryBlock data;
    data.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
    if (response.status != 204)
        data.append (body.getData(), body.getSize());
    connection.write (data.getData(), (int) data.getSize());
}
} // namespace lyrevale::test
