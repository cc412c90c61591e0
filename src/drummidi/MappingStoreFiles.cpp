// The preset files of the mapping store: the file of a preset, the folder scan and the batch
// writer that stores a change as a whole or not at all.
#include "drummidi/DrumMappingJson.h"
#include "drummidi/MappingStore.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/RegularFile.h"
#include "document/SongFolderRules.h"

#include <sys/stat.h>

namespace DrumMidi
{
namespace detail
{
juce::File temporarySiblingOf (const juce::File& target)
{
    return target.getSiblingFile (".drum-midi-" + juce::Uuid().toString().toLowerCase() + ".tmp");
}

bool writeBytes (const juce::File& file, const void* data, size_t size)
{
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !out.setPosition (0) || out.truncate().failed())
        return false;
    if (size > 0 && !out.write (data, size))
        return false;
    out.flush();

    // A write that a full disk cut short in the last flush is no error to the stream.
    return out.getStatus().wasOk() && file.getSize() == (juce::int64) size;
}

bool writeText (const juce::File& file, const juce::String& text)
{
    return writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Puts bytes back into a file through a temporary sibling, so that it is never left half written;
// a link gets them where it points and stays a link.
bool restoreBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::File fileToReplace;
    if (findFileToReplace (file, fileToReplace).failed())
        return false;

    juce::TemporaryFile temporary (fileToReplace, temporarySiblingOf (fileToReplace));
    return writeBytes (temporary.getFile(), bytes.getData(), bytes.getSize())
           && temporary.overwriteTargetFileWithTemporary();
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

struct PlannedWrite
{
    juce::File target;
    juce::File fileToReplace; // what the temporary replaces: the target, or the file a link there points at
    std::unique_ptr<juce::TemporaryFile> temporary; // null for a deletion
    juce::String priorText;
    juce::MemoryBlock priorBytes;
    bool targetExisted = false;
    juce::File previousFile;
    juce::MemoryBlock previousBytes;
    bool moved = false;
};
} // namespace detail

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a.getFullPathName() == b.getFullPathName())
        return true;
    if (a == juce::File() || b == juce::File())
        return false;

    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::File MappingStore::fileForPreset (const State& s, const Mapping& mapping) const
{
    if (const auto* stored = s.Find (mapping.id); stored != nullptr && !stored->builtIn && stored->name == mapping.name)
        if (const auto file = s.files.find (mapping.id); file != s.files.end())
            return file->second;

    // A name that starts with '~' names a file of the folder, not a home folder.
    return SongFolderRules::getChildByName (folder, fileNameForPresetName (toJuce (mapping.name)));
}

juce::Result MappingStore::ReadImportFile (const juce::File& file, juce::String& text)
{
    const auto cannotRead = juce::Result::fail ("Cannot read the selected mapping file.");
    if (!isRegularFile (file))
        return cannotRead;

    // A large file picked by mistake (a recording, an archive) would be read whole into memory.
    if (file.getSize() > maxImportFileBytes)
        return juce::Result::fail ("The selected file " + file.getFileName() + " is too large (" +
                                   juce::File::descriptionOfSizeInBytes (file.getSize()) +
                                   ") to be a drum mapping file.");

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return cannotRead;
    text = in.readEntireStreamAsString();
    return in.getStatus();
}

juce::Result MappingStore::loadUserPresets (State& s, juce::StringArray& warnings) const
{
    s = {};
    if (!folder.exists())
        return juce::Result::ok();
    if (!folder.isDirectory())
        return juce::Result::fail ("Mapping folder is not a directory: " + folder.getFullPathName());

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });

    for (const auto& file : files)
    {
        // A pipe named like a preset would hold the scan until something wrote to it.
        if (!isRegularFile (file))
        {
            warnings.add ("Ignored " + file.getFileName() + ": it is not a regular file.");
            continue;
        }

        Mapping preset;
        auto content = PresetFileContent::preset;
        auto result = readPresetFileText (file.loadFileAsString(), preset, content);
        if (result.wasOk() && content == PresetFileContent::ignored)
            continue;

        if (result.wasOk())
        {
            auto candidate = s;
            candidate.userPresets.push_back (preset);
            result = ValidateState (candidate);
        }

        if (result.failed())
        {
            warnings.add ("Ignored " + file.getFileName() + ": " + result.getErrorMessage());
            continue;
        }
        s.files[preset.id] = file;
        s.userPresets.push_back (std::move (preset));
    }
    return juce::Result::ok();
}

