#pragma once

#include "models/ChordsDataModel.h"
#include "ui/markers/ChordLabelParts.h"
#include "ui/markers/GroupToggleButtons.h"
#include "ui/markers/LabelTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MarkerTrack;
class PianoBarDataModel;

/** The body of the chord lane's edit popup: instead of typing a chord, the user picks a root, a
    base quality, an extended form, alterations, free extra text and a bass from groups of toggle
    buttons, and can hear the chord on the on-screen piano.

    It works on one text, the chord label in the popup's text value: every change of that text is
    parsed into the buttons (shown transposed as the lane shows the chord) and every click
    composes a new, normalised label and writes it into the same value, which the popup applies
    to the edited markers. Message thread only.
*/
class ChordLabelEditor : public LabelTextEditor,
                         private juce::Value::Listener,
                         private juce::TextEditor::Listener,
                         private ChordsDataModel::Listener,
                         private juce::Timer
{
public:
    /** How long a chord played after an edit sounds. */
    static constexpr int auditionMilliseconds = 1200;

    /** Needs the models "Chords" and "PianoBar" in the data-model store (its error otherwise). */
    explicit ChordLabelEditor (std::shared_ptr<MarkerLabelSet> labelSet);
    ~ChordLabelEditor() override;

    /** The lane whose selected chord "Play Chord" plays and whose transposition the auditions use. */
    void setAuditionLane (MarkerTrack* lane);

    // LabelTextEditorInterface
    juce::Value& getTextValue() override { return chordTextEditor.getTextValue(); }
    int getEditorHeight() override { return getHeight(); }
    juce::Point<int> getPreferredSize() override { return { getWidth(), getHeight() + 10 }; }
    int getLabelWidth() override { return 40; }
    void focusEditor (bool) override {}
    void setNumLines (int numLines) override;

    /** The layout is fixed in the constructor. */
    void resized() override {}

    /** The label as it stands in the editor's parts. */
    const ChordLabelParts& getParts() const noexcept { return parts; }

    GroupToggleButtons& getRootButtons() noexcept { return rootButtons; }
    GroupToggleButtons& getBaseButtons() noexcept { return baseButtons; }
    GroupToggleButtons& getExtendedFormButtons() noexcept { return extendedFormButtons; }
    GroupToggleButtons& getExtensionButtons() noexcept { return extensionButtons; }
    GroupToggleButtons& getBassButtons() noexcept { return bassButtons; }
    juce::TextEditor& getOtherEditor() noexcept { return otherEditor; }
    juce::ToggleButton& getAutoPlayToggle() noexcept { return autoPlayToggle; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }

private:
    void valueChanged (juce::Value& value) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& key) override;
    void timerCallback() override;

    /** Composes the label of the parts and writes it into the text value (playing it first when
        "ChordEdAutoPlay" is on and it changed).
    */
    void rebuildLabel();

    /** Root buttons read as the song key spells them, bass buttons as the chord's key does. */
    void respellNoteButtons();

    /** Shows the label of the text value on the buttons and, with writeBack, writes it back
        normalised.
    */
    void showLabel (bool writeBack);

    void collectExtensions();
    void playChordButtonStateChanged();
    void showParts();
    int getAuditionTranspose() const;
    void releaseChord();

    ChordLabelParts parts;

    juce::Label chordCaption { {}, "Chord:" };
    juce::TextEditor chordTextEditor;
    juce::Label otherCaption { {}, "Other:" };
    juce::TextEditor otherEditor;
    GroupToggleButtons rootButtons;
    GroupToggleButtons bassButtons;
    GroupToggleButtons baseButtons;
    GroupToggleButtons extendedFormButtons;
    GroupToggleButtons extensionButtons;
    juce::ToggleButton autoPlayToggle { "Play Chord when edited" };
    juce::TextButton playButton { "Play Chord" };
    ChordsDataModel* chordsModel = nullptr;
    PianoBarDataModel* pianoBar = nullptr;
    juce::WeakReference<MarkerTrack> auditionLane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLabelEditor)
};
