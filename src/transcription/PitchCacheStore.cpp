/*
 * Keeps a note group's results on disk as two files named after the group, and reads them back.
 * Writer and reader both get their paths from pitchCacheFile, which checks the name, the "pitch"
 * folder and the resolved file in turn, and both give up when either path is refused. The
 * notesSaved and pitchDataSaved flags travel with the results: the writer skips what is flagged
 * and flags what it wrote, the reader flags what it loaded. Groups with files of a newer format
 * are noted in a NewerFormatNotice, which a caller can ask before reading the group again.
 */
#include "transcription/PitchCacheStore.h"

#include "document/SongFolderRules.h"
#include "transcription/NoteEventsCacheFile.h"
#include "transcription/PitchSpectrumCacheFile.h"

#include <filesystem>
#include <stdexcept>

bool isSafeGroupFileName (const juce::String& groupName)
{
    return groupName.isNotEmpty() && groupName != "." && groupName != ".." && !groupName.containsAnyOf ("/\\") &&
           !groupName.containsChar (0);
}

bool resolvesInside (const juce::File& file, const juce::File& folder)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a cache
    // file that is not written yet can be checked too. A path that cannot be resolved counts as
    // outside.
    const auto resolvedFolder = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto resolvedFile = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    if (error)
        return false;

    auto f = resolvedFile.begin();
    // The paths are compared part by part, not as text: /songs/ab begins with the letters of
    // /songs/a but differs in its last part, so it is outside.
    for (auto d = resolvedFolder.begin(); d != resolvedFolder.end(); ++d, ++f)
    {
        if (d->empty()) // a trailing separator
            continue;
        if (f == resolvedFile.end() || *f != *d)
            return false;
    }
    // The folder itself passes the loop, yet it does not lie inside itself.
    return resolvedFile != resolvedFolder;
}

std::optional<juce::File> pitchCacheFolder (const juce::File& songFolder)
{
    if (songFolder == juce::File())
        return std::nullopt;
    const auto folder = songFolder.getChildFile ("pitch");
    // The "pitch" folder can itself be a link that leads out of the song folder.
    if (!resolvesInside (folder, songFolder))
        return std::nullopt;
    return folder;
}

std::optional<juce::File> pitchCacheFile (const juce::File& songFolder, const juce::String& groupName,
                                          const juce::String& extension)
{
    if (!isSafeGroupFileName (groupName))
        return std::nullopt;
    const auto folder = pitchCacheFolder (songFolder);
    if (!folder)
        return std::nullopt;
    const auto file = SongFolderRules::getChildByName (*folder, groupName + extension);
    // The parent test refuses a name that led to another folder; the second test follows the file
    // itself, which may be a link.
    if (file.getParentDirectory() != *folder || !resolvesInside (file, songFolder))
        return std::nullopt;
    return file;
}

bool movePitchFolderAside (const juce::File& songFolder, juce::File* movedTo)
{
    const auto folder = pitchCacheFolder (songFolder);
    if (!folder)
        return false;
    if (!folder->exists())
        return true;
    auto target = songFolder.getChildFile ("pitch.old");
    // Takes the first free name, so folders set aside earlier stay as they are: with "pitch.old"
    // and "pitch.old-2" present, the target is "pitch.old-3".
    for (int n = 2; target.exists(); ++n)
        target = songFolder.getChildFile ("pitch.old-" + juce::String (n));
    if (!folder->moveFileTo (target))
        return false;
    if (movedTo != nullptr)
        *movedTo = target;
    return true;
}

PitchSpectrumHeader pitchCacheHeaderFor (const AAudioToPitch& transcriber)
{
    PitchSpectrumHeader header;
    // A hop of 384 samples at 16,000 Hz gives 0.024 s; the rate is a double, so the division keeps
    // its fraction.
    header.secondsPerFrame = (float) (transcriber.getHopSize() / transcriber.getSampleRate());
    header.lowestFrequency = (float) transcriber.getLowestFrequency();
    header.highestFrequency = (float) transcriber.getBinFrequency (1, transcriber.getNumPitchBins());
    header.binsPerOctave = 12;
    return header;
}

void NewerFormatNotice::reportNewerFormat (const juce::String& groupName, const juce::String& fileText)
{
    // Taken before the insertion, as the set is not empty afterwards. Forgetting the last group in
    // the set lets the next refusal post the warning again.
    const bool wasEmpty = unreadableGroups.empty();
    unreadableGroups.insert (groupName.toLowerCase());
    juce::Logger::writeToLog ("Unsupported newer note/pitch format: " + fileText);
    if (wasEmpty && post)
        post();
}

bool NewerFormatNotice::isUnreadable (const juce::String& groupName) const
{
    return unreadableGroups.count (groupName.toLowerCase()) > 0;
}

void NewerFormatNotice::forget (const juce::String& groupName)
{
    unreadableGroups.erase (groupName.toLowerCase());
}

