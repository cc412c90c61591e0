/*
 * Carries one update check from request to outcome. checkForNewVersion loads the configuration on
 * the message thread and starts run, which performs the blocking request and posts the reply back
 * to processResponse. That method ends in the update dialog, a "no newer version" report or a
 * failure report. The interactive flag, last status and last body are shared by these steps and
 * shape what is reported. Only the client pointer is guarded by a lock, since the destructor may
 * cancel a request from another thread.
 */
#include "update/LatestVersionCheckerAndUpdater.h"

#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "update/UpdateDialog.h"
#include "update/UpdateServiceReplies.h"
#include "update/VerdantaServer.h"


namespace detail
{
// Set by getInstance and cleared by the destructor of the object it points to; destroying a
// separately made checker leaves it alone.
LatestVersionCheckerAndUpdater* processWideVersionChecker = nullptr;

juce::String updateCheckText (const char* text)
{
    return juce::translate (text);
}
} // namespace detail

LatestVersionCheckerAndUpdater::LatestVersionCheckerAndUpdater()
    : juce::Thread ("VersionChecker")
{
    // Taken here so that the shared weak pointer exists before the worker thread copies it.
    weakSelf = this;
}

LatestVersionCheckerAndUpdater::~LatestVersionCheckerAndUpdater()
{
    // The exit signal must come before the look at activeClient. Either the client is already
    // published and gets cancelled below, or run publishes it later and then sees the signal
    // before sending its request.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (clientLock);
        if (activeClient != nullptr)
            activeClient->cancel();
    }
    stopThread (6000);

    if (detail::processWideVersionChecker == this)
        detail::processWideVersionChecker = nullptr;

    // A reply or dialog dismissal still queued on the message thread now finds a null reference
    // and does nothing. This comes before the window is deleted, so its callback cannot reach a
    // half-destroyed checker.
    masterReference.clear();
    dialogWindow.reset();
}

LatestVersionCheckerAndUpdater& LatestVersionCheckerAndUpdater::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (detail::processWideVersionChecker == nullptr)
        detail::processWideVersionChecker = new LatestVersionCheckerAndUpdater();
    return *detail::processWideVersionChecker;
}

bool LatestVersionCheckerAndUpdater::checkForNewVersion (bool interactiveCheck)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isThreadRunning())
    {
        // A running check can only be raised to interactive; an automatic request never silences
        // one that the user is waiting for.
        if (interactiveCheck)
            interactive = true;
        return true;
    }

    interactive = interactiveCheck;
    // Reloaded for each check, and only while no worker runs, because run reads it without a lock.
    config = DeploymentConfig::loadForInstalledSettings();

    if (!config.hasUpdateService())
    {
        // Cleared so that the failure report does not log the status and body of an earlier check.
        lastStatus = 0;
        lastBody.clear();
        if (interactive)
            reportCheckFailure ("No update service is configured.");
        else
            juce::Logger::writeToLog ("App update check skipped: no update service is configured.");
        return false;
    }

    return startThread (juce::Thread::Priority::normal);
}

void LatestVersionCheckerAndUpdater::run()
{
    auto client = std::make_unique<VerdantaServer> (config.updateService);
    {
        const juce::ScopedLock sl (clientLock);
        activeClient = client.get();
    }

    if (!threadShouldExit())
        client->requestProductInfo (productCode, runningVersion, platformTag, false);

    // Everything needed later is copied out now, since the client is destroyed before the reply is
    // evaluated.
    const auto status = client->getStatusCode();
    const auto body = client->getResponseBody();
    const auto tooLarge = client->wasReplyTooLarge();
    // Without a token the release was never asked for; the status is the token request's.
    const auto releaseRequested = client->getErrorText().isEmpty();
    {
        const juce::ScopedLock sl (clientLock);
        // Withdrawn under the lock before the client is deleted, so the destructor cannot call
        // cancel on a dangling pointer.
        activeClient = nullptr;
    }
    client.reset();

    if (threadShouldExit())
        return;

    // The checker may be gone when this message is delivered, hence the weak reference and the
    // captured copies.
    juce::MessageManager::callAsync (
        [weak = weakSelf, status, body, tooLarge, releaseRequested]
        {
            if (auto* checker = weak.get())
                checker->processResponse (status, body, tooLarge, releaseRequested);
        });
}

