/*
 * Turns ONNX type numbers and shapes into readable text, and machine and caller limits into a
 * thread plan. In the plan, pinning to performance cores is decided last and replaces the count
 * chosen from the hardware threads.
 */
#include "stems/StemSessionSettings.h"

#include <algorithm>

std::string onnxElementTypeName (int elementType)
{
    static const char* const names[] = { "float32", "uint8",     "int8",       "uint16",  "int16",   "int32",
                                         "int64",   "string",    "bool",       "float16", "float64", "uint32",
                                         "uint64",  "complex64", "complex128", "bfloat16" };
    if (elementType >= 1 && elementType <= 16)
        return names[elementType - 1];
    return "unknown(" + std::to_string (elementType) + ")";
}

std::string onnxValueTypeName (int valueType)
{
    static const char* const names[] = {
        "unknown", "tensor", "sequence", "map", "opaque", "sparse tensor", "optional"
    };
    if (valueType >= 0 && valueType <= 6)
        return names[valueType];
    return "value type " + std::to_string (valueType);
}

std::string onnxShapeText (const std::vector<int64_t>& dims)
{
    if (dims.empty())
        return "scalar";

    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i)
        text += (i > 0 ? ", " : "") + (dims[i] < 0 ? std::string ("?") : std::to_string (dims[i]));
    return text + "]";
}

CpuThreadPlan planCpuThreads (unsigned hardwareThreads, int intraOpThreadCap, int performanceCoreWorkers,
                              const PerformanceCoreSet& performanceCores)
{
    CpuThreadPlan plan;
    // A count of 0, which the standard library reports when it cannot tell, is treated as 1.
    const int n = (int) std::clamp (hardwareThreads, 1u, 4096u);

    if (n > 8)
    {
        // 12 hardware threads give 6 and 64 give 16. The cap comes after this clamp, so it can go
        // below 4.
        plan.intraOpThreads = std::clamp (n / 2, 4, 16);
        if (intraOpThreadCap > 0 && intraOpThreadCap < plan.intraOpThreads)
            plan.intraOpThreads = intraOpThreadCap;
        plan.setIntraOpThreads = true;
    }

    const auto cores = performanceCoreWorkers > 0 ? performanceCores : PerformanceCoreSet {};
    if (cores.count > 0)
    {
        // The cap is not applied to this count.
        plan.intraOpThreads = std::min (performanceCoreWorkers, (int) cores.count);
        plan.setIntraOpThreads = true;

        std::string group;
        // Bit 0 of the mask is written as processor 1, so bits 0, 2 and 3 give "1,3,4".
        for (int cpu = 0; cpu < 64; ++cpu)
            if ((cores.affinityMask & (uint64_t { 1 } << cpu)) != 0)
                group += (group.empty() ? "" : ",") + std::to_string (cpu + 1);

        // One group per thread except the calling one: 3 threads give "1,3,4;1,3,4", and a single
        // thread leaves the string empty.
        for (int i = 0; i < plan.intraOpThreads - 1; ++i)
            plan.affinities += (i > 0 ? ";" : "") + group;
    }

    plan.logLine = "Quillon CPU intra-op threads: " + std::to_string (plan.intraOpThreads) +
                   ", performance-core workers: " + std::to_string (cores.count);
    return plan;
}
