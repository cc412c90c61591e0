#pragma once

#include "stems/OnnxRuntimeApi.h"

#include <string>

/** Outcome of the stem engine's start-up, model loads and runs: a complete sentence for the user
    or the log.
*/
struct OnnxRuntimeResult
{
    bool success = false;
    std::string message;
};

/** The stem engine's wrapper around ONNX Runtime. It keeps an environment of its own, separate
    from the shared one of the other model runners, from the first successful Initialize() until it
    is destroyed.

    Not locked: its owner calls it from one thread at a time.
*/
class OnnxRuntimeEngine
{
public:
    OnnxRuntimeEngine();
    ~OnnxRuntimeEngine();
    OnnxRuntimeEngine (const OnnxRuntimeEngine&) = delete;
    OnnxRuntimeEngine& operator= (const OnnxRuntimeEngine&) = delete;

    /** Creates the environment (log level warning, identifier "Quillon") unless there is one.
        Never throws: a failure comes back as "ONNX Runtime failed: " and the reason.
    */
    OnnxRuntimeResult Initialize();

    bool IsInitialized() const noexcept { return env != nullptr; }

    /** The runtime's version text, empty before the first successful Initialize(). */
    std::string GetVersion() const { return version; }

    /** The text of the last start-up (or its failure). */
    std::string GetStatus() const { return status; }

private:
    OrtEnvPtr env;
    std::string version;
    std::string status{ "ONNX Runtime not initialized" };
};
