/*
 * Checks that a display stored through the model reaches its listeners as the callback for the
 * slot that changed. A recorder keeps the callbacks in order, with only the latest display. The
 * first test writes and listens on one model; the second writes through one model and listens and
 * reads through another over the same value tree.
 */
#include "document/AudioThumbnailDataModel.h"

#include <gtest/gtest.h>

namespace
{
struct Recorder : AudioThumbnailDataModel::Listener
{
    void largeThumbnailChanged (AudioThumbnailDataModel::DisplayPtr d) override { calls.add ("large"), last = d; }
    void smallThumbnailChanged (AudioThumbnailDataModel::DisplayPtr d) override { calls.add ("small"), last = d; }
    void stemsThumbnailChanged (AudioThumbnailDataModel::DisplayPtr d) override { calls.add ("stems"), last = d; }

    juce::StringArray calls;
    AudioThumbnailDataModel::DisplayPtr last;
};
} // namespace

TEST (AudioThumbnailDataModel, TellsWhichDisplayWasReplaced)
{
    AudioThumbnailDataModel model;
    Recorder recorder;
    model.addListener (&recorder);

    auto display = std::make_shared<WaveformDisplay> (1024, 1000, 44100.0, 2, false);
    model.setSmallThumbnail (display);
    EXPECT_EQ (recorder.calls, juce::StringArray ("small"));
    EXPECT_EQ (recorder.last, display);
    EXPECT_EQ (model.getSmallThumbnail(), display);

    // The same display again writes nothing; another one or none does.
    model.setSmallThumbnail (display);
    // A change is judged slot by slot, so a display the small slot already holds is still news to
    // the large one.
    model.setLargeThumbnail (display);
    model.setStemsThumbnail ({});
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "small", "large", "stems" }));
    EXPECT_EQ (recorder.last, nullptr);

    // A property with the other spelling of the large one is not the large display.
    model.state.setProperty ("largeThumbnail", 1, nullptr);
    EXPECT_EQ (recorder.calls.size(), 3);

    // The recorder is declared after the model and so destroyed before it; it has to leave the
    // listener list first.
    model.removeListener (&recorder);
}

TEST (AudioThumbnailDataModel, TwoModelsOverOneTreeShareTheDisplays)
{
    AudioThumbnailDataModel owner;
    // Copies of a juce::ValueTree refer to the same data, so a write through either model shows in
    // both.
    AudioThumbnailDataModel overviewStrip (owner.state);
    Recorder recorder;
    overviewStrip.addListener (&recorder);

    auto display = std::make_shared<WaveformDisplay> (221, 441000, 44100.0, 1, true);
    owner.setSmallThumbnail (display);

    EXPECT_EQ (overviewStrip.getSmallThumbnail(), display);
    EXPECT_EQ (recorder.calls, juce::StringArray ("small"));

    // Anything that is not a display reads as none.
    owner.state.setProperty (IDs::largeThumnail, "not a display", nullptr);
    EXPECT_EQ (overviewStrip.getLargeThumbnail(), nullptr);
    overviewStrip.removeListener (&recorder);
}
