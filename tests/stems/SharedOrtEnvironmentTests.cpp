/*
 * Runs a small y = x + 1 model to check how the shared ONNX Runtime environment is created,
 * released and used for sessions, and how runtime errors turn into exceptions. Several tests take
 * the same path: getSharedOrtEnv gives the environment, openAddOne builds a session on it, and
 * runAddOne sends 1, 2, 3, 4 through and must get 2, 3, 4, 5 back. The shared environment outlives
 * a single test, so a test that needs none to exist has to release it first. The last test takes
 * OnnxRuntimeEngine from its uninitialized state through two Initialize calls.
 */
#include "stems/OnnxRuntimeEngine.h"
#include "stems/SharedOrtEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace
{
juce::File getAddOneModel()
{
    return lyrevale::test::getGeneratedDataDir().getChildFile ("add_one.onnx");
}

/** Runs the y = x + 1 test model once and returns y. */
std::vector<float> runAddOne (OrtSession& session, OrtRunOptions* runOptions = nullptr)
{
    const auto& api = getOrtApi();
    OrtMemoryInfo* rawMemory = nullptr;
    throwOnOrtError (api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, &rawMemory));
    // Each raw handle moves into its owning pointer right after the status check, so a later call
    // that throws still releases it.
    const OrtMemoryInfoPtr memory (rawMemory);

    // The tensor wraps this array instead of copying it, so x must stay alive until the run is
    // over. Its size is given in bytes: 4 floats are 16 bytes, which fits the 1 x 4 shape.
    float x[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    const int64_t shape[] = { 1, 4 };
    OrtValue* rawInput = nullptr;
    throwOnOrtError (api.CreateTensorWithDataAsOrtValue (memory.get(), x, sizeof (x), shape, 2,
                                                         ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput));
    const OrtValuePtr input (rawInput);

    const char* inputNames[] = { "x" };
    const char* outputNames[] = { "y" };
    const OrtValue* inputs[] = { input.get() };
    // A null output value makes Run allocate the tensor itself; the caller then has to release it.
    OrtValue* rawOutput = nullptr;
    throwOnOrtError (api.Run (&session, runOptions, inputNames, inputs, 1, outputNames, 1, &rawOutput));
    const OrtValuePtr output (rawOutput);

    float* y = nullptr;
    throwOnOrtError (api.GetTensorMutableData (output.get(), reinterpret_cast<void**> (&y)));
    // The values are copied out here because y points into memory that goes away with output on
    // return.
    return { y, y + 4 };
}

OrtSessionPtr openAddOne (const OrtEnv& env)
{
    // The options only have to last until the session is built; they are gone when this returns.
    const auto options = createOrtSessionOptions();
    return createOrtSession (env, getAddOneModel().getFullPathName().toStdString(), *options);
}
} // namespace

