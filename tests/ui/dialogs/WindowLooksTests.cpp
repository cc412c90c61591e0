// The windows and dialogs a user opens from the menus and the pages, each drawn in the dark "Prism"
// and the light "Lights" theme with a song's models in place; the pictures are left in
// test-output/windows for review. Each picture is checked as a user would look at it: it shows
// more than a flat colour, most of it is as dark or as light as its theme's surfaces, every label
// stands out from what is behind it, has the room for its text in one line and a glyph for each
// of its characters, and no control is cut off by the component that holds it.

#include "app/AboutWindow.h"
#include "app/KeyboardHelpWindow.h"
#include "document/MarkerLabelSet.h"
#include "drummidi/DrumMappingFixtures.h"
#include "library/LyricDataModel.h"
#include "library/PlaylistsDataModel.h"
#include "songsheet/musicxml/MusicXmlExportDialog.h"
#include "songsheet/SongSheetExportDialogs.h"
#include "songsheet/SongSheetFixture.h"
#include "songsheet/SongSheetOptionsDialog.h"
#include "songsheet/SongSheetViewer.h"
#include "support/ApplicationModels.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "transcription/PitchDataModel.h"
#include "ui/controls/ExportAudioDialog.h"
#include "ui/controls/GenerateStemsDialog.h"
#include "ui/controls/MixerComponent.h"
#include "ui/controls/MixPanel.h"
#include "ui/dialogs/AppUserDialogs.h"
#include "ui/dialogs/SimplifyChordOptions.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/drummidi/MappingEditorComponent.h"
#include "ui/library/FileBrowser.h"
#include "ui/library/KaraokeWindow.h"
#include "ui/library/LyricImportDialog.h"
#include "ui/library/LyricTitleAlbumArtistDialog.h"
#include "ui/library/PlaylistComponent.h"
#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/library/PlaylistSelectDialog.h"
#include "ui/library/SongInfoComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/markers/ChordLabelEditor.h"
#include "ui/markers/EditMarkerDialogWindow.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/LyricMarkerTrack.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/TimeSigEditor.h"
#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"
#include "ui/settings/ThemeSettings.h"
#include "ui/pitchviewer/panels/MidiExportGroup.h"
#include "ui/pitchviewer/panels/PitchesViewPanel.h"
#include "ui/tools/KeyTrainerDialog.h"
#include "ui/tools/MetronomeOptionsComponent.h"
#include "ui/tools/PhraseTrainerComponent.h"
#include "ui/widgets/SongInfoDialog.h"
#include "update/UpdateDialog.h"
#include "video/VideoPlayerWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using T = ThemeColours;

// Theme names as loadThemeFile takes them; they also end up in the picture file names.
constexpr const char* themes[] = { "Prism", "Lights" };

/** Swallows whatever a dialog hands back when it closes. */
struct Ignore
{
    // Taking any number and type of arguments lets one object serve as the callback of dialogs
    // with quite different signatures.
    template <typename... Args>
    void operator() (Args&&...) const
    {
    }
};

/** The most common colour within an area of a picture. */
juce::Colour dominant (const juce::Image& image, juce::Rectangle<int> area)
{
    // The map is ordered by ARGB value and max_element keeps the first maximum, so a tie goes to
    // the smallest value and the result is repeatable.
    std::map<juce::uint32, int> counts;
    // Clipping keeps the pixel reads inside the picture. An area wholly outside it leaves no
    // counts, and the result is then the default transparent colour.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    if (counts.empty())
        return {};
    return juce::Colour (std::max_element (counts.begin(), counts.end(),
                                           [] (auto& a, auto& b) { return a.second < b.second; })
                             ->first);
}

/** How far the area's most distant pixel is from its most common colour, in perceived brightness. */
float strongestContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    // Measuring from the area's own ground works for light text on dark and dark text on light
    // alike: ground 0.1 with text at 0.9 gives 0.8, and so does the reverse. An empty area gives
    // 0.
    const auto ground = dominant (image, area).getPerceivedBrightness();
    float strongest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = juce::jmax (strongest, std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - ground));
    return strongest;
}

// Counts the distinct colours on every second pixel of every second row, about a quarter of the
// picture. The result can fall short of the true count but not exceed it, which suits a test for a
// minimum.
int countColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

