// A chord label as a song, a chord file or the chord editor's field holds it: taken apart for the
// chord label editor and put together again, transposed, spelled, voiced, drawn and simplified.
#include "FuzzInput.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/ChordSimplification.h"
#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"
#include "ui/markers/ChordLabelParts.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const auto text = lyrevale::fuzz::asText (data, size);

    for (const auto transpose : { 0, 5, -13 })
    {
        const auto parts = ChordLabelParts::parse (text, transpose);
        const auto written = parts.compose (transpose, 7);
        ChordLabelParts::parse (written, transpose).compose (transpose, 30);
        ChordButtonSpelling::forChord (parts.root, parts.quality, transpose);
    }

    const auto label = text.toStdString();
    std::vector<int> notes;
    chordMidiNotes (label, notes);
    formatChordLabel (transposeChordLabel (label, 11), true, 13);

    for (const auto style : { 0, 1, 2 })
        chordSymbolGlyphs (text, 12, style, style == 1);

    std::vector<ChordClassifier::LabeledSegment> segments { { 0.0, 1.0, label }, { 1.0, 2.0, label } };
    SimplifyChords (segments, 0, false);

    return 0;
}