//==============================================================================
void LatestVersionCheckerAndUpdater::processResponse (int status, const juce::String& body, bool replyTooLarge,
                                                      bool releaseRequested)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastStatus = status;
    // Stored before any test, because reportCheckFailure writes both values to the log.
    lastBody = body;

    // "No content" means no newer release only as the answer to the release request.
    if (status == 204 && !releaseRequested)
    {
        reportCheckFailure ("Unexpected server response.");
        return;
    }

    if (status == 204)
    {
        reportNoNewVersion();
        return;
    }

    // Both 200 and 303 go on to have their body read as a release. A status of 0 is reported as no
    // answer at all.
    if (status != 200 && status != 303)
    {
        reportCheckFailure (status == 0 ? "No response from the server." : "Unexpected server response.");
        return;
    }

    if (replyTooLarge)
    {
        reportCheckFailure ("The server's reply is too large.");
        return;
    }

    const auto release = UpdateServiceReplies::readRelease (body);
    if (release.failure.isNotEmpty())
    {
        reportCheckFailure (release.failure);
        return;
    }

    const auto& offered = release.version;
    const auto& userMessage = release.userMessage;
    // A malformed message is only logged; the release itself is still offered.
    if (release.userMessageNotText)
        juce::Logger::writeToLog ("App update response contains a non-string user_message field.");

    // Tested separately because isNewerVersion returns false for a malformed number, which would
    // otherwise be reported as having the latest version.
    if (!parseVersionNumber (runningVersion))
    {
        reportCheckFailure ("The application contains an invalid current version number.");
        return;
    }

    const auto newer = isNewerVersion (runningVersion, offered, false);

    // The ignored release is skipped in automatic checks only; a user who asks still sees it. The
    // match is on the exact text, so ignoring 5.3.0 does not hide 5.3.1.
    if (newer && !interactive)
    {
        auto* context = AppContext::getInstance();
        auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
        if (settings != nullptr && offered == settings->getIgnoreThisReleaseVersion())
        {
            juce::Logger::writeToLog ("Ignoring app update version " + offered);
            reportNoNewVersion();
            return;
        }
    }

    if (newer)
        showUpdateDialog (offered, userMessage);
    else
        reportNoNewVersion();
}

bool LatestVersionCheckerAndUpdater::parseVersionNumber (const juce::String& version)
{
    return UpdateServiceReplies::isVersionNumber (version);
}

bool LatestVersionCheckerAndUpdater::isNewerVersion (const juce::String& current, const juce::String& offered,
                                                     bool ignorePatch)
{
    if (!parseVersionNumber (current) || !parseVersionNumber (offered))
        return false;

    // Compared as numbers of any length (5.10.0 is newer than 5.9.9), without overflowing an int.
    auto compare = [] (juce::String a, juce::String b)
    {
        // Without leading zeros the longer run of digits is the larger number, and equal lengths
        // can be compared as text. "10" beats "9" by length, and "0" and "00" both become empty
        // and equal.
        a = a.trimCharactersAtStart ("0");
        b = b.trimCharactersAtStart ("0");
        if (a.length() != b.length())
            return a.length() < b.length() ? -1 : 1;
        return a.compare (b) < 0 ? -1 : (a == b ? 0 : 1);
    };

    // The check above guarantees three parts, so indexes 0 to 2 exist.
    const auto c = juce::StringArray::fromTokens (current, ".", {});
    const auto o = juce::StringArray::fromTokens (offered, ".", {});

    // The first differing part decides. From 5.9.9 to 5.10.0 the majors tie and minor 9 is below
    // 10, so the result is true; from 5.2.0 to 4.9.9 the major already gives false.
    if (const auto major = compare (c[0], o[0]); major != 0)
        return major < 0;
    if (const auto minor = compare (c[1], o[1]); minor != 0)
        return minor < 0;
    // With equal major and minor numbers, 5.2.1 does not count as newer than 5.2.0 here.
    if (ignorePatch)
        return false;
    return compare (c[2], o[2]) < 0;
}

