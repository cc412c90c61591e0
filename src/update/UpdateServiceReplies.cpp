/*
 * Turns the text of a token reply or a release reply into checked values. Both readers parse
 * through detail::parseReplyJson, which turns JSON exceptions into a value, and then test a
 * member's type before taking its text. readAuthToken answers a problem with an empty string,
 * while readRelease explains it in Release::failure. No state is kept between calls.
 */
#include "update/UpdateServiceReplies.h"

#include <nlohmann/json.hpp>

namespace detail
{
// A body that does not parse gives a discarded value, for which is_object() is false, so a caller
// may pass a null failure and test the type alone.
nlohmann::json parseReplyJson (const juce::String& body, juce::String* failure)
{
    try
    {
        return nlohmann::json::parse (body.toStdString(), nullptr, true, false);
    }
    catch (const std::exception& e)
    {
        if (failure != nullptr)
            *failure = "Invalid JSON response: " + juce::String (e.what());
    }
    catch (...)
    {
        if (failure != nullptr)
            *failure = "Invalid JSON response.";
    }
    return nlohmann::json (nlohmann::json::value_t::discarded);
}
} // namespace detail

juce::String UpdateServiceReplies::readAuthToken (const juce::String& body)
{
    const auto reply = detail::parseReplyJson (body, nullptr);
    if (!reply.is_object())
        return {};

    const auto member = reply.find ("auth_token");
    if (member == reply.end() || !member->is_string())
        return {};

    const auto token = juce::String::fromUTF8 (member->get_ref<const std::string&>().c_str());
    return isUsableToken (token) ? token : juce::String();
}

bool UpdateServiceReplies::isUsableToken (const juce::String& token)
{
    if (token.isEmpty() || token.length() > 4096)
        return false;
    // The token goes into a header line, so a space (0x20, just below the range), a line break or
    // a non-ASCII character refuses all of it.
    for (auto p = token.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

UpdateServiceReplies::Release UpdateServiceReplies::readRelease (const juce::String& body)
{
    Release release;
    if (body.isEmpty())
    {
        release.failure = "The server returned an empty response.";
        return release;
    }

    const auto reply = detail::parseReplyJson (body, &release.failure);
    if (release.failure.isNotEmpty())
        return release;

    if (!reply.is_object())
    {
        release.failure = "The response is not a JSON object.";
        return release;
    }

    const auto versionMember = reply.find ("version");
    if (versionMember == reply.end() || !versionMember->is_string())
    {
        release.failure = "The response does not contain a valid version field.";
        return release;
    }

    release.version = juce::String::fromUTF8 (versionMember->get_ref<const std::string&>().c_str());
    if (!isVersionNumber (release.version))
    {
        release.failure = "The response contains an invalid version number.";
        return release;
    }

    // A missing or null message is no failure; another type, such as a number, only sets the flag
    // and the version still counts.
    const auto messageMember = reply.find ("user_message");
    if (messageMember != reply.end())
    {
        if (messageMember->is_string())
            release.userMessage = juce::String::fromUTF8 (messageMember->get_ref<const std::string&>().c_str());
        else if (!messageMember->is_null())
            release.userMessageNotText = true;
    }
    return release;
}

bool UpdateServiceReplies::isVersionNumber (const juce::String& version)
{
    // The split keeps empty parts: "5..0" gives "5", "" and "0" and fails in the loop, while "5.2"
    // gives two parts and fails here.
    const auto parts = juce::StringArray::fromTokens (version, ".", {});
    if (parts.size() != 3)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || !part.containsOnly ("0123456789"))
            return false;

    return true;
}
