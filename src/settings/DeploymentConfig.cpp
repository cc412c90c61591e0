/*
 * Turns a deployment file's JSON text into a DeploymentConfig and decides which addresses are
 * acceptable. loadForInstalledSettings() locates the file through the settings folder, load()
 * checks its kind and size, and fromJson() picks out each entry by itself, so that one unusable
 * entry does not spoil the others. Failures come back through an optional juce::Result beside an
 * empty configuration. Page addresses are screened while reading; service addresses are stored
 * without that screen, and hasUpdateService() tests the update service's address when asked.
 */
#include "settings/DeploymentConfig.h"

#include "document/AppContext.h"
#include "document/RegularFile.h"
#include "settings/AppSettings.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace detail
{
juce::String deploymentText (const nlohmann::json& object, const char* name, bool trim = true)
{
    // A missing member and one of another type both end as an empty text, so callers need no check
    // of their own.
    const auto member = object.find (name);
    if (member == object.end() || !member->is_string())
        return {};
    const auto text = juce::String::fromUTF8 (member->get_ref<const std::string&>().c_str());
    return trim ? text.trim() : text;
}

juce::String deploymentPage (const nlohmann::json& object, const char* name)
{
    const auto text = deploymentText (object, name);
    return DeploymentConfig::isWebPageAddress (text) ? text : juce::String();
}

// The scheme and host of an absolute address, both lower case; empty texts when it has none.
std::pair<juce::String, juce::String> deploymentSchemeAndHost (const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    // Without "://" the search returns the whole text, so a scheme equal to the address means
    // there was none, as for "example.com/a".
    if (scheme == address.toLowerCase() || scheme.isEmpty())
        return {};

    auto authority = address.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    authority = authority.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (authority.containsChar ('@'))
        return {}; // credentials belong in the deployment file's own entries, never in the address

    // An IPv6 host holds colons itself, so it is cut after its bracket instead: "[::1]:8080" gives
    // "[::1]". The brackets stay, and isAcceptableServiceAddress() compares with them.
    juce::String host;
    if (authority.startsWithChar ('['))
        host = authority.upToFirstOccurrenceOf ("]", true, false);
    else
        host = authority.upToFirstOccurrenceOf (":", false, false);
    return { scheme, host.toLowerCase() };
}
} // namespace detail

bool DeploymentConfig::hasUpdateService() const
{
    return isAcceptableServiceAddress (updateService.address) && updateService.user.isNotEmpty() &&
           updateService.scrambledPassword.isNotEmpty();
}

juce::File DeploymentConfig::getFile (const juce::File& settingsFolder)
{
    return settingsFolder.getChildFile ("deployment.json");
}

DeploymentConfig DeploymentConfig::load (const juce::File& file, juce::Result* result)
{
    if (result != nullptr)
        *result = juce::Result::ok();

    // A missing file leaves the result ok, because a deployment is optional; the failures further
    // down are for a file that is there but unusable.
    if (!file.existsAsFile())
        return {};

    // Only a regular file is opened: a pipe of that name would hold the start until something
    // wrote to it.
    auto in = isRegularFile (file) ? std::make_unique<juce::FileInputStream> (file) : nullptr;
    if (in == nullptr || !in->openedOk())
    {
        if (result != nullptr)
            *result = juce::Result::fail ("The deployment file cannot be read.");
        return {};
    }
    // Checked before reading, so an oversized file is never loaded into memory. A file of exactly
    // maxFileBytes still passes.
    if (in->getTotalLength() > maxFileBytes)
    {
        if (result != nullptr)
            *result = juce::Result::fail ("The deployment file is too large.");
        return {};
    }
    return fromJson (in->readEntireStreamAsString(), result);
}

DeploymentConfig DeploymentConfig::loadForInstalledSettings()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    if (settings == nullptr)
        return {};

    auto result = juce::Result::ok();
    auto config = load (getFile (settings->getSettingsFolder()), &result);
    if (result.failed())
        juce::Logger::writeToLog (result.getErrorMessage());
    return config;
}

DeploymentConfig DeploymentConfig::fromJson (const juce::String& jsonText, juce::Result* result)
{
    nlohmann::json root;
    try
    {
        root = nlohmann::json::parse (jsonText.toStdString(), nullptr, true, false);
    }
    catch (const std::exception&)
    {
        // The parser's message would quote the text near the error, which may be a secret.
    }

    // After a parse error root is still null, so that case is reported here together with valid
    // JSON of another kind, such as an array.
    if (!root.is_object())
    {
        if (result != nullptr)
            *result = juce::Result::fail ("The deployment file is not a JSON object.");
        return {};
    }

    if (result != nullptr)
        *result = juce::Result::ok();

    DeploymentConfig config;
    config.website = detail::deploymentPage (root, "website");
    config.documentationSite = detail::deploymentPage (root, "documentationSite");
    config.keyCommandsPage = detail::deploymentPage (root, "keyCommandsPage");
    config.downloadPage = detail::deploymentPage (root, "downloadPage");
    config.releaseNotesPage = detail::deploymentPage (root, "releaseNotesPage");

    const auto service = root.find ("updateService");
    if (service != root.end() && service->is_object())
    {
        auto address = detail::deploymentText (*service, "address");
        while (address.endsWithChar ('/'))
            address = address.dropLastCharacters (1);
        config.updateService.address = address;
        config.updateService.user = detail::deploymentText (*service, "user");

        // Not trimmed: white space may be part of a password.
        config.updateService.scrambledPassword = detail::deploymentText (*service, "password", false);

        // A number is clamped, then cut to a whole one: 0 becomes 1, 90000 becomes 60000 and
        // 2500.9 becomes 2500. A text such as "5000" is ignored and the default stays.
        const auto timeout = service->find ("connectionTimeoutMs");
        // Limited as a double first: a value beyond the int range must never be cast.
        if (timeout != service->end() && timeout->is_number() && !std::isnan (timeout->get<double>()))
            config.updateService.connectionTimeoutMs = (int) juce::jlimit (1.0, 60000.0, timeout->get<double>());
    }

    // A "lyricsService" text, or an object with an "address".
    const auto lyrics = root.find ("lyricsService");
    if (lyrics != root.end())
    {
        // A value that is neither an object nor a text gives an empty address here, the same as a
        // missing entry.
        auto address = lyrics->is_object() ? detail::deploymentText (*lyrics, "address")
                                           : detail::deploymentText (root, "lyricsService");
        while (address.endsWithChar ('/'))
            address = address.dropLastCharacters (1);
        config.lyricsService = address;
    }

    auto webSearch = detail::deploymentText (root, "webSearchService");
    while (webSearch.endsWithChar ('/'))
        webSearch = webSearch.dropLastCharacters (1);
    config.webSearchService = webSearch;
    return config;
}

bool DeploymentConfig::isAcceptableServiceAddress (const juce::String& address)
{
    const auto [scheme, host] = detail::deploymentSchemeAndHost (address);
    if (host.isEmpty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

bool DeploymentConfig::isWebPageAddress (const juce::String& address)
{
    const auto [scheme, host] = detail::deploymentSchemeAndHost (address);
    return (scheme == "https" || scheme == "http") && host.isNotEmpty();
}
