/*
 * Runs the stem separation backend end to end on small generated models whose output is known in
 * advance, such as copies or fixed shares of the song. The fixture copies a model into a temporary
 * folder under the file name the backend looks for, hands over the path, and then calls Process
 * with a synthetic stereo song. Graphics-card paths are exercised by replacing the engine's
 * session builder and binding factory with fakes that run on the processor. Results are judged by
 * the returned stems, the captured log lines and the state left in the engine, so the exact log
 * texts are part of what is tested.
 */
#include "jobs/ProgressMonitorTask.h"
#include "stems/Quillon_Backend.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon_tests
{
juce::File stemModel (const juce::String& name)
{
    return lyrevale::test::getGeneratedDataDir().getChildFile ("stems").getChildFile (name);
}

std::wstring pathOf (const juce::File& file)
{
    // The wide pointer belongs to the temporary string, which lives until the end of this
    // statement, so the characters are copied into the returned wstring in time.
    return file.getFullPathName().toWideCharPointer();
}

/** Two channels of a song, as separate lists. */
struct StereoSong
{
    explicit StereoSong (int numSamples)
        : left ((size_t) numSamples)
        , right ((size_t) numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The channels differ in amplitude, frequency and phase, so swapped channels or
            // shifted samples show up as wrong values.
            left[(size_t) i] = (float) (0.4 * std::sin (0.021 * i));
            right[(size_t) i] = (float) (0.3 * std::sin (0.005 * i + 1.0));
        }
    }

    const float* const* channels() { return pointers; }
    int size() const { return (int) left.size(); }
    float at (int channel, int i) const { return channel == 0 ? left[(size_t) i] : right[(size_t) i]; }

    // These must stay declared above the pointers: members are initialised in declaration order,
    // and data() has to be taken from lists that already have their final size.
    std::vector<float> left, right;
    const float* pointers[2] = { left.data(), right.data() };
};

/** A graphics-card binding for the tests: every stem of its output is the chunk. */
class IdentityBinding : public CudaIoBinding
{
public:
    explicit IdentityBinding (std::function<void (int run)> onRun)
        : onRun (std::move (onRun))
    {
    }

    void run (OrtSession&, const OrtRunOptions&, const std::vector<float>& input, std::vector<float>& output) override
    {
        // The callback comes first and gets the run number, counted from 1 for this binding. If it
        // throws, the output is left unwritten, as with a run that failed; if it cancels, the copy
        // below still completes.
        onRun (++runs);
        // The output holds several stems for one input chunk, so the index wraps round: with an
        // input of 4 values, output 4 takes input 0 again and the next stem starts there.
        for (size_t i = 0; i < output.size(); ++i)
            output[i] = input[i % input.size()];
    }

    int runs = 0;
    std::function<void (int run)> onRun;
};

/** A model folder with the processor models (and graphics-card models) as the backend expects. */
class QuillonBackend : public ::testing::Test
{
protected:
    juce::File install (const juce::String& testModel, const juce::String& asName)
    {
        const auto file = folder / asName;
        // A non-fatal check, because the fatal gtest assertions cannot be used in a function that
        // returns a value. The new name matters as much as the content, since the backend derives
        // the stem count from the file name.
        EXPECT_TRUE (stemModel (testModel).copyFileTo (file));
        return file;
    }

    /** Sessions of the graphics-card files report the CUDA provider and run through a fake binding
        (built on the processor, since this machine has no graphics card).
    */
    void fakeTheGraphicsCard (std::function<void (int run)> onRun)
    {
        auto& engine = backend.getEngine();
        engine.setSessionBuilder (
            [] (const OrtEnv& env, const juce::File& file, const OnnxSessionSettings& settings,
                GraphOptimizationLevel level)
            {
                // Sessions for the processor go through the normal builder, so a fallback in these
                // tests loads a real processor model.
                if (settings.provider != 1)
                    return createStemSession (env, file, settings, level);
                // The empty settings replace the ones asked for, so the session is created without
                // the CUDA provider. The name returned with it is what makes the engine treat it
                // as a graphics-card session.
                auto built = createStemSession (env, file, {}, level);
                return std::pair { std::move (built.first), std::string ("CUDAExecutionProvider") };
            });
        // The callback is captured by value because the factory is called later, during Process,
        // when this function has long returned.
        engine.setCudaBindingFactory ([onRun] (OrtSession&, const std::string&, const std::vector<int64_t>&,
                                               const std::string&,
                                               const std::vector<int64_t>&) -> std::unique_ptr<CudaIoBinding>
                                      { return std::make_unique<IdentityBinding> (onRun); });
    }

