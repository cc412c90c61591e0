/*
 * Finds the fastest logical processors of a Linux machine and pins threads to them. Kernel files
 * under /sys give the online processors, their speed classes and the isolated ones;
 * findPerformanceCores joins these with the calling thread's affinity and lets
 * selectPerformanceCores reduce them to a mask, the form that ScopedCoreAffinity applies. A list
 * file that cannot be opened reads as empty text and parses to an empty list, so missing data is
 * handled as "nothing known" and raises no error.
 */
#include "stems/PerformanceCores.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sstream>

namespace detail::perfcores
{
std::string readSysfsText (const std::string& path)
{
    std::ifstream in (path);
    std::string text;
    std::getline (in, text);
    return text;
}

// False when the file is absent or does not begin with an integer; value counts only after true.
bool readSysfsInt (const std::string& path, int& value)
{
    std::ifstream in (path);
    return static_cast<bool> (in >> value);
}

// Every processor's efficiency class, from the capacities that asymmetric systems publish, or else
// from the two lists of a hybrid x86 processor; empty when neither is there.
std::map<int, int> readEfficiencyClasses (const std::vector<int>& processors)
{
    std::map<int, int> classes;
    for (const auto cpu : processors)
    {
        int capacity = 0;
        if (!readSysfsInt ("/sys/devices/system/cpu/cpu" + std::to_string (cpu) + "/cpu_capacity", capacity))
        {
            // One processor without a capacity discards those already read: a partial map would
            // leave processors out, and the hybrid lists below use a scale of their own (0 and 1).
            classes.clear();
            break;
        }
        classes[cpu] = capacity;
    }

    if (!classes.empty())
        return classes;

    const auto bigCores = parseProcessorList (readSysfsText ("/sys/devices/cpu_core/cpus"));
    const auto smallCores = parseProcessorList (readSysfsText ("/sys/devices/cpu_atom/cpus"));
    if (bigCores.empty() || smallCores.empty())
        return {};

    for (const auto cpu : smallCores)
        classes[cpu] = 0;
    // Written last, so a number present in both lists ends in class 1.
    for (const auto cpu : bigCores)
        classes[cpu] = 1;
    return classes;
}
} // namespace detail::perfcores

PerformanceCoreSet selectPerformanceCores (const std::vector<LogicalProcessorInfo>& processors,
                                           uint64_t processAffinityMask)
{
    if (processors.empty())
        return {};

    const auto [lowest, highest] =
        std::minmax_element (processors.begin(), processors.end(),
                             [] (const auto& a, const auto& b) { return a.efficiencyClass < b.efficiencyClass; });

    // Equal extremes mean a single kind of processor. Capacities 1024 and 1024 stop here; 446 and
    // 1024 go on, with 1024 as the class to keep.
    if (lowest->efficiencyClass >= highest->efficiencyClass)
        return {};

    PerformanceCoreSet set;
    for (const auto& p : processors)
    {
        // The index range has to be checked before the shift below, which is undefined for a
        // negative amount or for 64 and more.
        if (p.efficiencyClass != highest->efficiencyClass || p.reservedElsewhere || p.index < 0 || p.index >= 64)
            continue;

        const auto bit = uint64_t{ 1 } << p.index;
        // The second test skips a processor listed twice, so count stays equal to the number of
        // bits in the mask.
        if ((processAffinityMask & bit) == 0 || (set.affinityMask & bit) != 0)
            continue;

        set.affinityMask |= bit;
        ++set.count;
    }
    return set;
}

