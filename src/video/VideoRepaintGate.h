#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace video
{
/** Says when the video window's playback component must paint its picture again at a display
    refresh: only when something that its painting draws has changed since the previous refresh.
    Painting scales the frame to the component, so a paused video repainted at every refresh would
    keep a processor core busy for an unchanged picture. Changes of size, display scale and look
    repaint through the framework by themselves.
*/
class VideoRepaintGate
{
public:
    /** What the painted picture shows, apart from its size, scale and look. */
    struct Picture
    {
        std::uint64_t serial = 0; ///< the player's picture serial
        int state = 0;            ///< the playback component's state
        bool ready = false;       ///< the player can show frames (no status text then)
        bool active = false;      ///< the player is enabled and showing (an inactive one paints black)
        juce::String statusText;  ///< the player's status text while it is not ready

        bool operator== (const Picture& other) const;
        bool operator!= (const Picture& other) const { return !operator== (other); }
    };

    /** True when the picture differs from the one at the previous call, and always after forget. */
    bool needsRepaint (const Picture& now);

    /** Makes the next call repaint (the picture went somewhere else meanwhile). */
    void forget() { painted.reset(); }

private:
    std::optional<Picture> painted;
};
} // namespace video
