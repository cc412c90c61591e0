/*
 * Checks the text, website link, dialog behaviour and logo of the about window. The version text,
 * date conversion and logo come from static functions and are tested without a window. For the
 * link, a deployment file has to be in the test context's settings folder before the window is
 * constructed.
 */
#include "app/AboutWindow.h"
#include "settings/DeploymentConfig.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (AboutWindow, ShowsTheVersionAndTheBuildDateDayFirst)
{
    // The day this build was made: the day its executable was linked, or the day before when the
    // build ran over midnight.
    const auto linked = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getLastModificationTime();
    // Builds the expected form: day without a leading zero, abbreviated month name, year.
    const auto day = [] (juce::Time t) { return juce::String (t.getDayOfMonth()) + " " + t.getMonthName (true) + " " + juce::String (t.getYear()); };
    const auto text = AboutWindow::getVersionText();
    EXPECT_TRUE (text == "Version 5.2.00    Build date: " + day (linked)
                 || text == "Version 5.2.00    Build date: " + day (linked - juce::RelativeTime::days (1)))
        << text;

    // The input has the form of the compiler's __DATE__, which pads a one-digit day with a space.
    // Text in another form, the empty string included, comes back unchanged.
    const std::pair<const char*, const char*> dates[] = {
        { "Nov 19 2026", "19 Nov 2026" },
        { "Mar  4 2027", "4 Mar 2027" },
        { "Jan 01 2026", "1 Jan 2026" },
        { "2026-11-19", "2026-11-19" },
        { "", "" },
    };
    for (const auto& [compiler, shown] : dates)
        EXPECT_EQ (AboutWindow::formatBuildDate (compiler), shown) << compiler;
}

TEST (AboutWindow, LinksTheMakersSiteOnlyWhenTheDeploymentNamesOne)
{
    lyrevale::test::TestAppContext context;
    {
        // This window is gone before the deployment file is written; a second one is built to pick
        // up the site.
        AboutWindow about;
        EXPECT_FALSE (about.getWebsiteLink().isVisible());
    }

    DeploymentConfig::getFile (context.settings->getSettingsFolder())
        .replaceWithText (R"({"website":"https://www.verdanta.test/lyrevale"})");
    AboutWindow about;
    EXPECT_TRUE (about.getWebsiteLink().isVisible());
    // The button shows the host alone, while the link behind it keeps the full path.
    EXPECT_EQ (about.getWebsiteLink().getButtonText(), "www.verdanta.test");
    EXPECT_EQ (about.getWebsiteLink().getURL().toString (false), "https://www.verdanta.test/lyrevale");
    EXPECT_EQ (about.getVersionLabel().getText(), AboutWindow::getVersionText());
    EXPECT_EQ (about.getTitleLabel().getText(), "Lyrevale Pro 5");
}

TEST (AboutWindow, OpensAsAnAlwaysOnTopDialogOverTheMainWindow)
{
    lyrevale::test::TestAppContext context;
    DeploymentConfig::getFile (context.settings->getSettingsFolder())
        .replaceWithText (R"({"website":"https://www.verdanta.test"})");

    juce::Component mainContent;
    mainContent.setBounds (100, 80, 1000, 700);
    mainContent.addToDesktop (0);
    mainContent.setVisible (true);

    // The safe pointer turns null when the dialog is deleted, which the wait at the end relies on;
    // a plain pointer would dangle.
    juce::Component::SafePointer<juce::DialogWindow> dialog (AboutWindow::launch (&mainContent));
    ASSERT_NE (dialog.getComponent(), nullptr);
    lyrevale::test::pumpMessages (100);

    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_EQ (dialog->getBounds().getWidth(), 550);
    EXPECT_EQ (dialog->getBounds().getHeight(), 350);
    // With the bounds set above, the content's centre is (100 + 500, 80 + 350) = (600, 430).
    EXPECT_EQ (dialog->getScreenBounds().getCentre(), mainContent.getScreenBounds().getCentre());
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    ASSERT_NE (dynamic_cast<AboutWindow*> (dialog->getContentComponent()), nullptr);

    EXPECT_TRUE (lyrevale::test::saveSnapshot (*dialog, "AboutWindow.png").existsAsFile());

    // Escape closes it, and it goes with its dismissal.
    static_cast<juce::Component*> (dialog.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The dismissal is completed by the message loop, so the loop has to run, here for at most
    // five seconds.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&dialog] { return dialog == nullptr; }, 5000));
}

TEST (AboutWindow, LogoIsTheSizeOfItsPlace)
{
    const auto logo = AboutWindow::createLogo();
    EXPECT_EQ (logo.getWidth(), 128);
    EXPECT_EQ (logo.getHeight(), 128);
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0) << "round, on a transparent square";
    // The middle of the 128-pixel square must be nearly opaque, above 200 of 255.
    EXPECT_GT (logo.getPixelAt (64, 64).getAlpha(), 200);
}
