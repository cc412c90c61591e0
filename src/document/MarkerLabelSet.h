#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MarkerLabelSets;

/** One label-colour scheme: maps marker texts to colours for one kind of marker lane.

    The scheme is an ordered list of "Label" entries in its tree (held in the application settings),
    each a pattern ("name": "*" any run of characters, "?" any one character, case ignored, blanks
    around it ignored) with a colour ("color"). The first matching entry wins; an entry named
    "<default>" colours texts that no pattern matches. The collection (MarkerLabelSets) creates the
    schemes and hands them out as shared pointers. Message thread only.
*/
class MarkerLabelSet : private juce::ValueTree::Listener
{
public:
    using Ptr = std::shared_ptr<MarkerLabelSet>;

    /** Observers of a scheme. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Anything in the scheme tree changed (editors refresh their lists and swatches). */
        virtual void labelSetChanged (const juce::ValueTree& schemeTree) { juce::ignoreUnused (schemeTree); }

        /** The scheme was loaded, copied or recoloured, or an editor is done with it: whatever was
            coloured from the scheme should be coloured again.
        */
        virtual void labelSetReloaded (const juce::ValueTree& schemeTree) { juce::ignoreUnused (schemeTree); }
    };

    /** What a marker lane offers for colouring its markers; the marker lanes implement it. */
    class Lane
    {
    public:
        virtual ~Lane() = default;

        virtual int getNumMarkers() const = 0;

        /** The marker's current label text. */
        virtual juce::String getMarkerText (int index) const = 0;

        /** Gives the marker a colour through the undo manager (which may be null); writes nothing
            when the marker already has that colour.
        */
        virtual void setMarkerColour (int index, juce::Colour colour, juce::UndoManager* undoManager) = 0;

        /** The lane's undo manager, or null. */
        virtual juce::UndoManager* getUndoManager() const = 0;

        virtual void repaintMarkers() = 0;
    };

    /** A scheme over the given tree; `collection` (may be null) supplies the folders and the
        overwrite question of the scheme-file commands.
    */
    explicit MarkerLabelSet (juce::ValueTree schemeTree, MarkerLabelSets* collection = nullptr);
    ~MarkerLabelSet() override;

    const juce::ValueTree& getTree() const noexcept { return tree; }

    /** Characters removed from a text before it is matched and from a name given to setLabel (":" for chords). */
    void setIgnoredCharacters (const juce::String& characters) { ignoredCharacters = characters; }
    const juce::String& getIgnoredCharacters() const noexcept { return ignoredCharacters; }

    // Lookup ------------------------------------------------------------------------------------

    /** The colour of the first entry that matches the text; the "<default>" entry's colour when none
        matches; `defaultColour` when there is neither. With `lowerCase` the text is lower-cased first.
    */
    juce::Colour getColourForLabel (const juce::String& text, juce::Colour defaultColour, bool lowerCase) const;

    /** Index of the first entry whose pattern matches the text ("<default>" counts as a pattern), or -1. */
    int findMatchingLabel (const juce::String& text) const;

    /** True when the trimmed text is "<default>". */
    static bool isDefaultLabel (const juce::String& text);

    /** Name and colour text of the first entry; "" and "0xFFFFFFFF" for an empty scheme. */
    void getDefaultColour (juce::String& name, juce::String& colourText) const;

    /** Name and colour text of an entry as stored. */
    void getLabelName (int index, juce::String& name, juce::String& colourText) const;

    /** The text a marker gets when the user picks the entry (its name without "*" and "?", trimmed),
        and the entry's colour text.
    */
    void getLabelText (int index, juce::String& text, juce::String& colourText) const;

    juce::Colour getLabelColour (int index) const;

    /** Writes the colour of an entry (not undoable). */
    void setLabelColour (int index, juce::Colour colour);

    /** The display text of every entry in order; without `keepDefault` the "<default>" entry shows as "". */
    juce::StringArray getLabels (bool keepDefault) const;

    /** The colour of every entry in order. */
    juce::Array<juce::Colour> getColours() const;

    int getNumLabels() const { return tree.getNumChildren(); }

    // Changes (none of them undoable) ------------------------------------------------------------

    /** With `replace` and an entry that matches the name, sets only that entry's colour; otherwise
        inserts a new entry at `insertIndex` (-1 appends). The ignored characters are removed from the name.
    */
    void setLabel (const juce::String& name, const juce::String& colourText, bool replace, int insertIndex);

    /** Entry i takes colour i, for i below both counts. */
    void setColours (const juce::Array<juce::Colour>& colours);

    /** Replaces the scheme's properties and entries by deep copies of the source's. */
    void copyFrom (const juce::ValueTree& source);

    /** Copies the scheme in when the element's tag is this scheme's kind; false otherwise. */
    bool loadFromXml (const juce::XmlElement& element);

    /** Tells the listeners to colour their markers again. */
    void notifyChanged();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Colouring ----------------------------------------------------------------------------------

    /** Colours the "Marker" children of a tree from their "markerText": each takes the colour of the
        first entry that matches it; unmatched markers take the "<default>" colour, or keep theirs
        when the scheme has no "<default>" entry.
    */
    void recolourMarkers (juce::ValueTree& markers, juce::UndoManager* undoManager) const;

    /** The same rule applied to a lane's markers as one undoable step "Apply color scheme to track".
        Without `ownTransaction` the colours go into the lane's current undo transaction instead.
    */
    void applyToTrack (Lane& lane, bool ownTransaction = true) const;

    // Files --------------------------------------------------------------------------------------

    /** Asks for a ".mset" file and writes the scheme into it; true when a file was written. */
    bool exportToFile();

    /** Asks for a ".mset" file and imports it; true when the scheme was replaced. */
    bool chooseImportFile();

    /** Imports a scheme file (or this scheme's part of a file of all schemes, or, when the user
        agrees, another kind's scheme); true when the scheme was replaced.
    */
    bool importFromFile (const juce::File& file);

    static constexpr const char* defaultLabelName = "<default>";

private:
    juce::String removeIgnored (const juce::String& text) const;

    /** For each of `count` texts, the colour of the first entry that matches it, else the "<default>"
        entry's colour, else none.
    */
    std::vector<std::optional<juce::Colour>> resolveColours (int count,
                                                             const std::function<juce::String (int)>& textAt) const;
    void notifyAll();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { treeChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { treeChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { treeChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { treeChanged(); }
    void valueTreeParentChanged (juce::ValueTree&) override { treeChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override { treeChanged(); }
    void treeChanged();

    juce::ValueTree tree;
    MarkerLabelSets* collection = nullptr;
    bool suppressNotifications = false;
    juce::String ignoredCharacters;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerLabelSet)
};
