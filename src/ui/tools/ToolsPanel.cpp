/*
 * Builds the tools page and wires its parts together: sliders are bound straight to model
 * properties, while the trainer panels' buttons go through the controller, which answers by
 * enabling or disabling controls here through its hooks. The page's children sit in one content
 * component inside a sideways-scrolling viewport. The constructor creates the pitch panel before
 * the controller and before the first setSize, because the hooks and resized() both dereference
 * it. A change of scale runs the layout again.
 */
#include "ui/tools/ToolsPanel.h"

#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "models/ChordsDataModel.h"
#include "models/PianoBarDataModel.h"
#include "ui/controls/PanelRowLayout.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/tools/BindSliderToProperty.h"

namespace detail::toolspanel
{
constexpr int rowHeight = 220;
constexpr int maxGap = 30;

void bindFader (juce::Slider& fader, juce::CachedValue<float>& value)
{
    // The range is left to the binding and the fader; a double click returns the fader to 1.0.
    bindSliderToProperty (fader, value);
    fader.setDoubleClickReturnValue (true, 1.0);
}
} // namespace detail::toolspanel

ToolsPanel::ToolsPanel (DspDataModel& dsp, MetronomeDataModel& metronome, TransportModel& transportModel,
                        PhraseTrainerDataModel& phraseTrainer, KeyTrainerDataModel& keyTrainer,
                        ChordsDataModel& chords)
    : transport (transportModel)
    , metronomePanel (metronome)
    , loopControl (phraseTrainer, transportModel)
    , phraseTrainerPanel (getDataModelStore().get<BeatsDataModel>(), phraseTrainer, transportModel)
    , keyTrainerPanel (keyTrainer, transportModel)
{
    using namespace detail::toolspanel;
    auto& pianoBar = getDataModelStore().get<PianoBarDataModel>();

    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (7);
    // The viewport must not delete the content, which is a member of this panel.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    AppLookAndFeel::styleGroupComponent (speedGroup);
    AppLookAndFeel::styleGroupComponent (volumeGroup);
    speedGroup.setBounds (0, 8, 290, 70);
    volumeGroup.setBounds (0, 8, 125, 212);

    speedSlider.setName ("speed");
    speedSlider.setRange (0.1, 2.0, 0.01);
    bindSliderToProperty (speedSlider, dsp.speed);
    speedSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    speedSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 30, 20);
    speedSlider.setDoubleClickReturnValue (true, 1.0);
    speedSlider.setBounds (2, 25, 315, 55);
    speedGroup.addAndMakeVisible (speedSlider);

    pitchPanel = std::make_unique<PitchModifyComponent> (dsp, chords, 270);

    bindFader (songVolumeFader, dsp.songVolume);
    bindFader (metronomeVolumeFader, metronome.metronomeVolume);
    bindFader (keyboardVolumeFader, pianoBar.volume);
    songVolumeFader.setBounds (5, 50, 35, 130);
    metronomeVolumeFader.setBounds (45, 50, 35, 130);
    keyboardVolumeFader.setBounds (85, 50, 35, 130);

    panSlider.setRange (-1.0, 1.0, 0.01);
    bindSliderToProperty (panSlider, dsp.isoPan);
    panSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    panSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 50, 20);
    panSlider.setDoubleClickReturnValue (true, 0.0);
    panSlider.setPopupDisplayEnabled (true, true, nullptr, 2000);
    panSlider.setBounds (48, 190, 67, 20);

    for (auto* child : std::initializer_list<juce::Component*> { &songVolumeFader, &metronomeVolumeFader,
                                                                  &keyboardVolumeFader, &panSlider, &songCaption,
                                                                  &metroCaption, &keybdCaption, &panCaption })
        volumeGroup.addAndMakeVisible (child);

    for (auto* child : std::initializer_list<juce::Component*> { &speedGroup, pitchPanel.get(), &loopControl,
                                                                  &phraseTrainerPanel, &keyTrainerPanel,
                                                                  &metronomePanel, &volumeGroup })
        content.addAndMakeVisible (child);

    // Called by hand so that the captions are styled and attached to their sliders from the start,
    // without waiting for a change of look and feel.
    lookAndFeelChanged();

    // The hooks capture this panel and reach its children, so the controller must not outlive
    // them. The semitone hook also needs the pitch panel, which exists by now.
    controller = std::make_unique<PlayroomController> (
        phraseTrainer, keyTrainer, transport,
        PlayroomController::Controls { [this] (bool on) { loopControl.setRepeatControlsEnabled (on); },
                                       [this] (bool on) { speedSlider.setEnabled (on); },
                                       [this] (bool on) { pitchPanel->getSemitonesBox().setEnabled (on); } });

    phraseTrainerPanel.onReset = [this] { controller->resetPhraseTrainer(); };
    keyTrainerPanel.onReset = [this] { controller->resetKeyTrainer(); };
    phraseTrainerPanel.onStep = [this] (int step) { controller->step (step); };
    keyTrainerPanel.onStep = [this] (int step) { controller->step (step); };

    // A trainer that is already on owns its controls from the start.
    loopControl.setRepeatControlsEnabled (!phraseTrainer.enabled.get() && !keyTrainer.enabled.get());
    speedSlider.setEnabled (!phraseTrainer.enabled.get());
    pitchPanel->getSemitonesBox().setEnabled (!keyTrainer.enabled.get());

    // Triggers the first resized(), hence last: the layout uses the pitch panel and the child
    // bounds set above, such as the speed slider's x of 2.
    setSize (600, 400);
}

