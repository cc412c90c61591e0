/*
 * Runs whole update checks against an HTTP server inside the test process and looks at what the
 * user is shown, what is logged and what is stored. A test usually writes a deployment file that
 * points at its server, starts a check on the checker's thread and pumps messages until the reply
 * has been evaluated. A successful check makes two requests, first for a token and then for the
 * release. The interactive flag decides whether an outcome without an update is shown to the user
 * or kept silent. The last two tests cover version parsing and comparison alone, with no server.
 */
#include "settings/AppSettings.h"
#include "settings/DeploymentConfig.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "update/LatestVersionCheckerAndUpdater.h"
#include "update/UpdateDialog.h"
#include "update/VerdantaServer.h"

#include <gtest/gtest.h>

using lyrevale::test::LocalHttpServer;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

namespace
{
// The .test domain is reserved for testing, so neither page can lead to a real site. The scripted
// dialogs record the address that would be opened.
const juce::String downloadPage = "https://downloads.verdanta.test/lyrevale";
const juce::String releaseNotesPage = "https://www.verdanta.test/lyrevale/releases";

// The update service as a deployment describes it, here pointing at the test's own server.
void writeDeployment (const lyrevale::test::TestAppContext& context, const juce::String& address, int timeoutMs = 10000)
{
    auto service = std::make_unique<juce::DynamicObject>();
    service->setProperty ("address", address);
    service->setProperty ("user", "updates@verdanta.test");
    service->setProperty ("password", VerdantaServer::scramblePassword ("s3cr3t!"));
    service->setProperty ("connectionTimeoutMs", timeoutMs);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("downloadPage", downloadPage);
    root->setProperty ("releaseNotesPage", releaseNotesPage);
    // juce::var takes over the object as a reference-counted one, so the unique_ptr has to let go
    // of it with release() or it would be deleted twice.
    root->setProperty ("updateService", juce::var (service.release()));

    DeploymentConfig::getFile (context.settings->getSettingsFolder())
        .replaceWithText (juce::JSON::toString (juce::var (root.release())));
}

// The token request is always granted, so the status and body given here reach the checker only as
// the answer to the release request. Both are captured by value because the handler outlives this
// call.
LocalHttpServer::Handler replyWith (int status, const juce::String& body)
{
    return [status, body] (const LocalHttpServer::Request& request)
    {
        if (request.path == "/apitoken")
            return LocalHttpServer::Response { 200, R"({"auth_token":"t0ken"})", {}, false };
        return LocalHttpServer::Response { status, body, {}, false };
    };
}

class UpdateCheck : public ::testing::Test
{
protected:
    // The checker goes first, while the server, log and settings it may still be using exist. The
    // pumping afterwards lets messages that are already queued run before those are destroyed too.
    void TearDown() override
    {
        checker.reset();
        lyrevale::test::pumpMessages (20);
    }

    // May be called several times in one test: the old server is replaced and the deployment file
    // is rewritten with the new address. The checker stays the same, so it has to pick up the
    // file's current contents at each check. A failed assertion here leaves only this helper, not
    // the test.
    void serve (LocalHttpServer::Handler handler, int timeoutMs = 10000)
    {
        server = std::make_unique<LocalHttpServer> (std::move (handler));
        ASSERT_TRUE (server->isListening());
        writeDeployment (context, server->getBaseUrl(), timeoutMs);
    }

