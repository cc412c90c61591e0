/*
 * Runs scripted jobs through launchJob and checks what reaches their completions: results, status,
 * thread and log lines. With true as its last argument the work runs on a pool worker and a task
 * comes back; with false it runs on the calling thread and the task is null. Either way the
 * completion arrives through the message loop, so a test launches, pumps the loop until the
 * delivery is there, and then compares. The fixture puts a pool into the app context; the last
 * test leaves it out to see the job dropped.
 */
#include "jobs/JobWithCompletion.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

using lyrevale::test::pumpMessagesUntil;

namespace
{
// Upper limit for each wait here, so a lost completion fails a test instead of hanging it.
constexpr int waitMs = 20000;

// The work itself returns finished or aborted; failed and dropped are handed to the base class,
// which reports them when the work throws or no pool exists.
enum class TestStatus
{
    finished = 0,
    aborted = 1,
    failed = 2,
    dropped = 3,
};

using Beats = std::shared_ptr<std::vector<double>>;

/** A job whose work is given as a function, with two results of the kinds real jobs deliver. */
class ScriptedJob : public JobWithCompletion<TestStatus, Beats, juce::String>
{
public:
    using Work = std::function<TestStatus (ScriptedJob&, Beats&, juce::String&)>;

    // The order of the two statuses matters: the first is delivered after an exception, the second
    // when the job never runs.
    ScriptedJob (const juce::String& name, Work w, Completion c)
        : JobWithCompletion (name, std::move (c), TestStatus::failed, TestStatus::dropped)
        , work (std::move (w))
    {
    }

    using JobWithTaskMonitoring::shouldAbort;
    using JobWithTaskMonitoring::task;

protected:
    // Passes the job itself along, so that a test's lambda can reach task and shouldAbort, which
    // the using declarations above make public.
    TestStatus computeResults (Beats& beats, juce::String& text) override { return work (*this, beats, text); }

private:
    // Often a lambda holding references to a test's locals, so the test must not return before the
    // work has ended.
    Work work;
};

/** What a completion received. */
struct Delivery
{
    Beats beats;
    juce::String text;
    // Starts as finished, the zero value, so a status means something only once a delivery has
    // been stored.
    TestStatus status {};
    bool onMessageThread = false;
};

// Keeps the one delivery of a job. The completion it hands out points back to the box, so the box
// must stay in place until the job has delivered.
struct DeliveryBox
{
    std::optional<Delivery> delivery;

    ScriptedJob::Completion completion()
    {
        return [this] (Beats beats, juce::String text, TestStatus status)
        {
            // A second call is reported but does not stop the lambda, so the later delivery would
            // replace the first.
            EXPECT_FALSE (delivery.has_value()) << "a completion is called once";
            delivery = Delivery { std::move (beats), std::move (text), status,
                                  juce::MessageManager::existsAndIsCurrentThread() };
        };
    }

    // Pumps rather than blocks: the test runs on the message thread, and the completion could not
    // arrive while that thread slept.
    bool wait()
    {
        return pumpMessagesUntil ([this] { return delivery.has_value(); }, waitMs);
    }
};

class JobLauncher : public ::testing::Test
{
protected:
    JobLauncher() { context.jobPool = &pool; }

    lyrevale::test::TestAppContext context;
    // Declared after the context, so it is destroyed first, while the context that points to it
    // still exists.
    ProgressMonitoredThreadPool pool;
};
} // namespace

TEST_F (JobLauncher, ABackgroundJobDeliversItsResultsOnTheMessageThreadAfterItsTaskEnded)
{
    DeliveryBox box;
    // Written on the worker and read only after the delivery, to show that the job and the caller
    // share one task.
    std::shared_ptr<ProgressMonitorTask> taskSeenByJob;
    auto task = launchJob (std::make_unique<ScriptedJob> (
                               "Bars 1",
                               [&] (ScriptedJob& job, Beats& beats, juce::String& text)
                               {
                                   taskSeenByJob = job.task;
                                   EXPECT_FALSE (juce::MessageManager::existsAndIsCurrentThread());
                                   job.task->setState (ProgressMonitorTask::showRemainingTime);
                                   // Two progress points give the task an estimate, so that the -1
                                   // checked at the end shows it being cleared.
                                   job.task->setProgressAt (0.1, 1000);
                                   job.task->setProgressAt (0.5, 3000); // publishes an estimate
                                   beats = std::make_shared<std::vector<double>> (std::vector<double> { 1.0, 1.5 });
                                   text = "done";
                                   return TestStatus::finished;
                               },
                               box.completion()),
                           true);

    ASSERT_NE (task, nullptr);
    EXPECT_EQ (task->getName(), "Bars 1") << "the task is named after the job";
    EXPECT_EQ (pool.getTasks().size(), 1u);

    ASSERT_TRUE (box.wait());
    EXPECT_EQ (taskSeenByJob, task);
    EXPECT_TRUE (box.delivery->onMessageThread);
    EXPECT_EQ (box.delivery->status, TestStatus::finished);
    ASSERT_NE (box.delivery->beats, nullptr);
    EXPECT_EQ (*box.delivery->beats, (std::vector<double> { 1.0, 1.5 }));
    EXPECT_EQ (box.delivery->text, "done");
    // The work stopped reporting at 0.5, so the 1.0 comes from the ending of the task.
    EXPECT_EQ (task->getProgress(), 1.0);
    EXPECT_EQ (task->getEstimatedEndMs(), -1) << "finishing clears the estimate";
}

