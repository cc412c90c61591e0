#include "ui/pitchviewer/panels/PitchMidiExport.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/OpenSongFiles.h"
#include "document/SongFolderRules.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/SongJobGuard.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetDataModel.h"
#include "transcription/PitchDataModel.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PitchMidiExport
{
namespace
{
template <typename Model>
Model* findModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}

void tell (const Services& s, const juce::String& title, const juce::String& text, bool warning)
{
    if (s.dialogs == nullptr)
        return;
    if (warning)
        s.dialogs->showNotice (title, text, TRANS ("OK"));
    else
        s.dialogs->showInformation (title, text, TRANS ("OK"));
}

// A new empty file in the folder that no one else has made: the name carries random digits and the
// file is created only when it did not exist (a link planted under the name is not followed).
juce::File createUniqueFile (const juce::File& folder)
{
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto file = folder.getChildFile ("LVPro_export_" + juce::String::toHexString (random.nextInt64()) + ".mid");
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0600);
        if (fd >= 0)
        {
            ::close (fd);
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}
// The drag files that stay in the folder: the newest, whose drag may still be running, and the few
// before it, which a slow drop target may still be reading.
constexpr int keptDragFiles = 4;

// When the file last changed, to the nanosecond: drags a moment apart still come in their order.
std::pair<long long, long long> modificationOf (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return { 0, 0 };
    return { (long long) info.st_mtim.tv_sec, (long long) info.st_mtim.tv_nsec };
}

// Every drag writes a new file: all but the newest few go, so that they do not pile up.
void removeOldDragFiles (const juce::File& folder, const juce::File& current)
{
    std::vector<std::pair<std::pair<long long, long long>, juce::File>> earlier;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "LVPro_export_*.mid"))
        if (file != current && !file.isSymbolicLink())
            earlier.emplace_back (modificationOf (file), file);

    std::sort (earlier.begin(), earlier.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keptDragFiles - 1; i < earlier.size(); ++i)
        earlier[i].second.deleteFile();
}

// The song's audio file name, then "_" and the exported group's name (or "meta" for the meta data
// alone), as a ".midi" file in the folder the last MIDI file went to.
juce::File suggestedFile (const juce::String& groupName, const Services& s)
{
    const auto folder = s.saveFolder ? s.saveFolder() : juce::File();
    const auto audioPath = s.songAudioFile ? s.songAudioFile() : juce::String();
    const auto song = juce::File::isAbsolutePath (audioPath) ? juce::File (audioPath).getFileNameWithoutExtension()
                                                              : juce::String();
    const auto part = groupName.isNotEmpty() ? groupName : juce::String ("meta");
    const auto name = juce::File::createLegalFileName (song + "_" + part + ".midi");
    return folder == juce::File() ? folder : SongFolderRules::getChildByName (folder, name);
}
} // namespace

Services withDefaults (Services s)
{
    auto* context = AppContext::getInstance();
    if (s.dialogs == nullptr && context != nullptr)
        s.dialogs = &context->getUserDialogs();
    if (!s.songData)
        s.songData = []
        {
            auto* sheet = findModel<SongSheetDataModel>();
            auto song = sheet != nullptr ? songDataFrom (*sheet) : MidiExportSongData();
            // The song sheet's bars give one tempo a bar; an exact grid gives the tempo of every beat.
            if (auto* beats = findModel<BeatsDataModel>())
                if (const auto timings = beats->getBeatTimings(); timings != nullptr && timings->hasExactGrid())
                    addExactBeatGrid (song, *timings->exactGrid);
            return song;
        };
    if (!s.songLength)
        s.songLength = []
        {
            auto* sheet = findModel<SongSheetDataModel>();
            return sheet != nullptr ? sheet->getSongLength() : 0.0;
        };
    if (!s.visibleRange)
        s.visibleRange = []
        {
            auto* view = findModel<ViewAreaDataModel>();
            return view != nullptr ? view->visibleRange.get() : juce::Range<double>();
        };
    if (!s.activeLoop)
        s.activeLoop = []
        {
            auto* transport = findModel<TransportModel>();
            if (transport == nullptr || !transport->isLooping.get())
                return juce::Range<double>();
            const auto loop = transport->loopInnerRegion.get();
            return juce::Range<double> (loop.getStart(), loop.getEnd());
        };
    if (!s.dragFolder)
        s.dragFolder = [context]
        {
            auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
            const auto base = settings != nullptr
                                  ? settings->getSettingsFolder()
                                  : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                        .getChildFile ("LyrevalePro");
            return base.getChildFile ("MidiDrag");
        };
    if (!s.saveFolder)
        s.saveFolder = [context]
        {
            auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
            return settings != nullptr ? settings->getLastSaveMidiDir()
                                       : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        };
    if (!s.rememberSaveFolder)
        s.rememberSaveFolder = [context] (const juce::File& folder)
        {
            if (auto* settings = context != nullptr ? context->getAppSettings() : nullptr)
                settings->setLastSaveMidiDir (folder);
        };
    if (!s.songAudioFile)
        s.songAudioFile = []
        {
            auto* audio = findModel<AudioDataModel>();
            return audio != nullptr ? audio->getAudioFilename() : juce::String();
        };
    return s;
}

