/*
 * Mixes several positionable sources into at most two output channels, and also answers min/max
 * queries per source channel. A pull enters at mixNextBlock, which applies a waiting seek, splits
 * the request into parts that fit the work buffer, lets mixPart read and add the tracks, then
 * applies the overall gain. One re-entrant lock guards the track list; changes to the list wait
 * for it, while mixing and seeking only try it. What must be known without the lock is mirrored in
 * atomics: the waiting seek, the last known position and the length. The mixer has to be given its
 * tracks before it is prepared, because releasing empties the list.
 */
#include "audio/MultiMixer.h"

#include "audio/MemoryBackedSource.h"
#include "audio/PanLaw.h"

#include <atomic>
#include <optional>

namespace multi_mixer_detail
{
// Track settings are single words shared with the audio thread without a lock.
float loadWord (const float& value)
{
    return std::atomic_ref<const float> (value).load (std::memory_order_relaxed);
}

// Relaxed order keeps the single word whole but orders nothing else: a gain and a balance written
// together may be picked up in different blocks.
void storeWord (float& value, float newValue)
{
    std::atomic_ref<float> (value).store (newValue, std::memory_order_relaxed);
}

// An atomic_ref needs a whole object to refer to. A char is one, whereas the packed bits of a
// std::vector<bool> are not.
bool loadFlag (const char& flag)
{
    return std::atomic_ref<const char> (flag).load (std::memory_order_relaxed) != 0;
}

void storeFlag (char& flag, bool value)
{
    std::atomic_ref<char> (flag).store (value ? 1 : 0, std::memory_order_relaxed);
}

// A cross-cast from the playback interface to the min/max interface. It gives null for an empty
// slot and for a source that does not supply min/max values, and getMinMax then answers with an
// empty range.
AudioMinMaxSupplier<float>* supplierOf (const MultiMixer::SourcePtr& source)
{
    return dynamic_cast<AudioMinMaxSupplier<float>*> (source.get());
}
} // namespace multi_mixer_detail

MultiMixer::MultiMixer (double rate)
    : sampleRate (rate)
{
}

MultiMixer::~MultiMixer()
{
    releaseResources();
}

bool MultiMixer::setTrackBuffers (std::vector<SourcePtr> sources, std::vector<int> channelCounts)
{
    clearTracks();
    sampleRate = 44100.0;
    // A seek still waiting was meant for the old tracks and must not move the new ones.
    pendingPosition = noPosition;

    const juce::ScopedLock sl (lock);
    tracks = std::move (sources);
    // Missing counts become 0 and surplus ones are dropped, so the two lists stay parallel. A
    // track with count 0 is mixed but gets no global channel number.
    channelCounts.resize (tracks.size(), 0);
    channelsPerTrack = std::move (channelCounts);

    for (size_t k = 0; k < tracks.size(); ++k)
        names.push_back ("Trk_" + juce::String ((int) k + 1));

    rebuildChannelMap();

    // clearTracks has emptied these lists, so resize fills every element with its default instead
    // of keeping old settings.
    gains.resize (tracks.size(), 1.0f);
    pans.resize (tracks.size(), 0.0f);
    muted.resize (tracks.size(), 0);
    return true;
}

// Needs the lock held when the mixer may be playing. Each channel's entry holds its track's
// supplier and the global number of that track's first channel. With counts 2 and 1 the first
// channels are 0, 0, 2, so getMinMax for channel 2 asks the second track for its channel 2 - 2 =
// 0.
void MultiMixer::rebuildChannelMap()
{
    channelMap.clear();
    totalChannels = 0;
    int runningTotal = 0;

    for (size_t i = 0; i < tracks.size() && i < channelsPerTrack.size(); ++i)
    {
        const auto channels = channelsPerTrack[i];
        if (channels <= 0)
            continue;

        for (int c = 0; c < channels; ++c)
            channelMap.emplace_back (multi_mixer_detail::supplierOf (tracks[i]), runningTotal);

        // An empty slot adds no active channels but still advances the running total, so the
        // tracks after it keep their global numbers.
        if (tracks[i] != nullptr)
            totalChannels += channels;
        runningTotal += channels;
    }

    if ((int) channelMap.size() != runningTotal)
        channelMap.clear();

    // The length depends on which tracks are present, so both mirrors are refreshed with each
    // change of the list.
    auto* first = longestSourcedTrack();
    knownLength = first != nullptr ? (*first)->getTotalLength() : 0;
    knownPosition = first != nullptr ? (*first)->getNextReadPosition() : 0;
}