    // Runs one check to its end: the reply is evaluated on the message thread.
    void check (bool interactive)
    {
        // Kept so that the last line can prove the check really reached the server, and that a
        // silent result isn't just a check that never ran.
        const auto requestsBefore = server != nullptr ? server->getNumRequests() : 0;
        ASSERT_TRUE (checker->checkForNewVersion (interactive));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !checker->isThreadRunning(); }, 30000));
        // The end of the thread isn't the end of the check: the evaluation may still be queued as
        // a message, so a little more pumping is needed before results are read.
        lyrevale::test::pumpMessages (50);
        EXPECT_GT (server->getNumRequests(), requestsBefore);
    }

    std::vector<lyrevale::test::ScriptedUserDialogs::Shown> shown (Kind kind) const
    {
        return context.dialogs.shownOfKind (kind);
    }

    // Gives null when no window is open or its content is of another type. The dialog belongs to
    // the window, so look it up again after each check or dismissal instead of keeping the
    // pointer.
    UpdateDialog* openDialog() const
    {
        auto* window = checker->getDialogWindow();
        return window != nullptr ? dynamic_cast<UpdateDialog*> (window->getContentComponent()) : nullptr;
    }

    // The checker is given no arguments, yet its dialogs arrive in this context, so the context
    // must exist before it and outlive it. Declaring the checker last gives both.
    lyrevale::test::TestAppContext context;
    lyrevale::test::LogCapture log;
    std::unique_ptr<LocalHttpServer> server;
    std::unique_ptr<LatestVersionCheckerAndUpdater> checker = std::make_unique<LatestVersionCheckerAndUpdater>();
};
} // namespace

TEST_F (UpdateCheck, ANewerReleaseOpensTheDialogWithItsMessage)
{
    // The installed version is 5.2.0 in these tests, so 5.2.1 is the smallest newer release. The
    // message has spaces at both ends to show that they are trimmed.
    serve (replyWith (200, R"({"version":"5.2.1","download_file":"x.exe","user_message":"  Faster chords.  "})"));
    check (false);

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (checker->getDialogWindow()->getName(), "Download Lyrevale Pro 5 version 5.2.1?");
    EXPECT_TRUE (checker->getDialogWindow()->isCurrentlyModal());
    EXPECT_EQ (dialog->getTitleLabel().getText(), "A new version of Lyrevale Pro 5 is available!");
    EXPECT_EQ (dialog->getVersionLabel().getText(), "Version 5.2.1 is available.  You have version 5.2.0");
    EXPECT_TRUE (dialog->hasMessage());
    EXPECT_EQ (dialog->getMessageLabel().getText(), "Faster chords.");
    EXPECT_TRUE (dialog->getReleaseNotesLink().isVisible());
    EXPECT_TRUE (dialog->getReleaseNotesLink().getTooltip().isEmpty()) << "the address is not shown";
    EXPECT_TRUE (shown (Kind::notice).empty());

    lyrevale::test::saveSnapshot (*checker->getDialogWindow(), "UpdateDialog.png");
}