ToolsPanel::~ToolsPanel()
{
    // The content is detached and the controller destroyed while the children that the
    // controller's hooks point at are still alive.
    viewport.setViewedComponent (nullptr, false);
    controller.reset();
}

void ToolsPanel::lookAndFeelChanged()
{
    // Under another look and feel the cast gives null: the captions keep their plain style and
    // just get the borders below.
    if (auto* lf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
    {
        lf->styleSliderLabel (songCaption, &songVolumeFader, false);
        lf->styleSliderLabel (metroCaption, &metronomeVolumeFader, false);
        lf->styleSliderLabel (keybdCaption, &keyboardVolumeFader, false);
        lf->styleSliderLabel (panCaption, &panSlider, true);
    }

    metroCaption.setBorderSize ({ 1, 0, 1, 0 });
    keybdCaption.setBorderSize ({ 1, 0, 1, 0 });
}

void ToolsPanel::setUiScale (float scale)
{
    // The layout divides by the scale, so zero and negative values fall back to 1.
    uiScale = scale > 0.0f ? scale : 1.0f;
    setTransform (juce::AffineTransform::scale (uiScale));
    // A transform leaves the component's own bounds alone and so causes no resized() call; the
    // layout, which depends on the scale, is run explicitly.
    resized();
}

void ToolsPanel::showMetronomeOptions()
{
    metronomePanel.ShowOptionsDialog (nullptr);
}

void ToolsPanel::stepTrainer (bool forward)
{
    if (controller != nullptr)
        controller->step (forward ? 1 : -1);
}

void ToolsPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ThemeColours::surface0));
}

void ToolsPanel::resized()
{
    using namespace detail::toolspanel;
    // The bottom panel gives the page the tab's size and the scale enlarges it: the part of the page
    // that shows is its width divided by the scale. A scale below 1 shrinks the whole page inside
    // the tab, which shows all of it; the row, whose widths the layout scales, is then measured in
    // the same shrunk units so that it ends inside the page instead of beyond its right edge.
    const auto width = (float) getWidth();
    // At width 1200 and scale 1.5 both widths are 800. At width 1000 and scale 0.5 the viewport
    // keeps 1000 while the row gets 500.
    const auto visibleWidth = uiScale >= 1.0f ? width / uiScale : width;
    const auto rowWidth = uiScale >= 1.0f ? width / uiScale : width * uiScale;
    viewport.setBounds (0, 0, (int) visibleWidth, rowHeight);
    const auto area = juce::Rectangle<int> (0, 0, (int) rowWidth, rowHeight);

    std::vector<juce::Component*> row { &speedGroup, &loopControl, &phraseTrainerPanel, &metronomePanel, &volumeGroup };
    // One base width per entry of the row, in the same order. The pitch box and the key trainer
    // are missing here because they sit under the speed group and the phrase trainer and copy
    // their x and width afterwards.
    layoutPanelRow (area, row, { 290, 210, 220, 180, 135 }, uiScale, maxGap);

    // A gap between stacked boxes that stays about 5 pixels on screen: at scale 1 the speed group
    // is 95 high, at scale 0.5 the gap is 10 units and the group 90.
    const auto shrink = juce::roundToInt (5.0f / uiScale);
    speedGroup.setSize (speedGroup.getWidth(), juce::jmax (0, 100 - shrink));
    // Uses the speed group's position from the row layout, so it must follow it. Starting at 100
    // with height 120, the box ends at 220, the row height.
    pitchPanel->setBounds (speedGroup.getX(), 100, speedGroup.getWidth(), 120);

    // The slider and its value box stay inside their group.
    speedSlider.setSize (juce::jmax (0, speedGroup.getWidth() - 2 * speedSlider.getX()), speedSlider.getHeight());
    phraseTrainerPanel.setSize (phraseTrainerPanel.getWidth(), juce::jmax (0, 147 - shrink));
    // The key trainer fills the rest of its column: 147 plus 73 is again 220.
    keyTrainerPanel.setBounds (phraseTrainerPanel.getX(), 147, phraseTrainerPanel.getWidth(), 73);
    // Keeps the top edge the group has and stretches it down to the bottom of the row.
    volumeGroup.setBounds (volumeGroup.getX(), volumeGroup.getY(), volumeGroup.getWidth(),
                           juce::jmax (0, rowHeight - volumeGroup.getY()));

    // The content's width comes from the rightmost edge in the row, less 10; when that exceeds the
    // viewport's width, the page scrolls sideways.
    auto right = 0;
    for (auto* component : row)
        right = juce::jmax (right, component->getRight());

    content.setSize (right - 10, getHeight());
}
