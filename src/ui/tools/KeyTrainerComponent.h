#pragma once

#include "document/TransportModel.h"
#include "models/KeyTrainerDataModel.h"
#include "ui/lookandfeel/SvgButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The "Key Trainer" box of the Tools tab: the trainer's switch, its key sequence, "setup" (the
    settings dialog), "Reset", "Prev Key" and "Next Key". Enabled while the transport loops over a
    song whose key is known. The practice controller installs onReset and onStep. Message thread only.
*/
class KeyTrainerComponent : public juce::Component,
                            private TransportModel::Listener,
                            private KeyTrainerDataModel::Listener
{
public:
    KeyTrainerComponent (KeyTrainerDataModel& keyModel, TransportModel& transport);
    ~KeyTrainerComponent() override;

    std::function<void()> onReset;
    std::function<void (int)> onStep;

    void updateEnablement();

    juce::Button& getEnableToggle() noexcept { return *enableToggle; }
    juce::TextButton& getSetupButton() noexcept { return setupButton; }
    juce::TextButton& getNextKeyButton() noexcept { return nextKeyButton; }

protected:
    virtual void showDialog();

private:
    void loopingChanged (bool isLooping) override;
    void keyTrainerEnabledChanged (bool on) override;
    void keyTrainerPropertyChanged (juce::ValueTree& settings, const juce::Identifier& property) override;
    void keyTrainerKeyChanged (const juce::String& referenceKey) override;
    void updateStepButtonNames();
    void lookAndFeelChanged() override;

    KeyTrainerDataModel& keyModel;
    TransportModel& transport;

    juce::GroupComponent keyGroup { "new group", "Key Trainer" };
    std::unique_ptr<SvgButton> enableToggle;
    juce::Label sequenceLabel { "l", {} };
    juce::TextButton setupButton { "setup" }, resetButton { "Reset" }, prevKeyButton { "Prev Key" },
        nextKeyButton { "Next Key" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyTrainerComponent)
};
