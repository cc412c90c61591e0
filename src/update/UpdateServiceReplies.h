#pragma once

#include <juce_core/juce_core.h>

/** Reading the update service's replies: the token reply and the release (product-information)
    reply. Both are outside input read from the network, so each is capped in size before it is read
    at all; a reply beyond its cap counts as a failed check.
*/
struct UpdateServiceReplies
{
    static constexpr size_t maxTokenReplyBytes = 8 * 1024;    ///< a token is at most 4096 characters
    static constexpr size_t maxReleaseReplyBytes = 64 * 1024; ///< a version and a short message

    /** The usable "auth_token" of a token reply, or empty. */
    static juce::String readAuthToken (const juce::String& body);

    /** A token that may be sent in a header: printable ASCII without spaces, at most 4096 characters. */
    static bool isUsableToken (const juce::String& token);

    /** What a release reply offers. `failure` is empty when the reply was read. */
    struct Release
    {
        juce::String version;     ///< three dot-separated groups of digits
        juce::String userMessage; ///< "user_message", when it is text
        bool userMessageNotText = false;
        juce::String failure;
    };

    /** Reads a release reply: a JSON object with a "version" of three groups of digits and an
        optional "user_message".
    */
    static Release readRelease (const juce::String& body);

    /** True for three dot-separated, non-empty groups of digits ("5.2.0"). */
    static bool isVersionNumber (const juce::String& version);
};
