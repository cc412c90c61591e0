/*
 * Stacks property components under a title and decides each row's position, height and help
 * button. setProperties fills two parallel vectors, then resized() runs layoutRows, which measures
 * the title, places the rows and grows the component to fit. That last step sets the component's
 * own bounds and can re-enter resized(), where the layingOut flag stops the recursion.
 */
#include "ui/settings/PropertyGroupComponent.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/settings/FilePathPropertyComponent.h"
#include "ui/widgets/InfoButton.h"

PropertyGroupComponent::PropertyGroupComponent (const juce::String& titleToShow)
    : title (titleToShow)
{
    updateTitle();
}

PropertyGroupComponent::~PropertyGroupComponent()
{
    removeAllChildren();
}

// The colour is looked up now and stored in the text, so a theme change needs another call and
// then a layout, which rebuilds titleLayout from the text.
void PropertyGroupComponent::updateTitle()
{
    titleText = juce::AttributedString();
    titleText.setJustification (juce::Justification::centredLeft);
    titleText.setLineSpacing (5.0f);
    titleText.append (title, juce::Font (18.0f), ThemeColours::find (*this, ThemeColours::onSurface));
}

void PropertyGroupComponent::setProperties (const PropertyListBuilder& newRows)
{
    // Old components leave the child list before the vectors delete them. newRows must not contain
    // a row already held here, as rows.clear() would delete it before the loop uses it.
    removeAllChildren();
    infoButtons.clear();
    rows.clear();

    for (auto* row : newRows)
    {
        rows.emplace_back (row);
        addAndMakeVisible (row);

        std::unique_ptr<InfoButton> info;
        if (const auto help = row->getTooltip(); help.isNotEmpty())
        {
            info = std::make_unique<InfoButton>();
            info->setHelpText (help);
            addAndMakeVisible (*info);
        }
        // Pushed even when null, so that infoButtons[i] belongs to rows[i].
        infoButtons.push_back (std::move (info));
    }

    // Called directly because new rows need a layout even when the size stays the same.
    resized();
}

InfoButton* PropertyGroupComponent::getInfoButton (int index) const
{
    return infoButtons[(size_t) index].get();
}

int PropertyGroupComponent::getExtraLabelLines (const juce::PropertyComponent& row, int rowWidth)
{
    // As the look-and-feel draws the name beside the editor, at the row's usual height.
    return AppLookAndFeel::getPropertyNameLines (row.getName(), rowWidth, row.getPreferredHeight()) - 1;
}

int PropertyGroupComponent::layoutRows (juce::Rectangle<int> area)
{
    const auto w = area.getWidth();
    auto y = 10;

    titleLayout.createLayout (titleText, (float) std::max (0, w - 40));
    if (const auto h = (int) std::ceil (titleLayout.getHeight()); h > 0)
        y += h + 10;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        const auto rowWidth = std::max (0, w - 50);
        const auto preferred = row.getPreferredHeight();
        // A two-line name at a preferred height of 25 gives a row of 50; the next row starts 60
        // further down.
        const auto rowHeight = (getExtraLabelLines (row, rowWidth) + 1) * preferred;

        if (auto* info = infoButtons[i].get())
            info->setBounds (juce::Rectangle<int> (16, 16).withCentre ({ 16, y + rowHeight / 2 }));

        row.setBounds (40, y, rowWidth, rowHeight);

        // Tall rows keep normal-height editors beside their several-line name; path rows lay out themselves.
        const auto centres = dynamic_cast<FilePathPropertyComponent*> (&row) == nullptr &&
                             (dynamic_cast<juce::ChoicePropertyComponent*> (&row) != nullptr ||
                              dynamic_cast<juce::ButtonPropertyComponent*> (&row) != nullptr ||
                              dynamic_cast<juce::BooleanPropertyComponent*> (&row) != nullptr);
        // In that row an editor 50 high moves down by (50 - 25) / 2 = 12 and shrinks to 25. A
        // repeated pass at the same size moves it by 0.
        if (centres)
            for (auto* child : row.getChildren())
                child->setBounds (child->getX(), child->getY() + (child->getHeight() - preferred) / 2,
                                  child->getWidth(), preferred);

        y += rowHeight + 10;
    }

    // The area's height is a minimum: content of 300 in an area of 500 makes the component 500
    // high, but 300 is returned.
    setBounds (area.getX(), area.getY(), w, std::max (y, area.getHeight()));
    return y;
}

void PropertyGroupComponent::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
    titleLayout.draw (
        g, juce::Rectangle<float> (20.0f, 10.0f, (float) std::max (0, getWidth() - 40), titleLayout.getHeight()));
}

void PropertyGroupComponent::resized()
{
    // layoutRows sets the bounds, which comes back here: lay out once per change of size.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    layoutRows (getBounds());
}

void PropertyGroupComponent::lookAndFeelChanged()
{
    updateTitle();
    resized();
    repaint();
}
