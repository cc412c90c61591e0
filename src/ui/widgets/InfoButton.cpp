#include "ui/widgets/InfoButton.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace info_button_detail
{
constexpr float popupFontHeight = 17.0f;
constexpr int maxPopupWidth = 300;
} // namespace info_button_detail

InfoButton::InfoButton()
    : juce::Button ("info")
{
    setSize (16, 16);
}

InfoButton::~InfoButton()
{
    hideHelp();
}

void InfoButton::setHelpText (const juce::String& text)
{
    if (text.isEmpty())
        return;

    helpText = text;
    setTooltip (text);
}

int InfoButton::getPopupWidth() const
{
    juce::Font font (info_button_detail::popupFontHeight);
    auto widest = 0.0f;
    for (const auto& line : juce::StringArray::fromLines (helpText))
        widest = std::max (widest, font.getStringWidthFloat (line));
    return std::min (info_button_detail::maxPopupWidth, (int) std::ceil (widest));
}

void InfoButton::showHelp()
{
    if (helpText.isEmpty() || bubble != nullptr || !isShowing())
        return;

    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (helpText, juce::Font (info_button_detail::popupFontHeight),
                 ThemeColours::find (*this, ThemeColours::onTooltip));

    bubble = std::make_unique<juce::BubbleMessageComponent>();
    bubble->setAlwaysOnTop (true);
    bubble->addToDesktop (0);
    bubble->showAt (this, text, 0, false, false);
}

void InfoButton::hideHelp()
{
    bubble.reset();
}

void InfoButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    auto accent = ThemeColours::find (*this, ThemeColours::controlPrimary);
    g.setColour (highlighted ? accent.brighter (0.3f) : accent);
    g.fillEllipse (area);
    g.setColour (ThemeColours::find (*this, ThemeColours::onPrimary));
    g.setFont (juce::Font (area.getHeight() * 0.8f, juce::Font::bold));
    g.drawText ("i", area, juce::Justification::centred, false);
}

void InfoButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    showHelp();
}

void InfoButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    hideHelp();
}
