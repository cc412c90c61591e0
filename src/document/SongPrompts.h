#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The choosers and questions that the song document puts to the user.

    The document asks through this interface only, so that the application answers with real dialogs
    (NativeSongPrompts) and tests with scripted answers. Every call blocks until the user has answered.
*/
class SongPrompts
{
public:
    virtual ~SongPrompts() = default;

    /** The "Save Song" chooser, starting at `initialFile`, with the pattern "*.song"; the chosen file,
        or nothing when the user cancelled. `warnAboutOverwriting` asks the chooser for its own warning.
    */
    virtual std::optional<juce::File> chooseSongFileToSave (const juce::File& initialFile,
                                                            bool warnAboutOverwriting) = 0;

    /** The warning box "File already exists" about a file the song would replace; true when the user
        chooses "Overwrite", false for "Cancel".
    */
    virtual bool confirmOverwrite (const juce::File& existingFile) = 0;
};