/** The outline the typeface draws for a character; a character it lacks gets its empty box. */
juce::String outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path outline;
    // A character for which the typeface returns no glyph leaves the path empty, so its outline is
    // the text of an empty path.
    if (!glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
    return outline.toString();
}

/** True when the font's typeface draws every character of the text with a glyph of its own rather
    than the empty box of a missing one. */
bool hasEveryCharacter (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    // U+E000 is a private-use code point that a text typeface normally has no glyph for, so its
    // outline serves as the sample of a missing character.
    const auto missing = outlineOf (*typeface, 0xe000);
    // Whitespace draws nothing and could match the sample if that is empty as well, so it is left
    // out of the comparison.
    for (auto character : text)
        if (!juce::CharacterFunctions::isWhitespace (character) && outlineOf (*typeface, character) == missing)
            return false;
    return true;
}

/** True when the component, drawn on its own, puts paint outside the area (its own coordinates),
    where its parent would cut it off. */
bool drawsOutside (juce::Component& component, juce::Rectangle<int> area)
{
    // Rendering the component without its parent shows the paint the parent would clip away. Its
    // children are drawn with it, so their paint counts too.
    const auto alone = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    // Alpha runs to 255, and a pixel has to exceed 40 to count, so faint edges outside the area
    // are tolerated.
    for (int y = 0; y < alone.getHeight(); ++y)
        for (int x = 0; x < alone.getWidth(); ++x)
            if (!area.contains (x, y) && alone.getPixelAt (x, y).getAlpha() > 40)
                return true;
    return false;
}

// Content of a viewport is scrolled, so being partly out of sight is normal there. The walk starts
// at the parent, so a viewport is not counted as being inside itself.
bool isInsideAViewport (const juce::Component& component)
{
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (dynamic_cast<const juce::Viewport*> (parent) != nullptr)
            return true;
    return false;
}

/** A page or an editor on the window background its window gives it. */
struct Host : juce::Component
{
    // The host takes its size from the content once, so the content must be sized before. It does
    // not own the content, which has to be declared first in order to outlive it.
    explicit Host (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        // Holds because paint fills the entire bounds; without that fill, old pixels could show
        // through.
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
};

/** The application's look-and-feel, the settings in a temporary folder, a song's models. */
struct WindowLooks : ::testing::Test
{
    // Runs after the members are built, so windows opened by the tests find this look-and-feel as
    // the default.
    WindowLooks() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    ~WindowLooks() override
    {
        // The order matters: dialogs may still use the theme, the models and the look-and-feel, so
        // they go first. The default is cleared before the lookAndFeel member is destroyed, which
        // would otherwise leave a dangling default.
        closeDialogs();
        theme.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Works in two passes. Ending the modal state lets dialogs finish through their callbacks
    // while messages are drained; whatever is still on the desktop afterwards is deleted directly.
    void closeDialogs()
    {
        for (auto* dialog : openedDialogs())
            dialog->exitModalState (0);
        lyrevale::test::drainPostedMessages();
        // The list is fetched again because draining may have destroyed windows from the first
        // one. The loop runs over a copy, so deleting does not disturb it.
        for (auto* dialog : openedDialogs())
            delete dialog;
        // Handles messages that the deletions themselves posted, so that nothing of them reaches
        // the next dialog.
        lyrevale::test::drainPostedMessages();
    }

    /** The dialog windows and message boxes on the desktop, the newest first. */
    static std::vector<juce::TopLevelWindow*> openedDialogs()
    {
        std::vector<juce::TopLevelWindow*> dialogs;
        auto& desktop = juce::Desktop::getInstance();
        // Only dialog windows and alert windows qualify; other top-level windows, such as floating
        // tools, are passed over and have to be handed to look directly.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = dynamic_cast<juce::TopLevelWindow*> (desktop.getComponent (i));
                dynamic_cast<juce::DialogWindow*> (window) != nullptr || dynamic_cast<juce::AlertWindow*> (window) != nullptr)
                dialogs.push_back (window);
        return dialogs;
    }

    /** The newest dialog window the program has put on the desktop. */
    static juce::TopLevelWindow* newestDialog()
    {
        // A dialog that opens through a posted message is not on the desktop until the messages
        // have been handled.
        lyrevale::test::drainPostedMessages();
        const auto dialogs = openedDialogs();
        return dialogs.empty() ? nullptr : dialogs.front();
    }

