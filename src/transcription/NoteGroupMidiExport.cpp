/*
 * Turns a song's notes, tempos, chords, sections, lyrics and markers into a multi-track MIDI file
 * for the range a to b. buildNoteGroupMidiFile drives it: buildMetaTrack lays out events in
 * seconds from the range start, addReferenceChordTrack plays the chords if asked, and
 * prepareExportSequence merges the tempo events into a track so that toMidiTicks can turn seconds
 * into ticks. A sequence may be converted only once, since the ticks overwrite the seconds. Loops
 * that stop early or keep the last match need the song's lists in ascending time order.
 */
#include "transcription/NoteGroupMidiExport.h"

#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/DegreeNaming.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "models/ExactBeatGrid.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
// In seconds. A chord that starts this close to the range end counts as outside it, so rounding
// cannot add a stray marker or note there.
constexpr double chordTolerance = 0.00001;

// Chord tones are played from the C below middle C upwards.
constexpr int referenceChordOctave = 48;

// The limit of six digits keeps the later getIntValue within an int. Signs and decimal points are
// refused, spaces around the number are not.
bool isWholeNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.length() <= 6 && trimmed.containsOnly ("0123456789");
}

// The negated comparison also catches NaN, so zero, negative and non-finite tempos all become 120,
// which gives 500000. The upper bound is the largest value that fits the three bytes of a MIDI
// tempo event.
int microsecondsPerQuarter (double bpm)
{
    if (!(bpm > 0.0) || !std::isfinite (bpm))
        bpm = 120.0;
    return (int) std::clamp (std::round (60000000.0 / bpm), 1.0, 16777215.0);
}

void addTimeSignatureEvent (juce::MidiMessageSequence& sequence, double time, const juce::String& text)
{
    const auto [numerator, denominator] = parseTimeSignatureText (text);
    sequence.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator), time);
}

void addTextEvent (juce::MidiMessageSequence& sequence, int type, double time, const juce::String& text)
{
    sequence.addEvent (juce::MidiMessage::textMetaEvent (type, text), time);
}

juce::String chordLabelOf (const TimedText& chord)
{
    return chord.text.isEmpty() ? juce::String ("N") : chord.text;
}
} // namespace

juce::String pitchOutputTypeName (int type)
{
    static const char* const names[] { "spec", "pitch", "midi", "onset" };
    return type >= 0 && type < 4 ? juce::String (names[type]) : juce::String();
}

// Gives the index that pitchOutputTypeName maps back to the name. "midi" has no test of its own:
// it shares the result 2 with unknown names.
int parsePitchOutputType (const juce::String& name)
{
    if (name == "spec")
        return 0;
    if (name == "pitch")
        return 1;
    if (name == "onset")
        return 3;
    return 2;
}

// Falls back to 4/4 as a pair and never mixes a valid half with a default. "6/8" gives 6 and 8;
// "6/8/4" leaves "8/4" as the denominator text, which is no whole number, so it gives 4/4.
std::pair<int, int> parseTimeSignatureText (const juce::String& text)
{
    if (!text.containsChar ('/'))
        return { 4, 4 };
    const auto numeratorText = text.upToFirstOccurrenceOf ("/", false, false);
    const auto denominatorText = text.fromFirstOccurrenceOf ("/", false, false);
    if (!isWholeNumber (numeratorText) || !isWholeNumber (denominatorText))
        return { 4, 4 };
    const int numerator = numeratorText.trim().getIntValue();
    const int denominator = denominatorText.trim().getIntValue();
    // A power of two has a single bit set, so 8 & 7 is 0 while 6 & 5 is 4. A MIDI time signature
    // stores the denominator as an exponent of two and could not express a 6.
    const bool powerOfTwo = denominator >= 1 && denominator <= 64 && (denominator & (denominator - 1)) == 0;
    if (numerator < 1 || numerator > 255 || !powerOfTwo)
        return { 4, 4 };
    return { numerator, denominator };
}

