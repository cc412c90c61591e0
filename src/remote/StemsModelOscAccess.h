#pragma once

#include "remote/OscRemoteAccess.h"

class StemsDataModel;

/** The stem mixer model as the OSC receiver reaches it. */
class StemsModelOscAccess : public OscStemAccess
{
public:
    explicit StemsModelOscAccess (StemsDataModel& model)
        : stems (model)
    {
    }

    /** The tracks of the attached stem mixer; 0 without one. */
    int getNumTracks() const override;
    std::optional<TrackInfo> getTrackInfo (int track) const override;
    void setTrackVolume (int track, float volume) override;
    void setTrackPan (int track, float pan) override;
    void setTrackMute (int track, bool mute) override;
    void setSoloTrack (int track) override;

private:
    StemsDataModel& stems;
};
