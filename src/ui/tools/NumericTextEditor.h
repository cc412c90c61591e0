#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A number field of the practice panels: a label that can be typed into, or dragged vertically
    to move its whole number across its range (upward raises it).

    The owner writes the text (and any suffix such as "%"); a drag writes the bare whole number with
    a change notification and reports it through onDragValue. Message thread only.
*/
class NumericTextEditor : public juce::Label
{
public:
    NumericTextEditor (const juce::String& name, double minimum, double maximum, double interval,
                       const juce::String& suffix, int maxChars, int dragDistance, bool allowDecimalPoint);
    ~NumericTextEditor() override;

    /** The value a drag reaches: from `startValue`, `pixelsUp` pixels of upward movement (negative:
        downward) where `dragDistance` pixels span the whole range; clamped to the range.
    */
    static double dragValueFor (const juce::NormalisableRange<double>& range, double startValue, float pixelsUp,
                                int dragDistance);

    /** The leading number of the current text ("120%" gives 120, no number gives 0). */
    double getLeadingNumber() const;

    std::function<void (const juce::MouseEvent&)> onDragStart;
    std::function<void (NumericTextEditor&, float)> onDragValue;

    juce::NormalisableRange<double> range;
    juce::String suffix;
    int maxChars;
    bool allowDecimalPoint;
    bool dragEnabled = true;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    void applyColours();

    bool dragging = false;
    juce::Point<float> mouseDownPosition, lastDragPosition;
    double dragValue = 0.0, dragStartValue = 0.0;
    int dragDistance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericTextEditor)
};