TEST_F (UpdateCheck, TheSameOrAnOlderReleaseIsNotOffered)
{
    // An equal version, a lower minor with a higher patch, and a lower major with a higher minor
    // and patch. The last two would be offered if a later part could outweigh an earlier one.
    for (const auto* version : { "5.2.0", "5.1.9", "4.99.99" })
    {
        serve (replyWith (200, juce::String (R"({"version":")") + version + R"("})"));
        check (false);
        EXPECT_EQ (checker->getDialogWindow(), nullptr) << version;
        EXPECT_TRUE (context.dialogs.shown.empty()) << version << ": an automatic check stays silent";

        check (true);
        EXPECT_EQ (checker->getDialogWindow(), nullptr) << version;
        const auto info = shown (Kind::information);
        ASSERT_EQ (info.size(), 1u) << version;
        EXPECT_EQ (info[0].title, "App Update");
        EXPECT_EQ (info[0].message, "You have the latest version!");
        // Shown dialogs add up across checks, so without this the count of one would fail in the
        // next round.
        context.dialogs.reset();
    }

    // No body comes with this status, and that must not be reported as an empty response.
    serve (replyWith (204, {}));
    check (true);
    EXPECT_EQ (shown (Kind::information).size(), 1u) << "204 means no newer version";
    EXPECT_TRUE (shown (Kind::notice).empty());
}

TEST_F (UpdateCheck, ASeeOtherReplyIsEvaluatedLikeOk)
{
    // The reply holds nothing but a version, so the other fields are optional.
    serve (replyWith (303, R"({"version":"6.0.0"})"));
    check (false);
    EXPECT_NE (openDialog(), nullptr);
}

TEST_F (UpdateCheck, MalformedRepliesAndErrorStatusesAreReportedAsFailures)
{
    struct Case
    {
        int status;
        const char* body;
        // The start of the reason in the log. The "Invalid JSON response: " entries stop at the
        // colon because further detail may follow it.
        const char* reason;
    };
    // The status is judged before the body: 404 with an empty body gives "Unexpected server
    // response.", not the empty-response reason. JSON comments are refused, and a version must be
    // text, so the number 521 fails like a missing field.
    const Case cases[] = {
        { 200, "", "The server returned an empty response." },
        { 200, "version=5.2.1", "Invalid JSON response: " },
        { 200, R"({"version":"5.2.1" /* soon */})", "Invalid JSON response: " },
        { 200, R"(["5.2.1"])", "The response is not a JSON object." },
        { 200, R"({"release":"5.2.1"})", "The response does not contain a valid version field." },
        { 200, R"({"version":521})", "The response does not contain a valid version field." },
        { 200, R"({"version":"5.2"})", "The response contains an invalid version number." },
        { 200, R"({"version":"5.2.0-beta"})", "The response contains an invalid version number." },
        { 200, R"({"version":"v5.2.1"})", "The response contains an invalid version number." },
        { 500, "Internal error\r\nat line 3", "Unexpected server response." },
        { 404, "", "Unexpected server response." },
    };

    for (const auto& c : cases)
    {
        serve (replyWith (c.status, c.body));

        // Several cases share a status and reason, so a line left from an earlier round could
        // satisfy the search below.
        log.clear();
        check (false);
        EXPECT_TRUE (context.dialogs.shown.empty()) << c.body << ": an automatic check only logs";
        const auto expectedLine = "App update check failed (HTTP " + juce::String (c.status) + "): " + c.reason;
        EXPECT_TRUE (log.containsText (expectedLine)) << c.body << "\n" << log.getLines().joinIntoString ("\n");

        // The same failure once more, now asked for by the user: one general notice, with the
        // technical reason left to the log.
        check (true);
        const auto notices = shown (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << c.body;
        EXPECT_EQ (notices[0].title, "App Update");
        EXPECT_EQ (notices[0].message, "Unable to check for updates right now.\nPlease try again later.");
        EXPECT_EQ (checker->getDialogWindow(), nullptr);
        context.dialogs.reset();
    }

    // The logged body is cut and kept on one line.
    serve (replyWith (500, "line one\r\nline two" + juce::String::repeatedString ("x", 600)));
    log.clear();
    check (false);
    const auto line = log.getLines().joinIntoString ("\n");
    // Two spaces, because the carriage return and the line feed are each replaced by one.
    EXPECT_TRUE (line.contains (" | body: line one  line two")) << line;
    // The body has 18 + 600 = 618 characters, so a run of 520 x would show that it was not cut.
    EXPECT_FALSE (line.contains (juce::String::repeatedString ("x", 520)));
}

TEST_F (UpdateCheck, ATokenRequestAnsweredWithoutATokenIsAFailedCheckWhateverItsStatus)
{
    // The release is never asked for: even a "no content" answer to the token request says
    // nothing about the release, so it is never taken for "no newer version".
    for (const int tokenStatus : { 204, 200, 401 })
    {
        // Covers three ways to get no token: no content, a valid object that lacks the field, and
        // a refusal. The release answer would be the installed version, so going on regardless
        // would show up as "You have the latest version!".
        serve (
            [tokenStatus] (const LocalHttpServer::Request& request)
            {
                if (request.path == "/apitoken")
                    return LocalHttpServer::Response { tokenStatus, tokenStatus == 200 ? "{}" : "", {}, false };
                return LocalHttpServer::Response { 200, R"({"version":"5.2.0"})", {}, false };
            });

        log.clear();
        check (true);
        // Only the token request itself.
        EXPECT_EQ (server->getNumRequests(), 1) << tokenStatus << ": no release request without a token";
        EXPECT_TRUE (shown (Kind::information).empty()) << tokenStatus << ": not \"You have the latest version!\"";
        const auto notices = shown (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << tokenStatus;
        EXPECT_EQ (notices[0].message, "Unable to check for updates right now.\nPlease try again later.");
        EXPECT_TRUE (log.containsText ("App update check failed (HTTP " + juce::String (tokenStatus) + "): "))
            << log.getLines().joinIntoString ("\n");
        context.dialogs.reset();
    }
}

TEST_F (UpdateCheck, AReplyBeyondItsCapIsAFailedCheck)
{
    // The body is well-formed and names a far newer version, so nothing but its size can refuse
    // it: the message alone is 100 * 1024 = 102400 characters.
    serve (replyWith (200, R"({"version":"9.9.9","user_message":")" + juce::String::repeatedString ("x", 100 * 1024) + "\"}"));
    check (false);

    EXPECT_TRUE (log.containsText ("App update check failed (HTTP 200): The server's reply is too large."))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (checker->getDialogWindow(), nullptr);
}

TEST_F (UpdateCheck, AServerThatStopsAnsweringTimesOut)
{
    // The true in the last field makes the server hold back its answer, and this handler does so
    // from the token request on. The 1000 ms timeout ends the check long before the 30 s that
    // check() would wait.
    serve ([] (const LocalHttpServer::Request&) { return LocalHttpServer::Response { 200, {}, {}, true }; }, 1000);
    check (true);

    // HTTP 0 stands for a request that never received a status.
    EXPECT_TRUE (log.containsText ("App update check failed (HTTP 0): No response from the server."))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (shown (Kind::notice).size(), 1u);
}

TEST_F (UpdateCheck, NothingAnsweringIsNoResponse)
{
    // The deployment points at a closed port, not at this server. The steps of check() are written
    // out because it expects the server's request count to grow, which can't happen here.
    server = std::make_unique<LocalHttpServer> (nullptr);
    writeDeployment (context, "http://127.0.0.1:" + juce::String (LocalHttpServer::findClosedPort()));
    ASSERT_TRUE (checker->checkForNewVersion (true));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !checker->isThreadRunning(); }, 30000));
    lyrevale::test::pumpMessages (50);

    EXPECT_TRUE (log.containsText ("App update check failed (HTTP 0): No response from the server."));
    EXPECT_EQ (shown (Kind::notice).size(), 1u);
}

