#pragma once

#include <memory>

class MarkerTrack;
class WaveformWorkArea;

/** Puts the marker lanes into the timeline work area: one lane per kind that has a lane class, made
    with its list tree, kind names, colour group and contiguous flag, bound to the shown song's lists
    and undo manager. The workspace calls install once its work area exists. Message thread only.
*/
class MarkerLanes
{
public:
    /** Installs every lane; the models come from the data-model store ("ViewArea", "Bars",
        "Sections", "Chords", "Markers" must be registered).
    */
    static void install (WaveformWorkArea& workArea);

    /** Plugs one lane in as the work area's lane of a kind (WorkAreaLayout::LaneKind): sets its kind and
        the label-colour scheme of that kind (unless it has one), builds its markers and installs it.
    */
    static void installLane (WaveformWorkArea& workArea, int kind, std::unique_ptr<MarkerTrack> lane);
};
