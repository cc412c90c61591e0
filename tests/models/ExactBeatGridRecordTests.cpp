/*
 * Checks that the exact beat grid stored with a song is read back bit for bit, and is refused when
 * any part of it disagrees with the rest. A small encoder builds the record by hand, and a fixture
 * pairs it with the bar children and time signatures it has to agree with. The first test sends
 * the valid grid through the writer, the XML and the reader. The second spoils one fresh fixture
 * per case and expects the reader to return null.
 */
#include "document/Identifiers.h"
#include "models/ExactBeatGridRecord.h"
#include "support/BeatGridFixtures.h"

#include <cstring>
#include <functional>
#include <limits>
#include <optional>

using lyrevale::test::makeBeatTimingsTree;

namespace
{
// The record's fields, written independently of the program's own writer so that the layout
// itself is checked.
struct RecordParts
{
    int32_t version = 1;
    // The counts are kept apart from the vectors, so a case can write a count that does not fit
    // the data behind it.
    int32_t n = 0, m = 0;
    uint32_t first = 0, end = 0;
    std::vector<double> times;
    std::vector<uint32_t> lines;
    std::vector<BarInfo> infos;
    size_t extraBytes = 0;

    // Writes five 4-byte header fields, then 8 bytes per beat, 4 per bar line and 12 per bar. With
    // one bar fewer than lines this comes to 8 + 8n + 16m bytes: 15 beats and 4 lines give 192.
    juce::String encode() const
    {
        juce::MemoryOutputStream out;
        out.writeInt (version);
        out.writeInt (n);
        out.writeInt (m);
        out.writeInt ((int) first);
        out.writeInt ((int) end);

        for (auto t : times)
            out.writeDouble (t);

        for (auto l : lines)
            out.writeInt ((int) l);

        for (const auto& info : infos)
        {
            out.writeInt ((int) info.numerator);
            out.writeInt ((int) info.beatUnit);
            out.writeInt ((int) info.firstBeatOffset);
        }

        for (size_t i = 0; i < extraBytes; ++i)
            out.writeByte (0);

        return juce::Base64::toBase64 (out.getData(), out.getDataSize());
    }
};

// Two 4/4 bars and a 3/4 bar over beats every 0.4 s from -0.8 s, with two padded beats at each end.
struct StoredGrid
{
    StoredGrid()
    {
        // Beat 2, the first bar line, falls at one third of a second, which neither float nor
        // double holds exactly, so a loss of precision on the way shows up.
        for (int i = 0; i < 15; ++i)
            parts.times.push_back (-0.8 + 0.4 * i + 1.0 / 3.0);

        parts.n = (int32_t) parts.times.size();
        // Four lines bound three bars of 4, 4 and 3 beats. The last one closes the final bar and
        // starts none.
        parts.lines = { 2, 6, 10, 13 };
        parts.m = (int32_t) parts.lines.size();
        parts.first = 2;
        // The end is exclusive: beats 2 to 12 are analysed, and the closing line at 13 is already
        // a padded beat.
        parts.end = 13;
        parts.infos = { { 4, 4, 0 }, { 4, 4, 0 }, { 3, 4, 0 } };

        // The closing line gets a child as well, so there are four children for three bars. Their
        // times are the exact ones rounded to float, which is what the reader compares.
        for (size_t i = 0; i < parts.lines.size(); ++i)
            bars.push_back (BarBeat { (float) parts.times[parts.lines[i]], (int32_t) i, 1, 0 });

        // Bar 1 has no entry of its own and keeps the 4/4 of bar 0. The start times are the exact
        // doubles of their bar lines.
        signatures = { { parts.times[2], 4, 4, 0, false }, { parts.times[10], 3, 4, 2, false } };
    }

    // Builds the tree from the bars, lets editTree change it, and uses text in place of the
    // encoded parts when it is set. A case can thus spoil the record, the raw text, the children
    // or the signatures.
    BeatTimings::Ptr parse() const
    {
        auto tree = makeBeatTimingsTree (bars);

        if (editTree)
            editTree (tree);

        return parseExactBeatGrid (text.value_or (parts.encode()), tree, signatures);
    }