//==============================================================================
void LatestVersionCheckerAndUpdater::showUpdateDialog (const juce::String& offeredVersion,
                                                       const juce::String& userMessage)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (offeredVersion.isEmpty())
        return;

    auto* dialog = new UpdateDialog (offeredVersion, userMessage, config.releaseNotesPage);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Download " + juce::String (applicationName) + " version " + offeredVersion + "?";
    // The launch options take ownership of the content, so the raw pointer is used below only to
    // give the dialog its window.
    options.content.setOwned (dialog);

    std::unique_ptr<juce::DialogWindow> window (options.create());
    dialog->setWindow (window.get());

    // The checker owns the window (and deletes it after the dismissal callback); an earlier dialog
    // still open is deleted here, and its own dismissal then finds itself replaced.
    dialogWindow = std::move (window);
    // Becomes null when the window is deleted, which lets dialogDismissed recognise a replaced
    // dialog. The final false argument below keeps JUCE from deleting a window that the checker
    // owns.
    juce::Component::SafePointer<juce::Component> shown (dialogWindow.get());
    dialogWindow->enterModalState (true,
                                   juce::ModalCallbackFunction::create (
                                       [weak = weakSelf, shown] (int result)
                                       {
                                           if (auto* checker = weak.get())
                                               checker->dialogDismissed (result, shown.getComponent());
                                       }),
                                   false);
}

void LatestVersionCheckerAndUpdater::dialogDismissed (int result, juce::Component* window)
{
    // A dialog that a later one replaced was deleted with it; its dismissal must not touch the new one.
    if (window == nullptr || window != dialogWindow.get())
        return;

    openDownloadPage (result);
}

void LatestVersionCheckerAndUpdater::openDownloadPage (int result)
{
    if (result == 1)
    {
        const auto& page = config.downloadPage;
        // An empty page address counts as a failure without trying the browser, and the notice
        // then leaves out the address lines.
        if (page.isEmpty() || !getUserDialogs().openInBrowser (juce::URL (page)))
        {
            auto text = detail::updateCheckText ("Unable to open the download page.");
            if (page.isNotEmpty())
                text << "\n" << juce::translate ("Please visit this page in your web browser:") << "\n" << page;
            getUserDialogs().showNotice (detail::updateCheckText ("App Update"), text, juce::translate ("OK"));
        }
    }

    // Reached for every result, so "Later" and "Ignore" also release the window; after a failed
    // launch this happens once the notice call returns.
    dialogWindow.reset();
}

//==============================================================================
void LatestVersionCheckerAndUpdater::reportCheckFailure (const juce::String& message)
{
    auto line = "App update check failed (HTTP " + juce::String (lastStatus) + "): " + message;
    // The body is cut to 512 characters and its line breaks become spaces, so a long reply stays
    // one log line. The replacement text has two spaces because characters are mapped one to one.
    if (lastBody.isNotEmpty())
        line << " | body: " << lastBody.substring (0, 512).replaceCharacters ("\r\n", "  ");
    juce::Logger::writeToLog (line);

    // The user gets a general text; the specific reason goes to the log only.
    if (interactive)
        getUserDialogs().showNotice (detail::updateCheckText ("App Update"),
                                     detail::updateCheckText ("Unable to check for updates right now.\n"
                                                              "Please try again later."),
                                     juce::translate ("OK"));
}

// An automatic check that finds nothing newer ends here silently.
void LatestVersionCheckerAndUpdater::reportNoNewVersion()
{
    if (interactive)
        getUserDialogs().showInformation (detail::updateCheckText ("App Update"),
                                          detail::updateCheckText ("You have the latest version!"),
                                          juce::translate ("OK"));
}