ExportChordParts formatChordForExport (const juce::String& label, int keyIndex, int transpose)
{
    // Transposing comes before the split, so that the root and a bass given as a degree are both
    // spelled from the transposed label.
    auto text = label.toStdString();
    if (transpose != 0)
        text = transposeChordLabel (text, transpose);

    std::string root, quality, annotation, bass;
    ExportChordParts parts;
    splitChordLabel (text, root, quality, annotation, bass, &parts.alterations);
    extractChordAlterations (quality, parts.alterations);

    const int rootPitchClass = chordRootIndex (root.c_str());
    const int row = std::clamp (keyIndex, 0, numSpellingRows - 1);
    parts.root = rootPitchClass < 0 ? juce::String ("N") : juce::String (spelledNoteName (rootPitchClass, row));
    // The minor-major seventh "mM7" comes lower-cased from the label.
    if (quality.size() > 2 && quality[0] == 'm' && quality[1] == 'm' && std::isdigit ((unsigned char) quality[2]))
        quality[1] = 'M';

    parts.quality = juce::String (quality);
    parts.bass = juce::String (bass);

    // A bass of "1" is the root itself and needs no spelling. A bass that degreeSemitones does not
    // recognise keeps its text from the label.
    if (rootPitchClass >= 0 && bass.size() > 0 && bass != "1")
    {
        const int degree = degreeSemitones (bass.c_str());
        if (degree >= 0)
        {
            // Spelled in the key of the root as it is written here, so that the third of an F#
            // chord is A# and not the Bb of G flat major.
            parts.bass = spelledNoteAbove (parts.root.toRawUTF8(), degree, !isMajorQuality (quality.c_str()));
        }
    }
    return parts;
}

juce::String chordMarkerText (const juce::String& label, int keyIndex, int transpose)
{
    const auto parts = formatChordForExport (label, keyIndex, transpose);
    if (parts.root == "N")
        return "NC";
    auto text = parts.root + parts.quality;
    if (parts.bass.isNotEmpty() && parts.bass != "1")
        text << "/" << parts.bass;
    return text;
}

// Returns the chord tones upwards from the root without wrapping at the octave, so values can pass
// 11. For root 9 with pitch classes 9, 0 and 4 the result is 9, 12, 16, which keeps the root
// lowest. A label without a root gives an empty list, and the bass is not used.
std::vector<int> chordSemitones (const juce::String& label)
{
    int root = -1, bass = -1;
    std::string quality;
    PitchClassSet pitchClasses {};
    analyseChordLabel (label.toStdString(), root, quality, bass, pitchClasses);
    std::vector<int> semitones;
    if (root < 0)
        return semitones;
    for (int interval = 0; interval < 12; ++interval)
        if (pitchClasses[(size_t) ((root + interval) % 12)])
            semitones.push_back (root + interval);
    return semitones;
}

void addExactBeatGrid (MidiExportSongData& song, const ExactBeatGrid& grid)
{
    const auto& times = grid.getTimes();
    song.exactBeatTimes = times;
    // Unit 4 is the value for a grid without bars; otherwise the loop below overwrites it for each
    // beat.
    song.exactBeatUnits.assign (times.size(), 4);
    if (grid.getNumBars() == 0)
        return;

    for (size_t beat = 0, bar = 0; beat < times.size(); ++beat)
    {
        // Both indices only move forward, so this is one pass over beats and bars. With first
        // beats 0 and 4, beats 0 to 3 use bar 0 and beat 4 moves on to bar 1. The loop rather than
        // a single step also gets past bars that hold no beat.
        while (bar + 1 < grid.getNumBars() && beat >= grid.barFirstBeat[bar + 1])
            ++bar;
        song.exactBeatUnits[beat] = (int) grid.barInfos[bar].beatUnit;
    }
}

// Derives a tempo from the length of each beat instead of from song.tempos, so that beats of the
// exact grid fall on whole beats in the file. An event is added only where the rounded tempo
// changes.
void addExactGridTempoEvents (const MidiExportSongData& song, double a, double b, double c,
                              juce::MidiMessageSequence& sequence)
{
    const auto& times = song.exactBeatTimes;
    if (!(a < b) || times.size() < 2)
        return;

    // The beat that holds a, clamped into the beats that have a following beat.
    const auto after = std::upper_bound (times.begin(), times.end(), a);
    size_t i = after == times.begin() ? 0 : (size_t) (after - times.begin()) - 1;
    i = std::min (i, times.size() - 2);

    int last = -1;
    // The first pass runs even when the beat starts at or after b, so a range before the first
    // beat still gets a tempo.
    for (bool first = true; i + 1 < times.size() && (first || times[i] < b); ++i, first = false)
    {
        const int unit = i < song.exactBeatUnits.size() && song.exactBeatUnits[i] > 0 ? song.exactBeatUnits[i] : 4;
        // A quarter lasts unit / 4 beats, hence the factor 1000000 / 4. A quarter beat of 0.5 s
        // gives 4 * 0.5 * 250000 = 500000, and an eighth beat of 0.25 s gives the same.
        const double micro = std::round ((double) unit * (times[i + 1] - times[i]) * 250000.0);
        const int value = (int) juce::jlimit (1.0, 16777215.0, micro);
        if (value == last)
            continue;
        // The first tempo goes to 0 whatever c is, because its beat may have begun before a and
        // the time ahead of c needs a tempo too.
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent (value), last < 0 ? 0.0 : times[i] - a + c);
        last = value;
    }
}

