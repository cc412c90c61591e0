#include "stems/StemsDataModel.h"

#include "audio/MultiMixer.h"
#include "audio/StoredLevel.h"
#include "document/AppContext.h"
#include "document/MarkerLabelSets.h"

#include <algorithm>
#include <cmath>

namespace stems_restore_detail
{
/** True when the lane orders of the tracks ("StemOrder" of every track, and "StemRightOrder" where it is
    not -1) are exactly the numbers 0 .. count - 1, each once.
*/
bool areTrackOrdersValid (const juce::ValueTree& state)
{
    std::vector<int> orders;
    for (const auto& track : state)
    {
        orders.push_back ((int) track[IDs::StemOrder]);
        if ((int) track[IDs::StemRightOrder] != -1)
            orders.push_back ((int) track[IDs::StemRightOrder]);
    }

    std::sort (orders.begin(), orders.end());
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i] != (int) i)
            return false;
    return true;
}

/** A stored volume or pan within its strip's range; one that is no number takes the strip's default.
    A missing value stays missing and one within the range stays as the song wrote it. A damaged or
    hand-edited song may hold any number, and the mixer takes the volume as its gain.
*/
juce::var limitStored (const juce::var& stored, float low, float high, float fallback)
{
    if (stored.isVoid())
        return stored;

    const auto value = (float) stored;
    const auto limited = limitStoredLevel (value, low, high, fallback);
    return limited == value ? stored : juce::var (limited);
}

/** A stored lane height scale that gives the lane a height; one that is no number, infinite, zero or
    below takes the usual height, which the lane header would otherwise lay out as no lane at all.
*/
juce::var limitStoredHeightScale (const juce::var& stored)
{
    const auto value = (double) stored;
    return std::isfinite (value) && value > 0.0 ? stored : juce::var (1.0);
}
} // namespace stems_restore_detail

void StemsDataModel::setTracksFromValueTree (const juce::ValueTree& songStems)
{
    JUCE_ASSERT_MESSAGE_THREAD

    numTracks = songStems.getNumChildren();
    state.removeAllChildren (nullptr);

    int mutedTracks = 0, lastUnmuted = -1;
    for (int i = 0; i < numTracks; ++i)
    {
        const auto stored = songStems.getChild (i);
        juce::ValueTree track (IDs::StemTrack);
        track.setProperty (IDs::StemName, stored[IDs::StemName], nullptr);
        track.setProperty (IDs::StemVolume,
                           stems_restore_detail::limitStored (stored[IDs::StemVolume], 0.0f, maxTrackVolume, 1.0f),
                           nullptr);
        track.setProperty (IDs::StemPan, stems_restore_detail::limitStored (stored[IDs::StemPan], -1.0f, 1.0f, 0.0f),
                           nullptr);
        track.setProperty (IDs::StemMute, stored[IDs::StemMute], nullptr);
        track.setProperty (IDs::StemDisplayName, stored.getProperty (IDs::StemDisplayName, stored[IDs::StemName]),
                           nullptr);
        track.setProperty (IDs::StemIgnore, stored.getProperty (IDs::StemIgnore, false), nullptr);
        track.setProperty (IDs::StemOrder, (int) stored.getProperty (IDs::StemOrder, 0), nullptr);
        track.setProperty (IDs::StemRightOrder, stored.getProperty (IDs::StemRightOrder, -1), nullptr);
        track.setProperty (
            IDs::StemHeightScale,
            stems_restore_detail::limitStoredHeightScale (stored.getProperty (IDs::StemHeightScale, 1.0)), nullptr);
        state.addChild (track, i, nullptr);

        if ((bool) stored[IDs::StemMute])
            ++mutedTracks;
        else
            lastUnmuted = i;
    }

    showEveryTrackWhenNoneIsInView();

    if (numTracks > 0 && !stems_restore_detail::areTrackOrdersValid (state))
        sortTracksByLabel();

    soloTrack = (numTracks > 0 && numTracks == mutedTracks + 1) ? lastUnmuted : -1;

    const bool enabled = songStems.getProperty (IDs::StemsEnabled, false);
    if (enabled != stemsEnabled.get() || !state.hasProperty (IDs::StemsEnabled))
        stemsEnabled = enabled;
    stemsAvailable = stemsEnabled.get();
    listeners.call ([this] (Listener& l) { l.stemsEnabledChanged (stemsAvailable, stemsEnabled.get()); });

    if (mixer != nullptr && mixer->getNumTracks() == numTracks)
    {
        applyTrackSettingsToMixer();
        listeners.call ([this] (Listener& l) { l.stemMixerChanged (mixer, ownAudio); });
    }
}

void StemsDataModel::showEveryTrackWhenNoneIsInView()
{
    const auto allHidden =
        numTracks > 0 && std::all_of (state.begin(), state.end(),
                                      [] (const juce::ValueTree& track) { return (bool) track[IDs::StemIgnore]; });
    if (allHidden)
        for (auto track : state)
            track.setProperty (IDs::StemIgnore, false, nullptr);
}

void StemsDataModel::sortTracksByLabel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto labels = getStemsLabelSet();
    std::vector<std::pair<int, int>> keyed; // track, label index (-1: none)
    for (int i = 0; i < numTracks; ++i)
        keyed.emplace_back (i, labels != nullptr
                                   ? labels->findMatchingLabel (state.getChild (i)[IDs::StemDisplayName].toString())
                                   : -1);

    std::stable_sort (keyed.begin(), keyed.end(),
                      [] (const auto& a, const auto& b)
                      {
                          if ((a.second < 0) != (b.second < 0))
                              return b.second < 0;
                          return a.second < b.second;
                      });

    for (size_t position = 0; position < keyed.size(); ++position)
        state.getChild (keyed[position].first).setProperty (IDs::StemOrder, (int) position, nullptr);

    listeners.call ([] (Listener& l) { l.stemTrackOrderChanged(); });
}
