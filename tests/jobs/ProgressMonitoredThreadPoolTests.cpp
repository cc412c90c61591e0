/*
 * Drives the pool from the message thread with jobs that stand still until a test lets them go. A
 * GateJob notes its start on the shared JobBoard and waits for its gate there, so the test decides
 * which worker becomes free and when. Completions write into the shared CompletionRecord while
 * messages are pumped. The JobPool fixture ties these together, and its destructor opens the gates
 * and waits until there are as many entries as jobs counted in numAdded. The last two tests use
 * bare tasks without jobs to look at the tick and the overall progress.
 */
#include "jobs/Analyzers.h"
#include "jobs/JobWithCompletion.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/LogCapture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

using lyrevale::test::pumpMessagesUntil;

namespace
{
// An upper limit only: the waits end as soon as their condition holds.
constexpr int waitMs = 20000;

// The values start at 1, so the zero in a fresh Entry matches none of the outcomes.
enum class GateStatus
{
    finished = 1,
    aborted = 2,
    failed = 3,
    dropped = 4,
};

/** What the gate jobs of one test share: their gates and what they saw. Outlives every job. */
struct JobBoard
{
    // hookCalls gets its final size here because atomics can be neither copied nor moved, which
    // rules out growing the vector later.
    explicit JobBoard (int numJobs)
        : hookCalls ((size_t) numJobs)
    {
        // The gates are manual-reset events: once signalled they stay open, so a gate opened
        // before its job has started still lets that job through.
        for (int i = 0; i < numJobs; ++i)
            gates.push_back (std::make_unique<juce::WaitableEvent> (true));
    }

    // The start order and the running count change under one lock, so maxRunning is the true peak
    // even when several workers start together.
    void jobStarted (int index)
    {
        const std::lock_guard<std::mutex> guard (lock);
        startOrder.push_back (index);
        maxRunning = std::max (maxRunning, ++running);
    }

    void jobEnded()
    {
        const std::lock_guard<std::mutex> guard (lock);
        --running;
    }

    // Hands out a copy, so a test can index or sort it while workers go on appending.
    std::vector<int> getStartOrder()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return startOrder;
    }

    int getMaxRunning()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return maxRunning;
    }

    // Counts the jobs that have ever started, including those that have ended, so the number never
    // falls.
    size_t numStarted() { return getStartOrder().size(); }
    void open (int index) { gates[(size_t) index]->signal(); }

    void openAll()
    {
        for (auto& gate : gates)
            gate->signal();
    }

    std::vector<std::unique_ptr<juce::WaitableEvent>> gates;
    std::vector<std::atomic<int>> hookCalls;

private:
    std::mutex lock;
    std::vector<int> startOrder;
    int running = 0;
    int maxRunning = 0;
};

struct GateOptions
{
    bool pollsTask = false;    // also ends when its task is aborted (else only when the pool interrupts it)
    bool installsHook = false; // installs an abort hook that writes into the job itself
    // At 0.0 the job sends no update. At 1.0 its task looks finished while the job still occupies
    // a worker.
    double progressBeforeWaiting = 0.0;
};

/** A job that waits for its gate, or until it is stopped. */
class GateJob : public JobWithCompletion<GateStatus, int>
{
public:
    GateJob (const juce::String& name, int jobIndex, std::shared_ptr<JobBoard> b, GateOptions o, Completion c)
        : JobWithCompletion (name, std::move (c), GateStatus::failed, GateStatus::dropped)
        , index (jobIndex)
        , board (std::move (b))
        , options (o)
    {
    }

    void setTaskProgressMonitor (std::shared_ptr<ProgressMonitorTask> newTask) override
    {
        // This has to come first: newTask is moved away here, and the hook below is installed
        // through the inherited task member.
        JobWithCompletion::setTaskProgressMonitor (std::move (newTask));
        // The hook captures a bare this and writes into the job, so calling it after the job is
        // deleted would touch freed memory. That makes it a probe for whether the pool removes
        // hooks in time.
        if (options.installsHook)
            task->setOnAbort (
                [this]
                {
                    cancelRequested = true;
                    ++board->hookCalls[(size_t) index];
                });
    }

protected:
    GateStatus computeResults (int& result) override
    {
        board->jobStarted (index);
        if (options.progressBeforeWaiting != 0.0)
            setProgress (options.progressBeforeWaiting);

        // Each wait lasts at most 1 ms, so a stop request is noticed quickly. The gate is tested
        // first: if it is open, the job finishes even when a stop was also requested.
        while (!board->gates[(size_t) index]->wait (1))
        {
            // By default an aborted task alone does not end the job; only the pool's interruption
            // does. Both ways out call jobEnded, or the running count would stay too high and
            // spoil the recorded maximum.
            if (shouldExit() || (options.pollsTask && shouldAbort()))
            {
                board->jobEnded();
                return GateStatus::aborted;
            }
        }

        board->jobEnded();
        result = index;
        return GateStatus::finished;
    }

private:
    const int index;
    std::shared_ptr<JobBoard> board;
    const GateOptions options;
    std::atomic<bool> cancelRequested { false };
};

