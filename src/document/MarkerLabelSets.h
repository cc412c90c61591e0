#pragma once

#include "document/MarkerLabelSet.h"

#include <array>

/** The application's label-colour schemes, one per kind of marker lane, all kept in the settings
    store's "MarkerLabelSets" tree so that they apply to every song.

    The application builds the collection first of all its members and hands it the settings tree at
    start-up (createLabelSets); from then on the seven schemes exist and keep their shared pointers
    when the whole set is reloaded. The collection also reads and writes ".mset" files of all schemes
    and remembers, for the run only, the folders used for scheme files. Message thread only.
*/
class MarkerLabelSets
{
public:
    MarkerLabelSets();
    ~MarkerLabelSets();

    /** Takes the settings store's tree and creates the seven schemes over it, adding an empty child
        for each missing kind. False, with nothing changed, when the tree fails isValidTree.
    */
    bool createLabelSets (juce::ValueTree settingsTree);

    /** True for a valid "MarkerLabelSets" tree with more than three children, among them the kinds
        "TimeSigLabelSet", "SectionLabelSet", "ChordLabelSet" and "NoteLabelSet". No side effect.
    */
    static bool isValidTree (const juce::ValueTree& tree);

    /** The same test under the name the settings store uses when it checks a stored tree. */
    static bool isValidLabelSetTree (const juce::ValueTree& tree) { return isValidTree (tree); }

    /** Replaces every scheme's content (and the root's properties) by the tree's; a kind the tree
        lacks leaves its scheme empty. A scheme keeps its first maxLabelsPerScheme labels, their texts
        cut to maxLabelLength. False, with nothing
        changed, when the tree fails isValidTree or the schemes do not exist yet.
    */
    bool copyAllFrom (const juce::ValueTree& tree);

    /** For a "MarkerLabelSets" element, copies it in (as copyAllFrom) and returns true, whether or
        not the content was accepted; false for any other element. The settings are written once
        for the whole element, however many labels it holds.
    */
    bool loadAllFromXml (const juce::XmlElement& element);

    /** Parses the text and hands it to loadAllFromXml; false for text that does not parse. */
    bool loadFromXmlText (const juce::String& text);

    /** Asks for a file and writes all schemes into it; true when written. */
    bool exportAll();

    /** Asks for a file of all schemes and loads it; true when loaded. A file that is not one, or lacks
        one of the four schemes every collection has, is refused with a message and changes nothing.
    */
    bool importAll();

    /** The folder where the scheme-file choosers start: the last export (else import) folder of this
        run, else the settings store's "marker_label_sets" folder.
    */
    juce::File getExportFolder() const;
    juce::File getImportFolder() const;
    void setExportFolder (const juce::File& folder) { exportFolder = folder; }
    void setImportFolder (const juce::File& folder) { importFolder = folder; }

    /** Asks whether an existing file may be overwritten; true for "Overwrite". */
    bool confirmOverwrite (const juce::File& file) const;

    MarkerLabelSet::Ptr getTimeSigLabelSet() const { return sets[0]; }
    MarkerLabelSet::Ptr getSectionLabelSet() const { return sets[1]; }
    MarkerLabelSet::Ptr getChordLabelSet() const { return sets[2]; }
    MarkerLabelSet::Ptr getNoteLabelSet() const { return sets[3]; }
    MarkerLabelSet::Ptr getLyricLabelSet() const { return sets[4]; }
    MarkerLabelSet::Ptr getExtControllersLabelSet() const { return sets[5]; }
    MarkerLabelSet::Ptr getWaveformLabelSet() const { return sets[6]; }

    /** The scheme of a kind ("SectionLabelSet" ...), or null for an unknown kind or before createLabelSets. */
    MarkerLabelSet::Ptr getLabelSet (const juce::Identifier& kind) const;

    /** The root tree: the settings tree after createLabelSets, an empty "MarkerLabelSets" tree before. */
    const juce::ValueTree& getTree() const noexcept { return root; }

    /** True while the whole set is being reloaded. */
    bool isReloading() const noexcept { return reloading; }

    /** The built-in schemes as the text of a file of all schemes (CRLF line ends). */
    static juce::String getBuiltInDefaultsXml();

    /** The built-in schemes as a "MarkerLabelSets" tree (a new tree on every call). */
    static juce::ValueTree getBuiltInDefaults();

    /** The "version" of the built-in schemes. */
    static constexpr int builtInVersion = 5;
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024; ///< larger scheme files are not read
    static constexpr int maxLabelsPerScheme = 1000;              ///< a scheme read from a file keeps its first labels
    static constexpr int maxLabelLength = 256;                   ///< longer label texts read from a file are cut

    /** A scheme as read from a file, cut to its first maxLabelsPerScheme labels and its label texts to
        maxLabelLength characters (the scheme itself when it is within both).
    */
    static juce::ValueTree withinLabelLimits (const juce::ValueTree& scheme);

    /** Writes a scheme tree (one scheme or all of them) as a ".mset" file; on failure tells the user
        and returns false.
    */
    static bool writeSchemeFile (const juce::ValueTree& tree, const juce::File& file);

    /** The message for a chosen file that holds no scheme of a kind the program knows (empty, not
        XML, cut short, another kind of file renamed, gone since it was chosen).
    */
    static void showNotASchemeFile (const juce::File& file);

private:
    juce::ValueTree root;
    bool reloading = false;
    std::array<MarkerLabelSet::Ptr, 7> sets;
    juce::File exportFolder, importFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerLabelSets)
};
