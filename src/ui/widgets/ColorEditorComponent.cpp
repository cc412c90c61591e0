#include "ui/widgets/ColorEditorComponent.h"

/** The call-out's content: the owner's picker (shown here, not owned) and, when asked for, a
    "Reset to Default" button. When the box goes, the picker is handed back to nobody.
*/
class ColorEditorComponent::Popup : public juce::Component
{
public:
    Popup (ColorEditorComponent& ownerToUse, bool withReset)
        : owner (&ownerToUse)
    {
        auto& picker = *owner->picker;
        const auto size = picker.getPreferredSize();
        picker.setSize (std::max (size.x, 200), std::max (size.y, 100));
        addAndMakeVisible (picker);

        if (withReset)
        {
            reset.setButtonText (TRANS ("Reset to Default"));
            reset.onClick = [this]
            {
                if (owner != nullptr)
                    owner->colourValue = juce::var();
            };
            addAndMakeVisible (reset);
        }

        setSize (picker.getWidth(), picker.getHeight() + (withReset ? resetRowHeight : 0));
    }

    ~Popup() override { release(); }

    /** Hands the picker back; the box may outlive the field, which then no longer exists for it. */
    void release()
    {
        if (owner != nullptr)
            removeChildComponent (owner->picker.get());
        owner = nullptr;
    }

    void resized() override
    {
        auto area = getLocalBounds();
        if (reset.isVisible())
            reset.setBounds (area.removeFromBottom (resetRowHeight).removeFromBottom (26).reduced (4, 2));
        if (owner != nullptr)
            owner->picker->setBounds (area);
    }

    /** The picker grows when "Custom Color..." turns its swatches into the full chooser: the popup,
        and with it the call-out box, takes the picker's new size.
    */
    void childBoundsChanged (juce::Component* child) override
    {
        if (owner != nullptr && child == owner->picker.get())
            setSize (child->getWidth(), child->getHeight() + (reset.isVisible() ? resetRowHeight : 0));
    }

private:
    static constexpr int resetRowHeight = 30;

    ColorEditorComponent* owner;
    juce::TextButton reset;
};

ColorEditorComponent::ColorEditorComponent (const juce::Value& value, juce::Colour defaultColourToUse,
                                            std::unique_ptr<ColorPicker> pickerToUse, bool withResetButton,
                                            bool resetOnShow)
    : defaultColour (defaultColourToUse)
    , picker (std::move (pickerToUse))
    , showResetButton (withResetButton)
    , resetPickerOnShow (resetOnShow)
{
    colourValue.referTo (value);
    colourValue.addListener (this);
    picker->addChangeListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ColorEditorComponent::~ColorEditorComponent()
{
    // The box belongs to the modal manager, which deletes it once its modal state has ended.
    if (auto* content = popupContent.getComponent())
        content->release();
    if (auto* box = popupBox.getComponent())
    {
        box->exitModalState (0);
        box->setVisible (false);
    }
    picker->removeChangeListener (this);
    colourValue.removeListener (this);
}

juce::Colour ColorEditorComponent::getColour() const
{
    const auto text = colourValue.toString();
    return text.isEmpty() ? defaultColour : juce::Colour::fromString (text);
}

void ColorEditorComponent::showPopup()
{
    if (popupBox != nullptr)
        return;

    if (resetPickerOnShow)
        picker->showSwatchesOnly (true);

    picker->setCurrentColour (getColour(), juce::dontSendNotification);
    auto content = std::make_unique<Popup> (*this, showResetButton);
    popupContent = content.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), getScreenBounds(), nullptr);
    popupBox = &box;

    picker->onSwatchPicked = [safeBox = popupBox] (ColorPicker*)
    {
        juce::MessageManager::callAsync (
            [safeBox]
            {
                if (safeBox != nullptr)
                    safeBox->dismiss();
            });
    };
}

void ColorEditorComponent::setDefaultColour (juce::Colour newDefault)
{
    if (newDefault != defaultColour)
    {
        defaultColour = newDefault;
        repaint();
    }
}

void ColorEditorComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    g.fillCheckerBoard (area.toFloat(), 6.0f, 6.0f, juce::Colours::white, juce::Colour (0xffdddddd));
    const auto colour = getColour();
    g.setColour (colour);
    g.fillRect (area);
    g.setColour (colour.contrasting());
    g.setFont ((float) getHeight() * 0.6f);
    g.drawText (colour.toDisplayString (true), area, juce::Justification::centred, false);
}

void ColorEditorComponent::mouseDown (const juce::MouseEvent& e)
{
    // A right press belongs to the menu of what holds the field (the scheme editor's rows).
    if (e.mods.isPopupMenu())
        return;

    showPopup();
}

void ColorEditorComponent::valueChanged (juce::Value&)
{
    repaint();
}

void ColorEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto text = picker->getCurrentColour().toString();
    if (colourValue.toString() != text)
        colourValue = text;
}
