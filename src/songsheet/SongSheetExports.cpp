/*
 * Runs the PDF and text exports of the song sheet, from the proposed file name to the stored
 * options. Both take the same path: missing services get application defaults, a dialog is shown,
 * and its callback checks the song, validates the name, asks before replacing a file and then
 * writes. The dialog and the replace question may be answered after the export function has
 * returned, so the callbacks hold services and options by value and check the song again before
 * writing. Both exports share one remembered folder, kept in the PDF options.
 */
#include "songsheet/SongSheetExports.h"

#include "document/AppContext.h"
#include "document/DesktopOpener.h"
#include "document/SongSaveSession.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetComponent.h"
#include "songsheet/pdf/SongSheetToPdf.h"

namespace SongSheetExports
{
namespace
{
// Only empty members are filled, so a caller can supply some services and leave the rest to the
// application. Without an application context `dialogs` and `settings` can stay null, which is why
// the helpers below test them.
Services withDefaults (Services s)
{
    auto* context = AppContext::getInstance();
    if (s.dialogs == nullptr && context != nullptr)
        s.dialogs = &context->getUserDialogs();
    if (s.settings == nullptr && context != nullptr)
        s.settings = context->getAppSettings();
    // The name is looked up when `songName` is called, not here. With no context or no shown song
    // it is "Song".
    if (!s.songName)
        s.songName = [context]
        {
            auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
            return song != nullptr ? song->getSongName() : juce::String ("Song");
        };
    if (!s.openFile)
        s.openFile = [] (const juce::File& f) { DesktopOpener::open (f.getFullPathName()); };
    if (!s.showPdfDialog)
        s.showPdfDialog = &SongSheetPdfDialog::ShowDialog;
    if (!s.showTextDialog)
        s.showTextDialog = &SongToTextExportDialog::ShowDialog;
    return s;
}

void warn (const Services& s, const juce::String& title, const juce::String& text)
{
    if (s.dialogs != nullptr)
        s.dialogs->showNotice (title, text, TRANS ("OK"));
}

/** The proposed name and the sheet are the song's the export was started for: one opened while its
    dialog or the replace question is up (a playlist moving on) is not written under that name. */
bool isStillTheSong (const Services& s, const SongJobGuard& guard)
{
    if (guard.isSongStillShown())
        return true;
    warn (s, TRANS ("Export Error"), SongJobGuard::exportRefusedText());
    return false;
}
} // namespace

// Slashes and backslashes are among the removed characters, so a song name cannot add folders to
// the path. The limit of 128 characters includes the extension.
juce::String makeSafeFileName (juce::String name)
{
    name = name.removeCharacters ("\"#@:<>*^|?\\/");
    if (name.length() <= 128)
        return name;
    const auto dot = name.lastIndexOfChar ('.');
    // An ending of up to 11 characters, dot included, counts as the extension and survives the
    // cut. A 200-character title plus ".pdf" has its dot at 200 and a length of 204, so the first
    // 124 characters and the 4 of ".pdf" make 128. A dot further from the end is treated as part
    // of the name.
    if (dot >= 0 && name.length() - dot <= 11)
    {
        const auto extension = name.substring (dot);
        return name.substring (0, 128 - extension.length()) + extension;
    }
    return name.substring (0, 128);
}

juce::File proposedFile (const juce::File& folder, const juce::String& nameWithExtension)
{
    return SongFolderRules::getChildByName (folder, makeSafeFileName (nameWithExtension));
}

// An empty File is the answer for a refused name: a relative path, another extension or an
// existing directory. An existing file is accepted, as confirmReplacing deals with it.
juce::File exportTarget (juce::String name, const juce::String& extension, const juce::String& alsoAccepted)
{
    name = name.trim();
    if (!juce::File::isAbsolutePath (name))
        return {};
    juce::File file (name);
    // A path ending in "Song" gets the extension added, but "Song v1.2" already has the extension
    // ".2", so it stays as typed and is refused below.
    if (file.getFileExtension().isEmpty())
        file = juce::File (name + extension);
    // hasFileExtension takes a list separated by semicolons, such as ".txt;.text", and ignores
    // case, so "Song.Text" passes.
    const auto accepted = alsoAccepted.isEmpty() ? extension : extension + ";" + alsoAccepted;
    return file.hasFileExtension (accepted) && !file.isDirectory() ? file : juce::File();
}

// `write` runs at most once: immediately when the name is free, or later from the answer to the
// question. Whatever it captures must therefore stay valid after this function has returned.
void confirmReplacing (UserDialogs* dialogs, const juce::File& file, std::function<void()> write)
{
    // The program's own folder in Documents, which the exports propose first, is made when it is not
    // there yet, so that accepting the proposed name writes the file.
    if (file.getParentDirectory() == AppSettings::getDocumentsProductFolder())
        file.getParentDirectory().createDirectory();

    if (!file.exists())
    {
        write();
        return;
    }
    // With nobody to ask, an existing file is left as it is.
    if (dialogs == nullptr)
        return;
    dialogs->askOkCancelAsync (TRANS ("File already exists"), SongSaveSession::getOverwriteQuestion (file),
                               TRANS ("Overwrite"), TRANS ("Cancel"),
                               [write = std::move (write)] (bool overwrite)
                               {
                                   if (overwrite)
                                       write();
                               });
}

// A remembered folder that was never set or no longer exists is replaced by the program's folder
// in Documents.
juce::File proposedFolder (const juce::File& remembered)
{
    return remembered != juce::File() && remembered.isDirectory() ? remembered : AppSettings::getDocumentsProductFolder();
}

SongSheetToPdfOptions getPdfExportOptions (const Services& s)
{
    auto options = s.settings != nullptr ? SongSheetToPdfOptions::fromText (s.settings->getSongExportPdfOptions())
                                         : SongSheetToPdfOptions();
    options.folder = proposedFolder (options.folder);
    return options;
}

void setPdfExportOptions (const Services& s, const SongSheetToPdfOptions& options)
{
    if (s.settings != nullptr)
        s.settings->setSongExportPdfOptions (options.toText());
}

SongSheetToChordMarkOptions getTextExportOptions (const Services& s)
{
    return s.settings != nullptr ? SongSheetToChordMarkOptions::fromText (s.settings->getSongExportTextOptions())
                                 : SongSheetToChordMarkOptions();
}

void setTextExportOptions (const Services& s, const SongSheetToChordMarkOptions& options)
{
    if (s.settings != nullptr)
        s.settings->setSongExportTextOptions (options.toText());
}

void exportToPdf (SongSheetDataModel& model, SongSheetComponent& sheet, Services services)
{
    const auto s = withDefaults (std::move (services));
    const auto options = getPdfExportOptions (s);
    const auto proposed = proposedFile (options.folder, s.songName() + ".pdf");

    juce::Component::SafePointer<SongSheetComponent> safeSheet (&sheet);
    // Created before the dialog opens and copied into both callbacks, so each later check refers
    // to the song shown when the export began.
    const SongJobGuard guard;
    // `model` is captured by reference and has to outlive the dialog and the replace question; the
    // sheet is watched through a safe pointer.
    s.showPdfDialog (proposed.getFullPathName(), options,
                     [s, &model, safeSheet, guard, folder = options.folder] (int result, juce::String fileName,
                                                                             const SongSheetToPdfOptions& chosen)
                     {
                         // The result is tested first, so a cancelled dialog ends quietly even if
                         // the song has changed; otherwise isStillTheSong would show its notice.
                         if (result == 0 || safeSheet == nullptr || !isStillTheSong (s, guard))
                             return;

                         const auto target = exportTarget (fileName, ".pdf");
                         if (target == juce::File())
                         {
                             warn (s, TRANS ("Export Error"),
                                   "The filename '" + fileName + "' is not a valid PDF filename");
                             return;
                         }

                         confirmReplacing (s.dialogs, target,
                                           [s, &model, safeSheet, guard, folder, target, chosen]
                                           {
                                               // Time may have passed while the replace question
                                               // was open, so the sheet and the song are tested
                                               // again right before writing.
                                               if (safeSheet == nullptr || !isStillTheSong (s, guard))
                                                   return;
                                               SongSheetToPdf writer (model, *safeSheet, safeSheet->getStyle());
                                               writer.openFile = s.openFile;
                                               if (!writer.write (target, chosen))
                                                   warn (s, TRANS ("Failed to write to PDF"), writer.errorText);

                                               // The dialog returns no folder, so it is filled in
                                               // from the written file, or with the folder proposed
                                               // at the start when there is no such file. The
                                               // choices are stored after a failed write too.
                                               auto stored = chosen;
                                               const auto written = writer.getWrittenFile();
                                               stored.folder = written.existsAsFile() ? written.getParentDirectory() : folder;
                                               setPdfExportOptions (s, stored);
                                           });
                     });
}

// The returned true means that the dialog was requested, not that a file was written; failures are
// reported through notices.
bool exportSongToTextShowOptionsDialog (SongSheetDataModel& model, juce::String path, Services services)
{
    const auto s = withDefaults (std::move (services));
    path = juce::File::createLegalPathName (path);
    if (path.isEmpty())
    {
        const auto folder = getPdfExportOptions (s).folder;
        path = proposedFile (folder, s.songName() + ".txt").getFullPathName();
    }

    const SongJobGuard guard;
    s.showTextDialog (path, getTextExportOptions (s),
                      [s, &model, guard] (int result, juce::String fileName, const SongSheetToChordMarkOptions& options)
                      {
                          if (result == 0 || !isStillTheSong (s, guard))
                              return;
                          // The "Save to Text" chooser names its files ".Text".
                          const auto file = exportTarget (fileName, ".txt", ".text");
                          if (file == juce::File())
                          {
                              warn (s, TRANS ("Export Error"),
                                    "The filename '" + fileName + "' is not a valid filename");
                              return;
                          }

                          confirmReplacing (s.dialogs, file,
                                            [s, &model, guard, file, options]
                                            {
                                                if (!isStillTheSong (s, guard))
                                                    return;
                                                ChordMarkTextWriter writer (model);
                                                writer.onFailure = [s] (const juce::String& title, const juce::String& text)
                                                { warn (s, title, text); };
                                                const auto written = writer.write (file, options);
                                                if (!written)
                                                    warn (s, TRANS ("Export Error"),
                                                          TRANS ("Failed to export song to text file"));

                                                // The test is on the file, not on `written`, so the
                                                // folder is also remembered when a write fails over
                                                // an existing file. The PDF options are read afresh
                                                // and only their folder is changed, which keeps the
                                                // user's PDF choices.
                                                if (file.existsAsFile())
                                                {
                                                    auto pdfOptions = getPdfExportOptions (s);
                                                    pdfOptions.folder = file.getParentDirectory();
                                                    setPdfExportOptions (s, pdfOptions);
                                                }
                                                setTextExportOptions (s, options);
                                                // After a failed write the file there is the old one.
                                                if (written && options.openFileWhenFinished)
                                                    s.openFile (file);
                                            });
                      });
    return true;
}
} // namespace SongSheetExports