    void SetUp() override
    {
        // The real reactions to a fallback are replaced by a counter and a list of titles, so a
        // test can tell whether the setting was switched off and which notice was shown.
        backend.setGpuFallback ({ [this] { ++gpuSettingTurnedOff; },
                                  [this] (const juce::String& title, const juce::String&)
                                  { shownTitles.add (title); } },
                                { packFolder.getFile(), packFolder / "libonnxruntime.so" });
    }

    // Fallbacks post their notices; they must not reach a later test's fixture.
    void TearDown() override { lyrevale::test::drainPostedMessages(); }

    // Members are destroyed in reverse order, so the backend, with any session it still holds,
    // goes before the log and the folders.
    lyrevale::test::TemporaryFolder folder, packFolder;
    lyrevale::test::LogCapture log;
    Quillon_Backend backend;
    int gpuSettingTurnedOff = 0;
    juce::StringArray shownTitles;
};
} // namespace quillon_tests

using namespace quillon_tests;

TEST_F (QuillonBackend, NamesItsStemsAndChoosesTheCountFromNamesAndFiles)
{
    EXPECT_EQ (backend.getSupportedStemCounts(), (std::vector<int> { 4, 6 }));
    EXPECT_EQ (backend.getStemNames (4), (std::vector<std::string> { "Drums", "Bass", "the rest", "Vocals" }));
    EXPECT_EQ (backend.getStemNames (6),
               (std::vector<std::string> { "Drums", "Bass", "the rest", "Vocals", "Guitar", "Piano" }));
    EXPECT_TRUE (backend.getStemNames (5).empty());
    EXPECT_EQ (backend.getDefaultStemNames(), backend.getStemNames (6));
    EXPECT_FALSE (backend.reservedQuery());

    // Asking for Guitar or Piano needs the six-stem model. The comparison respects case, so the
    // lower-case pair in the last request matches neither and gives 4.
    const std::pair<std::vector<std::string>, int> requests[] = {
        { { "Drums", "Vocals" }, 4 },
        { { "Vocals", "Piano" }, 6 },
        { { "Guitar" }, 6 },
        { { "piano", "guitar" }, 4 },
    };
    for (const auto& [names, count] : requests)
        EXPECT_EQ (backend.getStemCountForNames (names), count) << names.front();

    // The whole file name decides, not its beginning: assets4.dat means 4, but assets4x.dat and
    // unknown names mean 6.
    const std::pair<const char*, int> files[] = {
        { "assets4.dat", 4 }, { "assets3fmx.onnx", 4 }, { "assets3f32.dat", 4 },
        { "assets3.dat", 6 }, { "assets4x.dat", 6 },    { "model.onnx", 6 },
    };
    for (const auto& [name, count] : files)
    {
        // No such file has been created here, so the count comes from the name alone and is known
        // before anything is loaded.
        backend.setModelFile (pathOf (folder / name));
        EXPECT_EQ (backend.getStemCount(), count) << name;
    }
}

TEST_F (QuillonBackend, QualityIsLimitedToZeroOrOne)
{
    const std::pair<int, int> cases[] = { { 5, 1 }, { -3, 0 }, { 0, 0 }, { 1, 1 } };
    for (const auto& [asked, stored] : cases)
    {
        backend.setQuality (asked);
        EXPECT_EQ (backend.getQuality(), stored) << asked;
    }
}

