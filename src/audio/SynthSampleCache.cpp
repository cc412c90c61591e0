/*
 * Decodes sample rows into sampler sounds and keeps them in one map behind one lock. A request
 * looks up the row's key first; on a miss it opens a reader, builds the sound and stores it. The
 * map holds a counted reference to each sound, which is how purging tells idle sounds from those
 * in use.
 */
#include "audio/SynthSampleCache.h"

#include <map>

namespace detail::synthsamplecache
{
struct Cache
{
    juce::CriticalSection lock;
    std::map<juce::String, VrdnSamplerSound::Ptr> sounds;
};

Cache& getCache()
{
    static Cache cache;
    return cache;
}

std::unique_ptr<juce::AudioFormatReader> createReader (const SynthSampleRow& row,
                                                       juce::AudioFormatManager& formatManager)
{
    // The stream reads the embedded bytes in place without copying them, so they must outlive the
    // reader.
    if (row.isEmbedded())
        return std::unique_ptr<juce::AudioFormatReader> (
            formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (row.data, row.dataSize, false)));

    const juce::File file (row.filePath);
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the true flag has it deleted even when no reader can
    // be made.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
}
} // namespace detail::synthsamplecache

juce::String SynthSampleCache::getKey (const SynthSampleRow& row)
{
    // The key covers only where the audio is, not notes or envelope, so rows sharing the same
    // audio share the sound built from the first one.
    if (row.isEmbedded())
        return "bin_" + juce::String ((juce::uint64) reinterpret_cast<juce::pointer_sized_uint> (row.data));
    return row.filePath;
}

VrdnSamplerSound::Ptr SynthSampleCache::getSound (const SynthSampleRow& row, juce::AudioFormatManager& formatManager)
{
    auto& cache = detail::synthsamplecache::getCache();
    // Held through decoding too, so two threads asking for the same sample can't both decode it;
    // the second waits and finds it.
    const juce::ScopedLock lock (cache.lock);

    const auto key = getKey (row);
    if (const auto found = cache.sounds.find (key); found != cache.sounds.end())
        return found->second;

    const auto reader = detail::synthsamplecache::createReader (row, formatManager);
    // Failures are not stored, so a later call for the same row tries again.
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return nullptr;

    juce::BigInteger notes;
    const auto lowest = juce::jlimit (0, 127, row.lowestNote);
    const auto highest = juce::jlimit (0, 127, row.highestNote);
    // The range is a start and a count: notes 55 to 66 set 12 bits from 55. Reversed limits leave
    // the set empty.
    if (highest >= lowest)
        notes.setRange (lowest, highest - lowest + 1, true);

    VrdnSamplerSound::Ptr sound = new VrdnSamplerSound (row.name, *reader, notes, row.rootNote, row.attackSeconds,
                                                        row.releaseSeconds, maxSampleSeconds);
    cache.sounds[key] = sound;
    return sound;
}

void SynthSampleCache::purge()
{
    auto& cache = detail::synthsamplecache::getCache();
    const juce::ScopedLock lock (cache.lock);

    for (auto it = cache.sounds.begin(); it != cache.sounds.end();)
    {
        // A count of one is the map's own reference, so nobody else holds the sound.
        if (it->second->getReferenceCount() <= 1)
            it = cache.sounds.erase (it);
        else
            ++it;
    }
}

int SynthSampleCache::getNumCachedSounds()
{
    auto& cache = detail::synthsamplecache::getCache();
    const juce::ScopedLock lock (cache.lock);
    return (int) cache.sounds.size();
}
