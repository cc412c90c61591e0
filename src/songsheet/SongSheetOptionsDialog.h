#pragma once

#include "songsheet/SongSheetDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class SongSheetComponent;

/** The "Song Sheet Options" dialog: the thirteen display options of the song sheet. Every change
    applies to the sheet at once without saving; the caller's close function gets the options to keep:
    the controls' values for "Ok", the options the dialog opened with otherwise.
*/
class SongSheetOptionsDialog : public juce::Component
{
public:
    using OnClosed = std::function<void (int result, const SongSheetOptions& options)>;

    SongSheetOptionsDialog (SongSheetDataModel& model, SongSheetComponent* sheet, const SongSheetOptions& options);

    /** The options the controls hold now. */
    SongSheetOptions getOptionsFromControls() const;
    const SongSheetOptions& getInitialOptions() const noexcept { return initialOptions; }

    /** The options to keep for a dialog result (1 "Ok", anything else a cancel). */
    SongSheetOptions optionsForResult (int result) const { return result == 1 ? getOptionsFromControls() : initialOptions; }

    juce::ToggleButton& getToggle (int index) { return toggles[(size_t) index]; }
    juce::ComboBox& getCombo (int index) { return combos[(size_t) index]; }

    /** Restores a stored window state, keeping only its position when it holds four numbers. */
    static juce::String positionOnlyState (const juce::String& stored, int width, int height);

    /** Shows the dialog modally and returns at once; the state of its window is kept in `windowPos`
        under "SSOpts". */
    static void ShowDialog (SongSheetDataModel& model, SongSheetComponent* sheet, const SongSheetOptions& options,
                            juce::ValueTree windowPos, OnClosed onClosed);

private:
    void applyField (int control);

    std::array<juce::ToggleButton, 9> toggles;
    std::array<juce::Label, 4> labels;
    std::array<juce::ComboBox, 4> combos;
    SongSheetOptions initialOptions;
    SongSheetDataModel& songSheet;
    SongSheetComponent* sheetComponent;
};