juce::Result MappingStore::writeUserPresets (State& after, const State& before, const SaveConflict* confirmed) const
{
    using detail::PlannedWrite;
    std::vector<PlannedWrite> plan;

    for (const auto& preset : after.userPresets)
    {
        if (const auto* old = before.Find (preset.id);
            old != nullptr && singleLineText (MappingToVar (*old)) == singleLineText (MappingToVar (preset)))
            continue;

        const auto target = fileForPreset (before, preset);
        juce::File ownFile;
        if (const auto own = before.files.find (preset.id); own != before.files.end())
            ownFile = own->second;

        if (target.isDirectory())
            return juce::Result::fail ("A folder already exists at " + target.getFileName());

        // A pipe of the preset's file name is neither read (it would hold the save until something
        // wrote to it) nor replaced.
        if (target.exists() && !isRegularFile (target))
            return juce::Result::fail ("Cannot save " + target.getFileName() + ": it is not a regular file.");

        if (target.exists() && (ownFile == juce::File() || !isSameFile (ownFile, target)))
        {
            const bool confirmedHere = confirmed != nullptr && isSameFile (confirmed->file, target)
                                       && confirmed->content == target.loadFileAsString();
            if (!confirmedHere)
                return juce::Result::fail ("A mapping file already exists: " + target.getFileName()
                                           + ". Confirm overwrite before saving.");
        }

        // A preset file that is a link stays one: the text goes where the link points. A renamed
        // preset's former file is moved to the new name first, so a link there is the one that counts.
        const auto renamed = ownFile != juce::File() && !isSameFile (ownFile, target);
        const auto& fileAtNewName = renamed ? ownFile : target;
        juce::File fileToReplace;
        if (const auto found = findFileToReplace (fileAtNewName, fileToReplace); found.failed())
            return found;
        if (fileToReplace == fileAtNewName)
            fileToReplace = target;

        for (const auto& earlier : plan)
            if (isSameFile (earlier.target, target) || earlier.fileToReplace == fileToReplace)
                return juce::Result::fail ("Mapping filenames must be unique: " + target.getFileName());

        PlannedWrite write;
        write.target = target;
        write.fileToReplace = fileToReplace;
        write.temporary =
            std::make_unique<juce::TemporaryFile> (fileToReplace, detail::temporarySiblingOf (fileToReplace));
        write.targetExisted = target.existsAsFile();
        if (write.targetExisted)
        {
            write.priorBytes = detail::readBytes (target);
            write.priorText = target.loadFileAsString();
        }
        if (renamed)
        {
            write.previousFile = ownFile;
            write.previousBytes = detail::readBytes (ownFile);
        }

        if (!detail::writeText (write.temporary->getFile(), multiLineText (PresetFileToVar (preset))))
            return juce::Result::fail ("Cannot write mapping file: " + target.getFileName());

        after.files[preset.id] = target;
        plan.push_back (std::move (write));
    }

    for (const auto& preset : before.userPresets)
    {
        if (after.Find (preset.id) != nullptr)
            continue;
        const auto own = before.files.find (preset.id);
        if (own == before.files.end())
            continue;

        PlannedWrite deletion;
        deletion.target = own->second;
        deletion.fileToReplace = own->second;
        deletion.priorBytes = detail::readBytes (own->second);
        deletion.priorText = own->second.loadFileAsString();
        deletion.targetExisted = true;
        after.files.erase (preset.id);
        plan.push_back (std::move (deletion));
    }

    size_t failedAt = plan.size();
    for (size_t k = 0; k < plan.size() && failedAt == plan.size(); ++k)
    {
        auto& write = plan[k];
        if (write.previousFile != juce::File())
        {
            if ((write.targetExisted && !write.target.deleteFile()) || !write.previousFile.moveFileTo (write.target))
            {
                failedAt = k;
                break;
            }
            write.moved = true;
        }

        const bool done = write.temporary != nullptr ? write.temporary->overwriteTargetFileWithTemporary()
                                                     : write.target.deleteFile();
        if (!done)
            failedAt = k;
    }

    if (failedAt == plan.size())
        return juce::Result::ok();

    for (size_t k = failedAt + 1; k-- > 0;)
    {
        auto& write = plan[k];
        if (write.moved)
        {
            if (!write.target.moveFileTo (write.previousFile))
            {
                juce::Logger::writeToLog ("Could not undo mapping rename: " + write.target.getFullPathName());
                continue;
            }
            if (!detail::restoreBytes (write.previousFile, write.previousBytes))
                juce::Logger::writeToLog ("Could not restore mapping file: " + write.previousFile.getFullPathName());
        }

        if (write.targetExisted)
        {
            if (!detail::restoreBytes (write.target, write.priorBytes))
                juce::Logger::writeToLog ("Could not restore mapping file: " + write.target.getFullPathName());
        }
        else
        {
            // A file the batch made is removed again: made where a link pointed, the file goes and the link stays.
            (write.previousFile == juce::File() ? write.fileToReplace : write.target).deleteFile();
        }
    }
    return juce::Result::fail ("Cannot save mapping file: " + plan[failedAt].target.getFileName());
}
} // namespace DrumMidi
