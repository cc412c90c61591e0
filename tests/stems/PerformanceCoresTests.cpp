/*
 * Checks how the fastest processors are picked from a list and an affinity mask, how kernel
 * processor lists are parsed, and how a thread is pinned. The first two tests run on fixed tables.
 * The last two query the running Linux system and compare against what it reports.
 */
#include "stems/PerformanceCores.h"

#include <gtest/gtest.h>

#include <bit>
#include <sched.h>

TEST (PerformanceCores, SelectsTheFastestAvailableProcessors)
{
    struct Case
    {
        const char* name;
        std::vector<LogicalProcessorInfo> processors;
        uint64_t affinity;
        uint64_t expectedMask;
    };

    const uint64_t all = ~uint64_t{ 0 };
    // An entry is a processor index and its efficiency level, the higher level being the faster,
    // with an optional flag for a reserved processor.
    const std::vector<LogicalProcessorInfo> hybrid{ { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 0 }, { 5, 0 } };

    // An expected mask of 0 means no processor is preferred. With 0b110110 the thread may use 1,
    // 2, 4 and 5, of which 1 and 2 are big, hence 0b0110. Indices 64 and 70 have no bit in a
    // 64-bit mask and drop out, while 63 and 2 stay.
    const Case cases[] = {
        { "no information", {}, all, 0 },
        { "all processors alike", { { 0, 3 }, { 1, 3 }, { 2, 3 } }, all, 0 },
        { "the big cores of a hybrid processor", hybrid, all, 0b1111 },
        { "a big core outside the affinity mask", hybrid, 0b110110, 0b0110 },
        { "a big core reserved elsewhere", { { 0, 1 }, { 1, 1, true }, { 2, 0 } }, all, 0b1 },
        { "indices of 64 and above",
          { { 2, 1 }, { 63, 1 }, { 64, 1 }, { 70, 1 }, { 5, 0 } },
          all,
          (uint64_t{ 1 } << 63) | 0b100 },
        { "several efficiency levels", { { 0, 1024 }, { 1, 512 }, { 2, 1024 }, { 3, 160 } }, all, 0b101 },
    };

    for (const auto& c : cases)
    {
        const auto set = selectPerformanceCores (c.processors, c.affinity);
        EXPECT_EQ (set.affinityMask, c.expectedMask) << c.name;
        EXPECT_EQ (set.count, std::popcount (c.expectedMask)) << c.name;
    }
}

TEST (PerformanceCores, ParsesKernelProcessorLists)
{
    struct Case
    {
        std::string text;
        std::vector<int> expected;
    };
    // A reversed range or letters yield no entries, and an empty item between commas is skipped.
    for (const auto& c :
         { Case{ "0-3,8,10-11", { 0, 1, 2, 3, 8, 10, 11 } }, Case{ "5", { 5 } }, Case{ "0-1\n", { 0, 1 } },
           Case{ "", {} }, Case{ "3-1", {} }, Case{ "a-b", {} }, Case{ "1,,2", { 1, 2 } } })
        EXPECT_EQ (parseProcessorList (c.text), c.expected) << c.text;
}

TEST (PerformanceCores, DiscoveryOnThisMachineStaysInsideTheAffinityMask)
{
    cpu_set_t affinity;
    CPU_ZERO (&affinity);
    ASSERT_EQ (sched_getaffinity (0, sizeof (affinity), &affinity), 0);

    const auto set = findPerformanceCores();
    EXPECT_EQ (set.count, std::popcount (set.affinityMask));
    for (int cpu = 0; cpu < 64; ++cpu)
        if ((set.affinityMask >> cpu) & 1)
        {
            EXPECT_TRUE (CPU_ISSET (cpu, &affinity)) << cpu;
        }
}

TEST (PerformanceCores, ScopedAffinityPinsTheThreadAndGivesItsAffinityBack)
{
    const auto before = describeCurrentThreadAffinity();
    const auto allowed = parseProcessorList (before);
    ASSERT_FALSE (allowed.empty()) << before;
    // The shift below is defined only for an index under 64.
    ASSERT_LT (allowed.front(), 64);

    {
        const ScopedCoreAffinity pinned (uint64_t { 1 } << allowed.front());
        EXPECT_TRUE (pinned.isPinned());
        EXPECT_EQ (describeCurrentThreadAffinity(), std::to_string (allowed.front()));
    }
    // The scope has ended, so the destructor has already restored the old affinity.
    EXPECT_EQ (describeCurrentThreadAffinity(), before);

    // Nothing to pin to: the thread is left as it is.
    const ScopedCoreAffinity none (0);
    EXPECT_FALSE (none.isPinned());
    EXPECT_EQ (describeCurrentThreadAffinity(), before);
}
