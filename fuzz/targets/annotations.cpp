// Annotation files that users import beside a song: chord and section label files and beats files,
// read from disk as the import reads them, then turned into what the reference lanes show (merged
// chord markers with converted labels and the texts the chord lane draws for them, time signatures
// and bars from numbered beats, the beats before the bars left out). The input's first byte chooses
// the kind: 'c' chord labels, 's' section labels, anything else beats.
#include "FuzzInput.h"
#include "document/Identifiers.h"
#include "document/SongFile.h"
#include "jobs/commands/AnnotationFiles.h"
#include "ui/markers/ChordLaneEdits.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();

    if (size == 0)
        return 0;

    const auto kind = data[0];
    const auto file = lyrevale::fuzz::asFile (data + 1, size - 1, kind == 's' ? ".sec" : ".lab");

    if (kind == 'c' || kind == 's')
    {
        juce::ValueTree tree (IDs::Chords);
        if (AnnotationFiles::importSectionLabFile (file, kind == 'c', tree).failed())
        {
            if (tree.getNumChildren() != 0)
                std::abort();
            return 0;
        }

        for (const auto& marker : tree)
            if (!((double) marker[IDs::startTime] <= (double) marker[IDs::endTime]))
                std::abort();

        const auto kept = AnnotationFiles::convertLabChordLabels (tree, 60.0, 60.0);
        if (kept != tree.getNumChildren())
            std::abort();

        // The texts the chord lane draws for the imported labels, in every notation.
        for (const auto& marker : tree)
        {
            const auto label = marker[IDs::markerText].toString();
            if (label.length() > SongFile::maxLabelLength)
                std::abort();
            for (int format = 0; format < 3; ++format)
                chordDisplayText (label, 3, 7, format, format == 1);
        }
        return 0;
    }

    AnnotationFiles::BeatsFileContents contents;
    if (AnnotationFiles::readBeatsFile (file, contents).failed())
        return 0;

    // The beats before the bars are left out as the import leaves them out.
    AnnotationFiles::dropBeatsBeforeTheBars (contents);
    if (contents.numbers != nullptr && contents.numbers->size() != contents.times->size())
        std::abort();

    for (size_t i = 1; i < contents.times->size(); ++i)
        if (!((*contents.times)[i] > (*contents.times)[i - 1]))
            std::abort();

    auto signatures = contents.numbers != nullptr
                          ? AnnotationFiles::timeSignaturesFromBeatNumbers (*contents.times, *contents.numbers)
                          : std::vector<TimeSignature> {};
    if (signatures.empty())
        signatures.push_back ({});

    BeatTimings snapshot;
    const auto first = contents.numbers != nullptr ? contents.numbers->front() : 1;
    AnnotationFiles::buildBarListFromBeatTimes (*contents.times, signatures, snapshot, first, false);
    if (snapshot.bars.size() != contents.times->size())
        std::abort();
    return 0;
}
