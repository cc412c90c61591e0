#pragma once

#include "audio/ITimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <atomic>
#include <memory>

/** Time stretching and pitch shifting of the playback by Rubber Band's real-time stretcher, with
    formants preserved, high-quality pitch, the channels handled together and the finer engine.

    The stretcher is built by prepare (and rebuilt by every later prepare, so its buffers start
    empty); until then every operation is harmless and reports nothing available. Parameter 5 is a
    pitch scale that survives prepare; parameter 4 is only stored. The playback is stereo: prepare
    takes at most two channels. One user on one thread at a time.
*/
class TimeStretcher_RubberBand : public ITimeStretcher
{
public:
    TimeStretcher_RubberBand();
    ~TimeStretcher_RubberBand() override;

    void setPitchScale (float ratio) override;
    void setTimeRatio (float speed) override;
    void setParameter (int id, float value) override;
    float getParameter (int id) const override;
    double getTimeRatio() const override;
    int available() const override;
    void prepare (const juce::dsp::ProcessSpec& processSpec) override;
    size_t retrieve (float* const* out, int count) override;
    void reset() override;
    void processBlock (const juce::dsp::ProcessContextNonReplacing<float>& context) override;
    void process (const float* const* in, size_t count) override;

    /** The wrapped stretcher for priming and feeding (start pad, start delay); nullptr before prepare. */
    RubberBand::RubberBandStretcher* getStretcher() const noexcept { return stretcher.get(); }

    /** The silence to feed before the first sample after a start or jump, and how much of the output to
        throw away after it, so that output sample k is input sample k x speed.
    */
    struct StartAlignment
    {
        int pad = 0;
        int delay = 0;
    };

    /** The start alignment for the time ratio and pitch scale now set; zeros before prepare. */
    StartAlignment getStartAlignment() const noexcept;

    /** The options of a quality mode: 0 standard window, 1 short window, any other value long window. */
    static RubberBand::RubberBandStretcher::Options getOptions (int qualityMode) noexcept;

    /** processBlock works only while enabled. */
    bool enabled = true;

    /** Chooses the options of the next prepare. */
    int qualityMode = 0;

    /** How many reports the library has made since construction. They are counted, never printed:
        the library reports from the audio thread, which must not write to a stream.
    */
    int getNumLibraryReports() const noexcept { return reports->count.load (std::memory_order_relaxed); }

private:
    /** Takes the library's reports in place of its default, which writes them to the error stream. */
    struct ReportCounter : RubberBand::RubberBandStretcher::Logger
    {
        void log (const char*) override { count.fetch_add (1, std::memory_order_relaxed); }
        void log (const char*, double) override { count.fetch_add (1, std::memory_order_relaxed); }
        void log (const char*, double, double) override { count.fetch_add (1, std::memory_order_relaxed); }

        std::atomic<int> count { 0 };
    };

    std::shared_ptr<ReportCounter> reports = std::make_shared<ReportCounter>();
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    int builtMode = 0; ///< the quality mode the stretcher was built with
    float pitchParameter = 1.0f;
    float parameter4 = 1.0f;
    size_t numChannels = 0;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeStretcher_RubberBand)
};