TEST_F (QuillonBackend, AnIdentityModelGivesSixStemsEqualToTheSongInBothQualities)
{
    backend.setModelFile (pathOf (install ("stem_identity6.onnx", "assets3.dat")));
    // Long enough to need several chunks, so the joins between them are compared too, not just the
    // inside of one chunk.
    StereoSong song (1000000);

    for (const int quality : { 0, 1 })
    {
        SCOPED_TRACE (quality);
        backend.setQuality (quality);
        const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
        StemBufferMap stems;
        ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, task, false));

        std::vector<std::string> names;
        for (const auto& [name, stem] : stems)
            names.push_back (name);
        // The map is walked in key order, which differs from the order of getStemNames. Lower-case
        // letters sort after capitals, so "the rest" comes last.
        EXPECT_EQ (names, (std::vector<std::string> { "Bass", "Drums", "Guitar", "Piano", "Vocals", "the rest" }));
        for (const auto& [name, stem] : stems)
        {
            // A stem holds the whole of channel 0 and then the whole of channel 1, so sample i of
            // channel c is at c * size + i.
            ASSERT_EQ (stem->size(), (size_t) song.size() * 2) << name;
            float worst = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < song.size(); ++i)
                    worst = std::max (worst, std::abs ((*stem)[(size_t) (c * song.size() + i)] - song.at (c, i)));
            // Not an exact comparison, because the float arithmetic on the way through the chunks
            // leaves small rounding errors.
            EXPECT_LT (worst, 2e-6f) << name;
        }
        EXPECT_DOUBLE_EQ (task->getProgress(), 1.0);
        EXPECT_EQ (task->getState(), (int) ProgressMonitorTask::showRemainingTime);
    }
    EXPECT_TRUE (log.contains ("Quillon inference provider: CPUExecutionProvider"));
    EXPECT_TRUE (backend.getEngine().IsModelLoaded()); // kept for the next run
}

TEST_F (QuillonBackend, FourStemsGiveTheRestAsTheMixtureLessBassDrumsAndVocals)
{
    backend.setModelFile (pathOf (install ("stem_scaled3.onnx", "assets4.dat")));
    backend.setQuality (0);
    StereoSong song (400000);
    StemBufferMap stems;
    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, false));

    ASSERT_EQ (stems.size(), 4u);
    // The model scales the song by these shares, which leaves 1 - 0.5 - 0.25 - 0.125 = 0.125 of
    // the mixture for the computed fourth stem.
    const std::pair<const char*, float> shares[] = { { "Bass", 0.5f }, { "Drums", 0.25f }, { "Vocals", 0.125f } };
    for (const auto& [name, share] : shares)
        for (const int i : { 0, 1234, 399999 })
            EXPECT_NEAR ((*stems.at (name))[(size_t) (song.size() + i)], share * song.at (1, i), 1e-6f) << name;

    const auto& rest = *stems.at ("the rest");
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < song.size(); i += 997)
        {
            const auto k = (size_t) (c * song.size() + i);
            // The expected value is built from the stems actually returned and not from the ideal
            // shares, so errors of the model do not count against the subtraction.
            EXPECT_FLOAT_EQ (rest[k], song.at (c, i) - (*stems.at ("Bass"))[k] - (*stems.at ("Drums"))[k] -
                                          (*stems.at ("Vocals"))[k]);
        }
}

