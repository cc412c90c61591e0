#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Which logical processors are performance cores: one bit per logical processor below 64
    (bit n = processor n). The empty set (mask 0, count 0) means there is no such information and
    nothing is pinned.
*/
struct PerformanceCoreSet
{
    uint64_t affinityMask = 0;
    int32_t count = 0;
};

/** What processor discovery knows of one logical processor. */
struct LogicalProcessorInfo
{
    int index = 0;                  // logical processor number
    int efficiencyClass = 0;        // higher is faster; processors of one kind share a class
    bool reservedElsewhere = false; // kept away from ordinary processes (isolated)
};

/** The performance cores among the given processors: those of the highest efficiency class that
    are not reserved elsewhere, have an index below 64 and are in the process's affinity mask.
    Empty when every processor has the same class.
*/
PerformanceCoreSet selectPerformanceCores (const std::vector<LogicalProcessorInfo>& processors,
                                           uint64_t processAffinityMask);

/** Processor discovery for this machine. Linux reports processors of different kinds through
    their capacities (cpu_capacity) or through the hybrid core and atom lists; a machine that
    reports neither has no performance-core information. Never fails: what cannot be read gives the
    empty set. Safe on any thread.
*/
PerformanceCoreSet findPerformanceCores();

/** The processor numbers of a kernel processor list such as "0-3,8,10-11"; empty for text that is
    not such a list.
*/
std::vector<int> parseProcessorList (const std::string& text);

/** Pins the calling thread to the processors of a mask (bit n = processor n) for its lifetime and
    gives the thread its previous affinity back when it goes. A mask of 0 changes nothing, and so
    does a mask the system refuses (for example one naming no processor the process may use).
*/
class ScopedCoreAffinity
{
public:
    explicit ScopedCoreAffinity (uint64_t mask);
    ~ScopedCoreAffinity();
    ScopedCoreAffinity (const ScopedCoreAffinity&) = delete;
    ScopedCoreAffinity& operator= (const ScopedCoreAffinity&) = delete;

    /** True when the thread was pinned (and will be restored). */
    bool isPinned() const noexcept { return pinned; }

private:
    bool pinned = false;
    unsigned char previous[128] {}; // the thread's cpu_set_t before pinning
};

/** The kernel's text of the calling thread's affinity, for example "0-3" or "1,3". */
std::string describeCurrentThreadAffinity();
