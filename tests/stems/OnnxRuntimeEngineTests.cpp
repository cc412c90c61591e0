/*
 * Checks the ONNX engine from its plain helpers up to whole inference runs, with small generated
 * models whose arithmetic is known. LoadModel comes first; then a test either calls RunBound or
 * RunNamed directly or asks CreateInference for a handle, which takes a waveform and, for spectral
 * models, goes through the DSP. Results come back through a callback that copies them for
 * checking, and errors come back as message texts, which are compared exactly or by their prefix.
 * The CUDA paths run without a graphics card: a session built on the processor is reported as CUDA
 * and a fake binding does the device's work.
 */
#include "stems/OnnxRuntimeEngine.h"
#include "stems/QuillonCpuDsp.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
juce::File stemModel (const char* name)
{
    return lyrevale::test::getGeneratedDataDir().getChildFile ("stems").getChildFile (name);
}

/** An output callback that keeps what it was given. */
struct Received
{
    std::vector<float> values;
    std::vector<int64_t> shape;

    // The callback keeps a pointer to this object, so the object must stay in place for as long as
    // the callback may be called.
    OnnxRuntimeEngine::OutputCallback callback()
    {
        return [this] (const float* data, size_t count, const int64_t* dims, size_t rank) -> OnnxRuntimeResult
        {
            // Copied, so that later checks do not depend on the engine's own buffer, which a
            // following run may fill again.
            values.assign (data, data + count);
            shape.assign (dims, dims + rank);
            // The text of a successful callback does not reach the caller: RunBound then reports
            // "ONNX inference completed". A failing callback's text does.
            return { true, "kept" };
        };
    }
};

// One chunk in the models' layout, all of channel 0 and then all of channel 1, so channel 1 starts
// at index 352,800. The sines run on across that border, which makes the two channels differ.
std::vector<float> waveformChunk()
{
    std::vector<float> x ((size_t) 2 * 352800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.4 * std::sin (0.013 * (double) i) + 0.1 * std::sin (0.9 * (double) i));
    return x;
}
} // namespace

TEST (StemModelDescriptions, TypeAndShapeTexts)
{
    // The numbers are ONNX element type codes. A code without a name here keeps its number in the
    // text, so an unfamiliar model can still be identified from the description.
    const std::pair<int, const char*> elements[] = { { 1, "float32" },     { 7, "int64" },     { 9, "bool" },
                                                     { 10, "float16" },    { 16, "bfloat16" }, { 0, "unknown(0)" },
                                                     { 17, "unknown(17)" } };
    for (const auto& [type, name] : elements)
        EXPECT_EQ (onnxElementTypeName (type), name);

    // These codes tell tensors from other kinds of values, and are a different list from the
    // element types: 7 is int64 above but has no name here.
    const std::pair<int, const char*> values[] = {
        { 0, "unknown" }, { 2, "sequence" }, { 5, "sparse tensor" }, { 6, "optional" }, { 7, "value type 7" }
    };
    for (const auto& [type, name] : values)
        EXPECT_EQ (onnxValueTypeName (type), name);

    // A shape without dimensions means a single value, not an empty tensor. A dimension of -1 is
    // one the model leaves open, shown as a question mark.
    EXPECT_EQ (onnxShapeText ({}), "scalar");
    EXPECT_EQ (onnxShapeText ({ 1, -1, 4 }), "[1, ?, 4]");
    EXPECT_EQ (onnxShapeText ({ 2 }), "[2]");
}

