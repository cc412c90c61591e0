/*
 * Drives the chord label editor through its text value, its buttons and its free text field, and
 * checks the label it writes and the buttons it shows. The fixture connects it to a chord model
 * holding the song key and transposition, and to a piano bar. The editor answers through posted
 * messages: enter and click drain the queue before they return, but loadKey and direct changes to
 * the model or the free text do not, so a test must drain it before reading the result. Button
 * states are compared as one string, with the groups in a fixed order.
 */
#include "audio/AudioEngine.h"
#include "document/Identifiers.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordTrackPianoSource.h"
#include "models/ChordsDataModel.h"
#include "support/FakeAudioHardware.h"
#include "support/PianoBarFixtures.h"
#include "support/TestEnvironment.h"
#include "ui/markers/ChordLabelEditor.h"

#include <gtest/gtest.h>

namespace chord_label_editor_tests
{
/** The chord label editor over the application's chord and piano models, in a song in `key`. */
struct ChordEditorRig : ::testing::Test, lyrevale::test::ConnectedPianoBar
{
    // The models are in the store and a key is loaded before the editor is built, since its
    // constructor receives neither of them.
    ChordEditorRig()
    {
        context.store.add (viewArea);
        context.store.add (chords);
        viewArea.totalRange = juce::Range<double> (0.0, 60.0);
        loadKey ("C");
        editor = std::make_unique<ChordLabelEditor> (nullptr);
    }

    // The state holds a key and no chords. Tests also call this while the editor is open, to play
    // the part of a newly found key.
    void loadKey (const juce::String& key)
    {
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, key, nullptr);
        chords.loadState (tonal, &undo);
    }

    /** Types a label as the popup writes it, and lets the editor answer. */
    juce::String enter (const juce::String& label)
    {
        // A juce::Value tells its listeners asynchronously, and only if the value really changed.
        // Without the drain the text returned would be the one just typed, not the editor's
        // answer.
        editor->getTextValue().setValue (label);
        lyrevale::test::drainPostedMessages();
        return editor->getTextValue().toString();
    }

    // Returns void because ASSERT_NE needs it. A button that is not found therefore ends this
    // helper but not the test that called it.
    void click (GroupToggleButtons& group, const juce::String& id)
    {
        auto* button = group.findButton (id);
        ASSERT_NE (button, nullptr) << id;
        // triggerClick only posts the click, so the drain is what carries it out.
        button->triggerClick();
        lyrevale::test::drainPostedMessages();
    }

    /** The ids of the buttons that are on, group by group. */
    juce::String onButtons()
    {
        // For C:7(b9) the result is "C|maj|7|b9|none". A button with an empty id reads "none",
        // whereas a group with no button on leaves nothing between its bars, as the alterations do
        // in "C|maj|none||none".
        juce::StringArray groups;

        for (auto* group : { &editor->getRootButtons(), &editor->getBaseButtons(), &editor->getExtendedFormButtons(),
                             &editor->getExtensionButtons(), &editor->getBassButtons() })
        {
            juce::StringArray on;
            for (auto* button : group->getButtons())
                if (button->getToggleState())
                    on.add (button->getComponentID().isEmpty() ? "none" : button->getComponentID());
            groups.add (on.joinIntoString (","));
        }

        return groups.joinIntoString ("|");
    }

    juce::String takeChordNotesOn() { return lyrevale::test::takeChordNotesOn (pianoBar); }

    juce::UndoManager undo;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    ChordsDataModel chords;
    // Declared last, so it is destroyed before the models it shows.
    std::unique_ptr<ChordLabelEditor> editor;
};
} // namespace chord_label_editor_tests

using chord_label_editor_tests::ChordEditorRig;

TEST_F (ChordEditorRig, LaysItsGroupsOutAtTheirFixedSizes)
{
    // The columns stand 15 pixels apart: the root group ends at 10 + 84 = 94 and the base group
    // starts at 109. The two groups in the middle column share the height of the others, 150 + 6 +
    // 121 = 277.
    EXPECT_EQ (editor->getRootButtons().getBounds(), juce::Rectangle<int> (10, 10, 84, 277));
    EXPECT_EQ (editor->getBaseButtons().getBounds(), juce::Rectangle<int> (109, 10, 70, 277));
    EXPECT_EQ (editor->getExtendedFormButtons().getBounds(), juce::Rectangle<int> (194, 10, 192, 150));
    EXPECT_EQ (editor->getExtensionButtons().getBounds(), juce::Rectangle<int> (194, 166, 192, 121));
    EXPECT_EQ (editor->getBassButtons().getBounds(), juce::Rectangle<int> (401, 10, 84, 277));
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 495, 319));
    // The preferred height is 10 more than the editor's own height of 319.
    EXPECT_EQ (editor->getPreferredSize(), juce::Point<int> (495, 329));
}

