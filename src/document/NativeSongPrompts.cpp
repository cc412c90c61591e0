/*
 * Puts the save and overwrite questions to the user in dialogs that block until answered, so
 * callers get the answer as a return value.
 */
#include "document/NativeSongPrompts.h"

#include <juce_gui_basics/juce_gui_basics.h>

std::optional<juce::File> NativeSongPrompts::chooseSongFileToSave (const juce::File& initialFile,
                                                                   bool warnAboutOverwriting)
{
    juce::FileChooser chooser (TRANS ("Save Song"), initialFile, "*.song");
    // False means the user cancelled, which the caller sees as an empty optional rather than an
    // empty file.
    if (!chooser.browseForFileToSave (warnAboutOverwriting))
        return std::nullopt;
    return chooser.getResult();
}

juce::String NativeSongPrompts::getOverwriteQuestion (const juce::File& existingFile)
{
    // The file name goes in after translation, so translators see one fixed text.
    return TRANS ("There's already a file called: FLNM").replace ("FLNM", existingFile.getFullPathName()) + "\n\n" +
           TRANS ("Are you sure you want to overwrite it?");
}

bool NativeSongPrompts::confirmOverwrite (const juce::File& existingFile)
{
    // The last null is the callback: without one the box runs modally and returns true only for
    // "Overwrite".
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
                                               getOverwriteQuestion (existingFile), TRANS ("Overwrite"),
                                               TRANS ("Cancel"), nullptr, nullptr);
}
