#pragma once

#include "songsheet/InstrumentExportPresets.h"
#include "songsheet/musicxml/MusicXmlExportDialog.h"

struct AppTip;
class AppSettings;
class SongSheetDataModel;
class UserDialogs;

/** The song's MusicXML export: offers the note tracks in the export dialog with each instrument's
    remembered staff, octave shift and order, remembers the choices and writes the score. Message
    thread only. */
namespace SongSheetMusicXmlExport
{
using ShowDialog = std::function<void (juce::String, const std::vector<MusicXmlExportTrackInfo>&, bool, bool, bool,
                                       MusicXmlSnapResolution, MusicXmlExportDialog::OnClosed)>;

/** What the export uses around it; every empty part is taken from the running application. */
struct Services
{
    UserDialogs* dialogs = nullptr;
    AppSettings* settings = nullptr;
    std::function<juce::String()> songName;
    /** The note tracks of the song, each holding its notes, before the presets are applied. */
    std::function<std::vector<MusicXmlExportTrackInfo>()> tracks;
    /** The transport's active loop region in seconds; an empty range while it does not loop. */
    std::function<juce::Range<double>()> loopRegion;
    ShowDialog showDialog;
};

/** The note tracks of the pitch model: every group that holds notes, chosen when its MIDI layer is
    shown, named for display after its stem when there is one. */
std::vector<MusicXmlExportTrackInfo> pitchModelTracks();

/** The transport's inner loop region while it loops, else an empty range. */
juce::Range<double> transportLoopRegion();

/** Gives every track its preset's staff, shift and order (drum tracks always a drum staff without
    shift) and sorts them by that order, keeping the order of equals. */
void applyPresets (std::vector<MusicXmlExportTrackInfo>& tracks, const std::vector<InstrumentExportInfo>& presets);

/** The tip shown before the export's dialog until the user asks not to see it again. */
AppTip exportNotesTip();

/** Shows the tip, then the dialog and, after "Export", writes the file. Always true: the export
    finishes when its dialog closes. */
bool exportSongToMusicXml (SongSheetDataModel& model, Services services = {});
} // namespace SongSheetMusicXmlExport