TEST_F (ChordEditorRig, TypedLabelsAreShownOnTheButtonsAndWrittenBackNormalised)
{
    struct Case
    {
        const char *typed, *buttons, *written;
    };

    // In "C:maj/3" the third of C lights the E button, and the bass is still written back as a
    // degree. A label that names no quality shows "maj", which is written as nothing after the
    // colon.
    const Case cases[] = {
        { "nc", "none|maj|none||none", "N" },
        { "N.C.", "none|maj|none||none", "N" },
        { "C:maj", "C|maj|none||none", "C:" },
        { "C:min7", "C|min|7||none", "C:m7" },
        { "C:b9", "C|maj|7|b9|none", "C:7(b9)" },
        { "C:#11", "C|maj|9|#11|none", "C:9(#11)" },
        { "C:b13", "C|maj|11|b13|none", "C:11(b13)" },
        { "C:maj/3", "C|maj|none||E", "C:/3" },
        { "C:maj/C", "C|maj|none||none", "C:" },
        { "%", "%|maj|none||none", "%" },
    };

    // The rows share one editor, so each also checks that nothing is left over from the row
    // before: b13 has to go off again for "C:maj/3".
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (enter (c.typed), juce::String (c.written));
        EXPECT_EQ (onButtons(), juce::String (c.buttons));
    }

    // No chord and the repeat sign leave only the root group working.
    enter ("%");
    EXPECT_FALSE (editor->getBaseButtons().getButtons()[0]->isEnabled());
    EXPECT_FALSE (editor->getBassButtons().getButtons()[0]->isEnabled());
    EXPECT_TRUE (editor->getRootButtons().getButtons()[0]->isEnabled());

    // A root that is no note shows "none" and writes nothing back.
    EXPECT_EQ (enter ("Hm7"), "Hm7");
    EXPECT_EQ (onButtons(), "none|maj|none||none");
    EXPECT_FALSE (editor->getExtendedFormButtons().getButtons()[1]->isEnabled());

    // Also after a chord with free text: clearing the Other field is no edit of the user's.
    for (const char* label : { "Intro", "%", "N" })
    {
        SCOPED_TRACE (label);
        // The free text must be in place first, or there would be nothing to clear.
        ASSERT_EQ (enter ("G:7~omit3"), "G:7~omit3");
        EXPECT_EQ (enter (label), juce::String (label));
        EXPECT_EQ (editor->getOtherEditor().getText(), "");
    }
}

TEST_F (ChordEditorRig, ClicksComposeTheLabelThroughTheSongsTransposition)
{
    // Stored C is shown as D. Clicks go the other way: the A clicked as bass below is G in the
    // stored chord, the fifth of C, hence "/5".
    chords.setUserTranspose (2, nullptr);
    enter ("C:maj");
    EXPECT_EQ (onButtons(), "D|maj|none||none") << "shown as the lane shows it";

    click (editor->getBaseButtons(), "min");
    EXPECT_EQ (editor->getTextValue().toString(), "C:m") << "the click is transposed back";

    click (editor->getExtendedFormButtons(), "7");
    click (editor->getExtensionButtons(), "b9");
    click (editor->getBassButtons(), "A");
    EXPECT_EQ (editor->getTextValue().toString(), "C:m7(b9)/5");
    EXPECT_EQ (onButtons(), "D|min|7|b9|A");

    // The empty id is the "none" button of the root group. Choosing it drops quality, extension,
    // alterations and bass from the label.
    click (editor->getRootButtons(), "");
    EXPECT_EQ (editor->getTextValue().toString(), "N");
}