// Collects the events of the range a to b that flags ask for. Times are in seconds from a, moved
// later by c; the name, the key and the first tempo stay at 0.
juce::MidiMessageSequence buildMetaTrack (const MidiExportSongData& song, double a, double b, double c, int flags,
                                          const juce::String& trackName)
{
    using namespace MidiExportOption;
    juce::MidiMessageSequence sequence;
    if (trackName.isNotEmpty())
        addTextEvent (sequence, 3, 0.0, trackName);

    if ((flags & keySignature) != 0)
    {
        const auto key = song.keyText == "-" || song.keyText.isEmpty() ? juce::String ("C") : song.keyText;
        const auto signature = keyNameToFifths (key.toStdString());
        sequence.addEvent (juce::MidiMessage::keySignatureMetaEvent (signature.fifths, signature.minor), 0.0);
    }

    if ((flags & tempo) != 0 && song.exactBeatTimes.size() >= 2)
    {
        addExactGridTempoEvents (song, a, b, c, sequence);
    }
    else if ((flags & tempo) != 0)
    {
        // The tempo in force at a, then every change before b. Without tempo points there (a song
        // without bars, a region before the first bar) the times are measured at the average
        // tempo, so that is the file's tempo.
        size_t first = 0;
        // Keeps the last point at or before a. With points at 0 and 10 s and a = 12, first is 1.
        // If none is that early, first stays 0 and a point inside the range supplies the opening
        // tempo.
        for (size_t i = 0; i < song.tempos.size(); ++i)
            if (song.tempos[i].time <= a)
                first = i;
        int last = -1;
        for (size_t i = first; i < song.tempos.size() && song.tempos[i].time < b; ++i)
        {
            const int micro = microsecondsPerQuarter (song.tempos[i].bpm);
            if (micro == last)
                continue;
            sequence.addEvent (juce::MidiMessage::tempoMetaEvent (micro),
                               last < 0 ? 0.0 : std::max (0.0, song.tempos[i].time - a) + c);
            last = micro;
        }
        if (last < 0)
            sequence.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter (song.averageBpm)), 0.0);
    }

    if ((flags & timeSignatures) != 0)
    {
        const TimedText* inForce = nullptr;
        for (const auto& signature : song.timeSignatures)
            if (signature.time <= a)
                inForce = &signature;
        // The signature in force is written at the start even when it began earlier, since a
        // reader of the file sees nothing before a. Later ones are compared by text, so repeats
        // add no event.
        juce::String lastText = inForce != nullptr ? inForce->text : juce::String ("4/4");
        addTimeSignatureEvent (sequence, c, lastText);
        for (const auto& signature : song.timeSignatures)
            if (signature.time > a && signature.time < b && signature.text != lastText)
            {
                addTimeSignatureEvent (sequence, signature.time - a + c, signature.text);
                lastText = signature.text;
            }
    }

    if ((flags & chords) != 0)
    {
        // The chord already sounding at the range start is marked there, also when no other chord
        // starts in the range.
        const TimedText* sounding = nullptr;
        // Writes the pending chord at most once, because it clears the pointer. It is called
        // before the first chord inside the range and again after the loop, for a range in which
        // none starts.
        const auto markSounding = [&]
        {
            if (sounding != nullptr)
                addTextEvent (sequence, 6, c,
                              chordMarkerText (chordLabelOf (*sounding), song.keyIndex, song.transpose));
            sounding = nullptr;
        };
        for (const auto& chord : song.chords)
        {
            if (chord.time > b || std::abs (chord.time - b) < chordTolerance)
                break;
            if (chord.time <= a)
            {
                sounding = &chord;
                continue;
            }
            markSounding();
            addTextEvent (sequence, 6, chord.time - a + c,
                          chordMarkerText (chordLabelOf (chord), song.keyIndex, song.transpose));
        }
        markSounding();
    }

    if ((flags & sections) != 0)
    {
        // A section that began before the range is carried to its start like the chord above.
        // Lyrics and markers below are not: they count only if they start within a to b, with b
        // excluded.
        const TimedText* holding = nullptr;
        for (const auto& section : song.sections)
            if (section.time <= a)
                holding = &section;
        if (holding != nullptr)
            addTextEvent (sequence, 6, c, holding->text);
        for (const auto& section : song.sections)
            if (section.time > a && section.time < b)
                addTextEvent (sequence, 6, section.time - a + c, section.text);
    }

    if ((flags & lyrics) != 0)
        for (const auto& lyric : song.lyrics)
            if (lyric.time >= a && lyric.time < b)
                addTextEvent (sequence, 5, lyric.time - a + c, lyric.text);

    if ((flags & markers) != 0)
        for (const auto& marker : song.markers)
            if (marker.time >= a && marker.time < b)
                addTextEvent (sequence, 7, marker.time - a + c, marker.text);

    // Events were added kind by kind, and toMidiTicks needs them in time order.
    sequence.sort();
    sequence.updateMatchedPairs();
    return sequence;
}

