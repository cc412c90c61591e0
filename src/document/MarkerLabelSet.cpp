/*
 * Keeps one scheme of label patterns with their colours in a ValueTree and colours marker texts by
 * it. The order of the entries is their priority: the first pattern that matches a text wins, and
 * the colour lookups set the default entry aside for texts that match nothing else. Single edits
 * of the scheme are made without undo, while bulk edits hold notifications back and send them once
 * at the end. An import checks the file's tag, then passes through loadFromXml and copyFrom; an
 * export writes the tree as it stands. Recolouring markers is the part that takes an undo manager.
 */
#include "document/MarkerLabelSet.h"

#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SafeXml.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "document/ValueText.h"
#include "settings/SettingsSaveBatch.h"

#include <optional>
#include <vector>

namespace detail
{
// The rule of juce::String::matchesWildcard ignoring case ("*" any run, "?" any one character), but
// without trying every way of spreading the stars over the text: a pattern of many stars from a
// scheme file against a long marker text would otherwise take exponential time. Here the last star
// alone is moved on, which finds the same matches in at most text length x pattern length steps.
bool labelPatternMatches (const juce::String& text, const juce::String& pattern)
{
    const auto toLowerCharacters = [] (const juce::String& s)
    {
        // Decoded into arrays because the matching steps back and reads by index, which a
        // character pointer over encoded text does not do cheaply.
        std::vector<juce::juce_wchar> characters;
        for (auto c = s.getCharPointer(); !c.isEmpty();)
            characters.push_back (juce::CharacterFunctions::toLowerCase (c.getAndAdvance()));
        return characters;
    };
    const auto t = toLowerCharacters (text);
    const auto p = toLowerCharacters (pattern);

    // With text "abab" and pattern "*ab", the first "ab" uses up the pattern while text remains,
    // so the search returns to the star, which swallows characters until the second "ab" ends both
    // together.
    size_t ti = 0, pi = 0;
    std::optional<size_t> star;
    size_t starText = 0;
    while (ti < t.size())
    {
        if (pi < p.size() && p[pi] == '*')
        {
            // A star first stands for an empty run. It is tested before the plain comparison,
            // since a '*' in the text would otherwise match it as an ordinary character.
            star = pi++;
            starText = ti;
        }
        else if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti]))
        {
            ++pi;
            ++ti;
        }
        else if (star.has_value())
        {
            // A mismatch lets the latest star swallow one more character, and the pattern resumes
            // right behind that star.
            pi = *star + 1;
            ti = ++starText;
        }
        else
        {
            return false;
        }
    }
    // Stars left over match an empty run, so "Verse*" also matches "Verse". Anything else left
    // over means no match, and an empty pattern matches just an empty text.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

juce::String labelDisplayText (const juce::String& name)
{
    return name.removeCharacters ("*?").trim();
}
} // namespace detail

MarkerLabelSet::MarkerLabelSet (juce::ValueTree schemeTree, MarkerLabelSets* owningCollection)
    : tree (std::move (schemeTree))
    , collection (owningCollection)
{
    jassert (tree.isValid());
    // A ValueTree is a handle to a shared node, so changes made to the scheme through other
    // handles are reported here as well.
    tree.addListener (this);
}

MarkerLabelSet::~MarkerLabelSet()
{
    tree.removeListener (this);
}

juce::String MarkerLabelSet::removeIgnored (const juce::String& text) const
{
    return ignoredCharacters.isEmpty() ? text : text.removeCharacters (ignoredCharacters);
}

void MarkerLabelSet::treeChanged()
{
    // Bulk edits set the flag, so that listeners do not hear of each property or child while the
    // scheme is half changed.
    if (!suppressNotifications)
        listeners.call ([this] (Listener& l) { l.labelSetChanged (tree); });
}

void MarkerLabelSet::notifyAll()
{
    // Called after a bulk edit whose single notifications were held back: listeners get the change
    // they missed, then the notice that the whole scheme was reloaded. The suppress flag is not
    // consulted here.
    listeners.call ([this] (Listener& l) { l.labelSetChanged (tree); });
    listeners.call ([this] (Listener& l) { l.labelSetReloaded (tree); });
}

