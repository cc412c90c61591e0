/*
 * Checks the note editor's toolbar in three layers. The static arrange picks the buttons that fit
 * a width and places them, and the static enablementFor turns an editor state into enabled flags;
 * both run without a component. The live toolbar then combines them: it asks editorStateProvider
 * for the state whenever it refreshes, and sets the enabled flags and ticks from the answer. The
 * last test changes a PitchDataModel and expects that refresh to happen by itself. One further
 * test paints a single icon button and reads its pixels.
 */
#include "TimelineRig.h"
#include "document/Identifiers.h"
#include "transcription/PitchDataModel.h"
#include "ui/workspace/NoteEditorToolbar.h"

#include <gtest/gtest.h>

namespace
{
using NET = NoteEditorToolbar;

// Gives the indices in ascending order. The vectors are compared element by element, so the
// expected lists have to be written in the order of the button enum.
std::vector<int> visibleButtons (const NET::Arrangement& arrangement)
{
    std::vector<int> result;
    for (int i = 0; i < NET::numButtons; ++i)
        if (arrangement.visible[(size_t) i])
            result.push_back (i);
    return result;
}
} // namespace

TEST (NoteEditorToolbar, TheWidestArrangementThatFitsIsChosen)
{
    const std::vector<int> all { NET::smart,       NET::split,  NET::remove, NET::edit,    NET::quantizeStarts,
                                 NET::quantizeDurations, NET::join, NET::legato, NET::fixedLength, NET::actions,
                                 NET::help };
    // Edit is the first to go when space runs out, which saves its 24 px and a gap of 2: 354 - 26
    // = 328.
    const std::vector<int> allButEdit { NET::smart,  NET::split,  NET::remove,      NET::quantizeStarts, NET::quantizeDurations,
                                        NET::join,   NET::legato, NET::fixedLength, NET::actions,        NET::help };

    struct Case
    {
        int width;
        std::vector<int> buttons;
        int preferred;
    };
    // Each arrangement is tried at the smallest width that holds it and one pixel below, where the
    // next one takes over. The narrower sets are not always subsets of the wider: at 121 the tools
    // disappear, while Actions and Help come back. Edit, Actions and Help need 24 + 2 + 66 + 2 +
    // 24 = 118.
    const Case cases[] = {
        { 1000, all, 354 },
        { 354, all, 354 },
        { 353, allButEdit, 328 },
        { 328, allButEdit, 328 },
        { 327, { NET::smart, NET::split, NET::remove, NET::edit }, 122 },
        { 122, { NET::smart, NET::split, NET::remove, NET::edit }, 122 },
        { 121, { NET::edit, NET::actions, NET::help }, 118 },
        { 118, { NET::edit, NET::actions, NET::help }, 118 },
        { 117, { NET::actions, NET::help }, 92 },
        { 92, { NET::actions, NET::help }, 92 },
        { 91, { NET::help }, 24 },
        { 24, { NET::help }, 24 },
        { 23, {}, 0 },
        { 0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        const auto arrangement = NET::arrange (c.width, 28, true);
        EXPECT_EQ (visibleButtons (arrangement), c.buttons) << "width " << c.width;
        EXPECT_EQ (arrangement.width, c.preferred) << "width " << c.width;

        // The buttons fill the arrangement's width, except the tool group's trailing margin of 10.
        int right = 0;
        // With no buttons the loop does not run and right stays 0, which matches the preferred
        // width of 0.
        for (auto index : c.buttons)
            right = juce::jmax (right, arrangement.bounds[(size_t) index].getRight());
        EXPECT_EQ (right, c.preferred == 122 ? 112 : c.preferred) << "width " << c.width;
    }

    EXPECT_TRUE (visibleButtons (NET::arrange (1000, 28, false)).empty()) << "nothing while inactive";
    EXPECT_EQ (NET::arrange (1000, 28, false).width, 0);
}

TEST (NoteEditorToolbar, ButtonsAndSeparatorsArePlacedFromTheLeft)
{
    // At a height of 30 the 24 px buttons are centred, hence y = 3. Neighbours are 2 px apart, and
    // a group margin adds 10: Edit ends at 24, so Smart starts at 24 + 2 + 10 = 36. Remove ends at
    // 112, so the next group starts at 124.
    const auto full = NET::arrange (354, 30, true);
    EXPECT_EQ (full.bounds[NET::edit], juce::Rectangle<int> (0, 3, 24, 24));
    EXPECT_EQ (full.bounds[NET::smart], juce::Rectangle<int> (36, 3, 24, 24));
    EXPECT_EQ (full.bounds[NET::split], juce::Rectangle<int> (62, 3, 24, 24));
    EXPECT_EQ (full.bounds[NET::remove], juce::Rectangle<int> (88, 3, 24, 24));
    EXPECT_EQ (full.bounds[NET::quantizeStarts], juce::Rectangle<int> (124, 3, 28, 24));
    EXPECT_EQ (full.bounds[NET::actions], juce::Rectangle<int> (262, 3, 66, 24));
    EXPECT_EQ (full.bounds[NET::help], juce::Rectangle<int> (330, 3, 24, 24));
    // The first margin runs from 26 to 36, so its line is at 31; the second starts at 112, so its
    // line is at 117.
    EXPECT_EQ (full.firstSeparator, 31) << "5 pixels into the margin before the tools";
    EXPECT_EQ (full.secondSeparator, 117) << "5 pixels into the margin after the tools";

    // One pixel too narrow for Edit. The leading margin of 10 remains, Remove then ends at 86, and
    // the separator follows at 91.
    const auto noEdit = NET::arrange (353, 30, true);
    EXPECT_EQ (noEdit.bounds[NET::smart].getX(), 10);
    EXPECT_EQ (noEdit.firstSeparator, -1) << "no separator without Edit";
    EXPECT_EQ (noEdit.secondSeparator, 91);

    // At 18 px, less than a button's 24, the height shrinks and y stays at 0, while the width
    // remains 24.
    const auto low = NET::arrange (354, 18, true);
    EXPECT_EQ (low.bounds[NET::help], juce::Rectangle<int> (330, 0, 24, 18)) << "a low toolbar gets buttons of its height";

    // 60 px is less than the 92 that Actions and Help need together, so Help is left alone; -1
    // stands for no separator.
    const auto helpOnly = NET::arrange (60, 24, true);
    EXPECT_EQ (helpOnly.bounds[NET::help], juce::Rectangle<int> (0, 0, 24, 24));
    EXPECT_EQ (helpOnly.firstSeparator, -1);
    EXPECT_EQ (helpOnly.secondSeparator, -1);
}

TEST (NoteEditorToolbar, TheNoteEditorsStateEnablesTheButtons)
{
    // The state in which every button is enabled. The copies below each clear one flag, so a
    // difference in the table comes from that flag alone.
    NET::EditorState editing;
    editing.pitchViewerExists = editing.pitchMode = editing.editMode = editing.anyGroupShowsMidi = true;
    editing.canSplit = true;

    auto drumLayer = editing;
    drumLayer.canSplit = false;
    auto notPitchMode = editing;
    notPitchMode.pitchMode = false;
    auto noMidi = editing;
    noMidi.anyGroupShowsMidi = false;
    auto notEditing = editing;
    notEditing.editMode = false;

    struct Case
    {
        const char* what;
        NET::EditorState state;
        bool active;
        bool edit, smart, split, remove, actions, help;
    };
    // The conditions build on each other. Without pitch mode even Help is off; without MIDI only
    // Help remains; outside edit mode Edit joins it, since it is needed to enter the mode. A drum
    // layer loses Split alone. An inactive toolbar disables everything, whatever the state says.
    const Case cases[] = {
        { "editing", editing, true, true, true, true, true, true, true },
        { "a drum layer", drumLayer, true, true, true, false, true, true, true },
        { "not in pitch mode", notPitchMode, true, false, false, false, false, false, false },
        { "no group showing MIDI", noMidi, true, false, false, false, false, false, true },
        { "not in edit mode", notEditing, true, true, false, false, false, false, true },
        { "inactive", editing, false, false, false, false, false, false, false },
        { "no note editor", {}, true, false, false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto e = NET::enablementFor (c.state, c.active);
        EXPECT_EQ (e.edit, c.edit) << c.what;
        EXPECT_EQ (e.smart, c.smart) << c.what;
        EXPECT_EQ (e.split, c.split) << c.what;
        EXPECT_EQ (e.remove, c.remove) << c.what;
        EXPECT_EQ (e.actions, c.actions) << c.what;
        EXPECT_EQ (e.help, c.help) << c.what;
    }
}

TEST (NoteEditorToolbar, EverythingIsGreyedOutWithoutANoteEditorAndTheEditToggleMirrorsTheMode)
{
    lyrevale::test::TimelineRig rig;
    NoteEditorToolbar toolbar;
    toolbar.active = true;
    toolbar.setBounds (0, 0, 400, 28);
    // No editorStateProvider is set yet, and the toolbar has to treat that like a missing note
    // editor. The width of 400 is above 354, so all the buttons are placed and Edit is visible
    // though disabled.
    toolbar.refreshState();

    for (int i = 0; i < NET::numButtons; ++i)
        EXPECT_FALSE (toolbar.getButton ((NET::ButtonIndex) i).isEnabled()) << toolbar.getButton ((NET::ButtonIndex) i).getName();
    EXPECT_TRUE (toolbar.getButton (NET::edit).isVisible());

    NET::EditorState state;
    state.pitchViewerExists = state.pitchMode = true;
    state.editMode = true;
    state.mouseTool = 2;
    // Captures state by reference, so later changes to it reach the toolbar at the next refresh
    // without setting the provider again.
    toolbar.editorStateProvider = [&] { return state; };
    toolbar.refreshState();
    EXPECT_TRUE (toolbar.getButton (NET::edit).getToggleState()) << "no group shows MIDI, yet the toggle shows the mode";
    EXPECT_FALSE (toolbar.getButton (NET::edit).isEnabled());
    EXPECT_TRUE (toolbar.getButton (NET::remove).getToggleState()) << "the current tool is ticked";
    EXPECT_FALSE (toolbar.getButton (NET::smart).getToggleState());

    state.mouseTool = 0;
    // Enough to move the tick after a change of tool; a full refreshState is not needed.
    toolbar.refreshToolButtons();
    EXPECT_TRUE (toolbar.getButton (NET::smart).getToggleState());
    EXPECT_FALSE (toolbar.getButton (NET::remove).getToggleState()) << "the radio group turns the others off";
}

TEST (NoteEditorToolbar, IconsTakeTheThemesColourAndKeepTheirGreenWhenOn)
{
    lyrevale::test::TimelineRig rig;
    // A white square that fills the whole icon, so the pixel read at the centre is certain to lie
    // on the drawing and shows the tint.
    NoteToolbarIconButton button ("Smart", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                                            "<rect x=\"0\" y=\"0\" width=\"24\" height=\"24\" fill=\"#ffffff\"/></svg>",
                                  "tip");
    ASSERT_TRUE (button.hasImage());
    button.setBounds (0, 0, 24, 24);

    auto centre = [&]
    {
        // A new, cleared image for each call, so nothing from an earlier paint shows through and
        // the alpha read is the button's own.
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, true);
        return image.getPixelAt (12, 12);
    };

    const auto themeColour = juce::Colour (0xff8080ff);
    rig.lookAndFeel.setColour (ThemeColours::onControlBar, themeColour);
    // LookAndFeel::setColour does not notify components, so the change is sent by hand; the button
    // picks up its new tint from it.
    button.sendLookAndFeelChange();
    EXPECT_EQ (button.getTint(), themeColour.darker (0.18f));
    EXPECT_EQ (centre(), themeColour.darker (0.18f));

    rig.lookAndFeel.setColour (ThemeColours::onControlBar, juce::Colours::orange);
    button.sendLookAndFeelChange();
    EXPECT_EQ (centre(), juce::Colours::orange.darker (0.18f)) << "a new theme recolours the icon";

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centre(), juce::Colour (20, 176, 49)) << "on, it is green";

    button.setEnabled (false);
    // 255 * 0.28 is 71.4, which no 8-bit alpha can hold, hence the tolerance.
    EXPECT_NEAR (centre().getAlpha(), 255 * 0.28f, 1.5f) << "disabled, faint";

    EXPECT_EQ (NoteToolbarIconButton::getImageArea ({ 0, 0, 30, 30 }), juce::Rectangle<float> (4.5f, 4.5f, 21.0f, 21.0f));
    EXPECT_EQ (NoteToolbarIconButton::getImageArea ({ 0, 0, 24, 24 }), juce::Rectangle<float> (3.5f, 3.5f, 17.0f, 17.0f));
    // Two insets of 3.5 make 7, more than the 5 px available, so the size is held at 0 instead of
    // becoming -2.
    EXPECT_EQ (NoteToolbarIconButton::getImageArea ({ 0, 0, 5, 5 }), juce::Rectangle<float> (3.5f, 3.5f, 0.0f, 0.0f));
}

