/*
 * Builds songs and stems out of noise, puts them into the models that the waveform view reads, and
 * paints the view into images that tests can probe. Loading fills the audio, beat, thumbnail and
 * view-area models; build() then creates the view and the header over them, and switchPlayer()
 * hands both the source that plays now. The rig and the models share the displays, the mixer and
 * the sources through shared pointers.
 */
#include "WaveformViewRig.h"

#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"

namespace lyrevale::test
{
juce::AudioBuffer<float> makeChannelPerPartAudio (int numChannels, double seconds)
{
    const auto length = (int) (seconds * WaveformViewRig::rate);
    juce::AudioBuffer<float> audio (numChannels, length);
    audio.clear();
    juce::Random random (53);

    // A part's end comes from the same integer division as the next part's start, so the parts
    // meet without gap or overlap even when the length does not divide evenly. Six seconds in
    // three channels are 264600 samples, and channel 1 sounds from 88200 up to 176400.
    for (int c = 0; c < numChannels; ++c)
        for (int i = c * length / numChannels; i < (c + 1) * length / numChannels; ++i)
            audio.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.8f);

    return audio;
}

WaveformViewRig::WaveformViewRig()
{
    parent.setSize (headerWidth + viewWidth, height);
    models.transport.setSongLengthSource (&models.audio.audioLength);
    context.settings->appSettings.setProperty (IDs::StemsAsMono, true, nullptr);
}

WaveformViewRig::~WaveformViewRig()
{
    // The view was given a plain pointer to the header, and the header was built on a reference to
    // the view: the pointer is cleared first, then the header goes before the view. Without
    // build() there is no view.
    if (view != nullptr)
        view->setStemHeaders (nullptr);

    header.reset();
    view.reset();
}

void WaveformViewRig::loadSong (int numChannels, double seconds)
{
    songLength = seconds;
    auto audio = makeChannelPerPartAudio (numChannels, seconds);
    display = std::make_shared<WaveformDisplay> (1024, audio.getNumSamples(), rate, numChannels, false);
    display->addAudioBlock (audio, 0, audio.getNumSamples());

    // The samples move away here, so the display has to be fed before this.
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", rate, std::move (audio));
    models.audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (buffer, rate);
    models.audio.audioLength = seconds;
    models.beats.audioLength = seconds;
    models.audioThumbnails.setLargeThumbnail (display);
    models.viewArea.totalRange = juce::Range<double> (0.0, seconds);
    show (0.0, seconds);
}

void WaveformViewRig::loadStems (const juce::StringArray& names, double seconds)
{
    songLength = seconds;
    const auto numStems = names.size();
    const auto parts = makeChannelPerPartAudio (numStems, seconds);
    const auto length = parts.getNumSamples();
    juce::AudioBuffer<float> allChannels (2 * numStems, length);
    std::vector<MultiMixer::SourcePtr> sources;

    for (int k = 0; k < numStems; ++k)
    {
        juce::AudioBuffer<float> stem (2, length);

        for (int ch = 0; ch < 2; ++ch)
        {
            stem.copyFrom (ch, 0, parts, k, 0, length);
            // Stem k fills channels 2k and 2k + 1: stem 1 lands in channels 2 and 3.
            allChannels.copyFrom (2 * k + ch, 0, parts, k, 0, length);
        }

        ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer (names[k], rate, std::move (stem));
        sources.push_back (std::make_shared<ProgressableMemoryAudioSource> (buffer, rate));
    }

    mixer = std::make_shared<MultiMixer> (rate);
    // The vector holds numStems entries, each 2, one channel count per stem.
    mixer->setTrackBuffers (std::move (sources), std::vector<int> ((size_t) numStems, 2));

    for (int k = 0; k < numStems; ++k)
        mixer->setTrackName (k, names[k]);

    stemDisplay = std::make_shared<WaveformDisplay> (1024, length, rate, 2 * numStems, false);
    stemDisplay->addAudioBlock (allChannels, 0, length);

    models.audio.stemMixer = mixer;
    models.audio.audioLength = seconds;
    models.beats.audioLength = seconds;
    models.stems.setStemMixer (mixer, false);
    models.audioThumbnails.setStemsThumbnail (stemDisplay);
    models.viewArea.totalRange = juce::Range<double> (0.0, seconds);
    show (0.0, seconds);
}

void WaveformViewRig::build()
{
    view = std::make_unique<WaveformView> (models.viewArea, models.transport, models.audioThumbnails, models.beats,
                                           models.audio, models.stems);
    header = std::make_unique<AudioTrackHeader> (*view, models.stems);
    view->setStemHeaders (header.get());
    parent.addAndMakeVisible (*header);
    parent.addAndMakeVisible (*view);
    header->setBounds (0, 0, headerWidth, height);
    view->setBounds (headerWidth, 0, viewWidth, height);
}

void WaveformViewRig::switchPlayer (bool toStems)
{
    std::shared_ptr<juce::PositionableAudioSource> source;

    if (toStems)
        source = mixer;
    else
        source = models.audio.memorySource;

    header->playerSourceSwitched (source, toStems);
    view->playerSourceSwitched (source, toStems);
}

juce::Image WaveformViewRig::paintView()
{
    // At scale 1 a pixel's position in the image is its position in the view.
    return view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
}

juce::Image WaveformViewRig::paintAll()
{
    return parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
}
} // namespace lyrevale::test