juce::Colour MarkerLabelSet::getColourForLabel (const juce::String& text, juce::Colour defaultColour,
                                                bool lowerCase) const
{
    const auto key = removeIgnored (lowerCase ? text.toLowerCase() : text);

    juce::ValueTree defaultEntry;
    for (const auto& entry : tree)
    {
        auto pattern = entry[IDs::name].toString().trim();
        if (lowerCase)
            pattern = pattern.toLowerCase();

        if (pattern == defaultLabelName)
        {
            // The first default entry counts and later ones are ignored. It is only remembered
            // here, so its place among the entries does not matter.
            if (!defaultEntry.isValid())
                defaultEntry = entry;
            continue;
        }

        // The first match ends the search: "Verse 1" must stand before "Verse*" for its own colour
        // to be used.
        if (detail::labelPatternMatches (key, pattern))
            return ValueText::textToColour (entry[IDs::color].toString());
    }

    if (defaultEntry.isValid())
        return ValueText::textToColour (defaultEntry[IDs::color].toString());
    return defaultColour;
}

int MarkerLabelSet::findMatchingLabel (const juce::String& text) const
{
    // Unlike the colour lookups, this treats the default entry as an ordinary pattern and does not
    // fall back to it, so a text that no pattern matches gives -1.
    const auto key = removeIgnored (text);
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (detail::labelPatternMatches (key, tree.getChild (i)[IDs::name].toString().trim()))
            return i;
    return -1;
}

bool MarkerLabelSet::isDefaultLabel (const juce::String& text)
{
    return text.trim() == defaultLabelName;
}

void MarkerLabelSet::getDefaultColour (juce::String& name, juce::String& colourText) const
{
    if (tree.getNumChildren() == 0)
    {
        name = {};
        colourText = "0xFFFFFFFF";
        return;
    }
    // The first entry is taken whatever its name; it need not be the one named as the default
    // label.
    getLabelName (0, name, colourText);
}

void MarkerLabelSet::getLabelName (int index, juce::String& name, juce::String& colourText) const
{
    // An index out of range gives an invalid tree, whose properties read as empty, so both texts
    // come back empty.
    const auto entry = tree.getChild (index);
    name = entry[IDs::name].toString();
    colourText = entry[IDs::color].toString();
}

void MarkerLabelSet::getLabelText (int index, juce::String& text, juce::String& colourText) const
{
    getLabelName (index, text, colourText);
    text = detail::labelDisplayText (text);
}

juce::Colour MarkerLabelSet::getLabelColour (int index) const
{
    return ValueText::textToColour (tree.getChild (index)[IDs::color].toString());
}

void MarkerLabelSet::setLabelColour (int index, juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto entry = tree.getChild (index);
    // An index out of range yields an invalid tree, which cannot hold a property, so the call then
    // does nothing.
    if (entry.isValid())
        entry.setProperty (IDs::color, ValueText::colourToText (colour), nullptr);
}

juce::StringArray MarkerLabelSet::getLabels (bool keepDefault) const
{
    juce::StringArray labels;
    for (const auto& entry : tree)
    {
        const auto text = detail::labelDisplayText (entry[IDs::name].toString());
        // A default label that is not wanted becomes an empty string instead of being left out, so
        // the indexes still agree with getColours and with the tree's children.
        labels.add (!keepDefault && text == defaultLabelName ? juce::String() : text);
    }
    return labels;
}

juce::Array<juce::Colour> MarkerLabelSet::getColours() const
{
    juce::Array<juce::Colour> colours;
    for (const auto& entry : tree)
        colours.add (ValueText::textToColour (entry[IDs::color].toString()));
    return colours;
}

void MarkerLabelSet::setLabel (const juce::String& name, const juce::String& colourText, bool replace, int insertIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto cleanName = removeIgnored (name);

    if (replace)
    {
        // The name is matched against the patterns, not compared for equality: "Verse 2" finds an
        // entry "Verse*" and recolours it, leaving its name as it is. With no match, a new entry
        // is added below.
        const auto existing = findMatchingLabel (cleanName);
        if (existing >= 0)
        {
            tree.getChild (existing).setProperty (IDs::color, colourText, nullptr);
            return;
        }
    }

    juce::ValueTree entry (IDs::Label);
    entry.setProperty (IDs::name, cleanName, nullptr);
    entry.setProperty (IDs::color, colourText, nullptr);
    // The entry is complete before it is added, so listeners see one addition. The index sets its
    // priority; a negative one or one past the end appends it.
    tree.addChild (entry, insertIndex, nullptr);
}

void MarkerLabelSet::setColours (const juce::Array<juce::Colour>& colours)
{
    // Colours are assigned by position, and a surplus on either side is left alone: five colours
    // for three labels set three. The inner block ends the suppression before notifyAll, so edits
    // that a listener makes in response are heard again.
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedValueSetter<bool> suppress (suppressNotifications, true);
        const auto count = juce::jmin (colours.size(), tree.getNumChildren());
        for (int i = 0; i < count; ++i)
            tree.getChild (i).setProperty (IDs::color, ValueText::colourToText (colours.getReference (i)), nullptr);
    }
    notifyAll();
}