// Replaces seconds by ticks in place, adding up each stretch at the tempo valid in it. At 960
// ticks per quarter the rate is 960 * bpm / 60 = 16 * bpm ticks per second; bpm applies until the
// first tempo event. The sequence must be sorted.
void toMidiTicks (juce::MidiMessageSequence& sequence, double bpm)
{
    double rate = 16.0 * bpm;
    double pending = rate;
    double sum = 0.0, previous = 0.0;
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        auto& message = sequence.getEventPointer (i)->message;
        const double t = std::max (message.getTimeStamp(), 0.0);
        // A new tempo counts only from its own time on, so it waits in pending until the time
        // moves. With 120 bpm from 0 and 60 bpm from 1 s, the event at 1 s gets 1920 and one at 2
        // s gets 1920 + 960 = 2880.
        if (t != previous)
            rate = pending;
        sum += (t - previous) * rate;
        message.setTimeStamp (sum);
        if (message.isTempoMetaEvent())
            pending = 960.0 / message.getTempoSecondsPerQuarterNote();
        previous = t;
    }
}

void addReferenceChordTrack (const std::vector<TimedText>& chords, double rangeStart, double rangeEnd, int channel,
                             int baseNote, juce::MidiMessageSequence& sequence)
{
    addTextEvent (sequence, 3, 0.0, "Ref Chords");
    sequence.addEvent (juce::MidiMessage::programChange (channel, 1), 0.0);

    // Each chord sounds from its start, or from the range start when it is already sounding there,
    // until 1 ms before the next chord or the range end, whichever comes first.
    for (size_t i = 0; i < chords.size(); ++i)
    {
        const double start = chords[i].time;
        if (start > rangeEnd || std::abs (start - rangeEnd) < chordTolerance)
            break;
        // A chord without text or tones adds silence, yet its start still ends the chord before
        // it.
        if (chords[i].text.isEmpty())
            continue;
        const auto notes = chordSemitones (chords[i].text);
        if (notes.empty())
            continue;
        const double until = i + 1 < chords.size() ? std::min (chords[i + 1].time, rangeEnd) : rangeEnd;
        const double offset = std::max (start - rangeStart, 0.0);
        const double end = until - rangeStart - 0.001;
        // Also drops chords that are over before the range. For a range from 10, a chord at 5
        // followed by one at 8 gives offset 0 and end -2.001; one at 8 followed by one at 12
        // sounds from 0 to 1.999.
        if (offset >= end || std::abs (offset - end) < chordTolerance)
            continue;
        for (const int n : notes)
            sequence.addEvent (
                juce::MidiMessage::noteOn (channel, std::clamp (referenceChordOctave + baseNote + n, 0, 127), 0.8f),
                offset);
        // The note number must be computed and clamped exactly as for the note-on, or the note
        // would never be released.
        for (const int n : notes)
            sequence.addEvent (
                juce::MidiMessage::noteOff (channel, std::clamp (referenceChordOctave + baseNote + n, 0, 127)), end);
    }
    sequence.sort();
    sequence.updateMatchedPairs();
}

