#pragma once

#include <juce_core/juce_core.h>

/** What a deployment of the program supplies and the program itself does not contain: the vendor's
    web addresses and the address and service account of the update service.

    Read from the JSON file "deployment.json" beside the settings file, which the installer or the
    administrator writes; the program never writes it and never logs what it holds. Example:

        { "website": "https://...", "documentationSite": "https://...", "keyCommandsPage": "https://...",
          "downloadPage": "https://...", "releaseNotesPage": "https://...",
          "updateService": { "address": "https://...", "user": "...", "password": "..." },
          "lyricsService": "https://...", "webSearchService": "https://..." }

    "password" holds the account password in scrambled form (see VerdantaServer::scramblePassword);
    "updateService" may also give "connectionTimeoutMs" (1 to 60000, default 10000).
    Every entry is optional; what is missing is simply not offered (no link, no update check).
*/
struct DeploymentConfig
{
    juce::String website;           ///< the maker's web site (About window; its "/pages/videos" holds the tutorials)
    juce::String documentationSite; ///< start page of the documentation web site (Help menu)
    juce::String keyCommandsPage;   ///< documentation page of the mouse and key commands (keyboard help)
    juce::String downloadPage;      ///< where a new release is downloaded (update dialog)
    juce::String releaseNotesPage;  ///< the release notes (update dialog)

    struct UpdateService
    {
        juce::String address;            ///< origin of the service, without a trailing "/"
        juce::String user;               ///< service account's user name
        juce::String scrambledPassword;  ///< service account's password, scrambled
        int connectionTimeoutMs = 10000; ///< also the longest time a reply may stall
    };
    UpdateService updateService;

    /** Origin of the synchronised-lyrics service, without a trailing "/" ("lyricsService": the
        address as a text, or an object with "address"); empty: lyrics are not downloaded.
    */
    juce::String lyricsService;

    /** Origin of the on-line encyclopedia whose OpenSearch interface ("/w/api.php") the song
        information links ask, without a trailing "/" ("webSearchService"); empty: the links find nothing.
    */
    juce::String webSearchService;

    /** True when the update service's address, user and password are all there and the address is
        one that credentials may be sent to (see isAcceptableServiceAddress).
    */
    bool hasUpdateService() const;

    /** The file a deployment writes: "deployment.json" in the given settings folder. */
    static juce::File getFile (const juce::File& settingsFolder);

    /** Deployment files larger than this are not read. */
    static constexpr juce::int64 maxFileBytes = 256 * 1024;

    /** Reads the file. A missing file gives an empty configuration; a file that cannot be read or
        parsed gives an empty configuration and a failed result (its text names no value of the file).
    */
    static DeploymentConfig load (const juce::File& file, juce::Result* result = nullptr);

    /** The file beside the installed settings store's file (empty without a store); a file that
        cannot be read is logged (without its content) and gives an empty configuration.
    */
    static DeploymentConfig loadForInstalledSettings();

    /** Parses the file's JSON text; entries that are not texts are left empty. */
    static DeploymentConfig fromJson (const juce::String& jsonText, juce::Result* result = nullptr);

    /** An "https" address, or an "http" one on this machine (127.0.0.1, ::1 or localhost), where
        nothing on the network can read what is sent. Anything else never receives the credential.
    */
    static bool isAcceptableServiceAddress (const juce::String& address);

    /** A web page address the program may hand to the browser: "https" or "http" with a host. */
    static bool isWebPageAddress (const juce::String& address);
};