    /** Draws the window, keeps the picture and checks what a user would see wrong in it. */
    void look (juce::Component& window, const juce::String& name, const juce::String& themeName,
               bool followsTheTheme = true)
    {
        SCOPED_TRACE ((name + " in " + themeName).toStdString());
        // A failed assertion leaves only this function, not the calling test, so the caller goes
        // on to close its dialog.
        ASSERT_GT (window.getWidth(), 0);
        ASSERT_GT (window.getHeight(), 0);
        // At scale 1 one picture pixel is one component unit, which lets checkLabel use component
        // coordinates in the picture unchanged.
        const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("windows").createDirectory();
        lyrevale::test::savePng (picture, "windows/" + name + " - " + themeName + ".png");

        // The limit is on sampled colours, so a window needs at least nine of them to pass.
        EXPECT_GT (countColours (picture), 8) << "the window is blank";

        // Drawn in its theme: most of the window is as dark or as light as the theme's surfaces.
        if (followsTheTheme)
        {
            // Brightness runs from 0 to 1. With a surface at 0.15, for example, a ground of 0.4
            // passes and one of 0.5 fails. Callers turn this off for windows whose main area has a
            // fixed colour; the checks of the parts still run for them.
            const auto ground = dominant (picture, picture.getBounds());
            EXPECT_LT (std::abs (ground.getPerceivedBrightness() - T::findCurrent (T::surface1).getPerceivedBrightness()),
                       0.3f)
                << "the window's background " << ground.toDisplayString (true) << " does not follow the theme";
        }

        checkParts (window, window, picture);
    }

    // Walks the tree below the component, with window and picture staying the same on the way
    // down. A child that is hidden or a drawable is skipped together with everything inside it.
    void checkParts (juce::Component& window, juce::Component& component, const juce::Image& picture)
    {
        for (auto* child : component.getChildren())
        {
            if (!child->isVisible() || dynamic_cast<juce::Drawable*> (child) != nullptr)
                continue;
            // Nested positions are relative to their parents, so they are converted to the
            // window's coordinates, which are also those of the picture.
            const auto inWindow = window.getLocalArea (child, child->getLocalBounds());
            // Bounds that stick out are a failure only if something is painted there. The costly
            // rendering is the last condition, so it runs just for the few that pass the others.
            // Subtracting the child's position moves the parent's area into the child's
            // coordinates: for a parent 100 wide and a child at x 90, the area ends at the child's
            // x 10.
            if (!isInsideAViewport (*child) && dynamic_cast<juce::ResizableWindow*> (&component) == nullptr
                && !component.getLocalBounds().contains (child->getBounds()) && !child->getBounds().isEmpty()
                && drawsOutside (*child, component.getLocalBounds() - child->getPosition()))
                ADD_FAILURE() << describe (*child) << " at " << child->getBounds().toString() << " is cut off by "
                              << describe (component) << " " << component.getLocalBounds().toString();

            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // Asks the look-and-feel for the font, as drawing does, because the choice may
                // depend on the button's height.
                const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
                EXPECT_TRUE (hasEveryCharacter (font, button->getButtonText()))
                    << describe (*button) << " has characters its typeface lacks";
            }

            // The label's contrast is read from the picture, so the label must lie wholly inside
            // the window and outside viewports. One being edited is covered by its editor, and one
            // without text has nothing to read.
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && !label->isBeingEdited()
                                                                  && label->getText().trim().isNotEmpty()
                                                                  && !inWindow.isEmpty()
                                                                  && !isInsideAViewport (*label)
                                                                  && window.getLocalBounds().contains (inWindow))
                checkLabel (*label, inWindow, picture);