TEST_F (QuillonBackend, ResidualSynthesisRefusesStemsThatDoNotFit)
{
    // Eight values are two channels of four samples, which is why the calls below pass 4 as the
    // length.
    const std::vector<float> mix (8, 1.0f);
    const auto stem = [] (size_t n) { return std::make_shared<std::vector<float>> (n, 0.25f); };

    struct Case
    {
        const char* name;
        StemBufferMap stems;
        size_t mixValues;
        const char* logLine;
    };
    const Case cases[] = {
        { "short mix",
          { { "Bass", stem (8) }, { "Drums", stem (8) }, { "Vocals", stem (8) } },
          6,
          "Quillon 4-stem residual synthesis failed: source audio has an unexpected size" },
        { "no vocals",
          { { "Bass", stem (8) }, { "Drums", stem (8) } },
          8,
          "Quillon 4-stem residual synthesis failed: missing Bass, Drums, or Vocals output" },
        { "empty drums",
          { { "Bass", stem (8) }, { "Drums", stem (0) }, { "Vocals", stem (8) } },
          8,
          "Quillon 4-stem residual synthesis failed: missing Bass, Drums, or Vocals output" },
        { "long bass",
          { { "Bass", stem (10) }, { "Drums", stem (8) }, { "Vocals", stem (8) } },
          8,
          "Quillon 4-stem residual synthesis failed: stem output sizes do not match source audio" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The table is const and the call takes a map it can add to, so it works on a copy. The
        // copy shares the stem buffers with the table.
        auto stems = c.stems;
        // Two neighbouring cases expect the same line, so without clearing, the second could pass
        // on the message of the first.
        log.clear();
        EXPECT_FALSE (Quillon_Backend::synthesizeResidual (
            4, std::vector<float> (mix.begin(), mix.begin() + (long) c.mixValues), 4, stems));
        EXPECT_TRUE (log.contains (c.logLine));
        EXPECT_EQ (stems.count ("the rest"), 0u);
    }

    StemBufferMap six;
    // With six stems the model delivers all of them, so there is no residual to compute and even
    // an empty mixture and map are accepted.
    EXPECT_TRUE (Quillon_Backend::synthesizeResidual (6, {}, 4, six));
}

TEST_F (QuillonBackend, AFourStemModelWithFourOutputsIsReleased)
{
    // The name selects four stems, of which the model must deliver three because the fourth is
    // computed. This model has four outputs, so it is refused after loading and must not stay in
    // memory.
    backend.setModelFile (pathOf (install ("stem_scaled4.onnx", "assets4.dat")));
    StereoSong song (1000);
    StemBufferMap stems;
    EXPECT_FALSE (backend.Process (song.channels(), song.size(), stems, nullptr, false));
    EXPECT_TRUE (log.contains ("Quillon model stem count mismatch: selected 4-stem model expects 3 model output "
                               "stems, but the model has 4"));
    EXPECT_FALSE (backend.getEngine().IsModelLoaded());
    EXPECT_TRUE (stems.empty());
}

TEST_F (QuillonBackend, RefusesMissingInputAndModelsThatDoNotLoad)
{
    StereoSong song (100);
    StemBufferMap stems;
    EXPECT_FALSE (backend.Process (song.channels(), song.size(), stems, nullptr, false)); // no model file

    // The file is never created, so the path is set but loading must fail. The null channel and
    // the zero length are tried first; the load error checked below belongs to the last call,
    // whose input is valid.
    backend.setModelFile (pathOf (folder / "assets3.dat"));
    const float* noChannel[2] = { song.left.data(), nullptr };
    EXPECT_FALSE (backend.Process (noChannel, song.size(), stems, nullptr, false));
    EXPECT_FALSE (backend.Process (song.channels(), 0, stems, nullptr, false));
    EXPECT_FALSE (backend.Process (song.channels(), song.size(), stems, nullptr, false));
    EXPECT_TRUE (log.containsText ("Quillon model load failed: ONNX model file does not exist"));
    EXPECT_TRUE (stems.empty());
}

TEST_F (QuillonBackend, KeepsItsModelForTheSameFileAndReleasesItForAnother)
{
    const auto file = install ("stem_identity6.onnx", "assets3.dat");
    backend.setModelFile (pathOf (file));
    StereoSong song (1000);
    StemBufferMap stems;
    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, false));
    const auto generation = backend.getEngine().GetGeneration();

    backend.setModelFile (pathOf (file));
    EXPECT_TRUE (backend.getEngine().IsModelLoaded());
    // An unchanged generation shows that the model was kept, and not released and loaded again.
    EXPECT_EQ (backend.getEngine().GetGeneration(), generation);

    backend.setModelFile (pathOf (install ("stem_scaled3.onnx", "assets4.dat")));
    // The old model goes as soon as another path is set, before any Process call.
    EXPECT_FALSE (backend.getEngine().IsModelLoaded());
    EXPECT_EQ (backend.getStemCount(), 4);

    // Passing no data also clears the path that was set before.
    backend.setModelData (nullptr, 0);
    EXPECT_TRUE (backend.getModelPath().empty());
}