TEST_F (JobLauncher, AnInlineJobRunsOnTheCallingThreadWithoutATaskAndStillCompletesThroughTheLoop)
{
    DeliveryBox box;
    // Both flags start with the wrong answer, so a job that never ran fails the checks below.
    bool ranHere = false;
    bool hadTask = true;
    auto task = launchJob (std::make_unique<ScriptedJob> (
                               "Inline",
                               [&] (ScriptedJob& job, Beats&, juce::String& text)
                               {
                                   ranHere = juce::MessageManager::existsAndIsCurrentThread();
                                   hadTask = job.task != nullptr;
                                   // Without a task there is nothing to request an abort through,
                                   // yet the question must still be answerable.
                                   EXPECT_FALSE (job.shouldAbort());
                                   text = "inline";
                                   return TestStatus::finished;
                               },
                               box.completion()),
                           false);

    EXPECT_EQ (task, nullptr);
    EXPECT_TRUE (ranHere);
    EXPECT_FALSE (hadTask);
    EXPECT_TRUE (pool.getTasks().empty());
    // Not a race: nothing has pumped the loop since the launch, so the completion cannot have run
    // yet.
    EXPECT_FALSE (box.delivery.has_value()) << "the completion comes through the message loop";
    ASSERT_TRUE (box.wait());
    EXPECT_EQ (box.delivery->text, "inline");
}

TEST_F (JobLauncher, AJobThatThrowsEndsWithTheFailureStatusAndALogLine)
{
    struct Case
    {
        std::function<void()> raise;
        const char* expectedLine;
    };
    // A standard exception adds its what() text to the line; a thrown int carries no text, so the
    // line ends without one.
    const Case cases[] = {
        { [] { throw std::runtime_error ("model file is damaged"); },
          "Job \"Throws\" failed with an exception: model file is damaged" },
        { [] { throw 42; }, "Job \"Throws\" failed with an exception" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expectedLine);
        lyrevale::test::LogCapture log;
        DeliveryBox box;
        auto task = launchJob (std::make_unique<ScriptedJob> (
                                   "Throws",
                                   [&] (ScriptedJob&, Beats& beats, juce::String& text)
                                   {
                                       // Both results are filled before the throw, so the null
                                       // list and empty text seen later prove that they were
                                       // discarded.
                                       beats = std::make_shared<std::vector<double>>();
                                       text = "partial";
                                       c.raise();
                                       return TestStatus::finished;
                                   },
                                   box.completion()),
                               true);

        ASSERT_TRUE (box.wait());
        EXPECT_EQ (box.delivery->status, TestStatus::failed);
        EXPECT_EQ (box.delivery->beats, nullptr) << "no partial results";
        EXPECT_TRUE (box.delivery->text.isEmpty());
        EXPECT_EQ (task->getProgress(), 1.0);
        // Compares the whole log of this case, so an extra line fails as well as a missing one.
        EXPECT_EQ (log.getLines(), juce::StringArray (c.expectedLine));
    }

    // The workers survive: the next job runs normally.
    DeliveryBox after;
    launchJob (
        std::make_unique<ScriptedJob> (
            "After", [] (ScriptedJob&, Beats&, juce::String&) { return TestStatus::finished; }, after.completion()),
        true);
    ASSERT_TRUE (after.wait());
    EXPECT_EQ (after.delivery->status, TestStatus::finished);
}