            checkParts (window, *child, picture);
        }
    }

    void checkLabel (juce::Label& label, juce::Rectangle<int> inWindow, const juce::Image& picture)
    {
        // The most distant pixel has to differ by more than a quarter of the full brightness range
        // from the label's most common colour.
        EXPECT_GT (strongestContrast (picture, inWindow), 0.25f)
            << describe (label) << " \"" << label.getText() << "\" is hard to read on its background";

        auto& laf = label.getLookAndFeel();
        const auto font = laf.getLabelFont (label);
        EXPECT_TRUE (hasEveryCharacter (font, label.getText()))
            << describe (label) << " \"" << label.getText() << "\" has characters its typeface lacks";
        // The border is taken off first, since text is laid out only in what remains.
        const auto textArea = laf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // Whole lines that fit, but at least one: 40 pixels of height with a 16-pixel font give 2.
        // With room for several lines, or with a line break in the text, a single-line width says
        // nothing, so the check ends here.
        const auto lines = juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()));
        if (lines > 1 || label.getText().containsChar ('\n'))
            return;
        // A label may squeeze its text horizontally down to this factor; zero means it sets none,
        // and the font default applies.
        const auto scale = label.getMinimumHorizontalScale() > 0.0f
                               ? label.getMinimumHorizontalScale()
                               : juce::Font::getDefaultMinimumHorizontalScaleFactor();
        // The text is measured at its tightest. At factor 0.7 a 120-pixel text needs 84 pixels, so
        // with the one pixel of tolerance an area 83 wide still passes.
        EXPECT_LE (font.getStringWidthFloat (label.getText()) * scale, (float) textArea.getWidth() + 1.0f)
            << describe (label) << " \"" << label.getText() << "\" is cut short in " << textArea.getWidth()
            << " pixels";
    }

    // Used in failure messages only. The type name is that of the actual class and its spelling
    // depends on the compiler, so nothing should compare it.
    static std::string describe (juce::Component& c)
    {
        auto text = juce::String (typeid (c).name());
        if (c.getName().isNotEmpty())
            text << " '" << c.getName() << "'";
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            text << " \"" << label->getText() << "\"";
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            text << " \"" << button->getButtonText() << "\"";
        return text.toStdString();
    }

    void lookAtNewestDialog (const juce::String& name, const juce::String& themeName)
    {
        auto* dialog = newestDialog();
        // A dialog that failed to open is reported without ending the test, so the remaining ones
        // are still looked at.
        if (dialog == nullptr)
        {
            ADD_FAILURE() << name << " did not open";
            return;
        }
        look (*dialog, name, themeName);
        // Leaves no dialog on the desktop, so the next call cannot mistake this one for the dialog
        // it is waiting for. It also ends the dialog before the caller's local models go out of
        // scope.
        closeDialogs();
    }

    // Members are destroyed in reverse order, so the look-and-feel outlives the others. The models
    // are built from the context and must stay below it; the theme is held by pointer so that the
    // destructor can release it early.
    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    std::unique_ptr<AppTheme> theme = std::make_unique<AppTheme> (false);
};

std::vector<MusicXmlExportTrackInfo> tracks()
{
    std::vector<MusicXmlExportTrackInfo> list;
    for (auto name : { "Piano", "Bass", "Drums" })
    {
        MusicXmlExportTrackInfo track;
        track.displayName = name;
        track.instrumentName = name;
        // Gives the track an empty list rather than a null pointer.
        track.notes = std::make_shared<NoteEventList>();
        list.push_back (track);
    }
    return list;
}
} // namespace

TEST_F (WindowLooks, TheExportDialogsShowInBothThemes)
{
    // The smallest song that gives the MIDI export dialog something to offer: one group with a
    // name. The tree and the model are built once, since opening the dialogs in either theme needs
    // the same data.
    juce::ValueTree song ("PitchViewer");
    juce::ValueTree group ("PitchGroup");
    group.setProperty (IDs::GroupName, "Piano", nullptr);
    song.appendChild (group, nullptr);
    PitchDataModel pitch;
    pitch.restoreFromSong (song);

    for (const auto* themeName : themes)
    {
        // Without the theme the pictures would carry the wrong name, so the test stops here
        // instead of going on.
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();

        AudioExportOptions audio;
        audio.format = "flac";
        ExportAudioDialog::ShowDialog ("/home/user/Music/Exports/Blue Moon Rising.flac", audio, Ignore {});
        lookAtNewestDialog ("Export Audio", themeName);

        SongSheetPdfDialog::ShowDialog ("/home/user/Music/Exports/Blue Moon Rising.pdf", {}, Ignore {});
        lookAtNewestDialog ("Export Song Sheet PDF", themeName);

        SongToTextExportDialog::ShowDialog ("/home/user/Music/Exports/Blue Moon Rising.txt", {}, Ignore {});
        lookAtNewestDialog ("Export Chord Chart Text", themeName);

        MusicXmlExportDialog::ShowDialog ("/home/user/Music/Exports/Blue Moon Rising.musicxml", tracks(), true, false,
                                          true, MusicXmlSnapResolution::ThirtySeconds, Ignore {});
        lookAtNewestDialog ("Export MusicXML", themeName);

        MidiExportOptionsComponent::ShowDialog (pitch, 0, nullptr, Ignore {});
        lookAtNewestDialog ("Export MIDI", themeName);
    }
}