TEST_F (ChordEditorRig, FreeTextDisablesTheAlterations)
{
    enter ("G:7(b9)");
    auto& alterations = editor->getExtensionButtons();
    EXPECT_TRUE (alterations.findButton ("b9")->getToggleState());

    // The second argument makes the field notify its listeners, as typing would.
    editor->getOtherEditor().setText ("omit3", true);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getTextValue().toString(), "G:7~omit3") << "free text replaces the alterations";
    EXPECT_FALSE (alterations.findButton ("b9")->isEnabled());

    // Written back, the free text clears the alterations.
    EXPECT_EQ (enter ("G:7(b9)~omit3"), "G:7~omit3");
    EXPECT_FALSE (alterations.findButton ("b9")->getToggleState());

    // Clearing the free text also removes the "~". The alteration it replaced does not come back:
    // the label is "G:7", not "G:7(b9)".
    editor->getOtherEditor().setText ({}, true);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getTextValue().toString(), "G:7");
    EXPECT_TRUE (alterations.findButton ("b9")->isEnabled());
}

TEST_F (ChordEditorRig, ANewKeyOrTranspositionMovesTheButtonsButLeavesTheChordAsItIs)
{
    // A key found by the analysis, or a transposition, while the chord's popup is open: what the
    // popup shows follows, but the chord is only written when the user changes it.
    enter ("C:m");
    const auto chord = enter ("Db:7");
    ASSERT_EQ (chord, "Db:7");

    loadKey ("E");
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getTextValue().toString(), chord) << "not respelled C#";
    // Button ids use sharps whatever the spelling, so Db is the button "C#".
    EXPECT_EQ (onButtons(), "C#|maj|7||none");

    chords.setUserTranspose (2, nullptr);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getTextValue().toString(), chord);
    EXPECT_EQ (onButtons(), "D#|maj|7||none") << "shown as the lane shows it";

    click (editor->getBaseButtons(), "min");
    // Only the ending is checked, which leaves the spelling of the root open now that the key is
    // E.
    EXPECT_TRUE (editor->getTextValue().toString().endsWith (":m7")) << "a click writes the chord";
}

TEST_F (ChordEditorRig, NoteButtonsAreSpelledForTheSongKeyAndTheChord)
{
    // The button is found by its fixed id "A#"; only its text follows the key.
    loadKey ("F");
    enter ("C:maj");
    EXPECT_EQ (editor->getRootButtons().findButton ("A#")->getButtonText(), "Bb");

    loadKey ("G");
    // The root buttons follow the song key, G major with its sharp. The bass buttons follow the
    // chord, and G minor has B flat and E flat.
    enter ("G:min");
    EXPECT_EQ (editor->getRootButtons().findButton ("A#")->getButtonText(), "A#");
    EXPECT_EQ (editor->getBassButtons().findButton ("A#")->getButtonText(), "Bb");
    EXPECT_EQ (editor->getBassButtons().findButton ("D#")->getButtonText(), "Eb");
}

TEST_F (ChordEditorRig, PlaysEachChangedChordOnlyWhenAskedTo)
{
    enter ("C:maj");
    // Called to discard the notes collected so far, so that the next call reports only those of
    // the click.
    takeChordNotesOn();
    click (editor->getBaseButtons(), "min");
    EXPECT_EQ (takeChordNotesOn(), "") << "ChordEdAutoPlay is off by default";

    // The synchronous notification lets the setting be stored before the next line reads it.
    editor->getAutoPlayToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (context.settings->getChordEdAutoPlay());

    // With the piano's sound on a device, as in the running program.
    lyrevale::test::FakeAudioHardware hardware ({ { "Speakers", 2 } });
    AudioEngine engine (hardware.makeDeviceTypes());
    ASSERT_TRUE (engine.openAudioDevice (nullptr));
    synthFactory.setFormatManager (&engine.getFormatManager());
    pianoBar.setDeviceManager (*engine.getDeviceManager());
    ASSERT_TRUE (pianoBar.isAudioAttached());
    ChordTrackPianoSource songChords (chords);
    pianoBar.setChordSource (&songChords);

    // The chord is minor at this point, so the click really changes the label.
    click (editor->getBaseButtons(), "maj");
    EXPECT_EQ (editor->getTextValue().toString(), "C:");
    EXPECT_FALSE (takeChordNotesOn().isEmpty());

    // The same label again plays nothing.
    enter ("C:");
    EXPECT_EQ (takeChordNotesOn(), "");

    // The engine and songChords are locals and die before the fixture does. The editor therefore
    // goes first, and the piano bar and the synth factory are then pointed back at the fixture's
    // own chord source and format manager.
    editor.reset();
    pianoBar.setChordSource (&lane);
    pianoBar.releaseSynths();
    synthFactory.setFormatManager (&formats);
}
