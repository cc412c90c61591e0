/*
 * Drives progress tasks by hand and checks what their gauge shows: a busy bar, a percentage or the
 * time left. The first tests read the gauge's state directly. The themed test draws it and counts
 * the pixels that the text adds, which needs the bar's own animation to have caught up first. The
 * last test covers the site that puts a gauge on a host component when a matching task is added
 * and takes it off when that task is removed.
 */
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"
#include "ui/widgets/ProgressMonitorSite.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProgressGauge, WritesTheRemainingTimeInWholeSecondsRoundedUp)
{
    struct Case
    {
        juce::int64 ms;
        const char* text;
    };

    // Part seconds round up before the split into fields: 59001 ms counts as 60 seconds and gives
    // "1:00", and 3599500 ms counts as 3600 and gains an hours field. A negative time means no
    // estimate and gives empty text, unlike 0, which gives "0:00".
    for (const auto& c : { Case { -1, "" }, Case { 0, "0:00" }, Case { 1, "0:01" }, Case { 59001, "1:00" },
                           Case { 61000, "1:01" }, Case { 3599500, "1:00:00" }, Case { 3723000, "1:02:03" } })
        EXPECT_EQ (ProgressGaugeGuiAttachment::formatRemainingTime (c.ms), c.text) << c.ms;
}

TEST (ProgressGauge, AStemSeparationShowsTheBusyBarUntilItsProgressArrives)
{
    const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks: song");
    ProgressGaugeGuiAttachment gauge ("Separating Tracks", task, true, false);
    EXPECT_EQ (gauge.getBounds(), juce::Rectangle<int> (0, 0, 250, 25));
    // A juce::ProgressBar draws its busy animation for values outside 0 to 1, so a negative value
    // is how the gauge asks for it.
    EXPECT_LT (gauge.getDisplayedProgress(), 0.0);

    task->setProgress (0.25);
    // Calling refresh() makes the gauge take the task's new value now, so the test doesn't have to
    // run the message loop.
    gauge.refresh();
    EXPECT_DOUBLE_EQ (gauge.getDisplayedProgress(), 0.25);
    EXPECT_TRUE (gauge.isShowingPercentage());

    // In the remaining-time mode the bar stays busy until an estimate exists.
    const auto timed = std::make_shared<ProgressMonitorTask> ("Separate Tracks: other");
    timed->setState (ProgressMonitorTask::showRemainingTime);
    // One report has no earlier one to measure a rate against, so progress of 0.1 is known here
    // but no remaining time is.
    timed->setProgressAt (0.1, 1000);
    ProgressGaugeGuiAttachment timedGauge ("Separating Tracks", timed, true, false);
    EXPECT_LT (timedGauge.getDisplayedProgress(), 0.0);
    EXPECT_TRUE (timedGauge.getBarText().isEmpty());

    // A plain task in the same mode shows its time instead of a percentage.
    const auto plain = std::make_shared<ProgressMonitorTask> ("Computing Spectrogram");
    plain->setState (ProgressMonitorTask::showRemainingTime);
    ProgressGaugeGuiAttachment plainGauge ("Computing Spectrogram", plain, false, false);
    EXPECT_FALSE (plainGauge.isShowingPercentage());

    // This overrides whatever the task reports, and the displayed value turns negative again.
    plainGauge.setIndeterminate (true);
    EXPECT_LT (plainGauge.getDisplayedProgress(), 0.0);
}

TEST (ProgressGauge, TheAbortButtonSaysCancelingAndAsksTheTaskToStop)
{
    const auto task = std::make_shared<ProgressMonitorTask> ("Extracting Video Audio");
    ProgressGaugeGuiAttachment gauge ("Extracting Video Audio", task, true, false);
    EXPECT_TRUE (gauge.getAbortButton().isVisible());
    // The gauge is 250 pixels wide and keeps a margin of 3, so the button ends at 247. The title
    // starts at 3 and is 25 - 2 * 3 = 19 high.
    EXPECT_EQ (gauge.getAbortButton().getRight(), 247);
    EXPECT_EQ (gauge.getTitleLabel().getBounds(), juce::Rectangle<int> (3, 3, 100, 19));

    // The click is posted rather than run at once, so the queue must be drained before its effects
    // can be checked.
    gauge.getAbortButton().triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (gauge.getTitleLabel().getText(), "Canceling...");
    EXPECT_TRUE (task->isAborted());

    ProgressGaugeGuiAttachment withoutButton ("Load Audio", task, false, false);
    EXPECT_FALSE (withoutButton.getAbortButton().isVisible());
}

