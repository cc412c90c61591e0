#pragma once

#include "models/ChordsDataModel.h"
#include "models/SnappingValue.h"
#include "ui/markers/MarkerTrack.h"

class ChordMarker;
class PianoBarDataModel;

/** The timeline lane of the song's chords: a contiguous marker lane over a chord list tree whose
    markers (ChordMarker) draw their labels in the chord-symbol font, transposed and spelled for
    the song key in the chosen notation format. It follows the chords model's key, transposition
    and notation format, edits chords with the chord label editor, plays the chord a click selects
    on the on-screen piano, aligns chord starts to beats ("Tidy up timings" at snap value 7) and
    simplifies chords. Message thread only.
*/
class ChordMarkerTrack : public MarkerTrack, public ChordsDataModel::Listener
{
public:
    /** The snap value at which "Tidy up timings" aligns chords to beats; also the lane's own value
        while the song's snapping is Auto.
    */
    static constexpr int beatAlignmentSnapValue = (int) SnappingValue::DefaultBeat;

    /** The look-and-feel colour id of the lane, and of its default chord colour (one above). */
    static constexpr int laneColourId = 0x2310013;
    static constexpr int defaultChordColourId = 0x2310014;

    /** Callers pass the factory ChordMarker::createChordMarker, the list name "Chords", the lane
        colour id, the kind name "Chord" and contiguous = true. The model "Chords" must be in the
        data-model store (its error otherwise); without "PianoBar" clicks play nothing.
    */
    ChordMarkerTrack (const juce::ValueTree& chordList, const juce::String& listName, ViewAreaDataModel* viewArea,
                      BeatsDataModel* beats, MarkerFactory markerFactory, int colourId, const juce::String& kindName,
                      bool contiguous);
    ~ChordMarkerTrack() override;

    /** A chord lane made as every caller makes it (its markers are built when it is installed). */
    static std::unique_ptr<ChordMarkerTrack> create (const juce::ValueTree& chordList, ViewAreaDataModel* viewArea,
                                                     BeatsDataModel* beats);

    /** Simplifies the chords of any lane of chord markers: the selected ones (all of them when
        none is, or with allMarkers) to the level of the setting "SimplifyChords", with the bass
        kept by "SimplifyChordsShowBass"; neighbours that become equal merge. With asTransaction it
        is the undo step "simplify chords".
    */
    static void simplifyChords (MarkerTrack& lane, bool asTransaction, bool allMarkers);

    int getSongKeyIndex() const noexcept { return songKeyIndex; }
    int getTransposeSemitones() const noexcept { return transposeSemitones; }
    juce::Colour getDefaultMarkerColour() const noexcept { return defaultMarkerColour; }

    /** The notation format, transposition and glyphs of every marker made again. */
    void refreshAllMarkers();

    /** Gives a chord marker the lane's notation format, transposition and key. */
    void prepareMarker (ChordMarker& marker);

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    juce::Font getMarkerFont (int height) override;
    void setMarkersTree (juce::ValueTree list, juce::UndoManager* undo) override;
    std::unique_ptr<GenericMarker> createMarkerObject (GenericMarker* source) override;
    bool customizeMarkerEditor (MarkerEditControl* editor) override;
    MarkerEditControl* CreateMarkerEditor (MarkerTrack* track) override;
    void tidyUpTimings (int snapValue, bool ownTransaction) override;
    void applyLabelToMarker (const juce::String& text, const juce::String& colourText, GenericMarker* marker) override;
    void handleMenuResult (int itemId) override;
    void initNewMarkerTree (juce::ValueTree& tree, float seconds) override;

    /** Leaves one stretch of no chord ("N") over the song, as one undo step. */
    void deleteAllMarkers() override;

    // drow::ValueTreeObjectList
    void deleteObject (GenericMarker* marker) override;
    void newObjectAdded (GenericMarker* marker) override;
    void objectRemoved (GenericMarker* marker) override;
    void objectOrderChanged() override {}

    // ChordsDataModel::Listener
    void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& key) override;
    void transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                           bool pitchChangesTranspose) override;
    void notationFormatChanged (int format) override;

private:
    /** A left press without shift, ctrl or alt while ClickPlaysChords is on. */
    static bool isAuditionClick (const juce::MouseEvent& event);

    void alignChordsToBeatGrid (bool asTransaction);

    ChordsDataModel& chordsModel;
    PianoBarDataModel* findPianoBar() const;

    juce::Colour defaultMarkerColour;
    int songKeyIndex = 0;
    int transposeSemitones = 0;
    bool deletingAll = false; ///< the marker deleteAllMarkers leaves is no chord

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordMarkerTrack)
};
