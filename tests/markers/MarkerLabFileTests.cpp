#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "support/ScriptedUserDialogs.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "ui/markers/MarkerLabFile.h"

#include <gtest/gtest.h>

namespace
{
struct LabMarker
{
    float start, end;
    const char* text;
};

juce::ValueTree makeList (std::initializer_list<LabMarker> markers)
{
    juce::ValueTree list ("Chords");
    for (const auto& m : markers)
        list.appendChild (juce::ValueTree (IDs::Marker)
                              .setProperty (IDs::startTime, m.start, nullptr)
                              .setProperty (IDs::endTime, m.end, nullptr)
                              .setProperty (IDs::markerText, juce::String::fromUTF8 (m.text), nullptr)
                              .setProperty (IDs::markerColor, "ffffffff", nullptr),
                          nullptr);
    return list;
}

juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}
} // namespace

TEST (MarkerLabFile, ChordLabelsAreWrittenAsRootQualityAndBass)
{
    struct Case
    {
        const char* label;
        const char* written;
    };
    const Case cases[] = {
        { "N", "N" },
        { "", "N" },
        { "C", "C" },
        { "C:maj", "C:maj" },
        { "C:m/5", "C:min/5" },       // quality "m" → "min", bass kept
        { "A:m7", "A:min7" },         // "m" and a non-letter → "min..."
        { "A:m(9)", "A:min" },        // the tone list is an extension: dropped
        { "E:mm7", "E:minmaj7" },     // "mm..." → "minmaj..."
        { "Eb:mmaj7", "Eb:minmaj7" }, // the chord editor's minor-major seventh
        { "E:maj7", "E:maj7" },       // "ma..." is no minor
        { "F:6", "F:maj6" },
        { "F:69", "F:69" },
        { "G:7(b9)", "G:7" },
        { "D:maj(9)/3", "D:maj/3" },
        { "Bb:sus4/1", "Bb:sus4" },   // the root as bass is no bass
        { "C~live", "C" },            // annotations are dropped
        { "C:#9", "C:#9" },
        { "X", "X" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MarkerLabFile::toLabLabel (c.label), juce::String (c.written)) << c.label;
}

TEST (MarkerLabFile, WritesOneLinePerMarkerWithFiveDecimalsAndSkipsEmptySpans)
{
    const auto list = makeList ({
        { 0.0f, 1.5f, "C:m/5" },
        { 1.5f, 1.5f, "G" },         // zero length
        { 3.0f, 2.0f, "F" },         // end before start
        { 2.0f, 123.456789f, "N" },
        { 0.1f, 0.2f, "Pre Chorus \xc3\xa9" },
    });

    EXPECT_EQ (MarkerLabFile::formatLines (list, true),
               "0.00000 1.50000 C:min/5\n"
               "2.00000 123.45679 N\n"
               "0.10000 0.20000 Pre Chorus \xc3\xa9\n");

    EXPECT_EQ (MarkerLabFile::formatLines (list, false),
               "0.00000 1.50000 C:m/5\n"
               "2.00000 123.45679 N\n"
               "0.10000 0.20000 Pre Chorus \xc3\xa9\n");

    EXPECT_EQ (MarkerLabFile::formatLines (juce::ValueTree ("Chords"), true), "");
}

TEST (MarkerLabFile, ALabelOfSeveralLinesStaysOnItsMarkersLine)
{
    // A note marker of up to four lines: a line of its own would be read back as another marker.
    const auto list = makeList ({
        { 0.0f, 1.0f, "Watch\n2.0 3.0 the bass" },
        { 1.0f, 2.0f, "one\r\ntwo\rthree" },
    });

    EXPECT_EQ (MarkerLabFile::formatLines (list, false),
               "0.00000 1.00000 Watch 2.0 3.0 the bass\n"
               "1.00000 2.00000 one two three\n");
}

TEST (MarkerLabFile, ExportAsksForTheFileCompletesTheNameAndAsksBeforeOverwriting)
{
    using Dialogs = lyrevale::test::ScriptedUserDialogs;
    lyrevale::test::TemporaryFolder folder;
    const auto list = makeList ({ { 0.0f, 2.0f, "Intro" }, { 2.0f, 4.0f, "Verse" } });
    const auto expected = juce::String ("0.00000 2.00000 Intro\n2.00000 4.00000 Verse\n");

    // A name without extension gets ".lab"; the chosen path is the next export's starting place.
    MarkerLabFile::setLastPath ({});
    Dialogs dialogs;
    dialogs.files.push_back (folder / "sections");
    EXPECT_TRUE (MarkerLabFile::exportLabFile ({}, list, false, dialogs));
    const auto written = folder / "sections.lab";
    EXPECT_EQ (readBytes (written), expected);
    EXPECT_EQ (MarkerLabFile::getLastPath(), written.getFullPathName());

    auto choosers = dialogs.shownOfKind (Dialogs::Kind::saveChooser);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Save to lab file");
    EXPECT_EQ (choosers[0].location, juce::File());

    // Overwriting is refused, then agreed to.
    const auto otherList = makeList ({ { 1.0f, 2.0f, "Outro" } });
    Dialogs refusing;
    refusing.files.push_back (written);
    refusing.answers.push_back (false);
    EXPECT_FALSE (MarkerLabFile::exportLabFile ({}, otherList, false, refusing));
    EXPECT_EQ (readBytes (written), expected);
    ASSERT_EQ (refusing.shownOfKind (Dialogs::Kind::question).size(), 1u);
    const auto question = refusing.shownOfKind (Dialogs::Kind::question)[0];
    EXPECT_EQ (question.title, "File already exists");
    EXPECT_EQ (question.message, "There's already a file called: " + written.getFullPathName()
                                     + "\n\nAre you sure you want to overwrite it?");
    EXPECT_EQ (question.buttons, juce::StringArray ({ "Overwrite", "Cancel" }));
    EXPECT_EQ (refusing.shownOfKind (Dialogs::Kind::saveChooser)[0].location, written);

    Dialogs agreeing;
    agreeing.files.push_back (written);
    agreeing.answers.push_back (true);
    EXPECT_TRUE (MarkerLabFile::exportLabFile ({}, otherList, false, agreeing));
    EXPECT_EQ (readBytes (written), "1.00000 2.00000 Outro\n");

    // The list's own file name wins over the last path; a cancelled chooser writes nothing.
    auto named = list.createCopy();
    named.setProperty ("LabFilename", (folder / "named.lab").getFullPathName(), nullptr);
    Dialogs cancelling;
    EXPECT_FALSE (MarkerLabFile::exportLabFile ({}, named, false, cancelling));
    EXPECT_EQ (cancelling.shownOfKind (Dialogs::Kind::saveChooser)[0].location, folder / "named.lab");
    EXPECT_FALSE ((folder / "named.lab").exists());
}

TEST (MarkerLabFile, AnExportThatCannotBeWrittenSaysSo)
{
    using Dialogs = lyrevale::test::ScriptedUserDialogs;
    lyrevale::test::TemporaryFolder folder;
    const auto list = makeList ({ { 0.0f, 2.0f, "Intro" } });

    // A folder that does not exist: nothing is written, and the user is told where it failed.
    const auto unwritable = (folder / "missing").getChildFile ("sections.lab");
    Dialogs dialogs;
    dialogs.files.push_back (unwritable);
    EXPECT_FALSE (MarkerLabFile::exportLabFile ({}, list, false, dialogs));
    EXPECT_FALSE (unwritable.getParentDirectory().exists());

    const auto notices = dialogs.shownOfKind (Dialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Export Error");
    EXPECT_EQ (notices[0].message, "The markers could not be written to:\n" + unwritable.getFullPathName());
}

// The song's own audio chosen in the chooser (its overwrite question answered yes): the export is
// refused with a word and the audio stays as it was.
TEST (MarkerLabFile, AnExportOntoTheOpenSongsAudioIsRefused)
{
    using Dialogs = lyrevale::test::ScriptedUserDialogs;
    lyrevale::test::TemporaryFolder folder;
    const auto songAudio = folder.write ("Song.mp3", "the song's audio");
    lyrevale::test::TestAppContext context;
    AudioDataModel audio;
    audio.audioFilename = songAudio.getFullPathName();
    context.store.add (audio);

    Dialogs dialogs;
    dialogs.files.push_back (songAudio);
    dialogs.answers.push_back (true);
    EXPECT_FALSE (MarkerLabFile::exportLabFile ({}, makeList ({ { 0.0f, 2.0f, "Intro" } }), false, dialogs));

    EXPECT_EQ (readBytes (songAudio), "the song's audio");
    const auto notices = dialogs.shownOfKind (Dialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Export Error");
    EXPECT_TRUE (notices[0].message.contains ("belongs to the open song")) << notices[0].message;
}

// A name that starts with '~' is a name, not a home folder: completed with ".lab", the file is
// written in the chosen folder instead of the program's working folder.
TEST (MarkerLabFile, ANameThatStartsWithATildeIsCompletedInTheChosenFolder)
{
    lyrevale::test::TemporaryFolder folder;
    const lyrevale::test::ScopedWorkingFolder working (folder.makeFolder ("working"));
    const auto inFolder = [&folder] (const juce::String& name)
    { return juce::File (folder.getFile().getFullPathName() + "/" + name); };

    lyrevale::test::ScriptedUserDialogs dialogs;
    dialogs.files.push_back (inFolder ("~Live"));
    EXPECT_TRUE (MarkerLabFile::exportLabFile ({}, makeList ({ { 0.0f, 2.0f, "Intro" } }), false, dialogs));
    EXPECT_TRUE (readBytes (inFolder ("~Live.lab")).contains ("Intro"));
    EXPECT_EQ ((folder / "working").getNumberOfChildFiles (juce::File::findFiles), 0);
}