TEST (StemModelSessions, ThreadPolicyOfProcessorSessions)
{
    PerformanceCoreSet none;
    PerformanceCoreSet fourCores { 0b1111, 4 };
    // The first number is a bit mask of processors counted from 0 and the second is how many bits
    // are set. Bits 2, 5 and 6 become "3,6,7" in the affinity text, which counts from 1.
    PerformanceCoreSet split { (1u << 2) | (1u << 5) | (1u << 6), 3 };
    struct Case
    {
        unsigned hardwareThreads;
        int cap, workers;
        PerformanceCoreSet cores;
        int intra;
        // False leaves ONNX Runtime to choose its own number of threads; the planned count is then
        // 0.
        bool set;
        // One group for each thread except the calling one, which ONNX Runtime does not pin: four
        // threads give three groups, joined by semicolons, and a single thread gives an empty
        // text.
        std::string affinities, log;
    };
    // Without a cap or workers, 8 hardware threads leave the choice to ONNX Runtime while more
    // than 8 are halved and rounded down: 9 gives 4, 12 gives 6, 32 gives 16. A count of 0, which
    // the standard library reports when it cannot tell, is left alone too. Workers asked for are
    // limited by the cores found, so 12 on four cores become 4, and the number in the log is that
    // of the cores, not of the threads.
    const Case cases[] = {
        { 8, 0, 0, none, 0, false, "", "Quillon CPU intra-op threads: 0, performance-core workers: 0" },
        { 32, 8, 0, none, 8, true, "", "Quillon CPU intra-op threads: 8, performance-core workers: 0" },
        { 32, 0, 0, none, 16, true, "", "Quillon CPU intra-op threads: 16, performance-core workers: 0" },
        { 12, 0, 0, none, 6, true, "", "Quillon CPU intra-op threads: 6, performance-core workers: 0" },
        { 9, 0, 0, none, 4, true, "", "Quillon CPU intra-op threads: 4, performance-core workers: 0" },
        { 0, 0, 0, none, 0, false, "", "Quillon CPU intra-op threads: 0, performance-core workers: 0" },
        { 16, 0, 1, fourCores, 1, true, "", "Quillon CPU intra-op threads: 1, performance-core workers: 4" },
        { 16, 0, 12, fourCores, 4, true, "1,2,3,4;1,2,3,4;1,2,3,4",
          "Quillon CPU intra-op threads: 4, performance-core workers: 4" },
        { 8, 2, 2, split, 2, true, "3,6,7", "Quillon CPU intra-op threads: 2, performance-core workers: 3" },
        // Without pinning asked for, the cores are not looked at.
        { 8, 0, 0, fourCores, 0, false, "", "Quillon CPU intra-op threads: 0, performance-core workers: 0" },
    };
    for (const auto& c : cases)
    {
        const auto plan = planCpuThreads (c.hardwareThreads, c.cap, c.workers, c.cores);
        EXPECT_EQ (plan.intraOpThreads, c.intra) << c.log;
        EXPECT_EQ (plan.setIntraOpThreads, c.set) << c.log;
        EXPECT_EQ (plan.affinities, c.affinities) << c.log;
        EXPECT_EQ (plan.logLine, c.log);
    }
}

