#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class AppContext;

/** The view commands of the main content component that act on the models: the on-screen piano,
    the view's scrolling mode (with its one-time OpenGL tip), scrolling and zooming the timeline to
    a section, a note interval or the loop, the sections' auto-expansion, the snapping grid and
    bringing the main window to the front.

    Models come from the context's data-model store when a command runs; a command whose model is
    not registered does nothing. Message thread only.
*/
class ViewCommands
{
public:
    explicit ViewCommands (AppContext& context);

    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** Carries out a command; explicitState is the state a remote-control invocation asks a
        toggle to take, subSectionLaneIsCurrent whether the sub-section lane is the work area's
        current lane (see applyViewScrolling). True for every command it handles.
    */
    bool perform (juce::CommandID commandID, std::optional<bool> explicitState, bool subSectionLaneIsCurrent = false);

    /** Zooms the view to fit what lies around a time (seconds): for "Zoom to fit Section" the main
        section (the sub-section when that lane is the work area's current one), for "Zoom to fit
        Notes" the interval between the note markers around it, for "Zoom to fit Loop" the loop
        region. The visible range becomes that range widened by 2.5 % of its length on each side (as
        the view area keeps it inside the song); nothing happens for an empty range or another id.
    */
    void applyViewScrolling (juce::CommandID commandID, double time, bool subSectionLaneIsCurrent = false);

    /** The range applyViewScrolling fits, before the margin; empty when there is nothing to fit. */
    juce::Range<double> findRangeToFit (juce::CommandID commandID, double time, bool subSectionLaneIsCurrent) const;

private:
    void setAutoScroll (int mode);
    void showOpenGLTipOnce();
    double getPlayheadTime() const;
    double getSongLength() const;

    AppContext& context;

    JUCE_DECLARE_NON_COPYABLE (ViewCommands)
};
