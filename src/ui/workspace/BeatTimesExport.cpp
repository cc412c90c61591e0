/*
 * Writes beat times to a text file the user chooses. The song's grid lines go to
 * exportBeatTimesFile, which asks for a target, completes its name, refuses a file held by an open
 * song, then formats the text and replaces the file. True is returned only once the file has been
 * written; a cancelled dialog gives false without a notice.
 */
#include "ui/workspace/BeatTimesExport.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/OpenSongFiles.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "models/BeatsDataModel.h"

#include <iomanip>
#include <locale>
#include <sstream>

std::string BeatTimesExport::formatBeatTimes (const std::vector<double>& times, const std::vector<int>* numbers)
{
    jassert (numbers == nullptr || numbers->size() == times.size());

    std::ostringstream out;
    out.imbue (std::locale::classic()); // a decimal point whatever the user's locale

    if (numbers != nullptr)
    {
        // A time of 1.5 with number 2 becomes 1.500, a tab and 2; without numbers the stream's
        // default format writes just 1.5.
        out << std::fixed << std::setprecision (3);
        // The assertion above acts only in debug builds; elsewhere a short number list yields 0
        // instead of a read past its end.
        for (size_t i = 0; i < times.size(); ++i)
            out << times[i] << '\t' << (i < numbers->size() ? (*numbers)[i] : 0) << '\n';
    }
    else
    {
        for (const auto time : times)
            out << time << '\n';
    }

    return out.str();
}

bool BeatTimesExport::exportBeatTimesFile (const juce::String& initialPath, const std::vector<double>& times,
                                           const std::vector<int>* numbers, UserDialogs& dialogs)
{
    // The chooser shows the kind of file written: a name without an extension gets ".beats".
    const auto patterns = "*.beats";
    // juce::File expects an absolute path, so anything else, including an empty string, becomes an
    // empty File.
    const auto initial = juce::File::isAbsolutePath (initialPath) ? juce::File (initialPath) : juce::File();
    const auto chosen = dialogs.chooseFileToSave ("Save to beats file", initial, patterns, true);

    if (!chosen.has_value() || *chosen == juce::File())
        return false;

    auto file = *chosen;

    // The chooser has asked about the name the user picked; a name completed here was not asked about.
    if (file.getFileExtension().isEmpty())
    {
        file = SongFolderRules::withFileExtensionByName (file, ".beats");

        if (file.exists() && !confirmOverwrite (file, dialogs))
            return false;
    }

    // Checked after the extension is added, so it tests the file that would really be written.
    if (OpenSongFiles::holds (file))
    {
        dialogs.showNotice (TRANS ("Export Error"), OpenSongFiles::refusal (file), TRANS ("OK"));
        return false;
    }

    const auto text = formatBeatTimes (times, numbers);
    if (replaceFileWithBytes (file, text.data(), text.size()))
        return true;

    dialogs.showNotice (TRANS ("Export Error"),
                        TRANS ("The beats could not be written to:") + "\n" + file.getFullPathName(), TRANS ("OK"));
    return false;
}

bool BeatTimesExport::confirmOverwrite (const juce::File& file, UserDialogs& dialogs)
{
    const auto message = TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName())
                         + "\n\n" + TRANS ("Are you sure you want to overwrite it?");
    return dialogs.askOkCancel (TRANS ("File already exists"), message, TRANS ("Overwrite"), TRANS ("Cancel"));
}

bool BeatTimesExport::exportSongBeats (const BeatsDataModel& beats, UserDialogs& dialogs)
{
    // Kept in a local so the lists it points to outlive the call; missing times count as an empty
    // list.
    const auto lines = beats.getBarGridLines();
    static const std::vector<double> none;
    return exportBeatTimesFile ({}, lines.times != nullptr ? *lines.times : none, lines.beatNumbers.get(), dialogs);
}