// Takes one engine through a series of loads, so each step starts from what the one before left
// behind. A missing file leaves the loaded model in place, while a file that exists but is refused
// costs the engine its model; the order of the steps is what shows this difference.
TEST (StemModelSessions, LoadsDescribesAndRefusesModels)
{
    OnnxRuntimeEngine engine;
    // Has to exist before the load, because the thread line is logged while the session is being
    // made.
    const lyrevale::test::LogCapture log;

    const auto loaded = engine.LoadModel (stemModel ("stem_dsp6_p1.onnx"), {});
    ASSERT_TRUE (loaded.success) << loaded.message;
    EXPECT_EQ (loaded.message, "Loaded ONNX model: stem_dsp6_p1.onnx\nExecution provider: CPUExecutionProvider");
    EXPECT_EQ (engine.GetStatus(), loaded.message);
    EXPECT_TRUE (log.containsText ("Quillon CPU intra-op threads: "));

    // Used just for the checks before the next load; the later checks ask the engine for its
    // information again.
    const auto& info = engine.GetModelInfo();
    EXPECT_EQ (info.provider, "CPUExecutionProvider");
    EXPECT_EQ (info.inputCount, 1);
    EXPECT_EQ (info.outputCount, 1);
    EXPECT_EQ (info.inputs[0].name, "spectrum_features");
    EXPECT_EQ (info.inputs[0].typeName, "float32");
    EXPECT_EQ (info.inputs[0].shapeText, "[1, 690, 8196]");
    EXPECT_EQ (info.outputs[0].shapeText, "[1, 6, 690, 4100]");
    // The DSP exists because this model carries DSP metadata. The waveform model further down has
    // none and gives a null pointer.
    ASSERT_NE (engine.GetCpuDsp(), nullptr);
    EXPECT_EQ (engine.GetCpuDsp()->getStemCount(), 6);

    // A missing file changes nothing, not even the status.
    const auto missing = stemModel ("no_such_model.onnx");
    const auto notThere = engine.LoadModel (missing, {});
    EXPECT_FALSE (notThere.success);
    EXPECT_EQ (notThere.message, "ONNX model file does not exist: " + missing.getFullPathName().toStdString());
    EXPECT_TRUE (engine.IsModelLoaded());
    EXPECT_EQ (engine.GetStatus(), loaded.message);

    struct Refusal
    {
        const char* file;
        const char* message;
    };
    for (const auto& r : { Refusal { "stem_neural_only.onnx",
                                     "ONNX model load failed: Quillon neural-only model is missing its embedded DSP "
                                     "metadata" },
                           Refusal { "stem_dsp_two_outputs.onnx",
                                     "ONNX model load failed: Quillon external DSP requires a complete CPU or CUDA "
                                     "model bundle" } })
    {
        // Loaded afresh in each round, so that the empty engine found afterwards is the work of
        // the refusal and not of the round before.
        ASSERT_TRUE (engine.LoadModel (stemModel ("stem_dsp3_p2.onnx"), {}).success);
        const auto refused = engine.LoadModel (stemModel (r.file), {});
        EXPECT_FALSE (refused.success);
        EXPECT_EQ (refused.message, r.message);
        EXPECT_EQ (engine.GetStatus(), r.message);
        // The model loaded before is gone too.
        EXPECT_FALSE (engine.IsModelLoaded());
        EXPECT_EQ (engine.GetCpuDsp(), nullptr);
        EXPECT_TRUE (engine.GetModelInfo().inputs.empty());
    }

    // A waveform model without metadata loads and runs without the DSP.
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);
    EXPECT_EQ (engine.GetCpuDsp(), nullptr);

    // The last setting is passed on as an ONNX Runtime session entry; this one makes idle threads
    // wait instead of spinning. The load succeeding shows that the entry was accepted.
    const auto dynamic = engine.LoadModel (stemModel ("stem_dynamic.onnx"),
                                           { 0, false, 2, 0, { { "session.intra_op.allow_spinning", "0" } } });
    ASSERT_TRUE (dynamic.success) << dynamic.message;
    EXPECT_EQ (engine.GetModelInfo().inputs[0].shapeText, "[1, ?]");
    // The open dimension stays -1 in the numbers and becomes a question mark in the text, so code
    // that needs a size has to check for it.
    EXPECT_EQ (engine.GetModelInfo().inputs[0].dims, (std::vector<int64_t> { 1, -1 }));
    EXPECT_EQ (engine.GetModelInfo().outputs[1].typeName, "int64");
    EXPECT_EQ (engine.GetModelInfo().outputs[1].shapeText, "[2]");

    // Every load and every unload moves the generation on.
    const auto before = engine.GetGeneration();
    // The same file twice still counts as two loads: the generation tells one loaded session from
    // another, not one file from another.
    engine.LoadModel (stemModel ("stem_dynamic.onnx"), {});
    engine.LoadModel (stemModel ("stem_dynamic.onnx"), {});
    EXPECT_EQ (engine.GetGeneration(), before + 2);
    engine.UnloadModel();
    EXPECT_EQ (engine.GetGeneration(), before + 3);
    EXPECT_FALSE (engine.IsModelLoaded());
    EXPECT_TRUE (engine.GetModelInfo().provider.empty());
}

// Expects a test run without the GPU pack installed. A working processor model is loaded first, so
// the checks show that a failed CUDA load also removes that model and does not fall back to the
// processor.
TEST (StemModelSessions, CudaLoadWithoutTheGpuPackFailsWithThePacksMessage)
{
    OnnxRuntimeEngine engine;
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);

    OnnxSessionSettings cuda;
    cuda.provider = 1;
    const auto result = engine.LoadModel (stemModel ("stem_waveform.onnx"), cuda);
    EXPECT_FALSE (result.success);
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // prefix. What follows it is not compared, but is printed on a failure.
    EXPECT_EQ (result.message.rfind ("ONNX model load failed: Quillon GPU support manifest is missing: ", 0), 0u)
        << result.message;
    EXPECT_FALSE (engine.IsModelLoaded());

    // The processor model loads again afterwards.
    EXPECT_TRUE (engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);
}

