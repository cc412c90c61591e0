/*
 * Puts a path-editing row through dropped files, the drag highlight and its browse button. Each
 * case binds a fresh juce::Value to a new row, calls the handler for one gesture directly, and
 * then reads the outcome from that Value. The paths come from a small folder tree made on disk, so
 * a file, a folder and a missing folder are really told apart. For the browse button the chooser
 * is scripted, and its answer has to be queued before the click.
 */
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/settings/FilePathPropertyComponent.h"

#include <gtest/gtest.h>

namespace
{
// Builds base/songs/live/take.wav and base/other. The songs folder needs no call of its own,
// because createDirectory on live makes the missing parents too.
struct Folders
{
    Folders()
    {
        base = folder.getFile();
        songs = base.getChildFile ("songs");
        live = songs.getChildFile ("live");
        live.createDirectory();
        other = base.getChildFile ("other");
        other.createDirectory();
        song = live.getChildFile ("take.wav");
        song.create();
    }

    // Keeps the temporary folder for as long as the paths below are used; a juce::File is just a
    // path and owns nothing on disk.
    lyrevale::test::TemporaryFolder folder;
    juce::File base, songs, live, other, song;
};
} // namespace

TEST (FilePathPropertyComponent, PutsChosenAndDroppedPathsIntoTheValue)
{
    Folders f;

    struct Case
    {
        const char* name;
        bool folderMode, withBase, multiPath;
        // The paths depend on where the temporary folder lies, so both columns are functions of
        // the Folders made by the test and not literals.
        std::function<juce::StringArray (const Folders&)> dropped;
        std::function<juce::String (const Folders&)> expected;
    };
    const Case cases[] = {
        { "a file dropped on a folder row gives its folder", true, false, false,
          [] (const Folders& x) { return juce::StringArray { x.song.getFullPathName() }; },
          [] (const Folders& x) { return x.live.getFullPathName(); } },
        { "three folders on a single-path row: the first", true, false, false,
          [] (const Folders& x) {
              // The first entry is neither the topmost nor the deepest folder of the three, so
              // only taking the first of the list gives the expected path.
              return juce::StringArray { x.other.getFullPathName(), x.songs.getFullPathName(),
                                         x.live.getFullPathName() };
          },
          [] (const Folders& x) { return x.other.getFullPathName(); } },
        { "a folder below the base shows relative", true, true, false,
          [] (const Folders& x) { return juce::StringArray { x.live.getFullPathName() }; },
          [] (const Folders&) { return juce::String ("songs") + juce::File::getSeparatorString() + "live"; } },
        { "a file row keeps the file", false, false, false,
          [] (const Folders& x) { return juce::StringArray { x.song.getFullPathName() }; },
          [] (const Folders& x) { return x.song.getFullPathName(); } },
        { "a multi-path row appends every drop", true, false, true,
          [] (const Folders& x) {
              return juce::StringArray { x.other.getFullPathName(), x.live.getFullPathName() };
          },
          [] (const Folders& x) { return "start; " + x.other.getFullPathName() + "; " + x.live.getFullPathName(); } },
    };

    for (const auto& c : cases)
    {
        // The multi-path row starts with a separator and two spaces at its end. Appending has to
        // tidy that: "start;  " and two drops become "start; other; live" (as full paths), with
        // one separator between entries.
        juce::Value value (juce::String (c.multiPath ? "start;  " : ""));
        // Without a base the row gets an empty File and full paths are expected. With one,
        // base/songs/live comes out as songs and live joined by the platform's separator.
        FilePathPropertyComponent row (value, "Song Path", c.folderMode, "*.wav", c.withBase ? f.base : juce::File(),
                                       c.multiPath);
        row.setSize (400, 25);
        row.filesDropped (c.dropped (f), 10, 10);
        EXPECT_EQ (value.toString(), c.expected (f)) << c.name;
        EXPECT_EQ (row.getTextProperty().getText(), value.toString()) << c.name;
    }
}

