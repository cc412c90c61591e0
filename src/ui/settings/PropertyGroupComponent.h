#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class InfoButton;

/** The property rows that a list builder collects, handed to a PropertyGroupComponent. */
using PropertyListBuilder = juce::Array<juce::PropertyComponent*>;

/** A titled list of property rows laid out for a width: each row whose tooltip holds a help text
    gets an info button at its left edge, and a row whose name needs several lines at that width
    grows by whole row heights while its editor stays one row high, centred. Message thread only.
*/
class PropertyGroupComponent : public juce::Component
{
public:
    explicit PropertyGroupComponent (const juce::String& title);
    ~PropertyGroupComponent() override;

    /** Replaces the rows (taking ownership of them) and their info buttons, then lays out again. */
    void setProperties (const PropertyListBuilder& rows);

    /** Lays the title and rows out for the rectangle's width, takes the rectangle's place with the
        larger of the content's and the rectangle's height, and returns the content height.
    */
    int layoutRows (juce::Rectangle<int> area);

    int getNumRows() const noexcept { return (int) rows.size(); }
    juce::PropertyComponent* getRow (int index) const { return rows[(size_t) index].get(); }

    /** The row's info button, or nullptr when it has no help text. */
    InfoButton* getInfoButton (int index) const;

    /** The number of extra label lines a row needs at the given row width. */
    static int getExtraLabelLines (const juce::PropertyComponent& row, int rowWidth);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void updateTitle();

    juce::String title;
    juce::TextLayout titleLayout;
    juce::AttributedString titleText;
    std::vector<std::unique_ptr<juce::PropertyComponent>> rows;
    std::vector<std::unique_ptr<InfoButton>> infoButtons; // one per row, null without help
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyGroupComponent)
};