TEST (StemInferenceRuns, BoundRunsCheckTheirArgumentsAndReuseTheirTensors)
{
    OnnxRuntimeEngine engine;
    Received received;

    // The arguments are valid here, so the missing model is the one thing that can be reported.
    EXPECT_EQ (engine.RunBound ({ 1.0f }, { 1 }, { 1 }, received.callback(), nullptr).message,
               "ONNX model is not loaded");
    // Without a model the caller gets a handle with an empty run function instead of an exception,
    // so run has to be tested before it is called.
    EXPECT_FALSE (engine.CreateInference (nullptr).run);
    EXPECT_TRUE (engine.CreateInference (nullptr).inputShape.empty());

    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_dynamic.onnx"), {}).success);
    const std::vector<float> x { 1.0f, 2.0f, 3.0f };

    struct Case
    {
        std::vector<float> input;
        std::vector<int64_t> inputShape, outputShape;
        bool withCallback;
        const char* message;
    };
    // Each row spoils one argument of a call that would otherwise work. { 1, 4 } asks for 4 values
    // where 3 are given; 0 and -1 are refused because a run needs real sizes, even where the model
    // leaves a dimension open. Multiplying INT64_MAX by itself would overflow, so the size has to
    // be limited before the product is formed.
    const Case cases[] = {
        { {}, { 1, 3 }, { 1, 3 }, true, "ONNX input tensor is empty" },
        { x, {}, { 1, 3 }, true, "ONNX input tensor shape is empty" },
        { x, { 1, 3 }, { 1, 3 }, false, "ONNX output callback is empty" },
        { x, { 1, 4 }, { 1, 3 }, true, "ONNX input tensor shape does not match the input buffer size" },
        { x, { 1, 0, 3 }, { 1, 3 }, true, "ONNX input tensor shape contains an invalid dimension" },
        { x, { 1, -1 }, { 1, 3 }, true, "ONNX input tensor shape contains an invalid dimension" },
        { x, { 1, 3 }, { 1, -1 }, true, "ONNX output tensor shape contains an invalid dimension" },
        { x, { 1, 3 }, {}, true, "ONNX output tensor shape is empty" },
        { x, { 1, 3 }, { 1, INT64_MAX, INT64_MAX }, true, "ONNX output tensor shape is too large" },
    };
    for (const auto& c : cases)
    {
        const auto r =
            engine.RunBound (c.input, c.inputShape, c.outputShape,
                             c.withCallback ? received.callback() : OnnxRuntimeEngine::OutputCallback {}, nullptr);
        EXPECT_FALSE (r.success) << c.message;
        EXPECT_EQ (r.message, c.message);
    }

    // The refused calls have left the engine usable. This model doubles its input, so 1, 2, 3 come
    // back as 2, 4, 6.
    const auto ok = engine.RunBound (x, { 1, 3 }, { 1, 3 }, received.callback(), nullptr);
    ASSERT_TRUE (ok.success) << ok.message;
    EXPECT_EQ (ok.message, "ONNX inference completed");
    EXPECT_EQ (received.values, (std::vector<float> { 2.0f, 4.0f, 6.0f }));
    EXPECT_EQ (received.shape, (std::vector<int64_t> { 1, 3 }));

    // The counter shows reuse: a second run with the same shapes adds nothing, yet gives the new
    // values 10, 12, 14, so the kept input tensor was filled again. Changing both shapes to { 1, 2
    // } adds two, one tensor for the input and one for the output.
    const auto made = engine.GetBoundTensorsCreated();
    ASSERT_TRUE (engine.RunBound ({ 5.0f, 6.0f, 7.0f }, { 1, 3 }, { 1, 3 }, received.callback(), nullptr).success);
    EXPECT_EQ (engine.GetBoundTensorsCreated(), made);
    EXPECT_EQ (received.values, (std::vector<float> { 10.0f, 12.0f, 14.0f }));
    ASSERT_TRUE (engine.RunBound ({ 1.0f, 1.0f }, { 1, 2 }, { 1, 2 }, received.callback(), nullptr).success);
    EXPECT_EQ (engine.GetBoundTensorsCreated(), made + 2);

    // The callback's refusal is the run's result; a wrong output shape is ONNX Runtime's complaint.
    const auto refused = engine.RunBound (
        x, { 1, 3 }, { 1, 3 },
        [] (const float*, size_t, const int64_t*, size_t) -> OnnxRuntimeResult {
            return { false, "no room for stems" };
        },
        nullptr);
    EXPECT_EQ (refused.message, "no room for stems");
    // { 1, 5 } passes the engine's own checks, as its dimensions are positive, and fails when the
    // model produces three values. The rest of the text is ONNX Runtime's wording, so the prefix
    // alone is compared.
    const auto wrongOutput = engine.RunBound (x, { 1, 3 }, { 1, 5 }, received.callback(), nullptr);
    EXPECT_EQ (wrongOutput.message.rfind ("ONNX inference failed: ", 0), 0u) << wrongOutput.message;

    // A cancelled context stops the run inside ONNX Runtime until it is reset.
    OnnxRuntimeRunContext context;
    // Cancelling before the run starts is enough, because the request stays in the context until
    // Reset. The same context then serves the next run.
    context.Cancel();
    EXPECT_TRUE (context.IsCancelled());
    const auto cancelled = engine.RunBound (x, { 1, 3 }, { 1, 3 }, received.callback(), &context);
    EXPECT_EQ (cancelled.message.rfind ("ONNX inference failed: ", 0), 0u) << cancelled.message;
    context.Reset();
    EXPECT_TRUE (engine.RunBound (x, { 1, 3 }, { 1, 3 }, received.callback(), &context).success);

    // Gives up the kept tensors but not the model; the next run goes through without a new load.
    engine.ReleaseRunBuffers();
    EXPECT_TRUE (engine.RunBound (x, { 1, 3 }, { 1, 3 }, received.callback(), nullptr).success);
}

