/*
 * Checks how the horizontal piano bar lays out, paints and lights its keys. The layout and colour
 * tests build a bar over a PianoBarDataModel alone, then read key geometry or single pixels of a
 * snapshot; later tests add a PitchDataModel, whose notes reach the model's keyColours through a
 * pitch source, and the keyboard reads that array. Tests that load a theme first make a
 * look-and-feel of their own the default and set the default back to nullptr at the end, because
 * it is shared by the whole process. Models are declared before the bars that use them, so they
 * are destroyed after them.
 */
#include "ui/pitchviewer/PianoBarHorizontal.h"

#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "models/ChordsDataModel.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"
#include "ui/pitchviewer/PitchPianoSource.h"

#include <gtest/gtest.h>

namespace
{
/** The piano bar 1000 x 64 over a piano model of its own, drawn in a built-in theme. */
struct PianoBarTest : ::testing::Test
{
    PianoBarTest()
    {
        bar.setBounds (0, 0, 1000, 64);
        container.addAndMakeVisible (bar);
        container.setBounds (bar.getBounds());
    }

    juce::Image snapshot (const juce::String& name)
    {
        // The container is drawn at scale 1 and the bar sits at its origin, so a pixel of the
        // image has the same coordinates as a point in the bar. The PNG is written for viewing;
        // the assertions read the returned image.
        auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image, "pitchviewer/Piano bar - " + name + ".png");
        return image;
    }

    /** The centre of a key's area, in the bar's coordinates, a little above the key's foot. */
    juce::Point<int> keyPoint (int note, float fromBottom)
    {
        auto& keyboard = bar.getKeyboard();
        // getRectangleForKey answers in the keyboard's own coordinates, so the keyboard's position
        // is added to get the bar's. A black key's area ends at its own shorter foot, so
        // fromBottom counts up from there and not from the foot of the white keys.
        const auto area = keyboard.getRectangleForKey (note);
        return { keyboard.getX() + juce::roundToInt (area.getCentreX()),
                 keyboard.getY() + juce::roundToInt (area.getBottom() - fromBottom) };
    }

    lyrevale::test::TestAppContext context;
    PianoBarDataModel model;
    int midiSettingsShown = 0;
    // The callback captures this and raises the counter declared just above it, so the counter is
    // ready before the bar can call it. The container comes last and is destroyed first; a JUCE
    // component does not delete its children, so the bar is left for its own destructor.
    PianoBarHorizontal bar { model, [this] { ++midiSettingsShown; } };
    juce::Component container;
};
} // namespace

TEST_F (PianoBarTest, EightyEightKeysCentredInTheFrameWithTheOptionsButtonBesideThem)
{
    auto& keyboard = bar.getKeyboard();
    EXPECT_EQ (keyboard.getRangeStart(), 21);
    EXPECT_EQ (keyboard.getRangeEnd(), 108);
    EXPECT_FALSE (keyboard.getWantsKeyboardFocus()) << "the keys never take the commands' keys";

    const auto width = juce::roundToInt (keyboard.getTotalKeyboardWidth());
    // 2 px stay free above and below: 64 - 4 = 60. The keys are centred in 996 px, not 1000, which
    // leaves 4 px more at the right: a width of 900 would run from 48 to 948, with 52 px beside
    // it. The options button starts 2 px after the last key.
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> ((996 - width) / 2, 2, width, 60));
    EXPECT_EQ (bar.getOptionsButton().getBounds(), juce::Rectangle<int> (keyboard.getRight() + 2, 0, 20, 16));
}

