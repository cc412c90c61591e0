#pragma once

#include "songsheet/SongSheetExportDialogs.h"

class AppSettings;
class SongSheetComponent;
class SongSheetDataModel;
class UserDialogs;

/** The song sheet's PDF and text-chart exports: propose a file named after the song, show the
    export's dialog, run its writer and remember the choices. Message thread only.
*/
namespace SongSheetExports
{
/** What the exports use around them; every empty part is taken from the running application. */
struct Services
{
    UserDialogs* dialogs = nullptr;
    AppSettings* settings = nullptr;
    std::function<juce::String()> songName;
    std::function<void (const juce::File&)> openFile;
    std::function<void (juce::String, const SongSheetToPdfOptions&, SongSheetPdfDialog::OnClosed)> showPdfDialog;
    std::function<void (juce::String, const SongSheetToChordMarkOptions&, SongToTextExportDialog::OnClosed)>
        showTextDialog;
};

/** The song name made fit for a file name: no " # @ : < > * ^ | ? \ /, at most 128 characters with
    a short extension kept. */
juce::String makeSafeFileName (juce::String name);

/** The file an export proposes for a song name with its extension: the name made safe, in the folder
    (a leading '~' is part of the name, not a home folder). */
juce::File proposedFile (const juce::File& folder, const juce::String& nameWithExtension);

/** The file an export writes for a name from its dialog: an absolute path with the export's own
    extension (".pdf", or one of `alsoAccepted`, separated by ";"), the first being added to a name
    without one. Any other name gives juce::File(), so a name typed into a dialog never stands for
    another kind of file (the song's own audio). */
juce::File exportTarget (juce::String name, const juce::String& extension, const juce::String& alsoAccepted = {});

/** Runs `write` at once for a file that does not exist; for one that does, only after the user
    agreed to replace it ("File already exists", "Overwrite" / "Cancel"). The program's own folder in
    Documents is made for a file in it. */
void confirmReplacing (UserDialogs* dialogs, const juce::File& file, std::function<void()> write);

/** The folder an export proposes: the remembered one while it exists, else Documents and the
    product folder. */
juce::File proposedFolder (const juce::File& remembered);

/** The stored PDF options; an unset or missing folder becomes Documents and the product folder. */
SongSheetToPdfOptions getPdfExportOptions (const Services& services);
void setPdfExportOptions (const Services& services, const SongSheetToPdfOptions& options);
SongSheetToChordMarkOptions getTextExportOptions (const Services& services);
void setTextExportOptions (const Services& services, const SongSheetToChordMarkOptions& options);

/** The PDF export of the laid-out sheet. */
void exportToPdf (SongSheetDataModel& model, SongSheetComponent& sheet, Services services = {});

/** The text-chart export; `path` empty proposes a file in the export folder. Always true: the
    export finishes when its dialog closes. */
bool exportSongToTextShowOptionsDialog (SongSheetDataModel& model, juce::String path, Services services = {});
} // namespace SongSheetExports