TEST (StemInferenceRuns, NamedRunsTakeTheOutputOnlyAsOneFloatTensor)
{
    OnnxRuntimeEngine engine;
    Received received;
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_dynamic.onnx"), {}).success);
    const std::vector<float> x { 1.0f, -2.0f };

    const auto ok = engine.RunNamed (std::string ("x"), std::string ("y"), x, { 1, 2 }, received.callback(), nullptr);
    ASSERT_TRUE (ok.success) << ok.message;
    EXPECT_EQ (received.values, (std::vector<float> { 2.0f, -4.0f }));
    EXPECT_EQ (received.shape, (std::vector<int64_t> { 1, 2 }));

    // The output named "shape" is the model's second one, an int64 tensor, so it exists but cannot
    // be handed on as floats.
    EXPECT_EQ (engine.RunNamed ("x", "shape", x, { 1, 2 }, received.callback(), nullptr).message,
               "ONNX output tensor is not float32");
    EXPECT_EQ (engine.RunNamed ("x", "", x, { 1, 2 }, received.callback(), nullptr).message,
               "ONNX input/output names are empty");
    EXPECT_EQ (engine.RunNamed ("x", "y", {}, { 1, 2 }, received.callback(), nullptr).message,
               "ONNX input tensor is empty");
    EXPECT_EQ (engine.RunNamed ("x", "y", x, { 1, 3 }, received.callback(), nullptr).message,
               "ONNX input tensor shape does not match the input buffer size");
    // The engine does not look the name up itself; an unknown one is left for ONNX Runtime to
    // reject.
    EXPECT_EQ (engine.RunNamed ("x", "nothing", x, { 1, 2 }, received.callback(), nullptr)
                   .message.rfind ("ONNX inference failed: ", 0),
               0u);
}

