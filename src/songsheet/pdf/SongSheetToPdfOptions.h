#pragma once

#include <juce_core/juce_core.h>

/** The remembered choices of the PDF export: the export folder (shared with the text export) and
    three flags. A plain value. */
struct SongSheetToPdfOptions
{
    juce::File folder;
    bool blackAndWhite = false;
    bool fitOnOnePage = false;
    bool openAfterWriting = false;

    bool operator== (const SongSheetToPdfOptions& o) const noexcept
    {
        return folder == o.folder && blackAndWhite == o.blackAndWhite && fitOnOnePage == o.fitOnOnePage
               && openAfterWriting == o.openAfterWriting;
    }

    /** The settings text: the folder's full path, then the three flags ("1" or "0"), joined by "|". */
    juce::String toText() const;

    /** Reads the settings text. The flags are the last three pieces (split at "|" and line feeds),
        each "0" or "1"; everything before them is the folder, which may itself hold "|" or line
        feeds. Any other text gives the defaults. */
    static SongSheetToPdfOptions fromText (const juce::String& text);
};