TEST_F (PianoBarTest, ANarrowBarNarrowsTheKeysSoThatEveryKeyAndTheOptionsButtonStayInside)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    auto& keyboard = bar.getKeyboard();
    const auto usualKeyWidth = keyboard.getKeyWidth();

    // 1000 comes last: after 600 and 500 the keys must return to exactly the width read above, so
    // narrowing may not add up from one resize to the next.
    for (const auto width : { 600, 500, 1000 })
    {
        SCOPED_TRACE (width);
        bar.setBounds (0, 0, width, 64);
        container.setBounds (bar.getBounds());
        EXPECT_GE (keyboard.getX(), 2);
        EXPECT_LE (keyboard.getRight(), width - 2);
        EXPECT_GE (keyboard.getRectangleForKey (21).getX(), 0.0f) << "A0 shows";
        // Key edges are floats while the component's width is whole, so the last key may pass the
        // edge by up to half a pixel through rounding.
        EXPECT_LE (keyboard.getRectangleForKey (108).getRight(), (float) keyboard.getWidth() + 0.5f) << "C8 shows";
        EXPECT_TRUE (bar.getLocalBounds().contains (bar.getOptionsButton().getBounds())) << "the options can be opened";
        if (width == 1000)
        {
            EXPECT_EQ (keyboard.getKeyWidth(), usualKeyWidth) << "keys keep their width where they fit";
        }
    }

    bar.setBounds (0, 0, 600, 64);
    container.setBounds (bar.getBounds());
    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        container.sendLookAndFeelChange();
        snapshot (juce::String ("narrow - ") + themeName);
    }

    // lookAndFeel is a local and the fixture's components outlive it. The default is therefore
    // reset while it still exists, and the components are told to take up the new default.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    container.sendLookAndFeelChange();
}

TEST_F (PianoBarTest, LitKeysShowTheirColourAndAPressedKeyItsStrip)
{
    // The themes go to a look-and-feel of this test's own, so the tests after it find the usual one.
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        container.sendLookAndFeelChange();

        const auto lit = juce::Colour (0xff20c040);
        // A default Colour, which is transparent, marks an unlit key. The model is shared by both
        // passes, so the array is cleared before the two keys are set.
        model.keyColours.fill (juce::Colour());
        model.keyColours[60] = lit;  // C4, a white key
        model.keyColours[61] = lit;  // C#4, a black key
        model.keyboardState.noteOn (1, 64, 1.0f); // E4, pressed and not lit
        model.keyboardState.noteOn (1, 60, 1.0f); // C4, pressed and lit
        bar.getKeyboard().setNoteColours (model.keyColours.data());

        const auto image = snapshot (themeName);
        const auto frame = ThemeColours::find (bar, ThemeColours::surface1);
        const auto keyDown = bar.getKeyboard().findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);

        EXPECT_EQ (image.getPixelAt (0, 30), frame) << themeName << ": the frame";
        EXPECT_EQ (image.getPixelAt (5, 30), frame) << themeName << ": the margin beside the keys";

        // Three heights separate the parts of a key: 30 px up is the body of a white key, 2 px up
        // is inside the strip at the foot of a pressed one, and 25 px up from a black key's own
        // foot is inside that key.
        const auto c4Body = keyPoint (60, 30.0f), c4Strip = keyPoint (60, 2.0f), black = keyPoint (61, 25.0f);
        EXPECT_EQ (image.getPixelAt (c4Body.x, c4Body.y), lit) << themeName << ": a lit, pressed key shows its colour";
        EXPECT_NE (image.getPixelAt (c4Strip.x, c4Strip.y), lit) << themeName << ": and its pressed strip";
        EXPECT_EQ (image.getPixelAt (black.x, black.y), lit) << themeName << ": a lit black key";

        // Pressed and not lit: the key-down colour over the whole key; an untouched key differs.
        const auto e4 = keyPoint (64, 30.0f), g4 = keyPoint (67, 30.0f);
        EXPECT_NE (image.getPixelAt (e4.x, e4.y), image.getPixelAt (g4.x, g4.y)) << themeName;
        EXPECT_FALSE (keyDown.isTransparent()) << themeName;

        // The keyboard state outlives the pass; without the release, the notes would still be held
        // when the next theme starts.
        model.keyboardState.allNotesOff (1);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    container.sendLookAndFeelChange();
}

TEST_F (PianoBarTest, TheKeysOwnColoursFollowTheModel)
{
    model.keyColours.fill (juce::Colour());
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (60));

    // Written straight into the array with no notice to the keyboard, which must see it on the
    // next query. A copy taken earlier would still be unlit.
    model.keyColours[60] = juce::Colours::red;
    EXPECT_TRUE (bar.getKeyboard().isHighlighted (60)) << "the keyboard reads the model's colours";
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (59));
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (128)) << "no key past the MIDI range";

    // Null is a valid argument and disconnects the colours, although the model's entry for key 60
    // is still red.
    bar.getKeyboard().setNoteColours (nullptr);
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (60)) << "without colours no key is lit";
}