TEST (StemInferenceRuns, WaveformModelsRunDirectly)
{
    OnnxRuntimeEngine engine;
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);
    auto inference = engine.CreateInference (nullptr);
    ASSERT_TRUE (inference.run);
    EXPECT_EQ (inference.inputShape, (std::vector<int64_t> { 1, 2, 352800 }));
    // A handle made without a context has nothing that could cancel it.
    EXPECT_FALSE (inference.isCancelled());

    const auto x = waveformChunk();
    std::vector<float> y;
    // Handles take callbacks that return a juce::Result, unlike the direct runs, whose callbacks
    // return an OnnxRuntimeResult.
    const auto keep = [&y] (const float* data, size_t count, const int64_t*, size_t)
    {
        y.assign (data, data + count);
        return juce::Result::ok();
    };
    ASSERT_TRUE (inference.run (x, inference.inputShape, inference.outputShape, keep).wasOk());
    ASSERT_EQ (y.size(), x.size());
    EXPECT_FLOAT_EQ (y[1234], 0.5f * x[1234]);

    // The buffer has 2 x 352,800 = 705,600 values while the shape asks for 2 x 352,801 = 705,602.
    const auto wrong = inference.run (std::vector<float> (705600), { 1, 2, 352801 }, inference.outputShape, keep);
    EXPECT_EQ (wrong.getErrorMessage(), "ONNX input tensor shape does not match the input buffer size");

    // The handle outlives the model and can still be called; it reports the missing model as an
    // error.
    engine.UnloadModel();
    EXPECT_EQ (inference.run (x, inference.inputShape, inference.outputShape, keep).getErrorMessage(),
               "ONNX model is not loaded");
}