TEST_F (UpdateCheck, WithoutAConfiguredServiceNothingIsSent)
{
    // No deployment file at all, then one whose service address would send the credential in the clear.
    EXPECT_FALSE (checker->checkForNewVersion (false));
    // A false return means that no check was started, so there is no thread to wait for.
    EXPECT_TRUE (log.containsText ("App update check skipped: no update service is configured."));
    EXPECT_TRUE (context.dialogs.shown.empty()) << "the automatic check is skipped quietly";

    LocalHttpServer bystander (replyWith (200, R"({"version":"9.0.0"})"));
    writeDeployment (context, "http://update.verdanta.test:" + juce::String (bystander.getPort()));
    EXPECT_FALSE (checker->checkForNewVersion (false));
    EXPECT_TRUE (context.dialogs.shown.empty());

    // The same configuration with the interactive flag set: still no check, but now a notice.
    EXPECT_FALSE (checker->checkForNewVersion (true));
    EXPECT_EQ (shown (Kind::notice).size(), 1u) << "the user who asked is told that no check was possible";
    EXPECT_EQ (bystander.getNumRequests(), 0);
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("verdanta.test")) << "no address is logged";
}

TEST_F (UpdateCheck, ASkippedReleaseIsOfferedOnlyWhenTheUserAsks)
{
    context.settings->setIgnoreThisReleaseVersion ("5.2.1");
    serve (replyWith (200, R"({"version":"5.2.1"})"));

    // The request is still made and its reply read; the stored version only keeps the dialog from
    // opening.
    check (false);
    EXPECT_EQ (checker->getDialogWindow(), nullptr);
    EXPECT_TRUE (log.contains ("Ignoring app update version 5.2.1"));
    EXPECT_TRUE (context.dialogs.shown.empty());

    check (true);
    EXPECT_NE (openDialog(), nullptr);

    // The stored choice names one exact version, 5.2.1, so it does not hold back 5.2.2.
    serve (replyWith (200, R"({"version":"5.2.2"})"));
    check (false);
    EXPECT_NE (openDialog(), nullptr) << "a later release is offered again";
}

