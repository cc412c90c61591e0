#pragma once

#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/panels/PitchMidiExport.h"
#include "ui/widgets/InfoButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The drag handle of the MIDI export: a rounded label ("Drag MIDI") from which a press drags the
    file that getDragFile hands out into another program. Nothing is dragged when it hands out no
    path. Message thread only.
*/
class MidiDragSourceControl : public juce::Label
{
public:
    MidiDragSourceControl();

    /** The path of the file to drag, empty when there is none. */
    std::function<juce::String()> getDragFile;

    /** Starts the external drag of one file; the framework's file drag unless replaced (tests). */
    std::function<void (const juce::String& path)> startFileDrag;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragSourceControl)
};

/** The "MIDI Meta Export" dialog's content: eight switches, one per meta option bit. */
class MidiExportOptionsComponent : public juce::Component
{
public:
    MidiExportOptionsComponent (PitchDataModel& model, int optionBits);

    /** The bits of the switches that are on. */
    int getOptionBits() const;

    /** The switch of an option bit value (2, 4, ... 512); null for another value. */
    juce::ToggleButton* findToggle (int bit);

    /** Opens the dialog centred around `centreAround` (may be null) without blocking; `onClose`
        gets 1 and the chosen bits for OK, else the result and 0. Returns the dialog window, which
        deletes itself when dismissed.
    */
    static juce::Component* ShowDialog (PitchDataModel& model, int optionBits, juce::Component* centreAround,
                                        std::function<void (int result, int bits)> onClose);

    void paint (juce::Graphics& g) override;

private:
    struct Option
    {
        const char* text;
        int y, bit;
    };
    static const std::array<Option, 8> options;

    PitchDataModel& model;
    juce::Label description;
    std::array<juce::ToggleButton, 8> toggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiExportOptionsComponent)
};

/** The MIDI export panel of the Pitches page: which group's notes and whether the meta data go into
    an exported MIDI file, over which range ("All", "Visible", "Loop"), then "Save MIDI" or a drag of
    the file into another program. Every choice is the pitch model's and follows it. Message thread.
*/
class MidiExportGroup : public juce::GroupComponent,
                        private PitchDataModel::Listener
{
public:
    explicit MidiExportGroup (PitchDataModel& model, PitchMidiExport::Services services = {});
    ~MidiExportGroup() override;

    void rebuildTrackList();

    /** The group name of the chosen track; empty when none is chosen. */
    juce::String getSelectedGroupName() const;

    /** "Save MIDI": the export into a file the user chooses. */
    void saveMidi();

    /** The drag handle's file: a new file of this drag, or an empty path when nothing was written. */
    juce::String createDragFile();

    juce::ToggleButton& getAddTrackButton() noexcept { return addTrack; }
    juce::ComboBox& getTrackBox() noexcept { return trackBox; }
    juce::ToggleButton& getAddMetaButton() noexcept { return addMeta; }
    juce::TextButton& getMetaOptionsButton() noexcept { return metaOptions; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getRegionButton (int region) noexcept { return *regionButtons[(size_t) region]; }
    MidiDragSourceControl& getDragSource() noexcept { return dragSource; }
    InfoButton& getInfoButton() noexcept { return infoButton; }
    juce::Component* getMetaDialog() const noexcept { return metaDialog.getComponent(); }

    static const char* const helpText;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

private:
    // PitchDataModel::Listener
    void pitchGroupsCleared() override;
    void pitchGroupsRebuilt() override { rebuildTrackList(); }
    void editingInstrumentChanged (juce::String groupName) override;
    void pitchGroupAdded (juce::String groupName, const juce::String& displayName, juce::Colour, bool, bool, bool,
                          juce::String, juce::String, bool, float, float, float, float) override;
    void groupDisplayNameChanged (juce::String, juce::String) override;
    void layerVisibilityChanged (juce::String, int, bool) override { setText (TRANS ("Midi Export")); }
    void viewSettingChanged (int setting, float value, juce::String text) override;

    void selectGroup (const juce::String& groupName);
    void trackChosen();
    juce::Colour outlineColour() const;

    PitchDataModel& model;
    PitchMidiExport::Services services;

    juce::ToggleButton addTrack { "Add Midi Track:" };
    juce::ComboBox trackBox;
    juce::ToggleButton addMeta { "Add Meta Data:" };
    juce::TextButton metaOptions { "Meta Options..." };
    juce::TextButton mappingButton { "Mapping..." };
    juce::TextButton saveButton { "Save MIDI" };
    MidiDragSourceControl dragSource;
    std::array<std::unique_ptr<juce::TextButton>, 3> regionButtons;
    InfoButton infoButton;

    std::unique_ptr<juce::Component> mappingWindow;
    juce::Component::SafePointer<juce::Component> metaDialog;
    juce::Rectangle<float> upperOutline, lowerOutline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiExportGroup)
};
