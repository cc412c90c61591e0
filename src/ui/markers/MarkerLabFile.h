#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

class UserDialogs;

/** A marker lane written as a ".lab" text file: one line per marker, "start end label" with the
    times in fixed notation with 5 decimals and "\n" line ends. Markers whose start is not before
    their end are left out. A chord lane's labels are written as root[:quality][/bass] in the
    qualities that lab files use ("C:min/5"); other lanes write their marker texts unchanged.
    Message thread only.
*/
class MarkerLabFile
{
public:
    /** The file's text for the "Marker" children of a list tree, in tree order. */
    static std::string formatLines (const juce::ValueTree& markerList, bool chordLane);

    /** A chord marker's label as a lab file writes it: "N" for no chord, otherwise root, ":" and the
        quality when there is one, "/" and the bass when it is not the root; the tone list and
        annotation are dropped.
    */
    static juce::String toLabLabel (const juce::String& chordText);

    /** Writes the file through a temporary file; false when it could not be written. */
    static bool writeLabFile (const juce::String& path, const juce::ValueTree& markerList, bool chordLane);

    /** Asks for the file ("Save to lab file", "*.lab") starting at `path`, or, when that is empty,
        at the list's "LabFilename" or the last path chosen in this run. A name without an extension
        gets ".lab"; an existing file is overwritten only when the user agrees. The chosen path is
        remembered for the run. True when a file was written; a file that cannot be written is
        reported to the user.
    */
    static bool exportLabFile (juce::String path, const juce::ValueTree& markerList, bool chordLane,
                               UserDialogs& dialogs);

    /** The last path chosen in this run (empty at start). */
    static juce::String getLastPath();
    static void setLastPath (const juce::String& path);
};