TEST (StemInferenceRuns, SpectralModelsRunThroughTheDsp)
{
    OnnxRuntimeEngine engine;
    OnnxRuntimeRunContext context;
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_dsp6_p1.onnx"), {}).success);

    auto inference = engine.CreateInference (&context);
    ASSERT_TRUE (inference.run);
    EXPECT_EQ (inference.inputShape, (std::vector<int64_t> { 1, 2, 352800 }));
    EXPECT_EQ (inference.outputShape, (std::vector<int64_t> { 1, 6, 2, 352800 }));

    const auto x = waveformChunk();
    std::vector<float> stems;
    std::vector<int64_t> shape;
    const auto keep = [&] (const float* data, size_t count, const int64_t* dims, size_t rank)
    {
        stems.assign (data, data + count);
        shape.assign (dims, dims + rank);
        return juce::Result::ok();
    };

    // The network's masks are 1/6 each: six equal stems that add up to the chunk.
    const auto r = inference.run (x, inference.inputShape, inference.outputShape, keep);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (shape, inference.outputShape);
    ASSERT_EQ (stems.size(), (size_t) 6 * 2 * 352800);
    // A sample near the start, one inside and the very last one, since the ends are where
    // overlapping frames are most easily summed wrongly.
    for (const size_t t : { (size_t) 5, (size_t) 100000, (size_t) 352799 })
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // Stems follow one another, each with its two channels in turn: stem 1, channel 0,
            // sample 5 is at (1 x 2 + 0) x 352,800 + 5 = 705,605. The second check below looks at
            // stem 1 alone, because a correct sum would not show that the stems are equal.
            float sum = 0.0f;
            for (size_t stem = 0; stem < 6; ++stem)
                sum += stems[(stem * 2 + channel) * 352800 + t];
            EXPECT_NEAR (sum, x[channel * 352800 + t], 1e-4) << t;
            EXPECT_NEAR (stems[(2 + channel) * 352800 + t], x[channel * 352800 + t] / 6.0f, 1e-4);
        }

    struct Case
    {
        std::vector<float> input;
        std::vector<int64_t> inputShape, outputShape;
        const char* message;
    };
    // The shapes are compared before the buffer is measured. The first row therefore fails on its
    // shape, and the last, with the right shapes and 1,000 values, gets as far as the size check.
    const Case cases[] = {
        { x, { 1, 2, 352801 }, inference.outputShape, "Quillon DSP waveform shape mismatch" },
        { x, inference.inputShape, { 1, 4, 2, 352800 }, "Quillon DSP waveform shape mismatch" },
        { std::vector<float> (1000), inference.inputShape, inference.outputShape,
          "Quillon DSP: unexpected audio buffer size" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (inference.run (c.input, c.inputShape, c.outputShape, keep).getErrorMessage(), c.message);

    const auto refusing = [] (const float*, size_t, const int64_t*, size_t)
    { return juce::Result::fail ("disk full"); };
    // The callback's own text comes back as it is, without an "ONNX inference failed" prefix.
    EXPECT_EQ (inference.run (x, inference.inputShape, inference.outputShape, refusing).getErrorMessage(), "disk full");

    // Cancelled before the network runs, then going again after a reset.
    context.Cancel();
    EXPECT_TRUE (inference.isCancelled());
    // The DSP path has its own text for a cancelled run, where a cancelled RunBound returns ONNX
    // Runtime's error behind the prefix.
    EXPECT_EQ (inference.run (x, inference.inputShape, inference.outputShape, keep).getErrorMessage(),
               "Quillon separation cancelled");
    context.Reset();
    EXPECT_TRUE (inference.run (x, inference.inputShape, inference.outputShape, keep).wasOk());

    // Reloading, even the same file, makes the handle stale.
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_dsp6_p1.onnx"), {}).success);
    // The shapes still fit, but the handle belongs to the session it was made from. A new handle
    // works at once, with the same context and shapes.
    EXPECT_EQ (inference.run (x, inference.inputShape, inference.outputShape, keep).getErrorMessage(),
               "Quillon DSP inference is stale; the model was unloaded or replaced");
    EXPECT_TRUE (engine.CreateInference (&context).run (x, inference.inputShape, inference.outputShape, keep).wasOk());
}

namespace
{
/** Stands in for the device binding: the "device" doubles what it is given, or fails like CUDA. */
struct FakeCudaBinding final : CudaIoBinding
{
    // Counts itself as it is made, which lets the tests tell a reused binding from a new one. The
    // counter is not touched after that.
    explicit FakeCudaBinding (int* made, int cudaError)
        : cudaError (cudaError)
    {
        ++*made;
    }

    void run (OrtSession&, const OrtRunOptions&, const std::vector<float>& input, std::vector<float>& output) override
    {
        // Thrown as an exception, as a real device error would be; the engine turns it into a
        // failed result behind its usual prefix.
        if (cudaError != 0)
            throw std::runtime_error ("CUDA input copy failed (CUDA error " + std::to_string (cudaError) + ")");
        // Stops at the shorter buffer, since the two can differ: the spectral model takes 690 x
        // 8,196 = 5,655,240 values and gives 6 x 690 x 4,100 = 16,974,000.
        for (size_t i = 0; i < output.size() && i < input.size(); ++i)
            output[i] = 2.0f * input[i];
    }

    int cudaError;
};

/** An engine whose sessions report the CUDA provider (built on the processor) with a fake binding. */
struct FakeCudaEngine
{
    explicit FakeCudaEngine (int cudaError = 0)
    {
        engine.setSessionBuilder (
            [] (const OrtEnv& env, const juce::File& file, const OnnxSessionSettings&, GraphOptimizationLevel level)
            {
                // The settings asked for are replaced by defaults, so a processor session is
                // built; the name returned beside it is what makes the engine take the CUDA path.
                auto built = createStemSession (env, file, {}, level);
                return std::pair { std::move (built.first), std::string ("CUDAExecutionProvider") };
            });
        // The factory writes to this object's members through this, so the object must not be
        // copied or moved once the engine has it.
        engine.setCudaBindingFactory (
            [this, cudaError] (OrtSession&, const std::string& in, const std::vector<int64_t>& inShape,
                               const std::string& out,
                               const std::vector<int64_t>& outShape) -> std::unique_ptr<CudaIoBinding>
            {
                boundNames = in + " -> " + out;
                boundShapes = onnxShapeText (inShape) + " -> " + onnxShapeText (outShape);
                return std::make_unique<FakeCudaBinding> (&bindingsMade, cudaError);
            });
    }

    OnnxRuntimeEngine engine;
    int bindingsMade = 0;
    std::string boundNames, boundShapes;
};
} // namespace

TEST (StemInferenceRuns, CudaRunsNeedTheDeclaredShapesAndTheirOwnThread)
{
    FakeCudaEngine fake;
    auto& engine = fake.engine;
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);
    EXPECT_EQ (engine.GetModelInfo().provider, "CUDAExecutionProvider");

    Received received;
    const auto x = waveformChunk();
    const std::vector<int64_t> shape { 1, 2, 352800 };

    // The extra dimension of 1 leaves the number of values unchanged, so it is the comparison with
    // the declared shape that refuses it, before a binding is made.
    EXPECT_EQ (engine.RunBound (x, shape, { 1, 2, 352800, 1 }, received.callback(), nullptr).message,
               "CUDA Graph requires fixed model input and output shapes");
    EXPECT_EQ (fake.bindingsMade, 0);

    ASSERT_TRUE (engine.RunBound (x, shape, shape, received.callback(), nullptr).success);
    EXPECT_EQ (fake.boundNames, "mixture -> stem");
    // Twice the input shows that the binding did the work: the model itself, run on the processor,
    // would give half.
    EXPECT_FLOAT_EQ (received.values[77], 2.0f * x[77]);
    ASSERT_TRUE (engine.RunBound (x, shape, shape, received.callback(), nullptr).success);
    EXPECT_EQ (fake.bindingsMade, 1);
    EXPECT_TRUE (engine.CanRunOnCurrentThread());

    OnnxRuntimeResult fromOtherThread;
    // Starts as true, so that false afterwards must have come from the other thread. Both results
    // are read after join, which makes the other thread's writes visible here.
    bool otherThreadMayRun = true;
    std::thread other (
        [&]
        {
            otherThreadMayRun = engine.CanRunOnCurrentThread();
            fromOtherThread = engine.RunBound (x, shape, shape, received.callback(), nullptr);
        });
    other.join();
    EXPECT_FALSE (otherThreadMayRun);
    EXPECT_EQ (fromOtherThread.message, "CUDA Graph is bound to another worker thread");

    // A reload lets the binding go: the other thread may then run and binds anew.
    ASSERT_TRUE (engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);
    // The thread that runs first after a load becomes the owner, so this one succeeds where the
    // earlier one was refused, and the count goes from 1 to 2.
    std::thread again ([&] { fromOtherThread = engine.RunBound (x, shape, shape, received.callback(), nullptr); });
    again.join();
    EXPECT_TRUE (fromOtherThread.success) << fromOtherThread.message;
    EXPECT_EQ (fake.bindingsMade, 2);

    // A separate engine, because the error number is fixed when its factory is set.
    FakeCudaEngine failing (700);
    ASSERT_TRUE (failing.engine.LoadModel (stemModel ("stem_waveform.onnx"), {}).success);
    EXPECT_EQ (failing.engine.RunBound (x, shape, shape, received.callback(), nullptr).message,
               "ONNX inference failed: CUDA input copy failed (CUDA error 700)");
}

