#pragma once

#include "songsheet/SongSheetDataModel.h"
#include "songsheet/text/SongSheetToChordMarkOptions.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>


/** Writes the song sheet as a chord chart in ChordMark notation: a key line, the starting time
    signature, and for every section a heading and rows of bars (chords with beat dots), each row
    optionally followed by the lyrics that start in its bars. One writer per export; message thread.
*/
class ChordMarkTextWriter
{
public:
    explicit ChordMarkTextWriter (SongSheetDataModel& model);

    /** Writes the chart into `file` (UTF-8, CR LF line ends); the file is replaced only when the
        whole chart was written. False on failure, with `getErrorText` set and `onFailure` called. */
    bool write (const juce::File& file, const SongSheetToChordMarkOptions& options);

    /** The chart's lines; the file holds them each followed by CR LF. */
    juce::StringArray buildLines (const SongSheetToChordMarkOptions& options);

    const juce::String& getErrorText() const noexcept { return errorText; }

    /** Shown when the chart could not be made (title, text); empty for none. */
    std::function<void (const juce::String&, const juce::String&)> onFailure;

    /** The chart text of a chord label spelled in key index `keyIndexToUse`; "%" repeats the
        previous chord. */
    juce::String formatChord (const juce::String& label, int keyIndexToUse) const;

private:
    struct SlotChord
    {
        const SongSheetChord* chord = nullptr;
        int duration = 0;
    };

    std::vector<SlotChord> placeInSlots (int barIndex, int& leadingEmpty) const;
    double slotPosition (int barIndex, double time, int slots) const;

    SongSheetDataModel& model;
    SongSheetToChordMarkOptions options;
    juce::String errorText;
    juce::String lastChord;
    int slotsPerBeat = 1;
    std::vector<int> barLyric;
};