TEST_F (UpdateCheck, AMessageOfOnlySpacesOrNotTextGivesTheSmallDialog)
{
    // These are raw strings, so \n reaches the parser as a JSON escape and becomes a line break,
    // which is trimmed like the spaces.
    for (const auto* body :
         { R"({"version":"5.3.0","user_message":"   \n "})", R"({"version":"5.3.0","user_message":null})",
           R"({"version":"5.3.0","user_message":42})" })
    {
        // The log line is expected for only one of the bodies, so each round has to start with an
        // empty log.
        log.clear();
        serve (replyWith (200, body));
        check (false);
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr) << body;
        EXPECT_FALSE (dialog->hasMessage()) << body;
        EXPECT_FALSE (dialog->getMessageLabel().isVisible()) << body;
        // The expected value comes from the body itself: only the one with 42 is logged as
        // non-string. A null message is treated as absent without a word.
        EXPECT_EQ (log.contains ("App update response contains a non-string user_message field."),
                   juce::String (body).contains ("42"))
            << body;
    }
    lyrevale::test::saveSnapshot (*checker->getDialogWindow(), "UpdateDialogWithoutMessage.png");

    // The dialog asks for less room without a message line.
    EXPECT_EQ (UpdateDialog ("5.3.0", " \t ", {}).getBounds(), juce::Rectangle<int> (600, 200));
    // The message line adds 50 px of height; the width stays at 600.
    EXPECT_EQ (UpdateDialog ("5.3.0", "Faster chords.", {}).getBounds(), juce::Rectangle<int> (600, 250));
    // The third argument is the release notes page, and an empty one hides the link.
    EXPECT_FALSE (UpdateDialog ("5.3.0", {}, {}).getReleaseNotesLink().isVisible()) << "no page, no link";
}

TEST_F (UpdateCheck, DownloadPageOpensTheBrowserAndClosesTheDialog)
{
    serve (replyWith (200, R"({"version":"5.2.1"})"));
    check (false);
    ASSERT_NE (openDialog(), nullptr);

    // The handler is called directly, but the window closes by way of the message loop, so its
    // disappearance has to be waited for.
    openDialog()->getDownloadButton().onClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));

    const auto pages = shown (Kind::browser);
    ASSERT_EQ (pages.size(), 1u);
    EXPECT_EQ (pages[0].message, downloadPage);
    EXPECT_TRUE (shown (Kind::notice).empty());
    // Choosing to download must not mark the release as skipped.
    EXPECT_TRUE (context.settings->getIgnoreThisReleaseVersion().isEmpty());

    // Without a browser the user is told where to go instead.
    context.dialogs.reset();
    // Set after the reset so that the reset can't undo it.
    context.dialogs.browserOpens = false;
    check (false);
    openDialog()->getDownloadButton().onClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));
    const auto notices = shown (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.startsWith ("Unable to open the download page."));
    // The notice carries the address itself, so the user can still reach the page by hand.
    EXPECT_TRUE (notices[0].message.contains (downloadPage));
}