MidiExportSongData songDataFrom (const SongSheetDataModel& sheet)
{
    MidiExportSongData song;
    song.averageBpm = sheet.getAverageBpm() > 0.0f ? sheet.getAverageBpm() : 120.0;
    const auto& bars = sheet.getBars();
    juce::String lastSignature;
    // The last record is the end of the song, not a bar.
    for (size_t i = 0; i + 1 < bars.size(); ++i)
    {
        const auto& bar = bars[i];
        song.barStarts.push_back (bar.time);
        const auto signature = juce::String ((int) bar.numerator) + "/" + juce::String ((int) bar.denominator);
        if (signature != lastSignature)
            song.timeSignatures.push_back ({ bar.time, signature });
        lastSignature = signature;

        const double length = bars[i + 1].time - bar.time;
        const double quarters = bar.numerator * 4.0 / std::max (1, (int) bar.denominator);
        if (length > 0.0)
            song.tempos.push_back ({ bar.time, quarters * 60.0 / length });
        for (const auto& chord : bar.chords)
            song.chords.push_back ({ chord.time, chord.text });
    }
    for (const auto& section : sheet.getSections())
        song.sections.push_back ({ section.startTime, section.name });
    for (const auto& line : sheet.getLyricLines())
        song.lyrics.push_back ({ line.time, line.text });
    for (const auto& line : sheet.getNoteLines())
        song.markers.push_back ({ line.time, line.text });
    song.keyText = sheet.getKeyName().isNotEmpty() ? sheet.getKeyName() : juce::String ("C");
    song.keyIndex = std::max (0, keyIndex (song.keyText.toStdString()));
    return song;
}

juce::Range<double> regionRange (int region, double songLength, juce::Range<double> visible,
                                 juce::Range<double> loop)
{
    switch (region)
    {
        case 1: return visible;
        case 2: return loop;
        default: return { 0.0, std::max (0.0, songLength) };
    }
}

bool checkLoop (const PitchDataModel& model, const Services& s)
{
    if (model.getSaveMidiRegion() != 2 || !s.activeLoop().isEmpty())
        return true;
    tell (s, TRANS ("No Loop is active"), TRANS ("Please activate a Loop or change the option to 'All' or 'Visible'."),
          false);
    return false;
}

bool exportMidiFile (PitchDataModel& model, juce::File file, bool withMetaData, const juce::String& groupName,
                     const Services& s)
{
    const auto box = [&s] (const juce::String& title, const juce::String& text) { tell (s, title, text, false); };
    if (withMetaData && model.getMidiExportOptions() == 0)
    {
        // The model says so itself, before any file is asked for.
        model.exportMidiFile ({}, true, groupName, {}, 0.0, 0.0, box);
        return false;
    }
    if (groupName.isNotEmpty() && model.findGroupIndex (groupName) < 0)
        return false;
    // A group opened from a MIDI file (one the song does not keep) is not exported again: no file
    // is asked for, and no failed write is reported for a file that was never tried.
    if (groupName.isNotEmpty() && !model.getStateForSong().getChildWithProperty (IDs::GroupName, groupName).isValid())
        return false;

    if (file == juce::File())
    {
        if (s.dialogs == nullptr)
            return false;
        // The name suggested and the notes are this song's: one opened while the chooser is up (a
        // playlist moving on) is not written under them.
        const SongJobGuard guard;
        const auto chosen = s.dialogs->chooseFileToSave (TRANS ("Select file to save midi to"),
                                                         suggestedFile (groupName, s), "*.midi", true);
        if (!chosen.has_value())
            return false;
        if (!guard.isSongStillShown())
        {
            tell (s, TRANS ("Midi Export Failed"), SongJobGuard::exportRefusedText(), true);
            return false;
        }
        file = *chosen;
        if (s.rememberSaveFolder)
            s.rememberSaveFolder (file.getParentDirectory());
    }

    if (OpenSongFiles::holds (file))
    {
        tell (s, TRANS ("Midi Export Failed"), OpenSongFiles::refusal (file), true);
        return false;
    }

    const auto range = regionRange (model.getSaveMidiRegion(), s.songLength(), s.visibleRange(), s.activeLoop());
    if (model.exportMidiFile (file, withMetaData, groupName, s.songData(), range.getStart(), range.getEnd(), box))
        return true;
    tell (s, TRANS ("Midi Export Failed"), TRANS ("Failed to write the MIDI file") + " " + file.getFullPathName(),
          true);
    return false;
}

juce::File writeDragFile (PitchDataModel& model, bool withMetaData, const juce::String& groupName, const Services& s)
{
    if (!checkLoop (model, s))
        return {};

    const auto folder = s.dragFolder();
    const bool folderMade = folder.createDirectory().wasOk()
                            && ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0;
    const auto file = folderMade ? createUniqueFile (folder) : juce::File();
    if (file == juce::File())
    {
        tell (s, TRANS ("Midi Drag Failed"), TRANS ("Failed to create temporary midi file."), true);
        return {};
    }
    if (!exportMidiFile (model, file, withMetaData, groupName, s))
    {
        file.deleteFile();
        return {};
    }
    // The writer replaced the empty file by its own; the export stays the user's alone.
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    removeOldDragFiles (folder, file);
    return file;
}
} // namespace PitchMidiExport