TEST (SharedOrtEnvironment, OneEnvironmentForConcurrentFirstUsers)
{
    // Empties the slot so that the threads below really compete to create the environment,
    // whatever earlier tests left behind.
    releaseSharedOrtEnv();

    // Sized before the threads start: each thread writes its own element, so no lock is needed and
    // no reference moves.
    std::vector<std::shared_ptr<OrtEnv>> seen (8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back ([&slot] { slot = getSharedOrtEnv(); });
    for (auto& t : threads)
        t.join();

    // Without this check, eight null pointers would count as equal and the loop would pass.
    ASSERT_NE (seen[0], nullptr);
    for (const auto& env : seen)
        EXPECT_EQ (env, seen[0]);
    EXPECT_EQ (getSharedOrtEnv(), seen[0]);
}

TEST (SharedOrtEnvironment, ReleaseEmptiesTheSlotButHoldersKeepTheirEnvironment)
{
    // Shut-down releases the shared environment while a model runner's session may still exist;
    // the runner holds the environment, so its session keeps working until the runner goes.
    auto runnerEnv = getSharedOrtEnv();
    auto session = openAddOne (*runnerEnv);

    releaseSharedOrtEnv();
    EXPECT_EQ (runAddOne (*session), (std::vector<float>{ 2.0f, 3.0f, 4.0f, 5.0f }));

    // The session goes before the environment it was built on, as the runtime requires.
    session.reset();
    runnerEnv.reset();

    auto later = getSharedOrtEnv();
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (runAddOne (*openAddOne (*later)), (std::vector<float>{ 2.0f, 3.0f, 4.0f, 5.0f }));
}

TEST (SharedOrtEnvironment, SessionsFromFileAndFromMemoryRun)
{
    const auto env = getSharedOrtEnv();
    auto fromFile = openAddOne (*env);
    EXPECT_EQ (runAddOne (*fromFile), (std::vector<float>{ 2.0f, 3.0f, 4.0f, 5.0f }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (getAddOneModel().loadFileAsData (bytes));
    const auto options = createOrtSessionOptions();
    auto fromMemory = createOrtSession (*env, bytes.getData(), bytes.getSize(), *options);
    bytes.reset(); // the session keeps what it needs
    EXPECT_EQ (runAddOne (*fromMemory), (std::vector<float>{ 2.0f, 3.0f, 4.0f, 5.0f }));
}

TEST (SharedOrtEnvironment, FailuresBecomeExceptionsWithTheRuntimeMessage)
{
    const auto env = getSharedOrtEnv();
    const auto options = createOrtSessionOptions();

    // sizeof counts the terminating zero too, so 19 bytes are handed over as the model.
    const char garbage[] = "not a model at all";
    // A try block rather than EXPECT_THROW, because the exception's code and text are examined.
    // FAIL returns from the test without throwing, so the catch below never sees it.
    try
    {
        createOrtSession (*env, garbage, sizeof (garbage), *options);
        FAIL() << "a session was built from garbage";
    }
    catch (const OrtException& e)
    {
        EXPECT_NE (e.getCode(), ORT_OK);
        EXPECT_FALSE (std::string (e.what()).empty());
    }

    EXPECT_THROW (createOrtSession (*env, "/nonexistent/model.onnx", *options), OrtException);
}

TEST (SharedOrtEnvironment, PresetSetsTheEntriesAndClearsATerminateRequest)
{
    const auto& api = getOrtApi();
    const auto options = createOrtSessionOptions();
    const auto runOptions = createOrtRunOptions();

    // A run options object that was told to terminate an earlier run refuses every run until cleared.
    throwOnOrtError (api.RunOptionsSetTerminate (runOptions.get()));
    auto session = openAddOne (*getSharedOrtEnv());
    EXPECT_THROW (runAddOne (*session, runOptions.get()), OrtException);

    // Only runOptions reaches the session, which was built with options of its own. The entry set
    // on options is therefore checked by reading it back.
    configureOrtSessionAndRunOptions (*options, *runOptions);
    EXPECT_EQ (runAddOne (*session, runOptions.get()), (std::vector<float>{ 2.0f, 3.0f, 4.0f, 5.0f }));

    // size goes in as the buffer's capacity and comes back as the length of the entry.
    char value[16] = {};
    size_t size = sizeof (value);
    throwOnOrtError (
        api.GetSessionConfigEntry (options.get(), "session.use_device_allocator_for_initializers", value, &size));
    EXPECT_STREQ (value, "1");
    const char* runEntry = api.GetRunConfigEntry (runOptions.get(), "memory.enable_memory_arena_shrinkage");
    ASSERT_NE (runEntry, nullptr);
    EXPECT_STREQ (runEntry, "cpu:0");
}

TEST (SharedOrtEnvironment, ProvidersVersionAndCudaProbe)
{
    const auto providers = getAvailableProviders();
    EXPECT_NE (std::find (providers.begin(), providers.end(), "CPUExecutionProvider"), providers.end());
    // Pinned to the exact runtime version; an upgrade has to change this and the expectations in
    // the engine test together.
    EXPECT_EQ (getOrtVersionString(), "1.29.0");

    // This runtime is built for the processor only: the probe reports it and changes nothing.
    const auto options = createOrtSessionOptions();
    const auto probe = appendCudaProviderIfAvailable (*options);
    EXPECT_FALSE (probe.cudaListed);
    EXPECT_TRUE (probe.notAppended);
}

TEST (SharedOrtEnvironment, PrintModelNodesListsInputsAndOutputs)
{
    auto session = openAddOne (*getSharedOrtEnv());
    std::ostringstream out;
    printModelNodes (*session, out);
    // Compared as a whole, blank line and final line break included. type=1 is the runtime's
    // number for float elements.
    EXPECT_EQ (out.str(), "Number of Input Nodes: 1\n"
                          "Input [0] = x  type=1  shape=[1, 4]\n"
                          "\n"
                          "Number of Output Nodes: 1\n"
                          "Output [0] = y  type=1  shape=[1, 4]\n");
}

TEST (OnnxRuntimeEngine, InitializesOnceAndReportsItsStatus)
{
    OnnxRuntimeEngine engine;
    EXPECT_FALSE (engine.IsInitialized());
    EXPECT_EQ (engine.GetStatus(), "ONNX Runtime not initialized");
    EXPECT_EQ (engine.GetVersion(), "");

    const auto first = engine.Initialize();
    EXPECT_TRUE (first.success);
    EXPECT_EQ (first.message, "ONNX Runtime initialized, version 1.29.0");
    EXPECT_TRUE (engine.IsInitialized());
    EXPECT_EQ (engine.GetVersion(), "1.29.0");

    // A repeated call must succeed again and leave the message as it was.
    const auto second = engine.Initialize();
    EXPECT_TRUE (second.success);
    EXPECT_EQ (second.message, first.message);
    EXPECT_EQ (engine.GetStatus(), first.message);
}