TEST_F (WindowLooks, TheSongAndTrainerDialogsShowInBothThemes)
{
    // Declared outside the loop so that they outlive the dialogs that are given references to
    // them.
    LyricDataModel lyrics;
    PlaylistsDataModel playlists;
    lyrevale::test::TemporaryFolder folder;

    for (const auto* themeName : themes)
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();

        KeyTrainerDialog::ShowDialog (models.keyTrainer, "Key Trainer", 2, 1, "C F G", 0, Ignore {});
        lookAtNewestDialog ("Key Trainer", themeName);

        SimplifyChordOptions::showDialog (2, true, Ignore {});
        lookAtNewestDialog ("Simplify Chords", themeName);

        SongInfoDialog::ShowDialog ("Song Info", "Blue Moon Rising", "Harbour", "The Lanterns", Ignore {});
        lookAtNewestDialog ("Song Info", themeName);

        LyricTitleAlbumArtistDialog::ShowDialog ("Lyrics Search", "Blue Moon Rising", "Harbour", "The Lanterns",
                                                 Ignore {});
        lookAtNewestDialog ("Lyrics Title Album Artist", themeName);

        LyricImportDialog::ShowDialog (lyrics, "Import Lyrics", "LRC", "*.lrc", Ignore {});
        lookAtNewestDialog ("Import Lyrics", themeName);

        PlaylistSelectDialog::show (playlists, "Open Playlist", folder.getFile(), Ignore {});
        lookAtNewestDialog ("Open Playlist", themeName);

        AboutWindow::launch (nullptr);
        lookAtNewestDialog ("About", themeName);

        // This window is not looked up on the desktop: show returns it directly and the slot holds
        // it. Resetting the slot removes it before the next theme is loaded.
        FloatingToolWindow::OwnerSlot help;
        look (KeyboardHelpWindow::show (help), "Keyboard Help", themeName);
        help.reset();
    }
}

