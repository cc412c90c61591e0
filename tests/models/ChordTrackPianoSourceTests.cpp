/*
 * Checks that a song's chord track can drive the piano bar: finding the chord at a time, keeping
 * up with edits and undo, and sounding the right notes. The fixture loads four two-second chords
 * into the chords model, wraps that model in a source and plugs the source into the piano bar. The
 * lookup tests question the source directly through chordAt, while the playback test moves the
 * transport and reads the note numbers the bar has started. The model is declared before the
 * source, so it is destroyed after it.
 */
#include "document/Identifiers.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordTrackPianoSource.h"
#include "models/ChordsDataModel.h"
#include "support/PianoBarFixtures.h"

#include <gtest/gtest.h>

namespace chord_track_piano_source_tests
{
juce::ValueTree makeMarker (double start, double end, const juce::String& label)
{
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, start, nullptr);
    marker.setProperty (IDs::endTime, end, nullptr);
    marker.setProperty (IDs::markerText, label, nullptr);
    return marker;
}

/** The connected piano bar following a song's chords model through the source. */
struct ChordTrackPiano : ::testing::Test, lyrevale::test::ConnectedPianoBar
{
    ChordTrackPiano()
    {
        context.store.add (viewArea);
        context.store.add (chords);
        // Loading stretches the outer chords to the song's range, so the range is set before
        // loadState. With 0 to 8 the four markers keep their times.
        viewArea.totalRange = juce::Range<double> (0.0, 8.0);

        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, "C", nullptr);
        juce::ValueTree track (IDs::Chords);
        track.appendChild (makeMarker (0.0, 2.0, "C:maj"), nullptr);
        track.appendChild (makeMarker (2.0, 4.0, "F:maj"), nullptr);
        track.appendChild (makeMarker (4.0, 6.0, "N"), nullptr);
        track.appendChild (makeMarker (6.0, 8.0, "G:7"), nullptr);
        tonal.appendChild (track, nullptr);
        chords.loadState (tonal, &undo);

        source = std::make_unique<ChordTrackPianoSource> (chords);
        pianoBar.setChordSource (source.get());
    }

    // Gives the piano bar its lane back while source still exists, because the members are
    // destroyed right after this body.
    ~ChordTrackPiano() override { pianoBar.setChordSource (&lane); }

    juce::String takeChordNotesOn() { return lyrevale::test::takeChordNotesOn (pianoBar); }

    // Joins the lookup and the marker read into one text, index, label and start, as in
    // "1:F:maj@2". A time that no chord covers gives "-".
    juce::String chordAt (double time, int hint = -1)
    {
        juce::String label;
        double start = -1.0;
        const auto index = source->indexOfMarkerAtTime (time, hint);

        if (!source->getChordMarker (index, label, start))
            return "-";

        return juce::String (index) + ":" + label + "@" + juce::String (start);
    }

    juce::UndoManager undo;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    ChordsDataModel chords;
    std::unique_ptr<ChordTrackPianoSource> source;
};
} // namespace chord_track_piano_source_tests

using chord_track_piano_source_tests::ChordTrackPiano;
using chord_track_piano_source_tests::makeMarker;

TEST_F (ChordTrackPiano, FindsTheChordAtATimeWhateverTheHint)
{
    struct Case
    {
        double time;
        const char* chord;
    };

    // Chord ends are exclusive: 2.0 already belongs to the second chord, and 8.0, the end of the
    // last, finds none. The hints below include -1 and 17, which fit no marker.
    const Case cases[] = {
        { 0.0, "0:C:maj@0" }, { 1.99, "0:C:maj@0" }, { 2.0, "1:F:maj@2" }, { 5.0, "2:N@4" },
        { 7.5, "3:G:7@6" },   { 8.0, "-" },          { -0.5, "-" },
    };

    for (const auto& c : cases)
        for (auto hint : { -1, 0, 1, 2, 3, 17 })
            EXPECT_EQ (chordAt (c.time, hint), juce::String (c.chord)) << c.time << " hint " << hint;
}

TEST_F (ChordTrackPiano, FollowsEditsUndoAndANewChordTrack)
{
    auto track = chords.chords;

    track.getChild (1).setProperty (IDs::markerText, "A:min", &undo);
    EXPECT_EQ (chordAt (3.0), "1:A:min@2");

    // A chord split in two, then the edit undone.
    undo.beginNewTransaction();
    track.getChild (1).setProperty (IDs::endTime, 3.0, &undo);
    track.addChild (makeMarker (3.0, 4.0, "E:7"), 2, &undo);
    EXPECT_EQ (chordAt (3.5), "2:E:7@3");
    EXPECT_EQ (chordAt (5.0), "3:N@4");
    undo.undo();
    EXPECT_EQ (chordAt (3.5), "1:A:min@2");

    // Gaps between chords play nothing.
    track.getChild (0).setProperty (IDs::endTime, 1.0, nullptr);
    EXPECT_EQ (chordAt (1.5), "-");

    juce::ValueTree replacement (IDs::Chords);
    replacement.appendChild (makeMarker (0.0, 8.0, "D:min"), nullptr);
    chords.setChords (replacement, &undo);
    EXPECT_EQ (chordAt (3.0), "0:D:min@0");
    // The gap was made without undo and the undo above opened a new transaction, so this takes
    // back just the replacement track.
    undo.undo();
    EXPECT_EQ (chordAt (3.0), "1:A:min@2");
}

TEST_F (ChordTrackPiano, ThePianoPlaysTheSongsChordsTransposedDuringPlaybackAndExport)
{
    context.settings->appSettings.setProperty (IDs::AutoPlayChords, true, nullptr);
    // Two semitones turn F major's 41 53 57 60 into the 43 55 59 62 expected below.
    chords.setUserTranspose (2, nullptr);
    EXPECT_EQ (source->getTransposition(), 2);

    transport.setPlayState ((int) PlayState::playing);
    transport.setPlayheadFromAudio (0.5, nullptr);
    EXPECT_EQ (takeChordNotesOn(), "50 62 66 69") << "C major raised to D";
    transport.setPlayheadFromAudio (2.5, nullptr);
    EXPECT_EQ (takeChordNotesOn(), "43 55 59 62") << "F major raised to G";
    transport.setPlayheadFromAudio (4.5, nullptr);
    EXPECT_EQ (takeChordNotesOn(), "") << "no chord";

    chords.setUserTranspose (0, nullptr);
    transport.setPlayheadFromAudio (6.5, nullptr);
    EXPECT_EQ (takeChordNotesOn(), "43 55 59 62 65");
    transport.setPlayState ((int) PlayState::stopped);

    // An export block after one that played the first chord plays the chord that starts inside it.
    pianoBar.lastChordIndex = 0;
    // The second chord starts at 2.0, inside this span, and the transposition is back at 0, so F
    // major sounds at its own pitch.
    pianoBar.queueChordsInSpan (1.9, 2.1);
    EXPECT_EQ (takeChordNotesOn(), "41 53 57 60");
}
