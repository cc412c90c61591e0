#pragma once

#include <fstream>
#include <sstream>
#include <string>

/** The benchmark process's resident memory, from the kernel's own accounts (Linux): what it holds
    now and the most it held since the last resetPeak().
*/
namespace process_memory
{
/** A "VmRSS"-style line of /proc/self/status in MiB; 0 when it cannot be read. */
inline double readStatusMiB (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (key + ":", 0) == 0)
        {
            std::istringstream fields (line.substr (key.size() + 1));
            double kilobytes = 0.0;
            fields >> kilobytes;
            return kilobytes / 1024.0;
        }
    return 0.0;
}

inline double residentMiB() { return readStatusMiB ("VmRSS"); }
inline double peakMiB() { return readStatusMiB ("VmHWM"); }

/** Starts the peak again from what is resident now. */
inline void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}
} // namespace process_memory