TEST (StemInferenceRuns, SpectralModelsOnTheGraphicsCardRunTheirFeaturesThroughTheBinding)
{
    FakeCudaEngine fake;
    ASSERT_TRUE (fake.engine.LoadModel (stemModel ("stem_dsp6_p1.onnx"), {}).success);
    auto inference = fake.engine.CreateInference (nullptr);
    ASSERT_TRUE (inference.run);

    // The size of the result is checked and not its samples, as doubled features are not
    // meaningful masks.
    size_t delivered = 0;
    const auto keep = [&delivered] (const float*, size_t count, const int64_t*, size_t)
    {
        delivered = count;
        return juce::Result::ok();
    };
    const auto x = waveformChunk();
    // Two chunks through one handle: the second has to find the binding of the first, so the count
    // stays at 1.
    for (int chunk = 0; chunk < 2; ++chunk)
    {
        const auto r = inference.run (x, inference.inputShape, inference.outputShape, keep);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }
    EXPECT_EQ (delivered, (size_t) 6 * 2 * 352800);
    EXPECT_EQ (fake.bindingsMade, 1);
    // The binding sees the features and the masks, not the waveform, so the DSP does its part
    // before and after the device's.
    EXPECT_EQ (fake.boundNames, "spectrum_features -> stem_masks");
    EXPECT_EQ (fake.boundShapes, "[1, 690, 8196] -> [1, 6, 690, 4100]");
}