/** The completions of one test, keyed by job index. Shared with the completion functions. */
struct CompletionRecord
{
    struct Entry
    {
        int result = -1;
        GateStatus status {};
        bool onMessageThread = false;
        double taskProgress = 0.0;
    };

    // Completions create the entries, so the size of this map is the number of jobs that have
    // reported.
    std::map<int, Entry> entries;
    // Keeps the tasks reachable after the pool has dropped them, for the completions that read
    // their progress and for the checks of the abort flags.
    std::map<int, std::shared_ptr<ProgressMonitorTask>> tasks;
};

class RecordingListener : public ProgressMonitoredThreadPool::Listener
{
public:
    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override
    {
        events.add ("added " + juce::String (task->getName()));
    }

    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override
    {
        events.add ("removed " + juce::String (task->getName()));
        removed.push_back (task);
    }

    juce::StringArray events;
    std::vector<std::shared_ptr<ProgressMonitorTask>> removed;
};

class JobPool : public ::testing::Test
{
protected:
    JobPool() { pool.addListener (&listener); }

    ~JobPool() override
    {
        // Every job reports before the test ends, also the removed ones.
        board->openAll();
        // A test that bypasses add must raise numAdded and write an entry itself, or this wait
        // runs to its limit and fails. Tests without jobs pass at once, with 0 equal to 0.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return (int) record->entries.size() == numAdded; }, waitMs));
        pool.removeListener (&listener);
    }

    // Must be called before add, because a job keeps the board it is given and the default board
    // has no gates to index.
    void makeBoard (int numJobs) { board = std::make_shared<JobBoard> (numJobs); }

    std::shared_ptr<ProgressMonitorTask> add (const juce::String& name, GateOptions options = {})
    {
        const int index = numAdded++;
        // Captures the shared record and not the fixture, so the completion depends on nothing but
        // data it co-owns.
        auto completion = [r = record, index] (int result, GateStatus status)
        {
            auto& entry = r->entries[index];
            entry.result = result;
            entry.status = status;
            entry.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            entry.taskProgress = r->tasks[index]->getProgress();
        };
        auto task = pool.addJob (new GateJob (name, index, board, options, completion), true);
        // The completion reads this entry. Storing it after addJob is early enough, because
        // completions run from the message loop, which does not turn between the two lines.
        record->tasks[index] = task;
        return task;
    }

    bool waitUntilStarted (size_t count)
    {
        return pumpMessagesUntil ([this, count] { return board->numStarted() >= count; }, waitMs);
    }

    bool waitForCompletions (int count)
    {
        return pumpMessagesUntil ([this, count] { return (int) record->entries.size() >= count; }, waitMs);
    }

    lyrevale::test::TestAppContext context;
    RecordingListener listener;
    std::shared_ptr<JobBoard> board = std::make_shared<JobBoard> (0);
    std::shared_ptr<CompletionRecord> record = std::make_shared<CompletionRecord>();
    int numAdded = 0;
    // Declared last and therefore destroyed first, while the context, listener, board and record
    // still exist.
    ProgressMonitoredThreadPool pool;
};
} // namespace

TEST_F (JobPool, RunsAtMostThreeJobsAtOnceInTheOrderTheyWereAdded)
{
    makeBoard (7);
    for (int i = 0; i < 7; ++i)
        add ("Job " + juce::String (i));

    ASSERT_TRUE (waitUntilStarted (3));
    juce::Thread::sleep (100); // a fourth worker would start now; the maximum below would show it
    EXPECT_EQ (board->numStarted(), 3u);

    // Opening one gate at a time frees one worker at a time, which makes the next start
    // predictable: gate 1 lets job 3 in, gate 0 job 4 and gate 2 job 5.
    board->open (1);
    ASSERT_TRUE (waitUntilStarted (4));
    EXPECT_EQ (board->getStartOrder()[3], 3) << "the oldest queued job takes the free worker";

    board->open (0);
    ASSERT_TRUE (waitUntilStarted (5));
    EXPECT_EQ (board->getStartOrder()[4], 4);

    // One worker at a time again: two freed at once would start the last two jobs in a race.
    board->open (2);
    ASSERT_TRUE (waitUntilStarted (6));

    board->openAll();
    ASSERT_TRUE (waitForCompletions (7));

    auto order = board->getStartOrder();
    // The first three jobs start on three workers at once and may note their starts in any order,
    // so only that part is sorted before comparing.
    std::sort (order.begin(), order.begin() + 3);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (board->getMaxRunning(), 3);

    for (auto& [index, entry] : record->entries)
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (entry.onMessageThread);
        EXPECT_EQ (entry.taskProgress, 1.0) << "the completion runs after the task reached 1.0";
        EXPECT_EQ (entry.status, GateStatus::finished);
        EXPECT_EQ (entry.result, index);
    }

    ASSERT_TRUE (pumpMessagesUntil ([this] { return pool.getTasks().empty(); }, waitMs));
    EXPECT_FALSE (pool.isTimerRunning()) << "the tick stops with the last task";
    // Seven additions and seven removals. The jobs were added while every gate was closed, so the
    // additions fill indices 0 to 6 before the first removal.
    EXPECT_EQ (listener.events.size(), 14);
    EXPECT_EQ (listener.events[0], "added Job 0");
    EXPECT_EQ (listener.events[6], "added Job 6");
}