// Works in two locked steps with the preparation between them, so that a slow prepareToPlay does
// not hold the lock and silence blocks. Anything learnt in the first step may be out of date by
// the second and is checked or read again there.
bool MultiMixer::replaceTrackSource (int index, SourcePtr source, int channelCount)
{
    if (source == nullptr || channelCount <= 0)
        return false;

    bool wasPrepared = false;
    int preparedBlockSize = 0;
    double preparedRate = 0.0;
    std::optional<juce::int64> position;

    {
        const juce::ScopedLock sl (lock);
        if (index < 0 || index >= (int) tracks.size() || index >= (int) channelsPerTrack.size())
            return false;

        wasPrepared = prepared && blockSize > 0 && sampleRate > 0.0;
        preparedBlockSize = blockSize;
        preparedRate = sampleRate;
        if (auto* first = longestSourcedTrack())
            position = (*first)->getNextReadPosition();
    }

    // An unprepared mixer leaves the source as it is; the later prepareToPlay reaches it through
    // the track list.
    if (wasPrepared)
        source->prepareToPlay (preparedBlockSize, preparedRate);
    if (position.has_value())
        source->setNextReadPosition (*position);

    // Declared outside the locked scope so that the old source is released, and destroyed if this
    // was its last holder, after the lock is free.
    SourcePtr previous;
    bool stored = false;
    {
        const juce::ScopedLock sl (lock);
        // The list may have shrunk while the lock was free, so the index is checked once more.
        if (index < (int) tracks.size() && index < (int) channelsPerTrack.size())
        {
            // The others may have moved since the first look (a seek, or blocks played): the new
            // track joins them where they are now.
            applyPendingPosition();
            // The slot's old source still takes part in this choice, so replacing the only track
            // carries on from that track's position.
            if (auto* first = longestSourcedTrack())
                source->setNextReadPosition ((*first)->getNextReadPosition());

            previous = std::exchange (tracks[(size_t) index], source);
            channelsPerTrack[(size_t) index] = channelCount;
            rebuildChannelMap();
            stored = true;
        }
    }

    // A source that found no slot is released again. Putting the same source back into its slot
    // must not release it, hence the comparison with the previous one.
    if (!stored)
        source->releaseResources();
    else if (previous != nullptr && previous != source)
        previous->releaseResources();

    return stored;
}

// The slot's channel count and settings stay, so the other tracks keep their indices and channel
// numbers. If the longest track goes, the mix's length drops to that of the longest one left.
bool MultiMixer::clearTrackSource (int index)
{
    SourcePtr previous;
    {
        const juce::ScopedLock sl (lock);
        if (index < 0 || index >= (int) tracks.size())
            return false;

        previous = std::move (tracks[(size_t) index]);
        tracks[(size_t) index] = nullptr;
        rebuildChannelMap();
    }

    if (previous != nullptr)
        previous->releaseResources();

    return true;
}

void MultiMixer::clearTracks()
{
    // The track list is emptied first, under the lock: a block pulled after that returns silence
    // before it reads the settings cleared below.
    releaseResources();
    gain = 1.0f;
    lastGain = 1.0f;
    muted.clear();
    names.clear();
    gains.clear();
    pans.clear();
    channelsPerTrack.clear();
    totalChannels = 0;
    blockSize = 0;
    sampleRate = 0.0;
    prepared = false;
}

void MultiMixer::setTrackName (int index, const juce::String& name)
{
    if (index >= 0 && index < (int) names.size())
        names[(size_t) index] = name;
}

