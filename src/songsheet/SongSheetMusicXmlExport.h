#pragma once

#include "songsheet/musicxml/MusicXmlExportDialog.h"

class AppSettings;
class SongSheetDataModel;
class UserDialogs;

/** The song's MusicXML export: offers the note tracks in the export dialog, remembers the choices
    and writes the score. Message thread only. */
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
    /** The note tracks of the song, each holding its notes. */
    std::function<std::vector<MusicXmlExportTrackInfo>()> tracks;
    /** The active loop region in seconds; an empty range when there is none. */
    std::function<juce::Range<double>()> loopRegion;
    ShowDialog showDialog;
};

/** The note tracks of the pitch model: every group that holds notes, drum groups on drum staffs. */
std::vector<MusicXmlExportTrackInfo> pitchModelTracks();

/** Shows the dialog and, after "Export", writes the file. Always true: the export finishes when
    its dialog closes. */
bool exportSongToMusicXml (SongSheetDataModel& model, Services services = {});
} // namespace SongSheetMusicXmlExport
