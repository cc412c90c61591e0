#include "remote/StemsModelOscAccess.h"

#include "audio/MultiMixer.h"
#include "stems/StemsDataModel.h"

int StemsModelOscAccess::getNumTracks() const
{
    // The model keeps the tracks of stems that were let go of, to carry their settings over to the
    // next set of the same names; the controllers are told of the stems that play.
    const auto mixer = stems.getStemMixer();
    return mixer != nullptr ? mixer->getNumTracks() : 0;
}

std::optional<OscStemAccess::TrackInfo> StemsModelOscAccess::getTrackInfo (int track) const
{
    // The kept tracks of stems let go of are neither reported nor changed: a fader moved now would
    // set the level of the next song's stem of that name.
    if (track < 0 || track >= getNumTracks() || track >= stems.getNumTracks())
        return std::nullopt;
    TrackInfo info;
    stems.getTrackInfo (track, info.displayName, info.volume, info.pan, info.mute, info.solo);
    return info;
}

void StemsModelOscAccess::setTrackVolume (int track, float volume)
{
    if (track < 0 || track >= getNumTracks())
        return;
    stems.setTrackVolume (track, volume);
}

void StemsModelOscAccess::setTrackPan (int track, float pan)
{
    if (track < 0 || track >= getNumTracks())
        return;
    stems.setTrackPan (track, pan);
}

void StemsModelOscAccess::setTrackMute (int track, bool mute)
{
    if (track < 0 || track >= getNumTracks())
        return;
    stems.setTrackMute (track, mute, nullptr, true);
}

void StemsModelOscAccess::setSoloTrack (int track)
{
    if (track >= getNumTracks())
        return;
    stems.setSoloTrack (track);
}