bool writePitchCache (const juce::File& songFolder, const juce::String& groupName,
                      AAudioToPitch::OutputResults& results, const PitchSpectrumHeader& header)
{
    // Both paths are settled before anything is written, so a refused name leaves neither file
    // behind.
    const auto pitchFile = pitchCacheFile (songFolder, groupName, ".pitches");
    const auto noteFile = pitchCacheFile (songFolder, groupName, ".notes");
    if (!pitchFile || !noteFile)
    {
        juce::Logger::writeToLog ("Error refusing to write pitch cache of group: " + groupName);
        return false;
    }

    try
    {
        bool ok = true;
        if (!results.isDrum && !results.pitchDataSaved)
        {
            // Results without a "note" block are no failure: ok stays true, the flag stays clear
            // and the notes are still written below.
            const auto note = results.activations.find ("note");
            if (note != results.activations.end() && note->second != nullptr)
            {
                results.pitchDataSaved =
                    writePitchSpectrumCache (*pitchFile, *note->second, header.secondsPerFrame, header.lowestFrequency,
                                             header.highestFrequency, header.binsPerOctave);
                ok = results.pitchDataSaved;
            }
        }

        // The notes are written even when the spectrum failed; the call then returns false, and
        // the next one retries just the part whose flag is clear.
        if (!results.notesSaved)
        {
            if (WriteAllNoteEventsToFile (*noteFile, results))
                results.notesSaved = true;
            else
            {
                juce::Logger::writeToLog ("Error WriteAllNoteEventsToFile failed to write file: " +
                                          noteFile->getFullPathName());
                ok = false;
            }
        }
        return ok;
    }
    catch (const std::exception&)
    {
        juce::Logger::writeToLog ("Failed attempting to write pitch cache data");
        return false;
    }
}

bool readPitchNoteResults (const juce::File& songFolder, const juce::String& groupName, PitchResultsMap& results,
                           NewerFormatNotice& notice)
{
    const auto noteFile = pitchCacheFile (songFolder, groupName, ".notes");
    const auto pitchFile = pitchCacheFile (songFolder, groupName, ".pitches");
    if (!noteFile || !pitchFile || !noteFile->existsAsFile())
        return false;

    try
    {
        // Everything is read into a new object that enters the map at the very end, so a failed
        // read leaves an entry already in the map untouched.
        auto read = std::make_shared<AAudioToPitch::OutputResults>();
        bool newer = false;
        if (!readNoteEventsFile (*noteFile, *read, &newer))
        {
            if (newer)
                notice.reportNewerFormat (groupName, noteFile->getFullPathName());
            juce::Logger::writeToLog ("Error Reading Note Events file: " + noteFile->getFullPathName());
            return false;
        }
        if (read->notes != nullptr)
            read->notes->refreshSnapshot();
        if (read->hiddenNotes != nullptr)
            read->hiddenNotes->refreshSnapshot();
        read->notesSaved = true;

        // Drum groups have no spectrum file, so the flag is set at once and the group does not
        // count as unsaved.
        if (read->isDrum)
            read->pitchDataSaved = true;
        else
        {
            auto spectrum = std::make_shared<Block2d<float>>();
            PitchSpectrumHeader header;
            newer = false;
            bool pitchDataRead = false;
            try
            {
                // A missing file leaves newer false and so ends in the last branch below, where
                // the notes are kept.
                pitchDataRead = pitchFile->existsAsFile()
                               && readPitchSpectrumCache (*pitchFile, *spectrum, header.secondsPerFrame,
                                                          header.lowestFrequency, header.highestFrequency,
                                                          header.binsPerOctave, &newer);
            }
            catch (const std::exception& e)
            {
                // A file of values of another kind is as damaged as one cut short.
                juce::Logger::writeToLog ("Error Reading Pitch file: " + juce::String (e.what()));
            }

            if (pitchDataRead)
            {
                read->activations["note"] = spectrum;
                read->pitchDataSaved = true;
            }
            else if (newer)
            {
                // A newer spectrum refuses the whole group, including the notes that were read
                // without trouble.
                notice.reportNewerFormat (groupName, pitchFile->getFullPathName());
                juce::Logger::writeToLog ("Error Reading Pitch file: " + pitchFile->getFullPathName());
                return false;
            }
            else
            {
                // The notes are what the user sees and edits; a missing or damaged spectrum beside them
                // must not send the group to be transcribed again, which would replace those notes at
                // the next save. The group goes on without its stored spectrum.
                juce::Logger::writeToLog ("Error Reading Pitch file: " + pitchFile->getFullPathName() +
                                          "; the group's notes are kept without it");
            }
        }

        // A group kept without its spectrum still has pitchDataSaved false here; writePitchCache
        // writes no pitch file for it as long as it has no "note" block.
        results[groupName] = read;
        return true;
    }
    catch (const std::exception&)
    {
        juce::Logger::writeToLog ("Failed attempting to read pitch cache data");
        return false;
    }
}