void MultiMixer::setTrackGain (int index, float gain)
{
    if (index >= 0 && index < (int) gains.size())
        multi_mixer_detail::storeWord (gains[(size_t) index], gain);
}

void MultiMixer::setTrackPan (int index, float pan)
{
    if (index >= 0 && index < (int) pans.size())
        multi_mixer_detail::storeWord (pans[(size_t) index], pan);
}

void MultiMixer::setTrackMuted (int index, bool shouldBeMuted)
{
    if (index >= 0 && index < (int) gains.size() && index < (int) muted.size())
        multi_mixer_detail::storeFlag (muted[(size_t) index], shouldBeMuted);
}

juce::String MultiMixer::getTrackName (int index) const
{
    return index >= 0 && index < (int) names.size() ? names[(size_t) index] : juce::String();
}

float MultiMixer::getTrackGain (int index) const
{
    return index >= 0 && index < (int) gains.size() ? multi_mixer_detail::loadWord (gains[(size_t) index]) : 0.0f;
}

float MultiMixer::getTrackPan (int index) const
{
    return index >= 0 && index < (int) pans.size() ? multi_mixer_detail::loadWord (pans[(size_t) index]) : 0.0f;
}

bool MultiMixer::isTrackMuted (int index) const
{
    return index >= 0 && index < (int) muted.size() && multi_mixer_detail::loadFlag (muted[(size_t) index]);
}

MultiMixer::SourcePtr MultiMixer::getTrackSource (int index) const
{
    const juce::ScopedLock sl (lock);
    // The returned shared pointer is copied under the lock and keeps the source alive even if its
    // slot is replaced afterwards.
    return index >= 0 && index < (int) tracks.size() ? tracks[(size_t) index] : nullptr;
}

int MultiMixer::getTotalNumChannels() const
{
    int sum = 0;
    for (auto channels : channelsPerTrack)
        sum += juce::jmax (0, channels);
    return sum;
}

void MultiMixer::prepareToPlay (int samplesPerBlockExpected, double rate)
{
    // The block size is raised to at least 1, so the work buffer is never empty once prepared: 512
    // gives 2048 samples, 0 gives 4.
    const auto length = getScratchLengthFor (juce::jmax (1, samplesPerBlockExpected));

    // The player prepares its source again when the device restarts, while the stretcher's worker
    // may still be mixing into the work buffer: it is replaced only with the track list's lock held,
    // which a mix in progress holds too.
    const juce::ScopedLock sl (lock);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != length)
        scratch.setSize (2, length);

    blockSize = samplesPerBlockExpected;
    sampleRate = rate;
    for (auto& track : tracks)
        if (track != nullptr)
            track->prepareToPlay (samplesPerBlockExpected, rate);
    prepared = true;
}

void MultiMixer::releaseResources()
{
    const juce::ScopedLock sl (lock);
    for (auto& track : tracks)
        if (track != nullptr)
            track->releaseResources();

    // The sources are dropped as well as released, so preparing again does not bring the sound
    // back; the tracks must be installed anew.
    tracks.clear();
    channelMap.clear();
    scratch.setSize (2, 0);
    prepared = false;
    knownLength = 0;
    knownPosition = 0;
}