void MarkerLabelSet::copyFrom (const juce::ValueTree& source)
{
    // The children are copied because a node can have just one parent, and the source keeps its
    // own. The source must not be this scheme's own tree, whose children are removed before the
    // source's are read.
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedValueSetter<bool> suppress (suppressNotifications, true);
        tree.copyPropertiesFrom (source, nullptr);
        tree.removeAllChildren (nullptr);
        for (const auto& child : source)
            tree.appendChild (child.createCopy(), nullptr);
    }
    notifyAll();
}

bool MarkerLabelSet::loadFromXml (const juce::XmlElement& element)
{
    // A copy takes over properties and children but not the type, so an element of another type is
    // refused here and the scheme stays as it was.
    if (!element.hasTagName (tree.getType().toString()))
        return false;
    // A file's scheme is kept to the limits of every scheme read, as the schemes of a file of all are.
    copyFrom (MarkerLabelSets::withinLabelLimits (juce::ValueTree::fromXml (element)));
    return true;
}

void MarkerLabelSet::notifyChanged()
{
    // Sends the reload notice alone, for a caller that wants listeners to read the scheme again
    // without an edit made here.
    listeners.call ([this] (Listener& l) { l.labelSetReloaded (tree); });
}

std::vector<std::optional<juce::Colour>>
MarkerLabelSet::resolveColours (int count, const std::function<juce::String (int)>& textAt) const
{
    // One slot for each text; a negative count gives none. A slot still empty at the end means
    // that no pattern matched and the scheme has no default entry.
    std::vector<std::optional<juce::Colour>> result ((size_t) juce::jmax (0, count));
    std::optional<juce::Colour> defaultColour;

    for (const auto& entry : tree)
    {
        const auto pattern = entry[IDs::name].toString().trim();
        const auto colour = ValueText::textToColour (entry[IDs::color].toString());
        if (pattern == defaultLabelName)
        {
            if (!defaultColour.has_value())
                defaultColour = colour;
            continue;
        }

        // Entries form the outer loop, so each colour text is converted once. A filled slot is not
        // overwritten, which keeps the first match: with "Verse*" before "V*", "Verse 1" takes the
        // first colour and "Vamp" the second. The slot is tested before textAt is called, so a
        // text already resolved is not fetched again.
        for (int i = 0; i < count; ++i)
            if (!result[(size_t) i].has_value() && detail::labelPatternMatches (removeIgnored (textAt (i)), pattern))
                result[(size_t) i] = colour;
    }

    if (defaultColour.has_value())
        for (auto& colour : result)
            if (!colour.has_value())
                colour = defaultColour;
    return result;
}

void MarkerLabelSet::recolourMarkers (juce::ValueTree& markers, juce::UndoManager* undoManager) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto colours = resolveColours (markers.getNumChildren(), [&markers] (int i)
                                         { return markers.getChild (i)[IDs::markerText].toString(); });
    // Markers without a resolved colour keep the one they have.
    for (size_t i = 0; i < colours.size(); ++i)
        if (colours[i].has_value())
            markers.getChild ((int) i).setProperty (IDs::markerColor, ValueText::colourToText (*colours[i]),
                                                    undoManager);
}

void MarkerLabelSet::applyToTrack (Lane& lane, bool ownTransaction) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto count = lane.getNumMarkers();
    if (count <= 0)
        return;

    auto* undoManager = lane.getUndoManager();
    // A transaction of its own makes the recolouring a single undo step. Without ownTransaction
    // the changes join whatever transaction the caller has open.
    if (undoManager != nullptr && ownTransaction)
        undoManager->beginNewTransaction ("Apply color scheme to track");

    const auto colours = resolveColours (count, [&lane] (int i) { return lane.getMarkerText (i); });
    for (size_t i = 0; i < colours.size(); ++i)
        if (colours[i].has_value())
            lane.setMarkerColour ((int) i, *colours[i], undoManager);

    lane.repaintMarkers();
    // Closes the step, so that the next edit is not undone together with the recolouring.
    if (undoManager != nullptr && ownTransaction)
        undoManager->beginNewTransaction();
}