TEST_F (PianoBarTest, TheOptionsSetTheVolumeAndTheExternalKeyboardAndOpenTheMidiSettings)
{
    MidiKeyboardOptionsComponent options (model, [this] { ++midiSettingsShown; });
    int width = 0, height = 0;
    options.getIdealSize (width, height);
    EXPECT_EQ (width, 240);
    EXPECT_EQ (height, 118);

    // No messages are pumped before the check, so the value must reach the property during
    // setValue itself. The tolerance also needs the property to keep the double: 0.4 as a float is
    // off by about 6e-9, more than 1e-9.
    options.getVolumeSlider().setValue (0.4);
    EXPECT_NEAR ((double) model.keyboard.getProperty (IDs::PB_Volume), 0.4, 1.0e-9);

    // The new state is taken as the opposite of the present one, whatever that is, because a JUCE
    // button sends no notification when its state does not change.
    const auto wasOn = model.useExtController.get();
    options.getExternalKeyboardToggle().setToggleState (!wasOn, juce::sendNotificationSync);
    EXPECT_EQ ((bool) model.settings.getProperty (IDs::PB_UseExtController), !wasOn);

    // triggerClick only posts the click, so the callback runs later, while the messages are pumped
    // below. The cast skips children of other types.
    for (auto* child : options.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->triggerClick();
    lyrevale::test::pumpMessagesUntil ([this] { return midiSettingsShown == 1; }, 10000);
    EXPECT_EQ (midiSettingsShown, 1);
}

TEST_F (PianoBarTest, OpeningTheOptionsLeavesAVolumeSetInTheMixerAsItIs)
{
    // The mixer's keyboard fader goes up to 2 and keeps any gain; the options' slider shows 0 to 1
    // in hundredths. Showing the slider changes nothing; moving it sets the volume.
    for (const auto volume : { 1.5f, 0.7071f })
    {
        SCOPED_TRACE (volume);
        // Either value would be changed by writing the slider's reading back: 1.5 would become 1,
        // and 0.7071 would become 0.71.
        model.setVolume (volume);
        MidiKeyboardOptionsComponent options (model, {});
        EXPECT_FLOAT_EQ (model.volume.get(), volume);
        EXPECT_FLOAT_EQ ((float) model.keyboard.getProperty (IDs::PB_Volume), volume);
        EXPECT_NEAR (options.getVolumeSlider().getValue(), juce::jmin (1.0f, volume), 0.01);

        // A change made elsewhere while the pop-up is open shows in it.
        model.setVolume (0.25f);
        EXPECT_NEAR (options.getVolumeSlider().getValue(), 0.25, 1.0e-9);
        options.getVolumeSlider().setValue (0.5, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (model.volume.get(), 0.5f);
    }
}

TEST (PianoBarDrumMarkers, ADrumGroupBeingEditedMarksExactlyTheNineDrumClassKeys)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    PianoBarDataModel model;
    PitchDataModel pitch;
    juce::ValueTree song ("PitchViewer");
    for (const auto* name : { "Drums", "keys" })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty (IDs::GroupName, name, nullptr);
        group.setProperty (IDs::PitchAlgoName, juce::String (name) == "Drums" ? "drums" : "general", nullptr);
        group.setProperty (IDs::ShowMidi, true, nullptr);
        song.appendChild (group, nullptr);
    }
    pitch.restoreFromSong (song);
    PianoBarHorizontal bar (model, {}, &pitch);
    bar.setBounds (0, 0, 1000, 64);
    auto& keyboard = bar.getKeyboard();

    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        bar.sendLookAndFeelChange();

        pitch.setEditingInstrument ("Drums");
        ASSERT_TRUE (keyboard.areDrumMarkersShown()) << themeName;
        const auto marker = PianoBarHorizontal::drumMarkerColourFor (pitch.getGroupColour (0));
        EXPECT_EQ (keyboard.getDrumMarkerColour(), marker);

        const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image, juce::String ("pitchviewer/Piano bar drum markers - ") + themeName + ".png");

        juce::Array<int> marked;
        for (int note = 21; note <= 108; ++note)
        {
            const auto area = keyboard.getRectangleForKey (note);
            const auto x = keyboard.getX() + juce::roundToInt (area.getCentreX());
            const auto y = keyboard.getY() + juce::roundToInt (area.getY()) + 2;
            if (image.getPixelAt (x, y) == marker)
                marked.add (note);
        }
        EXPECT_EQ (marked, juce::Array<int> ({ 36, 38, 42, 43, 46, 47, 49, 50, 51 })) << themeName;

        pitch.setEditingInstrument ("keys");
        EXPECT_FALSE (keyboard.areDrumMarkersShown()) << "a group that is not a drum group";
        // The edit goes back to Drums first, so the markers are shown again and the unknown name
        // is what has to take them away.
        pitch.setEditingInstrument ("Drums");
        pitch.setEditingInstrument ("nobody");
        EXPECT_FALSE (keyboard.areDrumMarkersShown()) << "a name without a group";
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (PianoBarDrumMarkers, OnlyAVeryLightGroupColourIsDarkenedForTheMarkers)
{
    // Brightness is the largest channel over 255. 230 / 255 is about 0.90, above the limit of 0.8,
    // so this colour is darkened by a tenth of its brightness, about 0.09, and its red falls to
    // about 210. 204 / 255 is exactly 0.8 and does not count as too light.
    const auto light = juce::Colour::fromRGB (230, 120, 40), edge = juce::Colour::fromRGB (204, 30, 30);
    EXPECT_EQ (PianoBarHorizontal::drumMarkerColourFor (light), light.darker (230.0f / 255.0f * 0.1f));
    EXPECT_NE (PianoBarHorizontal::drumMarkerColourFor (light), light);
    EXPECT_EQ (PianoBarHorizontal::drumMarkerColourFor (edge), edge) << "brightness exactly 0.8 is kept";
}