TEST_F (WindowLooks, ThePagesAndEditorsShowInBothThemes)
{
    models.startOneMinuteSongIn44();
    LyricDataModel lyrics;
    PlaylistsDataModel playlists;
    lyrevale::test::TemporaryFolder folder;
    DrumMidi::MappingStore store (folder.getFile());
    lyrevale::test::MemorySelection selection;

    // The components are built anew after each theme is loaded, so colours they pick up while
    // being constructed belong to that theme too.
    for (const auto* themeName : themes)
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();

        const auto page = [&] (juce::Component& content, const juce::String& name, int width, int height)
        {
            // The given size is only a fallback for content that has not sized itself. Callers
            // passing 0 by 0 rely on the content doing so, as look rejects an empty window.
            if (content.getWidth() == 0 || content.getHeight() == 0)
                content.setSize (width, height);
            // Built after the sizing because it copies the content's size, and gone at the end of
            // the call, before the content.
            Host host (content);
            look (host, name, themeName);
        };

        GenerateStemsDialog stems ({ "Vocals", "Drums", "Bass", "Other" },
                                   { "Vocals", "Drums", "Bass", "Guitar", "Piano", "Other" }, { "Vocals", "Bass" }, 1, 4);
        page (stems, "Generate Stems", 0, 0);

        MixerComponent mixer (5, 5);
        page (mixer, "Stem Mixer", 760, 300);

        MetronomeOptionsComponent metronome (models.metronome);
        page (metronome, "Metronome Options", 0, 0);

        PhraseTrainerComponent phrase (models.beats, models.phraseTrainer, models.transport);
        page (phrase, "Phrase Trainer", 0, 0);

        // The lanes' marker editors in their popup window, as a double click on a marker opens them.
        const auto markerEditor = [&] (MarkerEditControl* control, const juce::String& name)
        {
            // The controls are laid out before the preferred size is asked for, and the size is
            // set before the window takes the control over.
            control->layoutControls();
            const auto size = control->getPreferredSize();
            control->setSize (size.x, size.y);
            FloatingToolWindow::OwnerSlot slot;
            // The window is reached through the slot, not through the result of new. The slot is
            // local, so the window goes with it once the picture has been taken.
            new EditMarkerDialogWindow (name, std::unique_ptr<MarkerEditControl> (control), slot);
            look (*slot, name + " Editor", themeName);
        };
        markerEditor (new MarkerEditControl (nullptr, 1, false, true, false, nullptr,
                                             new TimeSigEditor (nullptr, models.beats, models.timeSignatures), true),
                      "Time Signature");
        markerEditor (new MarkerEditControl (nullptr, 1, true, false, true, nullptr, new ChordLabelEditor (nullptr), true),
                      "Chord");
        markerEditor (new MarkerEditControl (nullptr, 1, true, false, true, nullptr, new LyricMarkerEditor (nullptr), true),
                      "Lyric");
        // The section marker is the one case here without an extra editor component: null is
        // passed in its place.
        markerEditor (new MarkerEditControl (nullptr, 1, true, false, true, nullptr, nullptr, true), "Section");

        // The video window before a video has been opened in it.
        video::VideoTimelineModels timeline { &models.sections, &models.transport, &models.beats, &models.phraseTrainer,
                                       &models.keyTrainer };
        video::VideoPlayerWindow videoWindow (video::NativeVideoBackend::Automatic, false, {}, timeline);
        videoWindow.show();
        look (videoWindow, "Video", themeName, false); // the picture's area is black in every theme

        // Its controls once a video plays with the song.
        video::VideoTransportState playing;
        playing.position = 12.5;
        playing.duration = 60.0;
        playing.isPlaying = true;
        playing.transportEnabled = playing.frameStepEnabled = true;
        // The same window is used for both pictures, so the second shows what changes when a
        // playing state, 12.5 of 60 seconds in, arrives.
        videoWindow.updateTransport (playing);
        look (videoWindow, "Video Playing", themeName, false);
        // The object lives until the end of the loop body; hiding it keeps it from staying on
        // screen while the other pages are drawn.
        videoWindow.hide();

        DrumMidi::MappingEditorComponent mapping (store, selection.settings());
        page (mapping, "Drum Mapping", 760, 560);

        // Its warning when the mapping the settings name has gone.
        selection.id = "user.gone";
        // A second editor is built after the id has changed, rather than reusing the first, so the
        // missing mapping is met on opening.
        DrumMidi::MappingEditorComponent warning (store, selection.settings());
        page (warning, "Drum Mapping Warning", 760, 560);
        // Puts an existing mapping back, otherwise the plain mapping page of the next theme would
        // show the warning too.
        selection.id = "builtin.general-midi";

        // The karaoke window's lyrics are on black unless the user picks another background.
        KaraokeWindow karaoke (lyrics, &models.songInfo, &models.sections, "LyWin", { 24, 36 }, true, 36,
                               KaraokeWindow::uiThemeScheme);
        page (karaoke, "Karaoke Lyrics", 600, 500);

        SongInfoComponent info (&models.songInfo, &lyrics, &models.sections, {});
        page (info, "Song Info Page", 360, 760);

        PlaylistComponent playlist (playlists, &models.transport);
        page (playlist, "Playlist Page", 700, 450);

        FileBrowser browser (playlists);
        page (browser, "Browser", 800, 500);
    }
}

