#include "songsheet/SongSheetMusicXmlExport.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetExports.h"
#include "transcription/NoteGroupMidiExport.h"
#include "transcription/PitchDataModel.h"

namespace SongSheetMusicXmlExport
{
namespace
{
Services withDefaults (Services s)
{
    auto* context = AppContext::getInstance();
    if (s.dialogs == nullptr && context != nullptr)
        s.dialogs = &context->getUserDialogs();
    if (s.settings == nullptr && context != nullptr)
        s.settings = context->getAppSettings();
    if (!s.songName)
        s.songName = [context]
        {
            auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
            return song != nullptr ? song->getSongName() : juce::String ("Song");
        };
    if (!s.tracks)
        s.tracks = &pitchModelTracks;
    if (!s.loopRegion)
        s.loopRegion = [] { return juce::Range<double>(); };
    if (!s.showDialog)
        s.showDialog = &MusicXmlExportDialog::ShowDialog;
    return s;
}

juce::File exportFolder (const Services& s)
{
    return s.settings != nullptr ? s.settings->getLastExportMusicXmlDir() : AppSettings::getDocumentsProductFolder();
}
} // namespace

std::vector<MusicXmlExportTrackInfo> pitchModelTracks()
{
    std::vector<MusicXmlExportTrackInfo> tracks;
    auto* context = AppContext::getInstance();
    auto* pitch = context != nullptr ? context->getDataModelStore().tryGet<PitchDataModel>() : nullptr;
    if (pitch == nullptr)
        return tracks;
    for (int g = 0; g < pitch->getNumGroups(); ++g)
    {
        const auto name = pitch->getGroupName (g);
        const auto results = pitch->getStoredResults (name, {});
        if (results == nullptr || results->notes == nullptr)
            continue;
        MusicXmlExportTrackInfo t;
        t.displayName = name;
        t.instrumentName = name;
        t.notes = results->notes;
        t.drumTrack = results->isDrum;
        t.staffLayout = (int) (t.drumTrack ? MusicXmlStaffLayout::Drum : MusicXmlStaffLayout::Grand);
        t.selected = results->notes->size() > 0;
        tracks.push_back (t);
    }
    return tracks;
}

bool exportSongToMusicXml (SongSheetDataModel& model, Services services)
{
    const auto s = withDefaults (std::move (services));
    const auto proposed = exportFolder (s).getChildFile (SongSheetExports::makeSafeFileName (s.songName() + ".musicxml"));
    const auto loop = s.loopRegion();

    bool limitToLoop = false, chordNames = true;
    int snap = (int) MusicXmlSnapResolution::ThirtySeconds;
    if (s.settings != nullptr)
    {
        const auto& app = s.settings->appSettings;
        limitToLoop = (bool) app.getProperty ("LimitExportToLoop", false);
        chordNames = (bool) app.getProperty ("ExportChordNames", true);
        snap = (int) app.getProperty ("ExportResolution", snap);
    }

    s.showDialog (proposed.getFullPathName(), s.tracks(), !loop.isEmpty(), limitToLoop, chordNames,
                  (MusicXmlSnapResolution) snap,
                  [s, &model, loop] (int result, juce::String path, const std::vector<MusicXmlExportTrackInfo>& tracks,
                                     bool useLoop, bool outputChordNames, MusicXmlSnapResolution chosenSnap)
                  {
                      if (result == 0)
                          return;
                      path = path.trim();
                      if (s.settings != nullptr)
                      {
                          auto& app = s.settings->appSettings;
                          app.setProperty ("LimitExportToLoop", useLoop, nullptr);
                          app.setProperty ("ExportChordNames", outputChordNames, nullptr);
                          app.setProperty ("ExportResolution", (int) chosenSnap, nullptr);
                      }
                      auto notice = [s] (const juce::String& title, const juce::String& text)
                      {
                          if (s.dialogs != nullptr)
                              s.dialogs->showNotice (title, text, TRANS ("OK"));
                      };
                      // A name typed into the dialog's field is taken without the chooser's question:
                      // only a MusicXML name is written, so no other file (the song's own audio) is replaced.
                      if (juce::File::isAbsolutePath (path) && juce::File (path).getFileExtension().isEmpty())
                          path += ".musicxml";
                      if (!juce::File::isAbsolutePath (path) || !juce::File (path).hasFileExtension ("musicxml;xml"))
                      {
                          notice (TRANS ("Export Error"), TRANS ("Please choose a valid MusicXML filename."));
                          return;
                      }

                      MusicXmlWriter::Options options;
                      for (const auto& t : tracks)
                          if (t.selected)
                              options.tracks.push_back (t);
                      const auto keyName = model.getKeyName();
                      options.tempo = juce::roundToInt (model.getAverageBpm());
                      options.keyIndex = std::max (0, keyIndex (keyName.toStdString()));
                      options.fifths = keyNameToFifths (keyName.toStdString()).fifths;
                      options.minor = keyName.length() > 1 && keyName.endsWithChar ('m');
                      options.title = model.getSongTitle().isNotEmpty() ? model.getSongTitle() : s.songName();
                      options.composer = model.getArtist();
                      options.showBeatSlashes = options.tracks.empty() ? model.getOptions().showBeatSlashes : false;
                      if (useLoop && !loop.isEmpty())
                      {
                          options.loopStart = loop.getStart();
                          options.loopEnd = loop.getEnd();
                      }
                      options.snap = chosenSnap;
                      options.outputChordNames = outputChordNames;

                      const juce::File file (path);
                      MusicXmlWriter writer (model);
                      writer.onNotice = notice;
                      if (!writer.writeMusicXmlDocument (file, options))
                          notice (TRANS ("Export Error"), TRANS ("Failed to write the MusicXML file."));
                      else if (s.settings != nullptr)
                          s.settings->setLastExportMusicXmlDir (file.getParentDirectory());
                  });
    return true;
}
} // namespace SongSheetMusicXmlExport
