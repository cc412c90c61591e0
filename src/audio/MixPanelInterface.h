#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class MixerStripsInterface;

/** The stems mixer panel as the stem controller drives it: its strips, how many stem strips it shows
    and for which tracks, and its stems status line. The panel of the bottom panel implements this and
    attaches itself to the controller while it exists; message thread only.
*/
class MixPanelInterface
{
public:
    /** What the status line says of the stems. */
    enum class StemsStatus
    {
        none = 0,          ///< no stems in use
        loaded = 1,        ///< a stem mixer is loaded
        playing = 2,       ///< the stem mixer is loaded and plays
        externalStems = 3, ///< the song's own audio is a set of stem files
    };

    virtual ~MixPanelInterface() = default;

    /** The panel's strips; nullptr while it has none. */
    virtual MixerStripsInterface* getMixerStrips() = 0;

    /** Shows the status line (and what it offers) from the status, whether the stems can be saved now
        (none being made and some not saved yet) and whether stem files exist. */
    virtual void updateStemsStatus (StemsStatus status, bool canSave, bool stemFilesExist) = 0;

    /** The number of strips shown; 1 shows the song's strip alone. */
    virtual void setTrackCount (int count) = 0;

    /** One stem strip per listed stem track number, laid out in that order. */
    virtual void setStemNames (const std::vector<int>& tracks) = 0;

    /** One stem strip's name and the settings it shows. */
    virtual void setTrackInfo (int track, const juce::String& name, float volume, float pan, bool muted,
                               bool soloed) = 0;

    virtual void setPanelEnabled (bool enabled) = 0;
};