TEST_F (UpdateCheck, TheReleaseNotesLinkOpensItsPageOrSaysWhereItIs)
{
    serve (replyWith (200, R"({"version":"5.2.1"})"));
    for (const auto browserOpens : { true, false })
    {
        SCOPED_TRACE (browserOpens ? "with a browser" : "without a browser");
        context.dialogs.reset();
        context.dialogs.browserOpens = browserOpens;
        check (false);
        ASSERT_NE (openDialog(), nullptr);

        // triggerClick only posts the click, so the handler runs during the pumping that follows.
        openDialog()->getReleaseNotesLink().triggerClick();
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !shown (Kind::browser).empty(); }, 5000));
        // Gives a notice, or an unwanted dismissal, time to appear before both are checked.
        lyrevale::test::pumpMessages (20);

        // The attempt is recorded even when the browser is scripted to fail, so this holds in both
        // rounds.
        EXPECT_EQ (shown (Kind::browser)[0].message, releaseNotesPage);
        EXPECT_NE (openDialog(), nullptr) << "the dialog stays open";
        const auto notices = shown (Kind::notice);
        if (browserOpens)
        {
            EXPECT_TRUE (notices.empty());
        }
        else
        {
            ASSERT_EQ (notices.size(), 1u);
            EXPECT_EQ (notices[0].title, "App Update");
            EXPECT_EQ (notices[0].message, "Unable to open the release notes page.\nPlease visit this page in your "
                                           "web browser:\n" +
                                               releaseNotesPage);
        }
        // Closed before the next round, so that the dialog tested there is a new one.
        checker->getDialogWindow()->closeButtonPressed();
        ASSERT_TRUE (
            lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));
    }
}

TEST_F (UpdateCheck, IgnoringLaterOrClosingOpensNoPage)
{
    serve (replyWith (200, R"({"version":"5.2.1"})"));

    check (false);
    openDialog()->getIgnoreButton().onClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));
    EXPECT_EQ (context.settings->getIgnoreThisReleaseVersion(), "5.2.1");
    // Loads the settings again from disk, so the next line can't be satisfied by a value held only
    // in memory.
    context.reopenSettings();
    EXPECT_EQ (context.settings->getIgnoreThisReleaseVersion(), "5.2.1") << "written to the file at once";

    // From here on the checks must be interactive: 5.2.1 is now the ignored version, and an
    // automatic check would open no dialog to dismiss.
    check (true);
    openDialog()->getLaterButton().onClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));

    check (true);
    checker->getDialogWindow()->closeButtonPressed();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));

    check (true);
    // Called through juce::Component, where keyPressed is public; being virtual, it still reaches
    // the window's own handling of Escape.
    static_cast<juce::Component*> (checker->getDialogWindow())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));

    EXPECT_TRUE (shown (Kind::browser).empty());
    // None of the ways to dismiss the dialog may switch off the automatic check as a side effect.
    EXPECT_FALSE (context.settings->getDontAskIfAutoUpdate());
}

TEST_F (UpdateCheck, TheAutomaticCheckSwitchIsStoredAtOnce)
{
    serve (replyWith (200, R"({"version":"5.2.1"})"));
    check (false);
    // This reference belongs to the open dialog and must not be used once its window has been
    // closed.
    auto& toggle = openDialog()->getDontCheckToggle();
    EXPECT_FALSE (toggle.getToggleState());

    // Opens the file separately from the application's settings object, so it sees what is on disk
    // and not a change still waiting to be saved.
    auto storedEntry = [this]
    {
        juce::PropertiesFile file (context.getSettingsFile(), AppSettings::getDefaultOptions());
        return file.getValue ("DontAskIfAutoUpdate");
    };

    // The state is set without a notification and the handler then called by hand, so it runs
    // exactly once with the new state.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    EXPECT_EQ (storedEntry(), "1");

    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.onClick();
    // Switching back removes the entry instead of storing a "0". An empty string alone could also
    // be a stored blank, so the key is checked as well.
    EXPECT_EQ (storedEntry(), "");
    EXPECT_FALSE (context.settings->getPropertiesFile().containsKey ("DontAskIfAutoUpdate"));

    // The next dialog shows the stored choice.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    checker->getDialogWindow()->closeButtonPressed();
    check (true);
    EXPECT_TRUE (openDialog()->getDontCheckToggle().getToggleState());
}

