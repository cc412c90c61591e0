#include "ui/markers/ChordLaneEdits.h"

#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/ChordSimplification.h"
#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"

#include <cmath>

juce::String chordDisplayGlyphs (const juce::String& label, int transpose, int keyIndex, int notationFormat,
                                 bool stacked)
{
    const auto shown = juce::String (transposeChordLabel (label.toStdString(), transpose));
    return chordSymbolGlyphs (shown, keyIndex, notationFormat, stacked);
}

std::vector<int> chordsToTidy (const std::vector<double>& startTimes, const std::vector<bool>& selected,
                               const std::function<int (double)>& barOfTime, bool& deselectAfterwards)
{
    const auto count = (int) startTimes.size();
    std::vector<int> indices;

    for (int i = 0; i < count; ++i)
        if (i < (int) selected.size() && selected[(size_t) i])
            indices.push_back (i);

    const auto numSelected = (int) indices.size();
    deselectAfterwards = numSelected < 2 || numSelected == count;

    if (indices.empty())
    {
        for (int i = 0; i < count; ++i)
            indices.push_back (i);

        return indices;
    }

    const auto first = indices.front();
    const auto bar = barOfTime (startTimes[(size_t) first]);

    for (auto i = first - 1; i >= 0 && barOfTime (startTimes[(size_t) i]) == bar; --i)
        indices.insert (indices.begin(), i);

    return indices;
}

std::vector<std::optional<std::string>> simplifiedChordLabels (const std::vector<ChordClassifier::LabeledSegment>& chords,
                                                               int level, bool keepBass)
{
    auto result = chords;
    SimplifyChords (result, juce::jlimit (0, 3, level), keepBass);

    // Merged segments keep the first start, so each surviving chord is found by its start.
    std::vector<std::optional<std::string>> labels;
    size_t next = 0;

    for (const auto& chord : chords)
    {
        if (next < result.size() && std::abs (result[next].start - chord.start) < 1.0e-5)
            labels.emplace_back (result[next++].label);
        else
            labels.emplace_back (std::nullopt);
    }

    return labels;
}
