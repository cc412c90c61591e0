/*
 * Turns the PDF export choices into one piece of settings text and back, with the folder first and
 * the flags at the end.
 */
#include "songsheet/pdf/SongSheetToPdfOptions.h"

juce::String SongSheetToPdfOptions::toText() const
{
    return folder.getFullPathName() + "|" + (blackAndWhite ? "1" : "0") + "|" + (fitOnOnePage ? "1" : "0") + "|"
           + (openAfterWriting ? "1" : "0");
}

SongSheetToPdfOptions SongSheetToPdfOptions::fromText (const juce::String& text)
{
    // The flags are read from the end, so that a folder holding the separators survives.
    SongSheetToPdfOptions o;
    juce::String rest = text;
    bool flags[3] {};
    // Cuts one flag off the end per turn, the last flag first: "/a|b|1|0|1" gives the flags 1, 0,
    // 1 and leaves "/a|b" as the folder.
    for (int k = 2; k >= 0; --k)
    {
        const auto split = std::max (rest.lastIndexOfChar ('|'), rest.lastIndexOfChar ('\n'));
        if (split < 0)
            return {};
        const auto piece = rest.substring (split + 1);
        if (piece != "0" && piece != "1")
            return {};
        flags[k] = piece == "1";
        rest = rest.substring (0, split);
    }

    // An empty folder is a valid choice and stays the empty File; a relative path gives the
    // defaults.
    if (rest.isNotEmpty() && !juce::File::isAbsolutePath (rest))
        return {};

    o.folder = rest.isNotEmpty() ? juce::File (rest) : juce::File();
    o.blackAndWhite = flags[0];
    o.fitOnOnePage = flags[1];
    o.openAfterWriting = flags[2];
    return o;
}