TEST_F (WindowLooks, TheSongSheetMixerAndPitchPagesAndTheirDialogsShowInBothThemes)
{
    models.startOneMinuteSongIn44();
    juce::ValueTree sheetSettings ("SongSheet");
    SongSheetDataModel sheetModel;
    SongSheetDataModel::Connections connections;
    connections.settings = sheetSettings;
    // The settings have to be in the connections before they are handed over here.
    sheetModel.initialise (connections);
    SongSheetFixture song;
    // 30 bars of 2 seconds make 60 seconds, which is where the last section and the last chord
    // end, in line with the one-minute song in the models.
    song.setBars (30, 2.0);
    song.addSection (0.0, 16.0, "Verse");
    song.addSection (16.0, 60.0, "Chorus");
    song.addChord (0.0, 8.0, "C");
    song.addChord (8.0, 16.0, "A:min7");
    song.addChord (16.0, 60.0, "G");
    // Bound after the bars, sections and chords are in place, so the model starts from the
    // complete song.
    song.bind (sheetModel);

    juce::ValueTree pitchSong ("PitchViewer");
    for (auto name : { "All", "Bass", "Piano" })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty (IDs::GroupName, name, nullptr);
        group.setProperty (IDs::Profile, "other", nullptr);
        pitchSong.appendChild (group, nullptr);
    }
    PitchDataModel pitch;
    pitch.restoreFromSong (pitchSong);
    // Shared ownership lets the label editor hold the set while the test keeps it for the second
    // theme.
    auto scheme = std::make_shared<MarkerLabelSet> (juce::ValueTree ("SectionLabelSet"));
    scheme->setLabel ("Verse", "0xFF3366CC", false, -1);
    scheme->setLabel ("Chorus", "0xFFCC3333", false, -1);

    for (const auto* themeName : themes)
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();

        SongSheetViewerLV viewer (models.transport, sheetModel, models.viewArea, &models.beats, nullptr);
        viewer.setDataModel (&sheetModel);
        viewer.setSize (900, 500);
        // The section blocks appear only while messages are handled; a picture taken at once could
        // miss them. The wait ends as soon as there is one, or after 5 seconds.
        lyrevale::test::pumpMessagesUntil ([&] { return !viewer.getSheet().getSectionBlocks().empty(); }, 5000);
        Host sheetPage (viewer);
        look (sheetPage, "Song Sheet", themeName, false); // a lead sheet is black on white in every theme

        // The dialog is given the viewer's own sheet, so it has to be closed before the viewer is
        // destroyed at the end of the loop body; the next call does that.
        SongSheetOptionsDialog::ShowDialog (sheetModel, &viewer.getSheet(), viewer.getSheet().getOptions(),
                                            juce::ValueTree ("WindowPos"), Ignore {});
        lookAtNewestDialog ("Song Sheet Options", themeName);

        MixPanel mix;
        mix.setSize (900, 320);
        Host mixPage (mix);
        look (mixPage, "Mixer and Stems Page", themeName);

        PitchesViewPanel pitches (pitch, models.stems, models.dsp, nullptr, std::make_unique<MidiExportGroup> (pitch));
        pitches.setSize (900, 320);
        Host pitchPage (pitches);
        look (pitchPage, "Pitches Page", themeName);

        MidiKeyboardOptionsComponent keyboard (models.pianoBar, [] {});
        if (keyboard.getWidth() == 0)
            keyboard.setSize (400, 300);
        Host keyboardPage (keyboard);
        look (keyboardPage, "Keyboard Options", themeName);

        // From here on this name hides the array of theme names. The loop is not affected, because
        // it took hold of the array before its body was entered.
        ThemeSettings themes (*theme);
        themes.editTheme();
        lookAtNewestDialog ("Theme Editor", themeName);

        // A question and a notice as the program asks them.
        AppUserDialogs dialogs;
        // The call returns before the question is answered, which is what allows the picture to be
        // taken while it is open.
        dialogs.askOkCancelAsync ("File already exists",
                                  "\"Blue Moon Rising.pdf\" already exists. Do you want to replace it?", "Replace",
                                  "Cancel", Ignore {});
        lookAtNewestDialog ("Question", themeName);
        dialogs.showNoticeThen ("Export failed", "The song sheet could not be written; the song was kept as it was.",
                                "OK", Ignore {});
        lookAtNewestDialog ("Notice", themeName);

        // A newly constructed manager has opened no device. It is local to the loop body, so the
        // settings dialog must be closed before the body ends.
        juce::AudioDeviceManager devices;
        dialogs.showAudioDeviceSettings ("Audio Settings", devices, nullptr, Ignore {});
        lookAtNewestDialog ("Audio Settings", themeName);

        UpdateDialog update ("5.3.0", "This version opens songs of the next release.", "https://example.test/notes");
        // The dialog's content is drawn on a host instead of in a window of its own, so there is
        // nothing to look up or close on the desktop.
        Host updatePage (update);
        look (updatePage, "Update", themeName);

        PlaylistMenuHelpers::showPlaylistPropertiesDialog ("Playlist Properties", "Evening Set", "Songs for Friday", Ignore {}, false);
        lookAtNewestDialog ("Playlist Properties", themeName);

        MarkerLabelSetEditor::showLabelSetEditor ("Section Labels", scheme, nullptr, nullptr, {}, Ignore {},
                                                  "sections");
        lookAtNewestDialog ("Section Labels", themeName);
    }
}