void MultiMixer::mixNextBlock (const juce::AudioSourceChannelInfo& info)
{
    // When the lock is busy the block is silent and no track is read, so the song resumes where it
    // stood instead of skipping ahead.
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked() || tracks.empty())
    {
        info.clearActiveBufferRegion();
        return;
    }

    // Comes before any track is read, so a seek takes effect from this block's first sample.
    applyPendingPosition();
    info.clearActiveBufferRegion();

    // Only a mixer read offline without being prepared gets its work buffer here.
    if (scratch.getNumSamples() == 0)
        scratch.setSize (2, getScratchLengthFor (juce::jmax (1, info.numSamples)));

    // The work buffer was sized when prepared; a longer pull is mixed in parts of its length.
    const auto numChannels = juce::jmin (info.buffer->getNumChannels(), scratch.getNumChannels());
    const auto partLength = scratch.getNumSamples();
    if (numChannels > 0 && partLength > 0)
    {
        // With a work buffer of 2048 samples, a pull of 5000 is mixed as 2048, 2048 and 904.
        for (int done = 0; done < info.numSamples;)
        {
            const auto n = juce::jmin (partLength, info.numSamples - done);
            mixPart (juce::AudioSourceChannelInfo (info.buffer, info.startSample + done, n), numChannels);
            done += n;
        }
    }

    // The target is read once, so the ramp's end and the start of the next block's ramp agree even
    // if setGain is called meanwhile. Going from 1 to 0.5 ramps over this whole pull, not over
    // each part; the next block then runs from 0.5 to 0.5. Only a steady gain of 1 skips the work.
    const auto target = gain.load (std::memory_order_relaxed);
    if (target != 1.0f || lastGain != 1.0f)
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            info.buffer->applyGainRamp (ch, info.startSample, info.numSamples, lastGain, target);
    lastGain = target;

    if (auto* first = longestSourcedTrack())
        knownPosition = (*first)->getNextReadPosition();
}

void MultiMixer::mixPart (const juce::AudioSourceChannelInfo& info, int numChannels)
{
    const auto n = info.numSamples;
    // A view onto the work buffer's memory, exactly n samples long. A source that clears its whole
    // region therefore marks the view as cleared, which the checks below use to skip silent
    // tracks.
    juce::AudioBuffer<float> part (scratch.getArrayOfWritePointers(), numChannels, n);

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& track = tracks[i];
        if (track == nullptr)
            continue;

        track->getNextAudioBlock (juce::AudioSourceChannelInfo (&part, 0, n));

        // The mute is tested only after the read, since the read is what moves the track on.
        if (i < muted.size() && multi_mixer_detail::loadFlag (muted[i]))
            continue;

        const auto trackGain = i < gains.size() ? multi_mixer_detail::loadWord (gains[i]) : 1.0f;
        // With one output channel there is nothing to balance, so only the gain applies.
        if (part.getNumChannels() == 1)
            part.applyGain (0, 0, n, trackGain);
        else if (!part.hasBeenCleared())
            applyPanGain (part,
                          i < pans.size() ? multi_mixer_detail::loadWord (pans[i]) : 0.0f,
                          trackGain,
                          (int) PanMode::balance);

        if (!part.hasBeenCleared())
            for (int ch = 0; ch < numChannels; ++ch)
                info.buffer->addFrom (ch, info.startSample, part, ch, 0, n);
    }
}

void MultiMixer::readTracksSeparately (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (lock);
    info.clearActiveBufferRegion();

    auto& output = *info.buffer;
    const auto n = info.numSamples;
    int firstChannel = 0;
    juce::AudioBuffer<float> trackBlock;

    for (size_t i = 0; i < tracks.size() && i < channelsPerTrack.size(); ++i)
    {
        const auto channels = channelsPerTrack[i];
        if (channels <= 0)
            continue;

        // With counts 2, 1, 2 and four output channels, the first two tracks fill channels 0 to 2
        // and the third would need five, so reading ends there. Tracks from that point on are not
        // read and do not advance.
        if (output.getNumChannels() < firstChannel + channels)
            break;

        if (auto& track = tracks[i])
        {
            // Its own buffer: the work buffer belongs to the mixing step.
            if (trackBlock.getNumChannels() != channels || trackBlock.getNumSamples() < n)
                trackBlock.setSize (channels, n, false, false, true);

            track->getNextAudioBlock (juce::AudioSourceChannelInfo (&trackBlock, 0, n));

            for (int c = 0; c < channels; ++c)
            {
                if (trackBlock.hasBeenCleared())
                    output.clear (firstChannel + c, info.startSample, n);
                else
                    output.copyFrom (firstChannel + c, info.startSample, trackBlock, c, 0, n);
            }
        }

        // Advances for an empty slot too, leaving its channels silent and the later tracks on
        // their own numbers.
        firstChannel += channels;
    }
}

