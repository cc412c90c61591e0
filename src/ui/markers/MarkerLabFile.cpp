/*
 * Turns the markers of a list tree into lab text and writes it to disk, with or without asking the
 * user where. exportLabFile settles the path and hands it to writeLabFile, which takes its bytes
 * from formatLines; in a chord lane the labels pass through toLabLabel on the way. The only shared
 * state is the last path, held in a function-level static for the run.
 */
#include "ui/markers/MarkerLabFile.h"

#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/sections/files/ChordLabFiles.h"
#include "analysis/sections/files/FileReplacement.h"
#include "analysis/sections/files/LabChordLabel.h"
#include "document/Identifiers.h"
#include "document/LineBreaks.h"
#include "document/OpenSongFiles.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "ui/workspace/BeatTimesExport.h"

#include <vector>

namespace detail
{
static juce::String& lastLabPath()
{
    static juce::String path;
    return path;
}
} // namespace detail

juce::String MarkerLabFile::toLabLabel (const juce::String& chordText)
{
    if (chordText == "N")
        return chordText;

    std::string root, quality, annotation, bass;
    std::vector<std::string> tones;
    splitChordLabel (chordText.toStdString(), root, quality, annotation, bass, &tones);
    // The tones are collected but not passed on, and an empty annotation takes the place of the
    // real one.
    return juce::String (joinChordLabel (root, toLabChordQuality (quality), {}, bass));
}

std::string MarkerLabFile::formatLines (const juce::ValueTree& markerList, bool chordLane)
{
    std::vector<LabEntry> entries;
    for (const auto& marker : markerList)
    {
        if (!marker.hasType (IDs::Marker))
            continue;

        const double start = marker[IDs::startTime];
        const double end = marker[IDs::endTime];
        // Written as a negated comparison so that a NaN time is skipped as well as equal or
        // reversed ones.
        if (!(start < end))
            continue;

        // One line per marker: a label of several lines (a note) keeps its lines apart by spaces, as
        // a line of its own would be read as another marker or dropped.
        const auto text =
            LineBreaks::asSpaces (marker[IDs::markerText].toString());
        entries.push_back ({ start, end, (chordLane ? toLabLabel (text) : text).toStdString() });
    }
    return formatLabEntries (entries);
}

bool MarkerLabFile::writeLabFile (const juce::String& path, const juce::ValueTree& markerList, bool chordLane)
{
    // juce::File needs an absolute path, so an empty or relative one fails before any text is
    // built.
    if (!juce::File::isAbsolutePath (path))
        return false;

    const auto text = formatLines (markerList, chordLane);
    return replaceFileWithBytes (juce::File (path), text.data(), text.size());
}

bool MarkerLabFile::exportLabFile (juce::String path, const juce::ValueTree& markerList, bool chordLane,
                                   UserDialogs& dialogs)
{
    // The last path is used only when the list has no LabFilename property at all.
    if (path.isEmpty())
        path = markerList.getProperty (IDs::LabFilename, getLastPath()).toString();

    const auto initial = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto chosen = dialogs.chooseFileToSave (TRANS ("Save to lab file"), initial, "*.lab", false);
    if (!chosen.has_value() || *chosen == juce::File())
        return false;

    auto file = *chosen;
    // Completed before the checks below, so that they test the name that will be written: "take"
    // becomes "take.lab".
    if (file.getFileExtension().isEmpty())
        file = SongFolderRules::withFileExtensionByName (file, ".lab");

    if (OpenSongFiles::holds (file))
    {
        dialogs.showNotice (TRANS ("Export Error"), OpenSongFiles::refusal (file), TRANS ("OK"));
        return false;
    }

    if (file.exists() && !BeatTimesExport::confirmOverwrite (file, dialogs))
        return false;

    // Stored before the write, so a failed attempt still gives the next dialog its starting point.
    setLastPath (file.getFullPathName());

    if (writeLabFile (file.getFullPathName(), markerList, chordLane))
        return true;

    dialogs.showNotice (TRANS ("Export Error"),
                        TRANS ("The markers could not be written to:") + "\n" + file.getFullPathName(), TRANS ("OK"));
    return false;
}

juce::String MarkerLabFile::getLastPath()
{
    return detail::lastLabPath();
}

void MarkerLabFile::setLastPath (const juce::String& path)
{
    detail::lastLabPath() = path;
}