TEST (PianoBarPitchNotes, TheNotesOfAGroupWhoseMidiLayerShowsLightTheirKeysAtThePlayhead)
{
    lyrevale::test::TestAppContext context;
    PianoBarDataModel model;
    PitchDataModel pitch;
    // An invalid tree carries no groups; the model then holds the single group All at index 0,
    // which receives the results below.
    pitch.restoreFromSong ({});
    PianoBarHorizontal bar (model, {}, &pitch);

    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    for (auto [note, start, end] : { std::tuple { 60, 1.0f, 2.0f }, std::tuple { 64, 1.5f, 3.0f } })
    {
        auto event = std::make_unique<NoteEvent>();
        event->pitch = note;
        event->startTime = start;
        event->endTime = end;
        results->notes->events.push_back (std::move (event));
    }
    pitch.setResults ("All", results);
    pitch.setLayerVisible (0, 2, true);

    const auto colour = pitch.getGroupColour (0);
    struct Case
    {
        double time;
        bool c4, e4;
    };
    // A note no longer counts at its end time: at 1.7 both sound, at 2.5 only E4 is left, and at
    // 3.0, the end of E4, nothing is lit.
    for (const auto& c : { Case { 0.5, false, false }, Case { 1.2, true, false }, Case { 1.7, true, true },
                           Case { 2.5, false, true }, Case { 3.0, false, false } })
    {
        model.updatePitchDisplay (c.time, true);
        EXPECT_EQ (model.keyColours[60] == colour, c.c4) << c.time;
        EXPECT_EQ (model.keyColours[64] == colour, c.e4) << c.time;
        EXPECT_EQ (bar.getKeyboard().isHighlighted (60), c.c4) << c.time;
    }

    pitch.setLayerVisible (0, 2, false);
    model.updatePitchDisplay (1.7, true);
    EXPECT_FALSE (bar.getKeyboard().isHighlighted (60)) << "a hidden MIDI layer lights nothing";
}

TEST (PianoBarPitchNotes, AKeyboardMadeOverTheApplicationsGroupsLeavesThemInPlace)
{
    lyrevale::test::TestAppContext context;
    PianoBarDataModel model;
    PitchDataModel pitch;
    pitch.restoreFromSong ({});
    PitchPianoSource applicationGroups (pitch, model);

    {
        // The block ends the bar's life before the model is asked again. A bar that replaced the
        // source, or cleared it when destroyed, would fail one of the two checks.
        PianoBarHorizontal bar (model, {}, &pitch);
        EXPECT_EQ (model.getPitchSource(), &applicationGroups) << "one source, so no announcement arrives twice";
    }
    EXPECT_EQ (model.getPitchSource(), &applicationGroups) << "the groups stay with the piano bar once the keyboard goes";

    {
        PianoBarDataModel alone;
        PianoBarHorizontal bar (alone, {}, &pitch);
        EXPECT_NE (alone.getPitchSource(), nullptr) << "a keyboard without the application's groups brings its own";
    }
}