/** Pixels where the bar as the gauge shows it differs from the same bar drawn without text: the
    text the bar shows.
*/
int countTextPixels (ProgressGaugeGuiAttachment& gauge, double shownProgress)
{
    auto& bar = gauge.getProgressBar();
    const auto shown = gauge.createComponentSnapshot (bar.getBounds());
    juce::Image plain (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    {
        juce::Graphics g (plain);
        // The bar is laid on the same background as in the gauge; otherwise pixels that the bar
        // leaves uncovered would count as text.
        g.fillAll (gauge.findColour (ThemeColours::surface1));
        // The empty string leaves the text out. The progress must equal what the bar shows at this
        // moment, or the difference in fill would be counted too.
        bar.getLookAndFeel().drawProgressBar (g, bar, bar.getWidth(), bar.getHeight(), shownProgress, {});
    }
    auto count = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            if (shown.getPixelAt (x, y) != plain.getPixelAt (x, y))
                ++count;
    return count;
}

// A task that tells its progress shows it as a percentage on the bar, one that estimates its end
// shows the time left.
TEST (ProgressGauge, TheBarShowsThePercentageOrTheTimeLeftInPrismAndLights)
{
    AppLookAndFeel lookAndFeel;
    // The default is a bare pointer to this local object, so it is reset at the end of the test.
    // The inner block ends first, so the context and theme go while the look-and-feel is still
    // installed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        lyrevale::test::TestAppContext context;
        AppTheme theme (false);
        lyrevale::test::getOutputDir().getChildFile ("widgets").createDirectory();

        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();

            const auto counted = std::make_shared<ProgressMonitorTask> ("Load Audio");
            counted->setProgress (0.4);
            const auto timed = std::make_shared<ProgressMonitorTask> ("Computing Spectrogram");
            timed->setState (ProgressMonitorTask::showRemainingTime);
            // The times come from the task's own clock. Dating the first report 100 seconds back
            // gives the task a span to estimate from without any waiting.
            const auto now = ProgressMonitorTask::getMonotonicMs();
            timed->setProgressAt (0.1, now - 100000);
            timed->setProgressAt (0.5, now);

            for (const auto& [name, task] : { std::pair { "percentage", counted }, std::pair { "time left", timed } })
            {
                SCOPED_TRACE (juce::String (themeName) + ", " + name);
                ProgressGaugeGuiAttachment gauge ("Working", task, true, false);
                gauge.refresh();
                // A busy or empty bar would make the column computed below negative, so the test
                // stops here in that case.
                ASSERT_GT (gauge.getDisplayedProgress(), 0.0);

                // The bar moves to the gauge's value on its own timer: wait until it is filled that far.
                auto& bar = gauge.getProgressBar();
                const auto filled = bar.findColour (juce::ProgressBar::foregroundColourId);
                // This is the last column the fill should cover: a bar 200 pixels wide at 0.5
                // gives 100 - 1 = 99. Once that pixel has the foreground colour, the bar has
                // reached the gauge's value and can be compared.
                const auto fillEnd = (int) (bar.getWidth() * gauge.getDisplayedProgress()) - 1;
                ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
                    [&] { return gauge.createComponentSnapshot (bar.getBounds()).getPixelAt (fillEnd, 0) == filled; },
                    5000));

                lyrevale::test::savePng (gauge.createComponentSnapshot (gauge.getLocalBounds()),
                                         juce::String ("widgets/Progress Gauge ") + name + " - " + themeName + ".png");
                // The threshold asks for more than a few stray pixels, so a small difference at an
                // edge doesn't pass for text.
                EXPECT_GT (countTextPixels (gauge, gauge.getDisplayedProgress()), 20) << "the bar's text is drawn";
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ProgressMonitorSite, PutsAGaugeOnItsHostForMatchingTasksOnly)
{
    lyrevale::test::TestAppContext context;
    juce::Component host;
    // The first string selects tasks by name: "Bars and beats" matches "Bars " and "Chords"
    // doesn't. The second becomes the gauge's title in place of the task's name.
    ProgressMonitorSite site ("Bars ", "Analyzing Beats:", &host, nullptr);

    site.taskAdded (std::make_shared<ProgressMonitorTask> ("Chords"));
    EXPECT_EQ (site.getGauge(), nullptr);

    const auto task = std::make_shared<ProgressMonitorTask> ("Bars and beats");
    site.taskAdded (task);
    ASSERT_NE (site.getGauge(), nullptr);
    EXPECT_EQ (site.getGauge()->getParentComponent(), &host);
    EXPECT_EQ (site.getGauge()->getPosition(), juce::Point<int> (1, 2));
    EXPECT_EQ (site.getGauge()->getTitleLabel().getText(), "Analyzing Beats:");

    // Removing the task must clear the site's gauge and also detach it from the host, so both are
    // checked.
    site.taskRemoved (task);
    EXPECT_EQ (site.getGauge(), nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 0);

    // The same task received a gauge above, so only the switch can account for none appearing now.
    site.setSiteEnabled (false);
    site.taskAdded (task);
    EXPECT_EQ (site.getGauge(), nullptr);
}
} // namespace