TEST_F (UpdateCheck, AChoiceTheSettingsFileCannotTakeIsReportedAndNotShownAsMade)
{
    serve (replyWith (200, R"({"version":"5.2.1"})"));
    check (false);
    ASSERT_NE (openDialog(), nullptr);

    // A folder in the settings file's place: no write can succeed.
    const auto settingsFile = context.getSettingsFile();
    ASSERT_TRUE (settingsFile.deleteFile());
    ASSERT_TRUE (settingsFile.createDirectory().wasOk());

    auto& toggle = openDialog()->getDontCheckToggle();
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.onClick();
    // A failed write turns the toggle back, and the value in memory with it; otherwise the dialog
    // would promise something that is lost at the next start.
    EXPECT_FALSE (toggle.getToggleState()) << "the switch shows what the next start will do";
    EXPECT_FALSE (context.settings->getDontAskIfAutoUpdate());

    // The dialog closes even though the choice can't be stored, so a failing file never traps the
    // user in it.
    openDialog()->getIgnoreButton().onClick();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return checker->getDialogWindow() == nullptr; }, 5000));
    EXPECT_EQ (context.settings->getIgnoreThisReleaseVersion(), "");

    const auto notices = shown (Kind::notice);
    // One for the toggle and one for the ignore button: each failed choice is reported by itself.
    ASSERT_EQ (notices.size(), 2u);
    for (const auto& notice : notices)
    {
        EXPECT_EQ (notice.title, "App Update");
        EXPECT_EQ (notice.message, "Your choice could not be saved in the settings file.");
    }

    ASSERT_TRUE (settingsFile.deleteRecursively());
}

TEST_F (UpdateCheck, ALaterDialogReplacesOneStillOpen)
{
    serve (replyWith (200, R"({"version":"5.2.1"})"));
    check (false);
    // A SafePointer becomes null when its component is deleted, which lets the test tell a
    // destroyed window from one that is merely hidden or replaced.
    juce::Component::SafePointer<juce::DialogWindow> first (checker->getDialogWindow());

    serve (replyWith (200, R"({"version":"5.2.2"})"));
    check (true);
    // Leaves time for the first dialog's late dismissal to arrive. It must not clear the window
    // that has taken its place.
    lyrevale::test::pumpMessages (50);

    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (openDialog(), nullptr) << "the first dialog's dismissal leaves the new one alone";
    EXPECT_TRUE (openDialog()->getVersionLabel().getText().contains ("5.2.2"));
}

TEST_F (UpdateCheck, AnInteractiveRequestUpgradesARunningCheck)
{
    // Holds back the release reply so that the check is certain to be running while more requests
    // come in. The handler's own wait is limited to 20 s, so a test that fails early doesn't block
    // the server for good.
    juce::WaitableEvent release;
    serve (
        [&release] (const LocalHttpServer::Request& request)
        {
            if (request.path == "/apitoken")
                return LocalHttpServer::Response { 200, R"({"auth_token":"t0ken"})", {}, false };
            release.wait (20000);
            return LocalHttpServer::Response { 200, R"({"version":"5.2.0"})", {}, false };
        });

    // Called directly because check() would wait for the thread to finish, which it can't do
    // before the signal.
    ASSERT_TRUE (checker->checkForNewVersion (false));
    EXPECT_FALSE (checker->isInteractive());
    // A request during a running check returns true as well, but starts no second one; it only
    // raises the flag, and nothing here lowers it again.
    EXPECT_TRUE (checker->checkForNewVersion (true));
    EXPECT_TRUE (checker->isInteractive());
    EXPECT_TRUE (checker->checkForNewVersion (false)) << "a later automatic request changes nothing";
    EXPECT_TRUE (checker->isInteractive());

    release.signal();
    // The version offered equals the installed one, on which an automatic check stays silent. The
    // information dialog therefore proves that the raised flag was used when the reply was
    // evaluated.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !shown (Kind::information).empty(); }, 20000));
    // The token and the release, once each.
    EXPECT_EQ (server->getNumRequests(), 2) << "one check ran";
}

