#pragma once

#include "settings/DeploymentConfig.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Client of the vendor's web service: obtains an access token with the service account, then sends
    the product-information request with it.

    The update checker makes one client per check on its own thread and runs the request there
    synchronously; with `asynchronous` the client runs it on its own thread ("VrdnServer") instead
    and reports a refused request on the message thread.

    Requests carry "Accept: application/json", time out after the configured connection time-out
    and follow no redirects. The account's user name and password travel in the body of the token
    request (a form post), the token in the product request's "Authorization" header: neither ever
    appears in an address, where servers and proxies would log it. Nothing here logs an address, a
    token or the credential.
*/
class VerdantaServer : public juce::Thread
{
public:
    enum class RequestKind
    {
        none = 0,
        productInfo = 1
    };

    explicit VerdantaServer (DeploymentConfig::UpdateService service);

    /** Stops the client's thread (waiting up to 1000 ms) after cancelling the request in progress. */
    ~VerdantaServer() override;

    /** Asks for the product's current release. Ignored while the client's thread is running.
        Synchronous (asynchronous false): returns when both requests are done.
    */
    void requestProductInfo (const juce::String& productCode, const juce::String& version,
                             const juce::String& platformTag, bool asynchronous);

    /** Ends the request in progress as soon as possible and sends no further one. Any thread. */
    void cancel();

    /** Body of the product-information reply; empty when there was none. */
    const juce::String& getResponseBody() const noexcept { return responseBody; }

    /** HTTP status of the last request that was sent: 0 when nothing answered (or nothing was sent). */
    int getStatusCode() const noexcept { return statusCode; }

    /** True when the last run stopped reading a reply at its size cap (UpdateServiceReplies); the
        reply then counts as missing.
    */
    bool wasReplyTooLarge() const noexcept { return replyTooLarge; }

    /** Why the last run did not get a token ("Unable to contact Verdanta server, please try again later."),
        or empty.
    */
    const juce::String& getErrorText() const noexcept { return errorText; }

    /** The account password as the deployment file stores it: character i with its code lowered by i.
        Empty when the password cannot be stored so (a character whose code is not above i).
    */
    static juce::String scramblePassword (const juce::String& password);

    /** The reverse of scramblePassword. */
    static juce::String unscramblePassword (const juce::String& scrambled);

    /** A token that may be sent in a header: printable ASCII without spaces, at most 4096 characters. */
    static bool isUsableToken (const juce::String& token);

    void run() override;

private:
    juce::String requestAuthToken();
    void fetchProductInfo (const juce::String& token, const juce::String& code, const juce::String& tag);
    juce::String readResponseBody (juce::InputStream& stream, size_t maxBytes);

    /** Opens a request and makes it the current stream; nullptr when it could not be opened. */
    juce::WebInputStream* openStream (const juce::URL& url, bool postParametersInBody, const juce::String& headers);
    void releaseStream();
    bool shouldStop() const;
    void handleCompletion();

    const DeploymentConfig::UpdateService service;

    juce::CriticalSection lock;
    std::unique_ptr<juce::WebInputStream> currentStream;
    std::atomic<bool> cancelled { false };

    RequestKind requestKind = RequestKind::none;
    bool asynchronous = false;
    juce::String productCode, platformTag, version;
    juce::String responseBody, authToken, errorText;
    int statusCode = 0;
    bool replyTooLarge = false;

    juce::WeakReference<VerdantaServer> weakSelf;
    JUCE_DECLARE_WEAK_REFERENCEABLE (VerdantaServer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerdantaServer)
};
