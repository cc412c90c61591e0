#pragma once

#include "ui/controls/ComboBoxNoButton.h"
#include "ui/controls/TempoSlider.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/widgets/GroupWithBorderComponent.h"

#include <functional>
#include <memory>
#include <vector>

namespace lyrevale::test
{
/** A component that paints with a function: for the drawing operations that need a state the test
    cannot give a live control (mouse over, pressed, a pop-up that is not open).
*/
struct Painter : juce::Component
{
    explicit Painter (std::function<void (juce::Graphics&)> drawFunction) : draw (std::move (drawFunction)) {}
    void paint (juce::Graphics& g) override { draw (g); }
    std::function<void (juce::Graphics&)> draw;
};

/** Every control family drawn by the application's look-and-feel, in sections on the window
    background. Nothing here depends on the mouse, the keyboard focus or the active window, so a
    picture of it is the same on any display. Build it after the theme's colours are set.
*/
class ControlGallery : public juce::Component
{
public:
    explicit ControlGallery (AppLookAndFeel& lookAndFeel);
    ~ControlGallery() override;

    void paint (juce::Graphics& g) override;

    /** The section's picture, as drawn on the window background. */
    juce::Image renderSection (juce::Component& section);
    /** The colour at a point of a control, in a picture of the section holding it. */
    static juce::Colour pixelOf (const juce::Image& sectionImage, juce::Component& section, juce::Component& control,
                                 int x, int y);

    AppLookAndFeel& lookAndFeel;

    // Sections, in order
    juce::Component buttons, toggles, fields, tabsAndGroups, properties, sliders, bars, popups, windows, files;

    // Buttons
    juce::TextButton plainButton { {} }, outlinedButton { "Outlined" }, textButton { "Text" }, toggleOn { "x" },
        toggleOff { "x" }, outlinedToggleOn { "xOutlined" }, outlinedToggleOff { "xOutlined" }, disabledButton { {} },
        keepCaseButton { "take-noUp-" }, dialogButton { "OnDlg" }, leftOfGroup { {} }, middleOfGroup { {} },
        rightOfGroup { {} };
    std::unique_ptr<Painter> toolbarButtons;
    std::unique_ptr<juce::ToolbarButton> toolbarButton;

    // Toggles
    juce::ToggleButton checkOn { "Count in" }, checkOff { "Click" }, radioOn { "Bars" }, radioOff { "Beats" },
        disabledCheck { "Metronome" }, bareCheck;

    // Labels, editors and combo boxes
    juce::Label caption { {}, "Playback speed" }, disabledCaption { {}, "Disabled caption" },
        tempoBox { "xxTempo", "100 %" };
    juce::TextEditor tallEditor, shortEditor, readOnlyEditor;
    juce::ComboBox combo, disabledCombo;
    ComboBoxNoButton snapCombo;

    // Tabs and groups
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop }, bottomTabs { juce::TabbedButtonBar::TabsAtTop };
    juce::GroupComponent panelGroup { {}, "Loop" }, shortGroup { {}, "Short group" };
    GroupWithBorderComponent borderGroup { {}, "Batch messages:" };

    // Property rows
    juce::Value nameValue { "Blue in Green" }, flagValue { true }, choiceValue { 2 }, levelValue { 0.7 };
    juce::PropertyPanel propertyPanel;

    // Sliders
    juce::Slider linear, vertical, bar, range, disabledLinear, knobLow, knobMid, knobHigh, knobDisabled;
    TempoSlider tempo;

    // Scroll bars, resizer bars, progress bars
    juce::ScrollBar horizontalScroll { false }, verticalScroll { true };
    std::unique_ptr<Painter> resizers;
    double halfDone = 0.4, allDone = 1.0;
    juce::ProgressBar progressHalf { halfDone }, progressFull { allDone };

    // Menus, tooltips, bubbles, call-outs and alerts
    std::unique_ptr<Painter> menu, tooltip, bubble, alertPictures;
    juce::MenuBarComponent menuBar;
    juce::BubbleMessageComponent bubbleComponent;
    juce::Component callOutHolder;
    juce::Label callOutContent { {}, "Call-out" };
    std::unique_ptr<juce::CallOutBox> callOut;
    juce::Image warningAlert, plainAlert;

    // Windows
    std::unique_ptr<Painter> windowPictures;
    std::unique_ptr<juce::DocumentWindow> dialog, main, maximised;
    juce::Image dialogWindow, mainWindow, maximisedDialog;

    // File rows
    juce::TimeSliceThread directoryThread { "gallery directory" };
    juce::DirectoryContentsList directoryList { nullptr, directoryThread };
    juce::FileListComponent fileList { directoryList };
    std::unique_ptr<Painter> fileRows;

private:
    void addSection (juce::Component& section, const juce::String& title, int height);
    std::vector<std::unique_ptr<juce::Label>> titles;
    int nextSectionY = 0;
};
} // namespace lyrevale::test