TEST (PianoBarPitchNotes, PitchedNotesLightTheKeysTheViewerShowsThemAtAfterATranspositionAndDrumsKeepTheirs)
{
    lyrevale::test::TestAppContext context;
    PianoBarDataModel model;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    PitchDataModel pitch;
    juce::ValueTree song ("PitchViewer");
    for (auto [name, algorithm] : { std::pair { "bass", "general" }, std::pair { "Drums", "drums" } })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty (IDs::GroupName, name, nullptr);
        group.setProperty (IDs::PitchAlgoName, algorithm, nullptr);
        song.appendChild (group, nullptr);
    }
    pitch.restoreFromSong (song);
    PitchPianoSource source (pitch, model, &chords);

    // The bass holds E2 (40), the drums a kick (36), both from 1 s to 2 s.
    for (auto [group, note] : { std::pair { "bass", 40 }, std::pair { "Drums", 36 } })
    {
        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        results->notes = std::make_shared<NoteEventList>();
        auto event = std::make_unique<NoteEvent>();
        event->pitch = note;
        event->startTime = 1.0f;
        event->endTime = 2.0f;
        results->notes->events.push_back (std::move (event));
        pitch.setResults (group, results);
        pitch.setLayerVisible (pitch.findGroupIndex (group), 2, true);
    }
    // The playhead stands at 1.5 s.
    TransportModel transport;
    transport.playheadTime = 1.5;
    // No call to updatePitchDisplay is made in this test. The model reads the time through this
    // pointer, and after setShown the keys at 1.5 are already lit.
    model.transport = &transport;
    model.setShown (true);

    const auto litKeys = [&model]
    {
        std::vector<int> keys;
        for (int note = 0; note < 128; ++note)
            if (model.keyColours[(size_t) note] != juce::Colour())
                keys.push_back (note);
        return keys;
    };

    EXPECT_EQ (litKeys(), (std::vector<int> { 36, 40 }));

    // The song played 2 semitones and an octave up: the bass sounds, and the viewer shows it, at
    // 40 + 14; the key lit follows at once, without waiting for the playhead.
    chords.setPitchChangesTranspose (true, nullptr);
    chords.setOctaveTranspose (1, nullptr);
    chords.setPitchTranspose (2, nullptr);
    EXPECT_EQ (source.getNoteTransposition(), 14);
    EXPECT_EQ (litKeys(), (std::vector<int> { 36, 54 })) << "the kick stays on its drum key";

    {
        AppLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // The bar is given no chord model, yet must show the transposed key: the model already has
        // a source, which the bar leaves in place, and that source knows the transposition.
        PianoBarHorizontal bar (model, {}, &pitch);
        bar.setBounds (0, 0, 1000, 64);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            AppTheme theme (true);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            bar.sendLookAndFeelChange();
            const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
            lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
            lyrevale::test::savePng (image, juce::String ("pitchviewer/Piano bar - transposed bass - ") + themeName + ".png");

            auto& keyboard = bar.getKeyboard();
            const auto keyAt = [&] (int note)
            {
                const auto area = keyboard.getRectangleForKey (note);
                return image.getPixelAt (keyboard.getX() + juce::roundToInt (area.getCentreX()),
                                         keyboard.getY() + juce::roundToInt (area.getBottom() - 20.0f));
            };
            EXPECT_EQ (keyAt (54), pitch.getGroupColour (0)) << themeName << ": F#3 lit in the bass colour";
            EXPECT_NE (keyAt (40), pitch.getGroupColour (0)) << themeName << ": E2 no longer";
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A transposition of the user's own counts; a pitch change that is not to move the notes does not.
    chords.setUserTranspose (-3, nullptr);
    // 14 - 3 = 11, and 40 + 11 = 51.
    EXPECT_EQ (litKeys(), (std::vector<int> { 36, 51 }));
    chords.setPitchChangesTranspose (false, nullptr);
    // The octave and the 2 semitones drop out and only the user's -3 is left: 40 - 3 = 37.
    EXPECT_EQ (litKeys(), (std::vector<int> { 36, 37 }));

    // A note moved off the keyboard lights nothing rather than a wrong key.
    chords.setUserTranspose (-45, nullptr);
    // 40 - 45 = -5, below the first MIDI note. It must be dropped before it is used as an index
    // into keyColours.
    EXPECT_EQ (litKeys(), (std::vector<int> { 36 }));
}