// The stems page's generation dialog as the user meets it: "Generate" is offered only while a stem is
// ticked (unticking them all leaves nothing to generate), and looks so in both themes.
TEST_F (WindowLooks, TheGenerateStemsDialogOffersGenerateOnlyWithAStemTicked)
{
    for (const auto* themeName : themes)
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        // Has to be set before the dialog is opened, because its ticks start from the last
        // generation. "Vocals" has index 3 in the lists for four and for six stems, which is the
        // toggle clicked further down.
        context.settings->setLastGeneratedStems ({ "Vocals" });
        MixPanel mix;
        mix.setStemLists ({ "Drums", "Bass", "the rest", "Vocals" },
                          { "Drums", "Bass", "the rest", "Vocals", "Guitar", "Piano" });
        mix.ShowGenerateStemsDialog();

        auto* window = newestDialog();
        ASSERT_NE (window, nullptr);
        auto* dialogWindow = dynamic_cast<juce::DialogWindow*> (window);
        ASSERT_NE (dialogWindow, nullptr);
        auto* panel = dynamic_cast<DialogPanelWithOkClose*> (dialogWindow->getContentComponent());
        ASSERT_NE (panel, nullptr);
        // A lambda cannot call itself by name, so it is stored in a function object and captures
        // that by reference. The search goes depth-first through the children, and the dialog is
        // found wherever the panel has nested it.
        std::function<GenerateStemsDialog*(juce::Component&)> findStems = [&findStems] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* found = dynamic_cast<GenerateStemsDialog*> (child))
                    return found;
                if (auto* inner = findStems (*child))
                    return inner;
            }
            // The cast gives this return the same type as the two above; a bare nullptr would
            // break the deduction of the lambda's return type.
            return static_cast<GenerateStemsDialog*> (nullptr);
        };
        auto* stems = findStems (*panel);
        ASSERT_NE (stems, nullptr);
        // The reference is kept throughout, so the checks below follow the state of one and the
        // same button.
        auto& generate = panel->getFirstButton();
        EXPECT_EQ (generate.getButtonText(), "Generate");
        EXPECT_TRUE (generate.isEnabled()) << "the last generation's stem is ticked";

        // The only ticked stem unticked: nothing left to generate.
        stems->getToggle (3)->triggerClick();
        // The click is posted, so neither the chosen names nor the button would have changed yet
        // without this.
        lyrevale::test::drainPostedMessages();
        ASSERT_TRUE (stems->getChosenNames().empty());
        EXPECT_FALSE (generate.isEnabled());
        look (*window, "Generate Stems without a stem", themeName);

        // The other model ticks the last generation's stem; back on this one nothing is ticked until
        // the user ticks a stem.
        ASSERT_EQ (stems->getStemCount(), 6);
        // The ids of the model box are the stem counts, 4 and 6. The synchronous notification
        // updates the button before the next line reads it.
        stems->getModelBox().setSelectedId (4, juce::sendNotificationSync);
        EXPECT_TRUE (generate.isEnabled());
        stems->getModelBox().setSelectedId (6, juce::sendNotificationSync);
        EXPECT_FALSE (generate.isEnabled());
        // Index 4 is "Guitar", which only the six-stem list has, so the tick comes from this click
        // and not from the remembered stem.
        stems->getToggle (4)->triggerClick();
        lyrevale::test::drainPostedMessages();
        EXPECT_TRUE (generate.isEnabled());
        look (*window, "Generate Stems with a stem", themeName);
        // The dialog was opened by the panel in this loop body, so it is closed before the panel
        // goes and before the next theme opens its own.
        closeDialogs();
    }
}