std::shared_ptr<MultiMixer> MultiMixer::createIndependentCopy() const
{
    std::vector<SourcePtr> readers;
    {
        const juce::ScopedLock sl (lock);
        for (const auto& track : tracks)
        {
            auto* backed = dynamic_cast<const MemoryBackedSource*> (track.get());
            // A track without a reader still gets an empty entry, so the indices match when the
            // settings are copied below. The overall gain is not carried over: the copy starts at
            // 1.
            readers.push_back (backed != nullptr ? SourcePtr (backed->createIndependentReader()) : nullptr);
        }
    }

    auto copy = std::make_shared<MultiMixer> (sampleRate);
    copy->setTrackBuffers (std::move (readers), channelsPerTrack);

    for (int i = 0; i < getNumTracks(); ++i)
    {
        copy->setTrackName (i, getTrackName (i));
        copy->setTrackGain (i, getTrackGain (i));
        copy->setTrackPan (i, getTrackPan (i));
        copy->setTrackMuted (i, isTrackMuted (i));
    }

    return copy;
}

// The result points into the track list, so it is good only while the lock is held and the list is
// unchanged.
const MultiMixer::SourcePtr* MultiMixer::longestSourcedTrack() const
{
    // Stems need not end together (a set of stem files from another program, an encoder's padding):
    // the mix lasts as long as its longest stem and keeps that stem's time, so a shorter stem that
    // has ended neither cuts the song short nor holds a seek back.
    const SourcePtr* longest = nullptr;
    // Starting below 0 lets a source of length 0 be chosen. The strict comparison keeps the first
    // of equals: lengths 1000, 1500, 1500 give the second track.
    juce::int64 longestLength = -1;
    for (auto& track : tracks)
    {
        if (track == nullptr)
            continue;

        const auto length = track->getTotalLength();
        if (length > longestLength)
        {
            longest = &track;
            longestLength = length;
        }
    }
    return longest;
}

void MultiMixer::setNextReadPosition (juce::int64 newPosition)
{
    // Called from the audio thread too: while the track list is being changed the position waits
    // for the next block (or for the change to apply it).
    pendingPosition = newPosition;
    knownPosition = newPosition;

    // The position is stored before the lock is tried, so if the try fails whoever applies it next
    // finds it already there.
    const juce::ScopedTryLock sl (lock);
    if (sl.isLocked())
        applyPendingPosition();
}

// Call with the lock held. The exchange takes the position and marks it as taken in one step, so a
// seek is applied once, and one arriving just after stays for the next call. The marker is -1, so
// a request for -1 counts as none.
void MultiMixer::applyPendingPosition()
{
    const auto position = pendingPosition.exchange (noPosition);
    if (position != noPosition)
        positionTracks (position);
}

void MultiMixer::positionTracks (juce::int64 position)
{
    for (auto& track : tracks)
        if (track != nullptr)
            track->setNextReadPosition (position);
}

// A waiting seek wins, so a caller reads back the position it has just set. Otherwise the longest
// track answers, or, when the lock is busy, the position noted after the last block or seek.
juce::int64 MultiMixer::getNextReadPosition() const
{
    const auto pending = pendingPosition.load();
    if (pending != noPosition)
        return pending;

    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked())
        return knownPosition.load();

    auto* first = longestSourcedTrack();
    return first != nullptr ? (*first)->getNextReadPosition() : 0;
}

juce::int64 MultiMixer::getTotalLength() const
{
    // Read by the audio thread when the mixer is swapped in: no waiting for the lock.
    return knownLength.load();
}

juce::Range<float> MultiMixer::getMinMax (int channel, int startSample, int numSamples) const
{
    if (channel < 0 || channel >= (int) channelMap.size())
        return {};

    const auto& [supplier, firstChannel] = channelMap[(size_t) channel];
    return supplier != nullptr ? supplier->getMinMax (channel - firstChannel, startSample, numSamples)
                               : juce::Range<float>();
}
