#pragma once

#include "stems/PerformanceCores.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/** What a caller asks of one stem model load. */
struct OnnxSessionSettings
{
    int provider = 0;               // 1 = CUDA (NVIDIA graphics card); anything else = processor
    bool cpuMemoryArena = true;     // the processor provider's arena flag
    int intraOpThreadCap = 0;       // upper bound on the processor threads; 0 or less = none
    int performanceCoreWorkers = 0; // worker threads to pin to performance cores; 0 or less = none
    std::vector<std::pair<std::string, std::string>> configEntries; // extra session entries, in order
};

/** One input or output of a loaded model. */
struct OnnxTensorInfo
{
    std::string name;          // "<unnamed>" when the model gives none
    std::string typeName;      // "float32", ... for tensors; the value kind's name otherwise
    std::string shapeText;     // "[1, ?, 4]", "scalar" or "<not a tensor>"
    std::vector<int64_t> dims; // -1 for a dynamic dimension; empty for other values
};

/** The name of an ONNX tensor element type number: 1 "float32" ... 16 "bfloat16", else "unknown(n)". */
std::string onnxElementTypeName (int elementType);

/** The name of an ONNX value type number: 0 "unknown" ... 6 "optional", else "value type n". */
std::string onnxValueTypeName (int valueType);

/** "scalar" for no dimensions, else "[d0, d1, ...]" with a dynamic (negative) dimension as "?". */
std::string onnxShapeText (const std::vector<int64_t>& dims);

/** How the processor session's threads are set up. */
struct CpuThreadPlan
{
    int intraOpThreads = 0; // the count to set, or 0 when it is left to ONNX Runtime
    bool setIntraOpThreads = false;
    std::string affinities; // "session.intra_op_thread_affinities", empty = no entry
    std::string logLine;    // "Quillon CPU intra-op threads: ..."
};

/** The processor thread policy: on machines with more than 8 hardware threads half of them (4 to 16,
    at most the cap); with performance cores and pinning asked for, one thread per core up to the
    workers asked for, each of the ONNX Runtime workers (all but the calling thread) pinned to the
    whole set of those cores.
*/
CpuThreadPlan planCpuThreads (unsigned hardwareThreads, int intraOpThreadCap, int performanceCoreWorkers,
                              const PerformanceCoreSet& performanceCores);