    RecordParts parts;
    std::vector<BarBeat> bars;
    std::vector<TimeSignature> signatures;
    std::optional<juce::String> text;
    std::function<void (juce::ValueTree&)> editTree;
};
} // namespace

TEST (ExactBeatGridRecord, RoundTripsBitExactlyThroughTheSongTree)
{
    const StoredGrid stored;
    const auto parsed = stored.parse();
    ASSERT_NE (parsed, nullptr);
    ASSERT_TRUE (parsed->hasExactGrid());

    const auto& grid = *parsed->exactGrid;
    EXPECT_EQ (serializeExactBeatGrid (grid), stored.parts.encode()) << "the writer produces the documented layout";
    EXPECT_EQ (grid.beatTimes->firstAnalysedIndex, 2u);
    EXPECT_EQ (grid.beatTimes->endAnalysedIndex, 13u);
    EXPECT_EQ (grid.barInfos, stored.parts.infos);

    // Through the song file's XML, as saving and opening a song does.
    juce::ValueTree beats (IDs::Beats);
    beats.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (grid), nullptr);
    beats.appendChild (makeBeatTimingsTree (parsed->bars), nullptr);
    // Properties read from XML are strings, so the child times have to survive the trip through
    // text and still match the bar lines as floats.
    const auto reread = juce::ValueTree::fromXml (beats.toXmlString());

    const auto again = parseExactBeatGrid (reread[IDs::ExactBeatGrid].toString(),
                                           reread.getChildWithName (IDs::BeatTimings), stored.signatures);
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->exactGrid->getTimes().size(), stored.parts.times.size());
    // Compares the raw bytes, so a difference in the last bit of a beat time fails the test.
    EXPECT_EQ (std::memcmp (again->exactGrid->getTimes().data(), stored.parts.times.data(),
                            stored.parts.times.size() * sizeof (double)),
               0);
}

