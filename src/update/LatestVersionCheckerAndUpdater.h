#pragma once

#include "settings/DeploymentConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VerdantaServer;

/** Asks the vendor's web service which release is current and, when it is newer than the running
    one, offers its download page in a modal dialog.

    A check runs on the thread "VersionChecker" (the web-service client runs there synchronously);
    the reply is evaluated and every message box and dialog is shown on the message thread. An
    interactive check (asked for by the user) reports failures and "no newer version" in message
    boxes; an automatic one only logs failures and skipped releases. Without a configured update
    service (see DeploymentConfig) nothing is sent: an automatic check is skipped quietly and an
    interactive one says that it could not check.

    One process-wide instance, made on first use and deleted at shut-down; tests may make their own.
*/
class LatestVersionCheckerAndUpdater : public juce::DeletedAtShutdown, public juce::Thread
{
public:
    static constexpr const char* productCode = "LVPRO";
    static constexpr const char* runningVersion = "5.2.0";
    static constexpr const char* platformTag = "w";
    static constexpr const char* applicationName = "Lyrevale Pro 5";

    LatestVersionCheckerAndUpdater();

    /** Ends a running check (waiting up to 6000 ms), so that its reply is never evaluated, and
        closes the dialog.
    */
    ~LatestVersionCheckerAndUpdater() override;

    /** The process-wide checker, made on first use. */
    static LatestVersionCheckerAndUpdater& getInstance();

    /** Starts a check. While one runs, an interactive request makes that one interactive and the
        result is true. Otherwise the result says whether a check was started.
    */
    bool checkForNewVersion (bool interactive);

    bool isInteractive() const noexcept { return interactive; }

    /** Evaluates the reply of the product-information request. Message thread. `releaseRequested`
        is false when the token request failed, so that the status is the token request's.
    */
    void processResponse (int status, const juce::String& body, bool replyTooLarge = false,
                          bool releaseRequested = true);

    /** True for exactly three dot-separated, non-empty runs of the digits 0 to 9. */
    static bool parseVersionNumber (const juce::String& version);

    /** Compares major, then minor, then (unless ignorePatch) patch numbers; false when either text
        is not a version number.
    */
    static bool isNewerVersion (const juce::String& current, const juce::String& offered, bool ignorePatch);

    /** Opens the modal dialog that offers the release (replacing one still open); nothing for an empty version. */
    void showUpdateDialog (const juce::String& offeredVersion, const juce::String& userMessage);

    /** What the dialog's dismissal does: result 1 opens the download page in the browser (a message
        box says so when that fails); then the dialog window is deleted.
    */
    void openDownloadPage (int result);

    /** The open update dialog's window, or nullptr. */
    juce::DialogWindow* getDialogWindow() const noexcept { return dialogWindow.get(); }

    /** The deployment configuration of the last check. */
    const DeploymentConfig& getConfig() const noexcept { return config; }

private:
    void run() override;
    void reportCheckFailure (const juce::String& message);
    void reportNoNewVersion();
    void dialogDismissed (int result, juce::Component* window);

    bool interactive = false;
    std::unique_ptr<juce::DialogWindow> dialogWindow;
    DeploymentConfig config;

    juce::CriticalSection clientLock;
    VerdantaServer* activeClient = nullptr;

    int lastStatus = 0;
    juce::String lastBody;

    juce::WeakReference<LatestVersionCheckerAndUpdater> weakSelf;
    JUCE_DECLARE_WEAK_REFERENCEABLE (LatestVersionCheckerAndUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatestVersionCheckerAndUpdater)
};
