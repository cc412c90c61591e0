#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ButtonToolbarItemComponent;
class DspDataModel;

/** Makes the items of the control bar's two tool bars: the icon buttons of its table (most of them
    invoke an application command and follow its ticked state), the snapping choice, the master
    volume with meters, the speed slider, the semitone stepper and the logo.
    The control bar sets `defaultSetSide` (0 left, 1 right) before each tool bar asks for its
    default items. Message thread only.
*/
class ControlBarItemFactory : public juce::ToolbarItemFactory
{
public:
    enum ItemIds
    {
        logoId = 8,
        playId = 9,
        snapToId = 17,
        masterVolumeId = 18,
        tempoScaleId = 19,
        semitonesId = 20,
        waveformViewId = 24,
        stemsViewId = 25,
        pitchesViewId = 26,
        songSheetViewId = 27,
        countInOptionsId = 31
    };

    /** One icon button of the table. */
    struct ToolbarItemSpec
    {
        int itemId;
        const char* name;
        const char* normalImage;
        const char* toggledImage; ///< nullptr for none
        juce::CommandID commandId; ///< 0 for none
        const char* tooltip;
    };

    ControlBarItemFactory (DspDataModel& dsp, juce::ApplicationCommandManager& commandManager);
    ~ControlBarItemFactory() override;

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

    /** An icon button from SVG text, recoloured to "On ControlBar" (slightly darker while untoggled
        when it has a toggled image, except for the play, panel and spacebar buttons).
    */
    ButtonToolbarItemComponent* makeButtonItem (int itemId, const juce::String& name, const char* normalSvg,
                                                const char* toggledSvg);

    static const std::vector<ToolbarItemSpec>& getItemTable();

    int defaultSetSide = 0;

private:
    juce::ApplicationCommandManager& commandManager;
    DspDataModel& dsp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBarItemFactory)
};
