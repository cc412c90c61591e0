/*
 * Draws a section marker in layers: the body, then the bar count, then the label. The measured
 * widths and the visible span go to SectionBarCountLayout, whose result decides whether the count
 * and the label appear and where the label starts. The bar count itself stays in the marker's tree
 * and is read again at each drawing.
 */
#include "ui/markers/SectionMarker.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/markers/SectionBarCountLayout.h"

SectionMarker::SectionMarker (const juce::ValueTree& markerTree, MarkerTrack* ownerTrack)
    : GenericMarker (markerTree, ownerTrack, nullptr)
{
    roundedCorners = false;
}

SectionMarker::SectionMarker (const SectionMarker& other)
    : GenericMarker (other)
{
    // The count is written onto the copy explicitly; a source without one gives the copy a stored
    // 0.
    state.setProperty (IDs::numBars, other.getNumBars(), nullptr);
}

int SectionMarker::getNumBars() const
{
    return (int) state.getProperty (IDs::numBars, 0);
}

bool SectionMarker::isShowingNumBars()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    // Both a missing settings object and a missing property count as on.
    return settings == nullptr || (bool) settings->appSettings.getProperty (IDs::ShowNumBarsInSection, true);
}

void SectionMarker::draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase)
{
    if (!visible)
        return;

    const auto fill = getFillColour();
    drawBody (g, fill, colourIdBase);

    SectionBarCountLayout::Input input;
    input.bounds = bounds;
    input.textWidth = textWidth;
    input.visibleLeft = visibleLeft;
    input.visibleWidth = visibleWidth;
    input.numBars = getNumBars();
    input.showNumBars = isShowingNumBars();
    // The count has its own font, 22 pixels times the scaled font factor, and its width must be
    // measured in that font for the label to clear it.
    const auto numberFont =
        owner != nullptr ? owner->getMarkerFont (juce::roundToInt (22.0f * getScaledFontFactor())) : juce::Font();
    // Rounded up, so a width of 21.2 reserves 22 pixels.
    if (input.showNumBars && input.numBars > 0)
        input.numberWidth = juce::roundToInt (std::ceil (numberFont.getStringWidthFloat (juce::String (input.numBars))));
    const auto layout = SectionBarCountLayout::compute (input);

    if (!layout.drawLabel)
        return;

    if (layout.numberArea.has_value() && owner != nullptr)
    {
        // The lane's font is kept and put back afterwards, so the count's font does not carry over
        // to what is drawn next.
        const auto laneFont = g.getCurrentFont();
        g.setFont (numberFont);
        g.setColour (getLabelTextColour (fill));
        // Digits may be squeezed to a fifth of their width before the text is cut short.
        g.drawFittedText (juce::String (input.numBars), *layout.numberArea, juce::Justification::topLeft, 3, 0.2f);
        g.setFont (laneFont);
    }

    drawLabel (g, fill, layout.labelVisibleLeft, visibleWidth);
}