TEST_F (QuillonBackend, AGraphicsCardRequestWithoutGpuSupportFallsBackToTheProcessor)
{
    const auto file = install ("stem_identity6.onnx", "assets3.dat");
    // The graphics-card model that goes with assets3.dat must lie beside it. No fake is installed
    // here, so the attempt gets as far as finding that GPU support is absent.
    install ("stem_identity6.onnx", "assets6f16.dat");
    backend.setModelFile (pathOf (file));
    StereoSong song (5000);
    StemBufferMap stems;

    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, true));
    EXPECT_EQ (stems.size(), 6u);
    EXPECT_TRUE (log.containsText ("Quillon CUDA unavailable; using the CPU model. "));
    EXPECT_TRUE (log.contains ("Quillon inference provider: CPUExecutionProvider"));
    // The notice is posted to the message loop and not shown inside Process, so messages have to
    // be pumped before the title can arrive.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !shownTitles.isEmpty(); }, 10000));
    EXPECT_EQ (shownTitles, juce::StringArray ("GPU support is not installed"));
    EXPECT_EQ (gpuSettingTurnedOff, 1);
}

TEST_F (QuillonBackend, OnlyTheKnownProcessorModelsTryTheGraphicsCard)
{
    backend.setModelFile (pathOf (install ("stem_scaled3.onnx", "assets3f32.dat")));
    // A graphics-card model is present and the card is requested, yet assets3f32.dat is not a name
    // that has a counterpart. The missing CUDA lines show that no attempt was made, as opposed to
    // one that failed.
    install ("stem_scaled3.onnx", "assets3f16.dat");
    StereoSong song (5000);
    StemBufferMap stems;
    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, true));
    EXPECT_EQ (stems.size(), 4u);
    EXPECT_FALSE (log.containsText ("CUDA"));
}

TEST_F (QuillonBackend, AGraphicsCardModelOfTheWrongShapeIsRefusedForTheProcessorModel)
{
    backend.setModelFile (pathOf (install ("stem_scaled3.onnx", "assets4.dat")));
    install ("stem_long_input3.onnx", "assets3f16.dat");
    // The fake lets the session load, so the refusal comes from the check of the model's shape and
    // not from a missing card.
    fakeTheGraphicsCard ([] (int) {});
    StereoSong song (5000);
    StemBufferMap stems;

    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, true));
    EXPECT_TRUE (log.contains ("Quillon CUDA unavailable; using the CPU model. Unexpected CUDA model interface"));
    // The refused model has been replaced in the engine by the processor model.
    EXPECT_EQ (backend.getEngine().GetModelInfo().modelFile.getFileName(), "assets4.dat");
    EXPECT_EQ (stems.size(), 4u);
}

TEST_F (QuillonBackend, SeparatesOnTheGraphicsCardAfterTwoWarmUpRuns)
{
    backend.setModelFile (pathOf (install ("stem_identity6.onnx", "assets3.dat")));
    install ("stem_identity6.onnx", "assets6f16.dat");
    // Counted outside the binding, so the total would also include runs of a second binding if one
    // were created.
    int runs = 0;
    fakeTheGraphicsCard ([&runs] (int) { ++runs; });
    StereoSong song (400000);
    StemBufferMap stems;

    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, true));
    EXPECT_TRUE (log.contains ("Quillon inference provider: CUDAExecutionProvider"));
    EXPECT_EQ (runs, 2 + 5); // two of silence, then the song's five chunks at half-chunk overlaps
    EXPECT_NEAR ((*stems.at ("Piano"))[123456], song.at (0, 123456), 1e-6f);
}