TEST_F (JobLauncher, AnAbortReachesTheJobThroughItsTask)
{
    DeliveryBox box;
    // Holds the abort back until the work is running, so the test covers stopping a running job
    // and not a queued one.
    juce::WaitableEvent started;
    auto task = launchJob (std::make_unique<ScriptedJob> (
                               "Chords",
                               [&] (ScriptedJob& job, Beats&, juce::String&)
                               {
                                   started.signal();
                                   // The loop has no other way out, so a delivery proves that the
                                   // request crossed from the message thread to the worker.
                                   while (!job.shouldAbort())
                                       juce::Thread::sleep (1);
                                   return TestStatus::aborted;
                               },
                               box.completion()),
                           true);
    ASSERT_TRUE (started.wait (waitMs));

    task->requestAbort();
    ASSERT_TRUE (box.wait());
    EXPECT_EQ (box.delivery->status, TestStatus::aborted);
    EXPECT_EQ (task->getProgress(), 1.0) << "a job ends its task also after an abort";
}

// A completion may hold what belongs to the message thread (a reference lane of the work area, with
// its components): whatever it holds must go there, never on the worker that deletes the job, also
// when the completion has already run by the time the worker gets to it.
TEST_F (JobLauncher, WhatACompletionHoldsIsReleasedOnTheMessageThread)
{
    enum class ReleasedOn
    {
        notYet,
        messageThread,
        otherThread
    };
    // Atomic because the destructor that sets it may run on either thread while the test polls it.
    std::atomic<ReleasedOn> releasedOn { ReleasedOn::notYet };

    // A probe whose destructor records the thread that let go of the last share.
    struct Held
    {
        explicit Held (std::atomic<ReleasedOn>& r)
            : released (r)
        {
        }
        ~Held()
        {
            released =
                juce::MessageManager::existsAndIsCurrentThread() ? ReleasedOn::messageThread : ReleasedOn::otherThread;
        }
        std::atomic<ReleasedOn>& released;
    };

    auto held = std::make_shared<Held> (releasedOn);
    // Taken before held is moved into the completion; being weak, it watches the count without
    // adding to it.
    const std::weak_ptr<Held> watched = held;

    /** Deleted on its worker once the message thread has run and let go of the completion it was
        given, as happens when the message thread is quicker than the worker.
    */
    struct SlowToGoJob : ScriptedJob
    {
        SlowToGoJob (std::weak_ptr<Held> w, Completion c)
            : ScriptedJob (
                  "Bars (reference lane)", [] (ScriptedJob&, Beats&, juce::String&) { return TestStatus::finished; },
                  std::move (c))
            , heldByCompletion (std::move (w))
        {
        }

        // Runs before the base class lets go of its members. A count of 2 can mean one share in
        // the job and one on the message thread's side; at 1 or 0 the other is gone, so a share
        // left in the job would be released here, on the worker. The wait is limited to waitMs
        // rounds.
        ~SlowToGoJob() override
        {
            for (int waited = 0; heldByCompletion.use_count() > 1 && waited < waitMs; ++waited)
                juce::Thread::sleep (1);
        }

        std::weak_ptr<Held> heldByCompletion;
    };

    bool delivered = false;
    launchJob (std::make_unique<SlowToGoJob> (watched, [held = std::move (held), &delivered] (
                                                           Beats, juce::String, TestStatus) { delivered = true; }),
               true);

    // Waits for both, since the completion may run well before the last share of what it holds is
    // released.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delivered && releasedOn != ReleasedOn::notYet; }, waitMs));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return pool.getThreadPool().getNumJobs() == 0; }, waitMs));
    EXPECT_EQ (releasedOn, ReleasedOn::messageThread) << "released on the worker that deleted the job";
}

// Does not use the fixture, whose constructor would supply a pool.
TEST (JobLauncherWithoutPool, DropsTheJobAndSaysSo)
{
    lyrevale::test::TestAppContext context; // no pool
    lyrevale::test::LogCapture log;
    DeliveryBox box;
    bool ran = false;
    auto task = launchJob (std::make_unique<ScriptedJob> (
                               "Orphan",
                               [&] (ScriptedJob&, Beats&, juce::String&)
                               {
                                   ran = true;
                                   return TestStatus::finished;
                               },
                               box.completion()),
                           true);

    EXPECT_EQ (task, nullptr);
    // Even a dropped job answers its caller, through the same message loop as the others.
    ASSERT_TRUE (box.wait());
    EXPECT_FALSE (ran);
    EXPECT_EQ (box.delivery->status, TestStatus::dropped);
    EXPECT_EQ (log.getLines(), juce::StringArray ("No job pool to run \"Orphan\"; the job was dropped."));
}
