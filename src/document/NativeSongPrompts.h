#pragma once

#include "document/SongPrompts.h"

/** The song document's choosers and questions as the application shows them: the framework's native
    file chooser and modal warning boxes, with their texts passed through the translation.
*/
class NativeSongPrompts : public SongPrompts
{
public:
    std::optional<juce::File> chooseSongFileToSave (const juce::File& initialFile, bool warnAboutOverwriting) override;
    bool confirmOverwrite (const juce::File& existingFile) override;

    /** The text of the overwrite question for a file, after translation. */
    static juce::String getOverwriteQuestion (const juce::File& existingFile);
};