TEST_F (UpdateCheck, QuittingDuringARequestDropsItsReply)
{
    // A timeout of 60 s makes sure that destroying the checker, and not the timeout, is what ends
    // the request.
    serve ([] (const LocalHttpServer::Request&) { return LocalHttpServer::Response { 200, {}, {}, true }; }, 60000);
    ASSERT_TRUE (checker->checkForNewVersion (true));
    // Wait until the request has arrived, so the checker is destroyed in the middle of it and not
    // before it was sent.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return server->getNumRequests() == 1; }, 10000));

    // The check is interactive, so an ordinary failure would show a notice and write a log line.
    // After destruction neither may happen, even once queued messages have run.
    checker.reset();
    lyrevale::test::pumpMessages (100);
    EXPECT_TRUE (context.dialogs.shown.empty());
    EXPECT_FALSE (log.containsText ("App update check failed"));
}

TEST (UpdateVersionNumbers, ParsesExactlyThreeRunsOfDigits)
{
    // Leading zeros are allowed, and 0.0.0 must count as parsed, so failure can't be signalled by
    // a version of all zeros.
    for (const auto* good : { "5.2.0", "0.0.0", "10.20.30", "05.2.0" })
        EXPECT_TRUE (LatestVersionCheckerAndUpdater::parseVersionNumber (good)) << good;
    // Each part needs at least one digit and nothing else: signs, suffixes and even a single space
    // at either end are refused.
    for (const auto* bad : { "", "5.2", "5.2.0.1", "5..0", ".2.0", "5.2.", "5.2.0-beta", "v5.2.0", " 5.2.0", "5.2.x",
                             "5.-2.0", "5.2.0 " })
        EXPECT_FALSE (LatestVersionCheckerAndUpdater::parseVersionNumber (bad)) << bad;
}

TEST (UpdateVersionNumbers, ComparesMajorMinorAndPatchAsNumbers)
{
    struct Case
    {
        const char* current;
        const char* offered;
        // Leaves the third number out of the comparison: 5.2.1 is then no newer than 5.2.0, while
        // 6.0.0 still is.
        bool ignorePatch;
        bool newer;
    };
    // 5.10.0 against 5.9.9 would come out the wrong way round if compared as text. A version that
    // can't be parsed, such as 5.2, is never newer. The patch of twenty nines is too big for a
    // 64-bit integer and must still count as greater than 0 instead of wrapping round.
    const Case cases[] = {
        { "5.2.0", "5.2.1", false, true },
        { "5.2.0", "5.2.1", true, false },
        { "5.2.0", "5.2.0", false, false },
        { "5.9.9", "5.10.0", false, true },
        { "5.10.0", "5.9.9", false, false },
        { "5.2.0", "6.0.0", true, true },
        { "5.2.0", "4.9.9", false, false },
        { "5.2.9", "5.3.0", false, true },
        { "5.2.0", "5.2", false, false },
        { "5.2.0", "05.02.01", false, true },
        { "5.2.0", "5.2.99999999999999999999", false, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LatestVersionCheckerAndUpdater::isNewerVersion (c.current, c.offered, c.ignorePatch), c.newer)
            << c.current << " -> " << c.offered << (c.ignorePatch ? " (ignoring patch)" : "");
}
