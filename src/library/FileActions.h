#pragma once

#include <juce_core/juce_core.h>

/** The desktop's file actions that the song browser offers. Message thread. */
namespace FileActions
{
/** The user's Trash: "$XDG_DATA_HOME/Trash", by default "~/.local/share/Trash". */
juce::File getHomeTrash();

/** Moves a file or folder (with its contents) into the Trash in the freedesktop.org layout: the
    item goes to "files/" under a free name and an "info/" entry "<name>.trashinfo" records its original path and the deletion time, so the desktop's Trash can
    restore it. When the item cannot be moved there (another file system, no permission) the
    result says why and nothing is changed: the item is never deleted instead.
*/
juce::Result moveToTrash (const juce::File& item, const juce::File& trash = getHomeTrash());

/** Opens the folder in the desktop's file manager ("xdg-open" with the folder as its single
    argument, no shell); for a file, the folder that holds it. False when it could not be started.
*/
bool showInFileManager (const juce::File& fileOrFolder);
} // namespace FileActions