TEST_F (JobPool, StopSparesTheJobsOfTheKeptNameAndLogsWhatItDoes)
{
    makeBoard (5);
    lyrevale::test::LogCapture log;
    add ("Work");                        // running
    auto kept = add ("Saving Stems");    // running
    add ("Work");                        // running
    auto keptToo = add ("Saving Stems"); // queued
    auto queued = add ("Work");          // queued
    ASSERT_TRUE (waitUntilStarted (3));

    pool.StopAllJobs ("Saving Stems");

    // The first number counts running and queued jobs alike, the three names match the running
    // ones, and the last number is the two kept jobs. The count of 2 shows that the interrupted
    // jobs had left the pool before that line was logged.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "v--ProgressMonitoredThreadPool.StopAllJobs: num=5", "Job: Work",
                                                    "Job: Saving Stems", "Job: Work",
                                                    "^--ProgressMonitoredThreadPool.StopAllJobs: num=2" }));

    EXPECT_FALSE (kept->isAborted());
    EXPECT_FALSE (keptToo->isAborted());
    for (int i : { 0, 2, 4 })
        EXPECT_TRUE (record->tasks[i]->isAborted()) << i;

    // Three reports are due: jobs 0 and 2 were interrupted and job 4 never ran. Jobs 1 and 3 still
    // depend on their gates.
    ASSERT_TRUE (waitForCompletions (3));
    EXPECT_EQ (record->entries[0].status, GateStatus::aborted);
    EXPECT_EQ (record->entries[2].status, GateStatus::aborted);
    EXPECT_EQ (record->entries[4].status, GateStatus::dropped) << "removed from the queue before it ran";
    EXPECT_EQ (queued->getProgress(), 1.0) << "its orphan task is ended, so the pool drops it";

    board->openAll();
    ASSERT_TRUE (waitForCompletions (5));
    EXPECT_EQ (record->entries[1].status, GateStatus::finished) << "both jobs of the kept name survive";
    EXPECT_EQ (record->entries[3].status, GateStatus::finished);
}

TEST_F (JobPool, StopWithAnEmptyNameStopsEverythingButLeavesFinishedTasksUnaborted)
{
    makeBoard (4);
    auto finishedButRunning = add ("A", { .progressBeforeWaiting = 1.0 });
    add ("B", { .pollsTask = true });
    add ("C", { .pollsTask = true });
    add ("D", { .pollsTask = true });
    ASSERT_TRUE (waitUntilStarted (3));
    // Starting is noted on the board before the progress is set, so having started does not yet
    // mean that the task stands at 1.0.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return finishedButRunning->getProgress() == 1.0; }, waitMs));

    pool.StopAllJobs ({});

    // Read without pumping any messages: the stop itself waits until the running jobs are out. Job
    // A ends too, although its task is not aborted, because the pool interrupts it.
    EXPECT_EQ (pool.getThreadPool().getNumJobs(), 0);
    EXPECT_FALSE (finishedButRunning->isAborted()) << "a task at exactly 1.0 is not aborted";
    for (int i : { 1, 2, 3 })
        EXPECT_TRUE (record->tasks[i]->isAborted()) << i;

    ASSERT_TRUE (waitForCompletions (4));
    for (auto& [index, entry] : record->entries)
        EXPECT_NE (entry.status, GateStatus::finished) << index;

    ASSERT_TRUE (pumpMessagesUntil ([this] { return pool.getTasks().empty(); }, waitMs));
}