TEST (FilePathPropertyComponent, TintsTheTextAreaWhileFilesAreDraggedOverIt)
{
    juce::Value value (juce::String ("/music"));
    FilePathPropertyComponent row (value, "Song Path", true);
    row.setSize (400, 25);
    // The button takes the last 20 of 400 pixels and the text stops 5 pixels before it, at 375.
    EXPECT_EQ (row.getBrowseButton().getBounds(), juce::Rectangle<int> (380, 0, 20, 25));
    EXPECT_EQ (row.getBrowseButton().getName(), "Text");
    EXPECT_EQ (row.getTextProperty().getBounds(), juce::Rectangle<int> (0, 0, 375, 25));

    const auto content = row.getLookAndFeel().getPropertyComponentContentPosition (row.getTextProperty());
    // A spot 3 pixels inside the right edge, away from the start of the short text, so that it
    // shows background. The position is relative to the text part, but that sits at 0, 0 in the
    // row, so it holds in the row's snapshot as well.
    const auto probe = content.getCentre().withX (content.getRight() - 3);
    const auto plain = row.createComponentSnapshot (row.getLocalBounds()).getPixelAt (probe.x, probe.y);

    row.fileDragEnter ({ "/tmp" }, 5, 5);
    EXPECT_TRUE (row.isDropHighlighted());
    const auto tinted = row.createComponentSnapshot (row.getLocalBounds()).getPixelAt (probe.x, probe.y);
    EXPECT_NE (tinted, plain);

    row.fileDragExit ({ "/tmp" });
    EXPECT_FALSE (row.isDropHighlighted());
    EXPECT_EQ (row.createComponentSnapshot (row.getLocalBounds()).getPixelAt (probe.x, probe.y), plain);

    // No exit is sent between this enter and the drop, so filesDropped has to clear the highlight
    // itself.
    row.fileDragEnter ({ "/tmp" }, 5, 5);
    row.filesDropped ({ "/tmp" }, 5, 5);
    EXPECT_FALSE (row.isDropHighlighted()) << "the tint goes with the drop";
    EXPECT_EQ (value.toString(), "/tmp");
}

TEST (FilePathPropertyComponent, TheBrowseButtonAsksFromWhereTheRowPointsAndTakesAnExistingChoice)
{
    Folders f;
    lyrevale::test::TestAppContext context;
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

    struct Case
    {
        const char* name;
        bool folderMode;
        // An empty optional plays the cancelled chooser.
        std::optional<juce::File> (*answer) (const Folders&);
        juce::String (*expected) (const Folders&);
    };
    const Case cases[] = {
        { "a folder chosen", true, [] (const Folders& x) -> std::optional<juce::File> { return x.other; },
          [] (const Folders&) { return juce::String ("other"); } },
        { "the chooser cancelled", true, [] (const Folders&) -> std::optional<juce::File> { return std::nullopt; },
          [] (const Folders&) { return juce::String ("songs"); } },
        { "a folder that is not there", true,
          [] (const Folders& x) -> std::optional<juce::File> { return x.base.getChildFile ("gone"); },
          [] (const Folders&) { return juce::String ("songs"); } },
        { "a file chosen on a file row", false, [] (const Folders& x) -> std::optional<juce::File> { return x.song; },
          [] (const Folders&) { return "songs" + juce::File::getSeparatorString() + "live" + juce::File::getSeparatorString() + "take.wav"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        context.dialogs.reset();
        context.dialogs.files.push_back (c.answer (f));
        juce::Value value (juce::String ("songs"));
        FilePathPropertyComponent row (value, "Song Path", c.folderMode, "*.wav", f.base, false);
        row.setSize (400, 25);

        // The checks follow without pumping messages, so the handler has to ask, take the scripted
        // answer and set the value within this call.
        row.getBrowseButton().onClick();
        const auto asked = context.dialogs.shownOfKind (c.folderMode ? Kind::folderChooser : Kind::openChooser);
        ASSERT_EQ (asked.size(), 1u);
        // The row holds the relative "songs", which has to be resolved against the base before the
        // chooser gets it.
        EXPECT_EQ (asked[0].location, f.songs) << "the chooser opens where the row points";
        if (!c.folderMode)
            EXPECT_EQ (asked[0].message, "*.wav");
        // A choice below the base is stored relative, so base/other becomes "other". After a
        // cancel or a missing folder the starting "songs" stays.
        EXPECT_EQ (value.toString(), c.expected (f));
    }
}
