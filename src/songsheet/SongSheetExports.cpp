#include "songsheet/SongSheetExports.h"

#include "document/AppContext.h"
#include "document/DesktopOpener.h"
#include "document/SongDocument.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetComponent.h"
#include "songsheet/pdf/SongSheetToPdf.h"

namespace SongSheetExports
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
} // namespace

juce::String makeSafeFileName (juce::String name)
{
    name = name.removeCharacters ("\"#@:<>*^|?\\/");
    if (name.length() <= 128)
        return name;
    const auto dot = name.lastIndexOfChar ('.');
    if (dot >= 0 && name.length() - dot <= 11)
    {
        const auto extension = name.substring (dot);
        return name.substring (0, 128 - extension.length()) + extension;
    }
    return name.substring (0, 128);
}

SongSheetToPdfOptions getPdfExportOptions (const Services& s)
{
    auto options = s.settings != nullptr ? SongSheetToPdfOptions::fromText (s.settings->getSongExportPdfOptions())
                                         : SongSheetToPdfOptions();
    if (options.folder == juce::File() || !options.folder.isDirectory())
        options.folder = AppSettings::getDocumentsProductFolder();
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
    const auto proposed = options.folder.getChildFile (makeSafeFileName (s.songName() + ".pdf"));

    juce::Component::SafePointer<SongSheetComponent> safeSheet (&sheet);
    s.showPdfDialog (proposed.getFullPathName(), options,
                     [s, &model, safeSheet, folder = options.folder] (int result, juce::String fileName,
                                                                      const SongSheetToPdfOptions& chosen)
                     {
                         if (result == 0 || safeSheet == nullptr)
                             return;

                         SongSheetToPdf writer (model, *safeSheet, safeSheet->getStyle());
                         writer.openFile = s.openFile;
                         const auto target = juce::File::isAbsolutePath (fileName) ? juce::File (fileName) : juce::File();
                         if (target == juce::File() || !writer.write (target, chosen))
                             warn (s, TRANS ("Failed to write to PDF"),
                                   writer.errorText.isNotEmpty() ? writer.errorText
                                                                 : TRANS ("The file name is not valid."));

                         auto stored = chosen;
                         const auto written = writer.getWrittenFile();
                         stored.folder = written.existsAsFile() ? written.getParentDirectory() : folder;
                         setPdfExportOptions (s, stored);
                     });
}

bool exportSongToTextShowOptionsDialog (SongSheetDataModel& model, juce::String path, Services services)
{
    const auto s = withDefaults (std::move (services));
    path = juce::File::createLegalPathName (path);
    if (path.isEmpty())
    {
        auto folder = getPdfExportOptions (s).folder;
        if (!folder.isDirectory())
            folder = AppSettings::getDocumentsProductFolder();
        path = folder.getChildFile (makeSafeFileName (s.songName() + ".txt")).getFullPathName();
    }

    s.showTextDialog (path, getTextExportOptions (s),
                      [s, &model] (int result, juce::String fileName, const SongSheetToChordMarkOptions& options)
                      {
                          if (result == 0)
                              return;
                          if (!juce::File::isAbsolutePath (fileName))
                          {
                              warn (s, TRANS ("Export Error"),
                                    "The filename '" + fileName + "' is not a valid filename");
                              return;
                          }

                          const juce::File file (fileName);
                          ChordMarkTextWriter writer (model);
                          writer.onFailure = [s] (const juce::String& title, const juce::String& text)
                          { warn (s, title, text); };
                          if (!writer.write (file, options))
                              warn (s, TRANS ("Export Error"), TRANS ("Failed to export song to text file"));

                          if (file.existsAsFile())
                          {
                              auto pdfOptions = getPdfExportOptions (s);
                              pdfOptions.folder = file.getParentDirectory();
                              setPdfExportOptions (s, pdfOptions);
                          }
                          setTextExportOptions (s, options);
                          if (options.openFileWhenFinished && file.existsAsFile())
                              s.openFile (file);
                      });
    return true;
}
} // namespace SongSheetExports