TEST_F (QuillonBackend, AFailingGraphicsCardRunIsRetriedOnTheProcessor)
{
    backend.setModelFile (pathOf (install ("stem_identity6.onnx", "assets3.dat")));
    install ("stem_identity6.onnx", "assets6f16.dat");
    fakeTheGraphicsCard (
        [] (int run)
        {
            // Runs 1 and 2 are the warm-up, so the third is the song's first chunk. Loading has
            // succeeded by then, which is why the log speaks of failed processing and not of CUDA
            // being unavailable.
            if (run == 3)
                throw std::runtime_error ("CUDA input copy failed (CUDA error 2)");
        });
    StereoSong song (400000);
    StemBufferMap stems;

    ASSERT_TRUE (backend.Process (song.channels(), song.size(), stems, nullptr, true));
    EXPECT_TRUE (log.containsText ("Quillon CUDA processing failed; retrying with the CPU model. "));
    EXPECT_TRUE (log.contains ("Quillon inference provider: CPUExecutionProvider"));
    EXPECT_EQ (backend.getEngine().GetModelInfo().provider, "CPUExecutionProvider");
    // The last sample of the song shows that the retry covered the whole length.
    EXPECT_NEAR ((*stems.at ("Bass"))[399999], song.at (0, 399999), 1e-6f);
}

TEST_F (QuillonBackend, CancellingDuringTheWarmUpStopsWithoutFallingBack)
{
    backend.setModelFile (pathOf (install ("stem_identity6.onnx", "assets3.dat")));
    install ("stem_identity6.onnx", "assets6f16.dat");
    // The cancel arrives within the first warm-up run, while the model is still being prepared. It
    // must not be mistaken for a failing card, which would start the processor model, and the
    // half-prepared model is not kept.
    fakeTheGraphicsCard ([this] (int) { backend.cancel(); });
    StereoSong song (5000);
    StemBufferMap stems;

    EXPECT_FALSE (backend.Process (song.channels(), song.size(), stems, nullptr, true));
    EXPECT_FALSE (log.containsText ("Quillon CUDA unavailable"));
    EXPECT_FALSE (log.containsText ("Quillon inference provider"));
    EXPECT_FALSE (backend.getEngine().IsModelLoaded());
}

TEST_F (QuillonBackend, AnAbortedTaskOrACancelStopsTheSeparation)
{
    backend.setModelFile (pathOf (install ("stem_identity6.onnx", "assets3.dat")));
    StereoSong song (1000000);

    const auto aborted = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
    // The abort is already pending when Process starts, so the separation must end without handing
    // out any stems.
    aborted->requestAbort();
    StemBufferMap stems;
    EXPECT_FALSE (backend.Process (song.channels(), song.size(), stems, aborted, false));

    EXPECT_TRUE (stems.empty());
}

TEST_F (QuillonBackend, ACancelDuringAGraphicsCardSeparationIsNotRetriedOnTheProcessor)
{
    backend.setModelFile (pathOf (install ("stem_identity6.onnx", "assets3.dat")));
    install ("stem_identity6.onnx", "assets6f16.dat");
    fakeTheGraphicsCard (
        [this] (int run)
        {
            if (run == 4) // the song's second chunk
                backend.cancel();
        });
    // Long enough that chunks remain after the second one, so the progress checked below stops
    // strictly between 0 and 1.
    StereoSong song (1000000);
    const auto task = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
    StemBufferMap stems;

    EXPECT_FALSE (backend.Process (song.channels(), song.size(), stems, task, true));
    EXPECT_TRUE (stems.empty());
    EXPECT_FALSE (log.containsText ("retrying with the CPU model"));
    EXPECT_FALSE (log.containsText ("Quillon stem separation failed"));
    // Unlike a cancel during the warm-up, this one leaves the loaded model in the engine for the
    // next run.
    EXPECT_EQ (backend.getEngine().GetModelInfo().provider, "CUDAExecutionProvider");
    EXPECT_GT (task->getProgress(), 0.0);
    EXPECT_LT (task->getProgress(), 1.0);
}