// The buttons follow the pitch model at once: a group's MIDI layer shown or hidden, the editing
// instrument and the MIDI edit mode, without waiting for the command states to be refreshed.
TEST (NoteEditorToolbar, ThePitchModelsChangesRefreshTheButtons)
{
    lyrevale::test::TimelineRig rig;
    // Declared before the toolbar, whose provider keeps a reference to it, so that it outlives the
    // toolbar.
    PitchDataModel pitch;
    rig.context.store.add (pitch);
    pitch.addGroup ("vocals", "Vocals", true, false, false);
    ASSERT_EQ (pitch.getNumGroups(), 1);

    NoteEditorToolbar toolbar;
    toolbar.active = true;
    toolbar.setBounds (0, 0, 400, 28);
    toolbar.editorStateProvider = [&pitch]
    {
        NET::EditorState state;
        state.pitchViewerExists = state.pitchMode = true;
        state.editMode = (bool) pitch.getState()[IDs::MidiEditMode];
        // Group 0 is the vocals group added above, and layer 2 is its MIDI layer, the one shown
        // and hidden below.
        state.anyGroupShowsMidi = pitch.hasGroupData (0, 2);
        return state;
    };
    // The only refresh this test asks for. Every later change of the buttons has to come from the
    // toolbar reacting to the model.
    toolbar.refreshState();
    ASSERT_FALSE (toolbar.getButton (NET::edit).isEnabled());

    pitch.setLayerVisible (0, 2, true);
    EXPECT_TRUE (toolbar.getButton (NET::edit).isEnabled()) << "a group shows its MIDI notes";
    EXPECT_FALSE (toolbar.getButton (NET::smart).isEnabled());

    pitch.getState().setProperty (IDs::MidiEditMode, true, nullptr);
    pitch.setEditingInstrument ("vocals");
    EXPECT_TRUE (toolbar.getButton (NET::smart).isEnabled()) << "in edit mode";
    EXPECT_TRUE (toolbar.getButton (NET::edit).getToggleState());

    // The edit mode is still on here; hiding the only MIDI layer is enough to disable Edit.
    pitch.setLayerVisible (0, 2, false);
    EXPECT_FALSE (toolbar.getButton (NET::edit).isEnabled());
}