TEST_F (JobPool, ASecondStopNeverCallsIntoAJobThatTheFirstRemovedFromTheQueue)
{
    makeBoard (4);
    const GateOptions hooked { .installsHook = true };
    for (int i = 0; i < 3; ++i)
        add ("Running", hooked);

    // A flow raises its running flag, launches its job and lowers the flag in the completion.
    Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::beats, true);
    // Added by hand because its completion also lowers the analysis flag. Counting it in numAdded
    // keeps the fixture's final wait correct, and this completion does not read record->tasks,
    // which has no entry for it.
    const int queuedIndex = numAdded++;
    auto queued = pool.addJob (new GateJob ("Bars 1", queuedIndex, board, hooked,
                                            [r = record, queuedIndex] (int, GateStatus status)
                                            {
                                                Analyzers::setAnalysisRunning (Analyzers::AnalysisKind::beats, false);
                                                r->entries[queuedIndex].status = status;
                                            }),
                               true);
    ASSERT_TRUE (waitUntilStarted (3));

    pool.StopAllJobs ({});
    EXPECT_EQ (board->hookCalls[(size_t) queuedIndex].load(), 1) << "the queued job was alive for the first stop";
    // The task outlives the job it belonged to, so the hook, which points into that job, has to be
    // gone by now.
    EXPECT_FALSE (queued->hasOnAbort());

    // A hook left behind would raise the count to 2 and write into a deleted job.
    pool.StopAllJobs ({});
    EXPECT_EQ (board->hookCalls[(size_t) queuedIndex].load(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (board->hookCalls[(size_t) i].load(), 1) << "finished jobs are not aborted again";

    ASSERT_TRUE (waitForCompletions (4));
    EXPECT_EQ (record->entries[queuedIndex].status, GateStatus::dropped);
    EXPECT_FALSE (Analyzers::isAnalysisRunning (Analyzers::AnalysisKind::beats))
        << "a job removed before it ran still reports, so its flow lowers its flag";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return pool.getTasks().empty(); }, waitMs));
    EXPECT_TRUE (listener.events.contains ("removed Bars 1")) << "the orphan task is dropped";
}

TEST_F (JobPool, TheTickDropsFinishedTasksTogetherAndStopsWhenNoneIsLeft)
{
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    pool.addChangeListener (&changes);

    // The first task is created while nobody listens, which shows that a listener registered later
    // still hears its removal.
    pool.removeListener (&listener);
    auto first = pool.createTask ("first");
    EXPECT_TRUE (pool.isTimerRunning());
    pool.addListener (&listener);
    pool.addListener (&listener);
    auto second = pool.createTask ("second");
    auto third = pool.createTask ("third");
    // Using up the change message from the creations here keeps it from being counted after the
    // reset below.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0; }, waitMs));

    // Both tasks reach 1.0 before messages are pumped again, so the same tick finds them finished.
    first->setProgress (1.0);
    third->setProgress (1.0);
    changes.count = 0;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !listener.removed.empty(); }, waitMs));
    EXPECT_EQ (listener.events, juce::StringArray ({ "removed first", "removed third" }))
        << "one tick, one call each, never twice for a listener added twice; a late listener hears the removal";
    EXPECT_EQ (pool.getTasks(), std::vector<std::shared_ptr<ProgressMonitorTask>> { second });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0; }, waitMs));
    EXPECT_TRUE (pool.isTimerRunning());

    second->setProgress (1.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pool.getTasks().empty(); }, waitMs));
    EXPECT_FALSE (pool.isTimerRunning());

    auto fourth = pool.createTask ("fourth");
    EXPECT_TRUE (pool.isTimerRunning()) << "the next task starts the tick again";
    // A value above 1 is stored as 1.0, so this task counts as finished like the others.
    fourth->setProgress (2.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pool.getTasks().empty(); }, waitMs));
    // The four events are the removals of first, third, second and fourth; createTask, unlike
    // addJob, announces no addition.
    EXPECT_EQ (listener.events.size(), 4);

    // The counter is a local and the pool outlives it, so it must be unregistered before the test
    // returns.
    pool.removeChangeListener (&changes);
}

TEST_F (JobPool, OverallProgressIsTheMeanOfTheCappedFractions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::vector<double> progress;
        double expected;
    };
    // 7.0 counts as 1.0, so { 0.5, 7.0 } gives 1.5 / 2 = 0.75. One negative or NaN value makes the
    // whole result -1, wherever it stands, and no tasks at all count as complete.
    const Case cases[] = {
        { {}, 1.0 },
        { { 0.5 }, 0.5 },
        { { 0.25, 0.75, 0.5 }, 0.5 },
        { { 0.5, 7.0 }, 0.75 },
        { { 0.5, -1.0 }, -1.0 },
        { { nan, 0.5 }, -1.0 },
    };

    for (auto& c : cases)
    {
        ProgressMonitoredThreadPool tasksOnly;
        for (auto p : c.progress)
            tasksOnly.createTask ("t")->setProgress (p);
        // Read before any message is pumped, so the tick has not yet dropped the task that was
        // capped at 1.0; without it the mean would be 0.5. The expected values are exact in
        // binary, so plain equality works.
        EXPECT_EQ (tasksOnly.getOverallProgress(), c.expected) << ::testing::PrintToString (c.progress);
    }
}