// Each case starts from a grid that the test above accepts, so the refusal comes from what the
// case changed.
TEST (ExactBeatGridRecord, EveryDisagreementDropsTheStoredGrid)
{
    struct Case
    {
        const char* name;
        std::function<void (StoredGrid&)> spoil;
    };

    const Case cases[] = {
        // The text
        { "empty text", [] (StoredGrid& g) { g.text = juce::String(); } },
        { "character outside the alphabet",
          [] (StoredGrid& g) { g.text = g.parts.encode().replaceSection (4, 1, "-"); } },
        { "padding in the first place of a group", [] (StoredGrid& g) { g.text = "=AAA" + g.parts.encode(); } },
        { "padding in the second place of a group", [] (StoredGrid& g) { g.text = "A=AA" + g.parts.encode(); } },
        { "length not a whole group", [] (StoredGrid& g) { g.text = g.parts.encode() + "A"; } },
        // The header and the size
        { "shorter than the header",
          [] (StoredGrid& g) { g.text = juce::Base64::toBase64 ("\x01\x00\x00\x00\x05\x00\x00", 7); } },
        { "version 2", [] (StoredGrid& g) { g.parts.version = 2; } },
        { "no beats", [] (StoredGrid& g) { g.parts.n = 0; } },
        { "a negative beat count that fits the size",
          [] (StoredGrid& g)
          {
              // 8 + 8 * -1 + 16 * 4 = 64 bytes, laid out so that every later field reads as valid:
              // only the count itself can refuse it.
              g.parts.n = -1;
              // With -1 beats the bar lines would be looked for at byte 20 - 8 = 12. These two
              // fields and the two lines below then read as four zero lines, and the infos start
              // at byte 28 as expected.
              g.parts.first = g.parts.end = 0;
              g.parts.times.clear();
              g.parts.lines = { 0, 0 };
              g.parts.infos = { { 4, 4, 0 }, { 4, 4, 0 }, { 4, 4, 0 } };
          } },
        { "a single bar line", [] (StoredGrid& g) { g.parts.m = 1; } },
        { "bar count disagreeing with the children", [] (StoredGrid& g) { g.bars.pop_back(); } },
        { "bytes left over", [] (StoredGrid& g) { g.parts.extraBytes = 4; } },
        // The bars and beats
        { "numerator 17", [] (StoredGrid& g) { g.parts.infos[0].numerator = 17; } },
        { "beat unit 3", [] (StoredGrid& g) { g.parts.infos[1].beatUnit = 3; } },
        { "analysed range reversed", [] (StoredGrid& g) { g.parts.first = 5, g.parts.end = 4; } },
        { "analysed range past the beats", [] (StoredGrid& g) { g.parts.end = 16; } },
        { "a time that is not a number",
          [] (StoredGrid& g) { g.parts.times[14] = std::numeric_limits<double>::quiet_NaN(); } },
        { "times not increasing", [] (StoredGrid& g) { g.parts.times[1] = g.parts.times[0]; } },
        { "a time beyond 64-bit sample positions",
          [] (StoredGrid& g) { g.parts.times[0] = -ExactBeatGridRecord::timeLimit; } },
        { "a bar line past the beats", [] (StoredGrid& g) { g.parts.lines[3] = 15; } },
        { "offset as large as the numerator", [] (StoredGrid& g) { g.parts.infos[2].firstBeatOffset = 3; } },
        { "bar lines equal as floats",
          [] (StoredGrid& g)
          {
              // The next double after beat 2 still counts as increasing, but both round to the
              // same float, so the two bar lines could not be told apart by their children.
              g.parts.times[3] = std::nextafter (g.parts.times[2], 1.0);
              g.parts.lines[1] = 3;
              g.parts.infos[1].numerator = 8;
          } },
        // The "BarBeat" children
        { "a child of another type",
          [] (StoredGrid& g)
          {
              g.editTree = [] (juce::ValueTree& tree)
              {
                  // The type of a ValueTree is fixed, so the child is rebuilt with the same
                  // properties and put back at the same place. Its type is then the sole
                  // difference.
                  juce::ValueTree other ("Beat");
                  other.copyPropertiesFrom (tree.getChild (1), nullptr);
                  tree.removeChild (1, nullptr);
                  tree.addChild (other, 1, nullptr);
              };
          } },
        { "a child without \"beat\"", [] (StoredGrid& g)
          { g.editTree = [] (juce::ValueTree& tree) { tree.getChild (2).removeProperty (IDs::beat, nullptr); }; } },
        { "a child time one float step off",
          [] (StoredGrid& g) { g.bars[2].time = std::nextafter (g.bars[2].time, 100.0f); } },
        { "a child with another bar number", [] (StoredGrid& g) { g.bars[1].bar = 5; } },
        { "a child that is not a downbeat", [] (StoredGrid& g) { g.bars[1].beat = 2; } },
        // The time signatures
        { "no time signatures", [] (StoredGrid& g) { g.signatures.clear(); } },
        { "time signatures starting after bar 0", [] (StoredGrid& g) { g.signatures.erase (g.signatures.begin()); } },
        { "bar numbers not increasing", [] (StoredGrid& g) { g.signatures[1].barNumber = 0; } },
        { "a time signature at the closing line", [] (StoredGrid& g) { g.signatures[1].barNumber = 3; } },
        { "a start that is not its bar line", [] (StoredGrid& g) { g.signatures[1].startTime += 0.01; } },
        { "a bar whose metre is not the one in force", [] (StoredGrid& g) { g.signatures[1].numerator = 4; } },
    };

    for (const auto& c : cases)
    {
        // A new grid for each case keeps one case's damage out of the next.
        StoredGrid stored;
        c.spoil (stored);
        EXPECT_EQ (stored.parse(), nullptr) << c.name;
    }
}
