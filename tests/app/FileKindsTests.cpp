#include "app/FileKinds.h"
#include "audio/AudioFormatRegistry.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct KindCase
{
    const char* path;
    FileKinds::Kind kind;
};

void PrintTo (const KindCase& c, std::ostream* os)
{
    *os << c.path;
}

class FileKindsTable : public ::testing::TestWithParam<KindCase>
{
};
} // namespace

// The kinds are tested in order; the first that matches wins.
TEST_P (FileKindsTable, TakesEachFileForTheFirstKindThatMatches)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = folder.write (GetParam().path, "content");

    juce::AudioFormatManager formats;
    AudioFormatRegistry::registerFormats (formats);

    EXPECT_EQ (FileKinds::getKind (file, formats), GetParam().kind);
}

using K = FileKinds::Kind;

// clang-format off
const KindCase kindCases[] = {
    { "clip.mp4",                  K::video },        // before audio, though a reader takes ".mp4" soundtracks
    { "Clip.MKV",                  K::video },
    { "clip.mpeg",                 K::video },
    { "song.wav",                  K::audio },
    { "song.MP3",                  K::audio },
    { "song.flac",                 K::audio },
    { "song.m4a",                  K::audio },
    { "rock band.mogg",            K::audio },        // read as Ogg Vorbis
    { "song.MOGG",                 K::audio },
    { "segments/song.wav",         K::audio },        // audio comes before the label-file folder rule
    { "My Song.song",              K::songDocument },
    { "My Song.SONG",              K::songDocument },
    { "practice.lvpl",             K::playlist },
    { "words.lrc",                 K::lyrics },
    { "words.LRC",                 K::lyrics },
    { "chords.lab",                K::chordLabels },
    { "notes.sections",            K::chordLabels },  // the extension contains "sec"
    { "notes.sec",                 K::chordLabels },
    { "segmentation/anything.xyz", K::chordLabels },  // the folder's name contains "segment"
    { "my segments/beats.txt",     K::chordLabels },  // ... before the beats list
    { "beat times.txt",            K::beatsList },
    { "song.beats",                K::beatsList },
    { "notes.SECTIONS",            K::chordLabels },  // "contains" tests ignore the case
    { "song.Sec",                  K::chordLabels },
    { "Segments/anything.xyz",     K::chordLabels },
    { "SEGMENT/beats.txt",         K::chordLabels },
    { "colours.mset",              K::labelColourSchemes },
    { "tune.mid",                  K::midi },
    { "tune.MID",                  K::midi },         // every MIDI file alike, whatever the case
    { "tune.Midi",                 K::midi },
    { "theme.theme",               K::unrecognised },
    { "no extension",              K::unrecognised },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P (FileKinds, FileKindsTable, ::testing::ValuesIn (kindCases));

TEST (FileKinds, AVideoNameIsAVideoOnlyWhenTheFileExists)
{
    lyrevale::test::TemporaryFolder folder;
    EXPECT_FALSE (FileKinds::isVideoFile (folder / "missing.mp4"));
    EXPECT_FALSE (FileKinds::isVideoFile (folder.makeFolder ("folder.mov")));
    EXPECT_TRUE (FileKinds::isVideoFile (folder.write ("there.Mov", "x")));
}
