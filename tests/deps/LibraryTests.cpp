// Each library the program calls, used once, so a missing or broken one fails here first.
#include "support/TestEnvironment.h"

#include <BinaryData.h>
#include <Eigen/Dense>
#include <hpdf.h>
#include <nlohmann/json.hpp>
#include <onnxruntime_c_api.h>
#include <rubberband/RubberBandStretcher.h>
#include <speex/speex_resampler.h>
#include <stb/stb_image_write.h>
#include <taglib/tag.h>
#include <taglib/taglib.h>
#include <taglib/wavfile.h>
#include <xtensor/xarray.hpp>
#include <xtensor/xmath.hpp>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <complex>
#include <vector>

TEST (Libraries, RubberBandStretchesInRealTime)
{
    using RB = RubberBand::RubberBandStretcher;
    // A time ratio of 2.0 doubles the duration and a pitch scale of 1.0 keeps the pitch.
    RB stretcher (44100, 2, RB::OptionProcessRealTime | RB::OptionPitchHighQuality, 2.0, 1.0);
    EXPECT_DOUBLE_EQ (stretcher.getTimeRatio(), 2.0);
    EXPECT_GT (stretcher.getSamplesRequired(), 0u);
}

TEST (Libraries, TagLibWritesAndReadsATitle)
{
    juce::TemporaryFile temp (".wav");
    {
        // The writer must be destroyed before TagLib opens the file, because that is when it
        // completes the header and closes the stream it owns. The inner block sees to this.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (temp.getFile().createOutputStream().release(), 44100, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> silence (1, 441);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    const auto path = temp.getFile().getFullPathName().toStdString();
    {
        TagLib::RIFF::WAV::File file (path.c_str());
        ASSERT_TRUE (file.isValid());
        file.tag()->setTitle ("Practice Song");
        ASSERT_TRUE (file.save());
    }
    // A second object reads the title from disk, not from the memory of the one that set it.
    TagLib::RIFF::WAV::File file (path.c_str());
    EXPECT_EQ (file.tag()->title().to8Bit (true), "Practice Song");
}

TEST (Libraries, EigenSolvesASymmetricEigenProblem)
{
    Eigen::Matrix2d m;
    m << 2, 1, 1, 2;
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver (m);
    // The matrix has rows 2 1 and 1 2, so the eigenvalues are 2 - 1 and 2 + 1; Eigen gives them in
    // rising order.
    EXPECT_NEAR (solver.eigenvalues()[0], 1.0, 1e-12);
    EXPECT_NEAR (solver.eigenvalues()[1], 3.0, 1e-12);
}

TEST (Libraries, XtensorReducesAnArray)
{
    xt::xarray<double> a = { { 1.0, 2.0 }, { 3.0, 4.0 } };
    // xt::sum gives a lazy expression, and the empty call works out its single value.
    EXPECT_DOUBLE_EQ (xt::sum (a)(), 10.0);
    EXPECT_DOUBLE_EQ (xt::amax (a)(), 4.0);
}

TEST (Libraries, NlohmannJsonParses)
{
    const auto j = nlohmann::json::parse (R"({"version":"5.2.00","n":[1,2,3]})");
    EXPECT_EQ (j.at ("version").get<std::string>(), "5.2.00");
    EXPECT_EQ (j.at ("n").size(), 3u);
}

TEST (Libraries, LibHaruWritesAPdfToMemory)
{
    // Without an error handler, failures come back as status codes or null.
    HPDF_Doc pdf = HPDF_New (nullptr, nullptr);
    ASSERT_NE (pdf, nullptr);
    HPDF_AddPage (pdf);
    EXPECT_EQ (HPDF_SaveToStream (pdf), HPDF_OK);
    EXPECT_GT (HPDF_GetStreamSize (pdf), 100u);
    HPDF_Free (pdf);
}

TEST (Libraries, SpeexResamplesToAQuarterRate)
{
    int err = 0;
    auto* resampler = speex_resampler_init (1, 44100, 11025, 4, &err);
    ASSERT_EQ (err, RESAMPLER_ERR_SUCCESS);

    // Room for 2000 samples is more than the 1102.5 expected, so the output does not stop the
    // resampler before it has used the input.
    std::vector<float> in (4410, 0.5f), out (2000, 0.0f);
    // Both lengths are changed by the call: they go in as the sizes and come back as the samples
    // used and written.
    spx_uint32_t inLen = (spx_uint32_t) in.size(), outLen = (spx_uint32_t) out.size();
    speex_resampler_process_float (resampler, 0, in.data(), &inLen, out.data(), &outLen);
    speex_resampler_destroy (resampler);

    EXPECT_EQ (inLen, 4410u);
    EXPECT_NEAR ((double) outLen, 4410.0 / 4.0, 30.0);
}

TEST (Libraries, StbWritesAPng)
{
    const unsigned char pixels[4 * 4] = { 0, 64, 128, 255, 0, 64, 128, 255, 0, 64, 128, 255, 0, 64, 128, 255 };
    std::vector<unsigned char> png;
    const auto ok = stbi_write_png_to_func (
        [] (void* context, void* data, int size)
        {
            // Appending works however many pieces the output comes in.
            auto* bytes = static_cast<unsigned char*> (data);
            static_cast<std::vector<unsigned char>*> (context)->insert (
                static_cast<std::vector<unsigned char>*> (context)->end(), bytes, bytes + size);
        },
        &png, 4, 4, 1, pixels, 4);
    EXPECT_NE (ok, 0);
    // A PNG begins with an 8-byte signature whose second byte is P. The size is asserted first, so
    // that index 1 exists.
    ASSERT_GT (png.size(), 8u);
    EXPECT_EQ (png[1], 'P');
}

TEST (Libraries, FfmpegTransformsAnImpulse)
{
    // These calls touch four libraries, so each has to link and load; the transform itself comes
    // from libavutil.
    EXPECT_GT (avformat_version(), 0u);
    EXPECT_GT (avcodec_version(), 0u);
    EXPECT_GT (swresample_version(), 0u);
    EXPECT_GT (swscale_version(), 0u);

    AVTXContext* tx = nullptr;
    av_tx_fn fn = nullptr;
    const float scale = 1.0f;
    ASSERT_EQ (av_tx_init (&tx, &fn, AV_TX_FLOAT_FFT, 0, 8, &scale, 0), 0);
    std::vector<AVComplexFloat> in (8, AVComplexFloat { 0.0f, 0.0f }), out (8);
    // With 1 at index 0 and zeros after it, the sum for each output bin is 1 x e^0 = 1.
    in[0].re = 1.0f;
    // The stride is given in bytes, not in elements.
    fn (tx, out.data(), in.data(), sizeof (AVComplexFloat));
    av_tx_uninit (&tx);
    for (const auto& bin : out)
        EXPECT_NEAR (bin.re, 1.0f, 1e-6f);
}

TEST (Libraries, OnnxRuntimeRunsAGeneratedModel)
{
    const auto modelFile = lyrevale::test::getGeneratedDataDir().getChildFile ("add_one.onnx");
    ASSERT_TRUE (modelFile.existsAsFile()) << modelFile.getFullPathName();

    // GetApi returns null when the loaded library does not support the version of the headers.
    const OrtApi* ort = OrtGetApiBase()->GetApi (ORT_API_VERSION);
    ASSERT_NE (ort, nullptr);

    // ONNX Runtime reports success as a null status. Any other status belongs to the caller, so it
    // is released here after its message is recorded.
    auto check = [ort] (OrtStatus* status)
    {
        if (status == nullptr)
            return true;
        ADD_FAILURE() << ort->GetErrorMessage (status);
        ort->ReleaseStatus (status);
        return false;
    };

    OrtEnv* env = nullptr;
    ASSERT_TRUE (check (ort->CreateEnv (ORT_LOGGING_LEVEL_WARNING, "lyrevale-test", &env)));
    OrtSessionOptions* options = nullptr;
    ASSERT_TRUE (check (ort->CreateSessionOptions (&options)));
    OrtSession* session = nullptr;
    ASSERT_TRUE (check (ort->CreateSession (env, modelFile.getFullPathName().toRawUTF8(), options, &session)));

    OrtMemoryInfo* memory = nullptr;
    ASSERT_TRUE (check (ort->CreateCpuMemoryInfo (OrtArenaAllocator, OrtMemTypeDefault, &memory)));
    // The tensor uses this array in place and does not copy it, so the array must stay until Run
    // is done.
    float input[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    const int64_t shape[2] = { 1, 4 };
    OrtValue* inputTensor = nullptr;
    ASSERT_TRUE (check (ort->CreateTensorWithDataAsOrtValue (memory, input, sizeof (input), shape, 2,
                                                              ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputTensor)));

    const char* inputNames[] = { "x" };
    const char* outputNames[] = { "y" };
    // A null output lets Run allocate the tensor, which the test then has to release.
    OrtValue* outputTensor = nullptr;
    ASSERT_TRUE (check (ort->Run (session, nullptr, inputNames, &inputTensor, 1, outputNames, 1, &outputTensor)));

    float* result = nullptr;
    ASSERT_TRUE (check (ort->GetTensorMutableData (outputTensor, reinterpret_cast<void**> (&result))));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (result[i], input[i] + 1.0f);

    // The result pointer leads into the output tensor, so the comparison has to come first. The
    // environment goes last, after the session made from it.
    ort->ReleaseValue (outputTensor);
    ort->ReleaseValue (inputTensor);
    ort->ReleaseMemoryInfo (memory);
    ort->ReleaseSession (session);
    ort->ReleaseSessionOptions (options);
    ort->ReleaseEnv (env);
}

TEST (Libraries, EmbeddedTypefacesLoad)
{
    auto medium = juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize);
    auto condensed = juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoCondensedRegular_ttf,
                                                              BinaryData::RobotoCondensedRegular_ttfSize);
    ASSERT_NE (medium, nullptr);
    ASSERT_NE (condensed, nullptr);
    // The names show that the embedded fonts were loaded and not some other typeface.
    EXPECT_TRUE (medium->getName().startsWith ("Roboto"));
    EXPECT_TRUE (condensed->getName().startsWith ("Roboto"));
}