PerformanceCoreSet findPerformanceCores()
{
    const auto online = parseProcessorList (detail::perfcores::readSysfsText ("/sys/devices/system/cpu/online"));
    if (online.empty())
        return {};

    const auto classes = detail::perfcores::readEfficiencyClasses (online);
    if (classes.empty())
        return {};

    cpu_set_t affinity;
    CPU_ZERO (&affinity);
    // Pid 0 stands for the calling thread, so a thread that is already pinned narrows the result
    // to its own processors.
    if (sched_getaffinity (0, sizeof (affinity), &affinity) != 0)
        return {};

    uint64_t affinityMask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET (cpu, &affinity))
            affinityMask |= uint64_t{ 1 } << cpu;

    const auto isolatedList =
        parseProcessorList (detail::perfcores::readSysfsText ("/sys/devices/system/cpu/isolated"));
    const std::set<int> isolated (isolatedList.begin(), isolatedList.end());

    std::vector<LogicalProcessorInfo> processors;
    for (const auto& [cpu, efficiencyClass] : classes)
        processors.push_back ({ cpu, efficiencyClass, isolated.count (cpu) > 0 });

    return selectPerformanceCores (processors, affinityMask);
}

// One malformed or descending range voids the whole list, while empty pieces between commas are
// skipped. "0-3,8" gives 0, 1, 2, 3, 8: the piece without a dash uses 8 as both first and last.
std::vector<int> parseProcessorList (const std::string& text)
{
    std::vector<int> processors;
    std::stringstream ranges (text);
    std::string range;

    while (std::getline (ranges, range, ','))
    {
        range.erase (std::remove_if (range.begin(), range.end(), [] (unsigned char c) { return std::isspace (c); }),
                     range.end());
        if (range.empty())
            continue;

        const auto dash = range.find ('-');
        const auto first = range.substr (0, dash);
        const auto last = dash == std::string::npos ? first : range.substr (dash + 1);

        const auto isNumber = [] (const std::string& s)
        {
            // Six digits at most keep std::stoi within int. The digit test also rejects a second
            // dash: "1-2-3" leaves "2-3" as last.
            return !s.empty() && s.size() < 7 &&
                   std::all_of (s.begin(), s.end(), [] (unsigned char c) { return std::isdigit (c); });
        };

        if (!isNumber (first) || !isNumber (last))
            return {};

        const int from = std::stoi (first), to = std::stoi (last);
        if (to < from)
            return {};

        for (int cpu = from; cpu <= to; ++cpu)
            processors.push_back (cpu);
    }
    return processors;
}

// The old affinity is saved before the new one is set, and if saving fails the thread is left
// alone because it could not be restored. The destructor relies on pinned to know that previous
// holds a set to give back.
ScopedCoreAffinity::ScopedCoreAffinity (uint64_t mask)
{
    static_assert (sizeof (previous) >= sizeof (cpu_set_t));
    if (mask == 0)
        return;

    auto& saved = *reinterpret_cast<cpu_set_t*> (previous);
    if (pthread_getaffinity_np (pthread_self(), sizeof (cpu_set_t), &saved) != 0)
        return;

    cpu_set_t wanted;
    CPU_ZERO (&wanted);
    for (int cpu = 0; cpu < 64; ++cpu)
        if ((mask & (uint64_t { 1 } << cpu)) != 0)
            CPU_SET (cpu, &wanted);

    pinned = pthread_setaffinity_np (pthread_self(), sizeof (cpu_set_t), &wanted) == 0;
}

// Has to run on the thread that was pinned, since pthread_self names whichever thread destroys the
// object.
ScopedCoreAffinity::~ScopedCoreAffinity()
{
    if (pinned)
        pthread_setaffinity_np (pthread_self(), sizeof (cpu_set_t), reinterpret_cast<const cpu_set_t*> (previous));
}

std::string describeCurrentThreadAffinity()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (pthread_getaffinity_np (pthread_self(), sizeof (set), &set) != 0)
        return {};

    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (!CPU_ISSET (cpu, &set))
            continue;
        // Extends a run of neighbours to its end, then moves cpu there so the loop continues past
        // it: processors 0, 1, 2, 3 and 6 give "0-3,6".
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET (last + 1, &set))
            ++last;
        text += (text.empty() ? "" : ",") + std::to_string (cpu) + (last > cpu ? "-" + std::to_string (last) : "");
        cpu = last;
    }
    return text;
}
