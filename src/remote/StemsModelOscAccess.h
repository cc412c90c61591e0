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
    /** Nothing for a track the attached stem mixer lacks, and none without a mixer. */
    std::optional<TrackInfo> getTrackInfo (int track) const override;
    /** The setters change only tracks of the attached stem mixer. */
    void setTrackVolume (int track, float volume) override;
    void setTrackPan (int track, float pan) override;
    void setTrackMute (int track, bool mute) override;
    void setSoloTrack (int track) override;

private:
    bool isPlayingTrack (int track) const;

    StemsDataModel& stems;
};
