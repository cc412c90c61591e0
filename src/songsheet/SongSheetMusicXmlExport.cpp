/*
 * Carries one export from menu call to written score through a chain of callbacks.
 * exportSongToMusicXml fills the gaps in its Services, may put a tip first, then opens the dialog;
 * the dialog's closing callback stores the choices, settles the file, has a replacement confirmed
 * and ends in writeScore. The calls return before the user has answered, so each callback holds
 * its own copy of the Services, the loop and the song guard. The model is held by reference and
 * has to outlive the open dialogs. After a wait for the user the guard is asked again, because
 * another song may be showing by then.
 */
#include "songsheet/SongSheetMusicXmlExport.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/AppTip.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetExports.h"
#include "stems/StemsDataModel.h"
#include "transcription/NoteGroupMidiExport.h"
#include "transcription/PitchDataModel.h"

#include <algorithm>

namespace SongSheetMusicXmlExport
{
namespace
{
// Names the tip in the settings: exportSongToMusicXml asks for it and suppresses it under this
// key. Another text here would bring the tip back for users who had turned it off.
const char* const tipKey = "musicxml_export_notes";

// Fills only what the caller left empty, so single parts can be replaced. The four functions are
// set afterwards in every case, but dialogs and settings stay null when there is no application
// context, which is why the code below tests those two and calls the functions directly.
Services withDefaults (Services s)
{
    auto* context = AppContext::getInstance();
    if (s.dialogs == nullptr && context != nullptr)
        s.dialogs = &context->getUserDialogs();
    if (s.settings == nullptr && context != nullptr)
        s.settings = context->getAppSettings();
    // The name is looked up at each call, not once here, so a later call gives the name of the
    // song shown at that time. With no song the result is "Song".
    if (!s.songName)
        s.songName = [context]
        {
            auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
            return song != nullptr ? song->getSongName() : juce::String ("Song");
        };
    if (!s.tracks)
        s.tracks = &pitchModelTracks;
    if (!s.loopRegion)
        s.loopRegion = &transportLoopRegion;
    if (!s.showDialog)
        s.showDialog = &MusicXmlExportDialog::ShowDialog;
    return s;
}

juce::File exportFolder (const Services& s)
{
    // Without settings an empty file goes in, which proposedFolder answers with its own default
    // folder.
    return SongSheetExports::proposedFolder (s.settings != nullptr ? s.settings->getLastExportMusicXmlDir()
                                                                   : juce::File());
}

std::vector<InstrumentExportInfo> loadPresets (const Services& s)
{
    // Read from the settings at each call rather than kept, so the merge after the dialog starts
    // from what is stored at that moment.
    return s.settings != nullptr ? InstrumentExportPresets::fromText (s.settings->getMusicXmlExportOptions())
                                 : InstrumentExportPresets::defaults();
}

void notice (const Services& s, const juce::String& title, const juce::String& text)
{
    // With no dialogs the message is dropped, so callers need no test of their own.
    if (s.dialogs != nullptr)
        s.dialogs->showNotice (title, text, TRANS ("OK"));
}

/** The proposed name, the tracks and the loop are the song's the dialog was opened for: one opened
    while the dialog or the replace question is up (a playlist moving on) is not written under them. */
bool isStillTheSong (const Services& s, const SongJobGuard& guard)
{
    // Has to be asked after each wait for the user and before anything is stored or written for
    // the song.
    if (guard.isSongStillShown())
        return true;
    // The refusal is told here, so a caller that gets false simply returns.
    notice (s, TRANS ("Export Error"), SongJobGuard::exportRefusedText());
    return false;
}

/** Writes the score to `file` with the dialog's choices. */
void writeScore (const Services& s, SongSheetDataModel& model, const juce::File& file,
                 const std::vector<MusicXmlExportTrackInfo>& tracks, juce::Range<double> loop,
                 MusicXmlSnapResolution snap, bool outputChordNames)
{
    MusicXmlWriter::Options options;
    // The dialog hands back unselected tracks too; they are dropped here. An empty list is allowed
    // and gives a score without note tracks.
    for (const auto& t : tracks)
        if (t.selected)
            options.tracks.push_back (t);
    // Comes before the key, tempo, title and artist are read, so that these are taken from the
    // rebuilt model.
    model.rebuild();
    const auto keyName = model.getKeyName();
    // Rounded to whole beats per minute: 119.6 becomes 120.
    options.tempo = juce::roundToInt (model.getAverageBpm());
    // A negative index, as for a key that is not found, becomes 0.
    options.keyIndex = std::max (0, keyIndex (keyName.toStdString()));
    options.fifths = keyNameToFifths (keyName.toStdString()).fifths;
    // Minor is told by a trailing lower-case "m" after at least one other character: "Am" and
    // "F#m" are minor, "C" is not, nor is a lone "m".
    options.minor = keyName.length() > 1 && keyName.endsWithChar ('m');
    options.title = model.getSongTitle().isNotEmpty() ? model.getSongTitle() : s.songName();
    options.composer = model.getArtist();
    // Beat slashes follow the sheet's own option only when no track is selected; next to written
    // notes they are switched off.
    options.showBeatSlashes = options.tracks.empty() ? model.getOptions().showBeatSlashes : false;
    // An empty range leaves the writer's loop fields at their defaults, so the score is not
    // limited to a loop.
    if (!loop.isEmpty())
    {
        options.loopStart = loop.getStart();
        options.loopEnd = loop.getEnd();
    }
    options.snap = snap;
    options.outputChordNames = outputChordNames;

    MusicXmlWriter writer (model);
    // A score that could not be made is explained by the writer itself; only a file it could not
    // write is left to say here.
    bool explained = false;
    // The callback refers to a local variable, which is sound because the writer lives and works
    // only inside this function.
    writer.onNotice = [s, &explained] (const juce::String& title, const juce::String& text)
    {
        explained = true;
        notice (s, title, text);
    };
    // The order of the two tests matters: the write runs first and may set the flag through
    // onNotice, and only then is the flag read.
    if (!writer.writeMusicXmlDocument (file, options) && !explained)
        notice (s, TRANS ("Export Error"), TRANS ("Failed to write the MusicXML file."));
}

/** Asks for a file when the dialog's field was left empty; nothing when the user cancels. */
std::optional<juce::File> chooseFileIfEmpty (const Services& s, const juce::String& path)
{
    // Two kinds of "no file" are kept apart: nullopt ends the export silently, while a typed name
    // that is not an absolute path gives an empty file, which the caller turns into the
    // invalid-name notice.
    if (path.isNotEmpty())
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    // Nobody can be asked, so this counts as a cancel.
    if (s.dialogs == nullptr)
        return std::nullopt;
    return s.dialogs->chooseFileToSave (
        TRANS ("Export to MusicXml file"),
        SongSheetExports::proposedFile (exportFolder (s), s.songName() + ".musicxml"),
        "*.musicxml", true);
}

void showDialog (const Services& s, SongSheetDataModel& model)
{
    const auto proposed = SongSheetExports::proposedFile (exportFolder (s), s.songName() + ".musicxml");
    // Read once before the dialog opens. The callbacks use this copy, so moving the transport's
    // loop meanwhile does not change the exported range.
    const auto loop = s.loopRegion();

    // These values hold when there are no settings or a property was never stored.
    bool limitToLoop = false, chordNames = true;
    int snap = (int) MusicXmlSnapResolution::ThirtySeconds;
    if (s.settings != nullptr)
    {
        const auto& app = s.settings->appSettings;
        limitToLoop = (bool) app.getProperty ("LimitExportToLoop", false);
        chordNames = (bool) app.getProperty ("ExportChordNames", true);
        // A stored value the list does not hold falls back to the default, not to the nearest end.
        const int stored = app.getProperty ("ExportResolution", snap);
        // The test relies on the enum's order: a resolution added below Eighths or above Finest
        // would be refused here.
        if (stored >= (int) MusicXmlSnapResolution::Eighths && stored <= (int) MusicXmlSnapResolution::Finest)
            snap = stored;
    }

    auto tracks = s.tracks();
    // Done before the dialog opens so that its rows already show the remembered staff, shift and
    // order.
    applyPresets (tracks, loadPresets (s));

    // Made before the dialog opens and copied into both callbacks, so each compares with the song
    // the export began for.
    const SongJobGuard guard;
    s.showDialog (proposed.getFullPathName(), tracks, !loop.isEmpty(), limitToLoop, chordNames,
                  (MusicXmlSnapResolution) snap,
                  [s, &model, loop, guard] (int result, juce::String path,
                                            const std::vector<MusicXmlExportTrackInfo>& chosen, bool useLoop,
                                            bool outputChordNames, MusicXmlSnapResolution chosenSnap)
                  {
                      // Result 0 is a cancel: it stores nothing, and since it is tested first,
                      // cancelling after a song change brings up no refusal.
                      if (result == 0 || !isStillTheSong (s, guard))
                          return;
                      // The choices are stored before the file is settled, so they are remembered
                      // even if the user then cancels the file chooser or declines to replace a
                      // file.
                      if (s.settings != nullptr)
                      {
                          auto& app = s.settings->appSettings;
                          app.setProperty ("LimitExportToLoop", useLoop, nullptr);
                          app.setProperty ("ExportChordNames", outputChordNames, nullptr);
                          app.setProperty ("ExportResolution", (int) chosenSnap, nullptr);

                          // The rows are merged into the stored list instead of replacing it,
                          // because the dialog knows only this song's instruments.
                          auto presets = loadPresets (s);
                          std::vector<InstrumentExportInfo> rows;
                          for (const auto& t : chosen)
                              rows.push_back ({ t.instrumentName, t.staffLayout, t.octaveTranspose, t.sortOrder });
                          InstrumentExportPresets::merge (presets, rows);
                          s.settings->setMusicXmlExportOptions (InstrumentExportPresets::toText (presets));
                      }

                      // The path is taken as named: characters the framework's "legal path" drops (",",
                      // "#", "@", ";", ":") are part of many folder and file names, and dropping them
                      // would write another file than the one the user chose.
                      const auto picked = chooseFileIfEmpty (s, path.trim());
                      // No value means the chooser was cancelled. The guard is asked a second time
                      // because the chooser may have been open for long.
                      if (!picked.has_value() || !isStillTheSong (s, guard))
                          return;
                      // A name typed into the dialog's field is taken without the chooser's question:
                      // only a MusicXML name is written, and an existing file only when the user agrees.
                      const auto file = SongSheetExports::exportTarget (picked->getFullPathName(), ".musicxml");
                      if (file == juce::File())
                      {
                          notice (s, TRANS ("Export Error"), TRANS ("Please choose a valid MusicXML filename."));
                          return;
                      }
                      // Remembered only for a valid name, but before the replace question, so
                      // declining that still keeps the folder.
                      if (s.settings != nullptr)
                          s.settings->setLastExportMusicXmlDir (file.getParentDirectory());

                      // An empty range stands for the whole song, both when the loop is not wanted
                      // and when there was none at the start.
                      const auto range = useLoop ? loop : juce::Range<double>();
                      // The file, tracks and range are captured by value: the question may be
                      // answered after this callback has returned and its arguments are gone.
                      SongSheetExports::confirmReplacing (s.dialogs, file,
                                                          [s, &model, guard, file, chosen, range, chosenSnap,
                                                           outputChordNames]
                                                          {
                                                              if (!isStillTheSong (s, guard))
                                                                  return;
                                                              writeScore (s, model, file, chosen, range, chosenSnap,
                                                                          outputChordNames);
                                                          });
                  });
}
} // namespace

std::vector<MusicXmlExportTrackInfo> pitchModelTracks()
{
    std::vector<MusicXmlExportTrackInfo> tracks;
    auto* context = AppContext::getInstance();
    auto* pitch = context != nullptr ? context->getDataModelStore().tryGet<PitchDataModel>() : nullptr;
    auto* stems = context != nullptr ? context->getDataModelStore().tryGet<StemsDataModel>() : nullptr;
    // Without pitch data there is nothing to offer; missing stems only cost the display names.
    if (pitch == nullptr)
        return tracks;
    const auto stemNames = stems != nullptr ? stems->getStemNames() : std::vector<juce::String>();
    const auto stemDisplayNames = stems != nullptr ? stems->getStemDisplayNames() : std::vector<juce::String>();
    for (int g = 0; g < pitch->getNumGroups(); ++g)
    {
        const auto name = pitch->getGroupName (g);
        const auto results = pitch->getStoredResults (name, {});
        if (results == nullptr || results->notes == nullptr)
            continue;
        MusicXmlExportTrackInfo t;
        t.displayName = name;
        // Names and display names belong together by index, so the loop stops at the shorter list.
        // An empty display name leaves the group's own name in place.
        for (size_t i = 0; i < stemNames.size() && i < stemDisplayNames.size(); ++i)
            if (stemNames[i] == name && stemDisplayNames[i].isNotEmpty())
                t.displayName = stemDisplayNames[i];
        // The trimmed name is the key for finding and storing presets, so " Bass " and "Bass"
        // share one; the display name plays no part in that.
        t.instrumentName = name.trim();
        t.notes = results->notes;
        t.drumTrack = results->isDrum;
        t.selected = pitch->hasGroupData (g, 2);
        tracks.push_back (t);
    }
    return tracks;
}

juce::Range<double> transportLoopRegion()
{
    auto* context = AppContext::getInstance();
    auto* transport = context != nullptr ? context->getDataModelStore().tryGet<TransportModel>() : nullptr;
    // The empty range also tells the dialog that there is no loop to offer.
    if (transport == nullptr || !transport->isLooping.get())
        return {};
    const auto region = transport->loopInnerRegion.get();
    return { (double) region.getStart(), (double) region.getEnd() };
}

void applyPresets (std::vector<MusicXmlExportTrackInfo>& tracks, const std::vector<InstrumentExportInfo>& presets)
{
    for (auto& t : tracks)
    {
        const auto preset = InstrumentExportPresets::find (presets, t.instrumentName);
        // A drum track ignores the preset's staff and shift but still takes its sort order below.
        t.staffLayout = t.drumTrack ? (int) MusicXmlStaffLayout::Drum : preset.staffLayout;
        t.octaveTranspose = t.drumTrack ? 0 : preset.octaveTranspose;
        t.sortOrder = preset.sortOrder;
    }
    // Stability matters because orders can be equal: tracks A, B, C with orders 2, 1, 1 come out
    // as B, C, A.
    std::stable_sort (tracks.begin(), tracks.end(),
                      [] (const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
}

AppTip exportNotesTip()
{
    AppTip tip;
    tip.key = tipKey;
    tip.windowTitle = TRANS ("Tip");
    tip.caption = tip.windowTitle;
    tip.title = TRANS ("Export Notes to MusicXML");
    tip.text = TRANS ("You can export musical notes to MusicXML for use in notation software.");
    tip.detailsHeading = TRANS ("Tips:");
    tip.details.add (TRANS ("Generate notes for the track(s) you want using the Pitches Tab"));
    tip.details.add (TRANS ("For better looking notation, quantize the notes"));
    tip.closeButtonText = TRANS ("Got it");
    tip.showDontShowAgain = true;
    return tip;
}

bool exportSongToMusicXml (SongSheetDataModel& model, Services services)
{
    const auto s = withDefaults (std::move (services));
    // The tip needs both parts: dialogs to show it and settings to remember that it is no longer
    // wanted.
    if (s.dialogs != nullptr && s.settings != nullptr && s.settings->shouldShowTip (tipKey))
    {
        // The export dialog opens from the tip's callback, whatever the answer was, so the two are
        // never up together. The settings pointer needs no test in there, as this branch is taken
        // only when it is set.
        s.dialogs->showTip (exportNotesTip(), nullptr,
                            [s, &model] (const AppTipResult& answer)
                            {
                                if (answer.dontShowAgain)
                                    s.settings->setTipSuppressed (tipKey, true);
                                showDialog (s, model);
                            });
        return true;
    }
    showDialog (s, model);
    return true;
}
} // namespace SongSheetMusicXmlExport
