#pragma once

#include "transcription/PitchDataModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>
#include <vector>

class SpectrogramViewer;

/** The keyboard down the left side of the pitch viewer: one key per row from C8 at the top to A0
    at the bottom, following the viewer's vertical zoom and scrolling. It names the keys (drum names
    while a drum layer is edited), marks the height of the mouse over the viewer with an arrow at
    its right edge, plays a clicked key, and shows a strip of coloured bars, one per shown group,
    that mark each instrument's note range. Message thread only.
*/
class PianoVertical : public juce::Component,
                      private PitchDataModel::Listener
{
public:
    PianoVertical (SpectrogramViewer* viewer, PitchDataModel& pitchModel, juce::MidiKeyboardState& keyboardState);
    ~PianoVertical() override;

    void setPitchViewer (SpectrogramViewer* newViewer) { viewer = newViewer; }

    /** Moves the pointer arrow to a y of the viewer (only while the viewer holds a layer). */
    void setPointerY (int y);
    int getPointerY() const noexcept { return pointerY; }
    int getSoundingKey() const noexcept { return soundingKey; }

    /** The range strip's width for a number of shown profiles, and its bars' width. */
    static int getStripWidth (int numProfiles) noexcept;
    static int getBarWidth (int numProfiles) noexcept { return numProfiles < 4 ? 8 : 6; }

    /** The strip rectangle (left edge, full height) and the per-bar width. */
    std::pair<juce::Rectangle<int>, int> getRangeStripBounds() const;

    /** The drum class names of the drum transcription, or the General MIDI percussion name. */
    static juce::String drumLabel (int note, bool& isDrumClass);

    /** The key height in pixels: the viewer's semitone height, or a 96th of the height. */
    float getKeyHeight() const;

    /** The y of a pitch grid row on this keyboard. */
    float yOfRow (double row) const;

    /** Drum mode: the viewer's active note layer is a drum layer. */
    bool isDrumMode() const;

    const std::map<std::string, InstrumentProfile>& getShownProfiles() const noexcept { return shownProfiles; }
    const std::vector<const InstrumentProfile*>& getRangeList() const noexcept { return rangeList; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    /** Shift+Alt turns the viewer's vertical zoom; any other wheel movement is kept from the viewport. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    void pitchGroupsCleared() override;
    void pitchGroupsRebuilt() override;
    void layerVisibilityChanged (juce::String groupName, int kind, bool visible) override;
    void groupProfileChanged (const juce::String& groupName, const InstrumentProfile* profile) override;
    void groupColoursChanged() override { repaint (getRangeStripBounds().first); }
    void rebuildRangeList();
    void addShownGroupsProfiles();
    void paintKeySeparators (juce::Graphics& g);

    juce::MidiKeyboardState& keyboardState;
    PitchDataModel& pitchModel;
    SpectrogramViewer* viewer = nullptr;
    std::map<std::string, InstrumentProfile> shownProfiles;
    std::vector<const InstrumentProfile*> rangeList;
    std::vector<std::string> rangeKeys;
    int pointerY = 0;
    int soundingKey = -99;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoVertical)
};