bool MarkerLabelSet::exportToFile()
{
    const auto initialFolder = collection != nullptr ? collection->getExportFolder() : juce::File();
    auto& dialogs = getUserDialogs();
    const auto chosen =
        dialogs.chooseFileToSave (TRANS ("Export Marker Track Label-Color Scheme"), initialFolder, "*.mset", true);
    if (!chosen.has_value())
        return false;

    auto file = *chosen;
    if (file.getFileExtension().isEmpty())
        file = SongFolderRules::withFileExtensionByName (file, ".mset");

    // The chooser has already asked about the file it returned; only a name we completed needs asking.
    if (file != *chosen && file.existsAsFile() && collection != nullptr && !collection->confirmOverwrite (file))
        return false;

    if (!MarkerLabelSets::writeSchemeFile (tree, file))
        return false;

    // Remembered only after the file was written, so a cancelled or failed export leaves the
    // folder as it was.
    if (collection != nullptr)
        collection->setExportFolder (file.getParentDirectory());
    return true;
}

bool MarkerLabelSet::chooseImportFile()
{
    const auto initialFolder = collection != nullptr ? collection->getImportFolder() : juce::File();
    const auto chosen = getUserDialogs().chooseFileToOpen (TRANS ("Import Marker track Label-Color Scheme..."),
                                                           initialFolder, "*.mset");
    // The import runs only when a file was chosen, and its folder is remembered only when the
    // import succeeded.
    if (!chosen.has_value() || !importFromFile (*chosen))
        return false;

    if (collection != nullptr)
        collection->setImportFolder (chosen->getParentDirectory());
    return true;
}

bool MarkerLabelSet::importFromFile (const juce::File& file)
{
    auto& dialogs = getUserDialogs();
    // The settings hold the schemes and are written on every change: an import is written once.
    const auto batch = SettingsSaveBatch::forApplicationSettings();
    try
    {
        auto xml = SafeXml::parseFile (file, MarkerLabelSets::maxFileBytes);
        if (xml == nullptr)
        {
            MarkerLabelSets::showNotASchemeFile (file);
            return false;
        }

        const auto ownType = tree.getType().toString();
        // The cases go from the exact kind to the least fitting: this scheme's own type loads
        // without a question, a file of all schemes and another kind's scheme need the user's
        // consent, and anything else is refused with a notice.
        if (xml->hasTagName (ownType))
            return loadFromXml (*xml);

        if (xml->hasTagName (IDs::MarkerLabelSets.toString()))
        {
            // Of a file with all schemes, just the child of this scheme's type is read; the others
            // are ignored.
            if (auto* own = xml->getChildByName (ownType))
            {
                if (!dialogs.askOkCancel (TRANS ("This file contains the Label-Color schemes for ALL tracks"),
                                          TRANS ("Do you want to import just the Label-Color scheme for this track?"),
                                          TRANS ("Yes"), TRANS ("No")))
                    return false;
                return loadFromXml (*own);
            }

            dialogs.showNotice (
                TRANS ("Invalid data file"),
                TRANS ("The selected file doesn't contain an individual Label-Color scheme for this track."),
                TRANS ("Ok"));
            return false;
        }

        for (const auto& otherKind :
             { IDs::TimeSigLabelSet, IDs::SectionLabelSet, IDs::ChordLabelSet, IDs::NoteLabelSet })
        {
            if (!xml->hasTagName (otherKind.toString()))
                continue;

            const auto message = TRANS ("It contains the ") + xml->getTagName() + "\n\n" +
                                 TRANS ("Do you still want to import it anyways?");
            if (!dialogs.askOkCancel (TRANS ("This file contains the Label-Color scheme for a DIFFERENT track "),
                                      message, TRANS ("Yes"), TRANS ("No")))
                return false;

            // The element takes this scheme's type because loadFromXml refuses any other, even
            // after the user has agreed. Its labels and colours are kept.
            xml->setTagName (ownType);
            return loadFromXml (*xml);
        }

        dialogs.showNotice (TRANS ("Invalid data file"),
                            TRANS ("The selected file doesn't contain a Label-Color scheme that can be imported "
                                   "into this track.") +
                                "\n\n'" + file.getFullPathName() + "'",
                            TRANS ("Ok"));
        return false;
    }
    catch (const std::exception& e)
    {
        // An exception while reading ends in a notice and a result of false, so it does not reach
        // the caller.
        dialogs.showNotice (TRANS ("Error reading file"),
                            TRANS ("An error occurred while reading the file:\n") + juce::String (e.what()),
                            TRANS ("Ok"));
    }
    catch (...)
    {
        dialogs.showNotice (TRANS ("Error reading file"), TRANS ("An unknown error occurred while reading the file."),
                            TRANS ("Ok"));
    }
    return false;
}