// Converts target to ticks with the tempo map in source. The tempo events are merged in only for
// the conversion and taken out again afterwards, as they belong in one track and not in each.
void prepareExportSequence (juce::MidiMessageSequence& target, const juce::MidiMessageSequence& source,
                            bool dropMetaEvents, double averageBpm)
{
    target.addSequence (source, 0.0);
    toMidiTicks (target, averageBpm);
    // Runs backwards because deleting an event shifts the ones after it.
    for (int i = target.getNumEvents(); --i >= 0;)
    {
        const auto& message = target.getEventPointer (i)->message;
        const bool examined = message.isTempoMetaEvent() || (dropMetaEvents && message.isMetaEvent());
        if (!examined)
            continue;
        // Keeps the track's own name but drops the name "meta", which buildNoteGroupMidiFile gives
        // to the meta track and which came in with the merge.
        const bool keptName = message.isTrackNameEvent() && message.getTextFromTextMetaEvent() != "meta";
        if (!keptName)
            target.deleteEvent (i, false);
    }
    target.updateMatchedPairs();
}

int midiProgramForStem (const juce::String& groupName)
{
    static const std::pair<const char*, int> programs[] { { "bass", 34 }, { "vocals", 5 }, { "guitar", 28 }, { "piano", 1 } };
    for (const auto& [name, program] : programs)
        if (groupName.equalsIgnoreCase (name))
            return program;
    return -1;
}

// Moves the start back to the last bar at or before a: with bars at 0, 2 and 4, a = 3.5 gives 2. A
// start before the first bar stays as it is.
double exportRegionStart (const MidiExportSongData& song, double a, int options)
{
    if ((options & MidiExportOption::startAtBar) == 0)
        return a;
    double start = a;
    for (const double bar : song.barStarts)
        if (bar <= a)
            start = bar;
    return start;
}

// The times in noteSeconds must count from a, like those of the meta events they are merged with.
juce::MidiFile buildNoteGroupMidiFile (const MidiExportSongData& song, const juce::MidiMessageSequence& noteSeconds,
                                       double a, double b, int options)
{
    using namespace MidiExportOption;
    const bool withTempo = (options & tempo) != 0;

    juce::MidiMessageSequence meta, tempoMap;
    if ((options & anyMeta) != 0)
        meta = buildMetaTrack (song, a, b, 0.0, options | keySignature, "meta");
    // Without exported tempos the song's tempo map is still needed to place events. The notes then
    // keep their position in beats, while the file plays at one average tempo.
    if (!withTempo)
        tempoMap = buildMetaTrack (song, a, b, 0.0, tempo, {});
    const auto& timing = withTempo ? meta : tempoMap;

    juce::MidiMessageSequence notes = noteSeconds;
    prepareExportSequence (notes, timing, withTempo, song.averageBpm);

    juce::MidiMessageSequence chordsTrack;
    if ((options & referenceChords) != 0)
    {
        // Chord texts are stored untransposed, so the transposition is passed as the base note
        // that shifts the chord tones.
        addReferenceChordTrack (song.chords, a, b, 3, song.transpose, chordsTrack);
        prepareExportSequence (chordsTrack, timing, withTempo, song.averageBpm);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    if (meta.getNumEvents() > 0)
    {
        // The meta track is converted only now because timing may refer to it: the notes and
        // chords above needed its tempo events in seconds.
        if (withTempo)
            toMidiTicks (meta, song.averageBpm);
        else
        {
            juce::MidiMessageSequence converted = meta;
            prepareExportSequence (converted, tempoMap, false, song.averageBpm);
            meta = converted;
        }
        file.addTrack (meta);
    }
    if (chordsTrack.getNumEvents() > 0)
        file.addTrack (chordsTrack);
    if (notes.getNumEvents() > 0)
    {
        // The average tempo is added after prepareExportSequence, which would have removed it with
        // the other tempo events.
        if (!withTempo)
        {
            notes.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter (song.averageBpm)), 0.0);
            notes.sort();
        }
        file.addTrack (notes);
    }
    return file;
}
