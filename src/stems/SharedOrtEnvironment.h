#pragma once

#include "stems/OnnxRuntimeApi.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

/*  What every model runner except the stem engine shares: one process-wide ONNX Runtime
    environment and the option preset its sessions use. All of these may be called from any
    thread that loads or runs a model; failures throw OrtException.
*/

/** The process-wide environment (log level warning, identifier "Lyrevale"), created on first use.

    A runner keeps the returned pointer for as long as its sessions live: releaseSharedOrtEnv()
    only empties the process-wide slot, and the environment itself goes when its last holder lets
    go, so a session can never outlive the environment it was made in.
*/
std::shared_ptr<OrtEnv> getSharedOrtEnv();

/** Empties the process-wide slot; the application calls it once at shut-down. A later
    getSharedOrtEnv() makes a new environment.
*/
void releaseSharedOrtEnv();

/** The preset of the model runners, applied in this order: clears a terminate request left on the
    run options, session entry "session.use_device_allocator_for_initializers" = "1", run entry
    "memory.enable_memory_arena_shrinkage" = "cpu:0", graph optimisation level "all". A caller may
    set another optimisation level afterwards.
*/
void configureOrtSessionAndRunOptions (OrtSessionOptions& sessionOptions, OrtRunOptions& runOptions);

/** What appendCudaProviderIfAvailable found and did. */
struct CudaProviderProbe
{
    bool cudaListed = false; // the runtime lists "CUDAExecutionProvider"
    bool notAppended = true; // the provider was not added to the options
};

/** Adds the CUDA execution provider with its default settings when the installed runtime lists it;
    a failing append is reported through notAppended, not thrown.
*/
CudaProviderProbe appendCudaProviderIfAvailable (OrtSessionOptions& sessionOptions);

/** The execution providers the installed runtime offers, by name. */
std::vector<std::string> getAvailableProviders();

/** ONNX Runtime's version text, for example "1.29.0". */
std::string getOrtVersionString();

/** Writes a listing of the session's inputs and outputs (name, element type number, shape) to the
    stream; a diagnostic for people who swap in a model of their own.
*/
void printModelNodes (const OrtSession& session, std::ostream& out = std::cout);
