/*
 * Keeps the seven label-colour schemes together as children of one tree and moves them as a whole
 * to and from ".mset" files. createLabelSets must run first: it adopts the settings tree and wraps
 * each child in a shared MarkerLabelSet, and until then there are no schemes to hand out or load
 * into. An import passes from parsed XML through loadAllFromXml to copyAllFrom, which fills the
 * existing schemes instead of replacing them, so pointers and listeners held elsewhere stay
 * attached. An export writes the root tree through writeSchemeFile. Both remember folders in
 * importFolder and exportFolder, each standing in for the other while it is empty.
 */
#include "document/MarkerLabelSets.h"

#include "analysis/sections/files/FileReplacement.h"
#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/OpenSongFiles.h"
#include "document/SafeXml.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "settings/SettingsSaveBatch.h"

#include <algorithm>
#include <optional>

namespace detail
{
// The kinds in the order of the collection's members; the chord scheme ignores ":" in texts.
const juce::Identifier& labelSetKind (size_t index)
{
    // Positions in this array are the indexes of sets, and chordLabelSetIndex and
    // labelSetReloadOrder refer to them too. Reordering the kinds means changing both of those as
    // well.
    static const std::array<juce::Identifier, 7> kinds{ IDs::TimeSigLabelSet, IDs::SectionLabelSet,
                                                        IDs::ChordLabelSet,   IDs::NoteLabelSet,
                                                        IDs::LyricLabelSet,   IDs::ExtControllersLabelSet,
                                                        IDs::WaveformLabelSet };
    return kinds[index];
}

constexpr size_t chordLabelSetIndex = 2;

// Order in which a reload copies the schemes (the order of the built-in file).
constexpr std::array<size_t, 7> labelSetReloadOrder{ 0, 1, 2, 3, 5, 6, 4 };

juce::File markerLabelSetsSettingsFolder()
{
    // Without an application context or settings the result is an empty File, so callers must cope
    // with having no folder.
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            return settings->getMarkerLabelSetsFolder();
    return {};
}
} // namespace detail

// The collection starts with an empty tree of its own, which createLabelSets later swaps for the
// settings tree.
MarkerLabelSets::MarkerLabelSets()
    : root (IDs::MarkerLabelSets)
{
}

MarkerLabelSets::~MarkerLabelSets() = default;

// Returns the given tree itself, not a copy, when it is within both limits. Otherwise it builds a
// separate, shortened tree of the same type, so the source is never modified.
juce::ValueTree MarkerLabelSets::withinLabelLimits (const juce::ValueTree& scheme)
{
    if (scheme.getNumChildren() <= maxLabelsPerScheme &&
        std::none_of (scheme.begin(), scheme.end(),
                      [] (const juce::ValueTree& label)
                      { return label[IDs::name].toString().length() > maxLabelLength; }))
        return scheme;

    juce::ValueTree kept (scheme.getType());
    kept.copyPropertiesFrom (scheme, nullptr);
    for (int i = 0; i < juce::jmin (scheme.getNumChildren(), maxLabelsPerScheme); ++i)
    {
        // The entry still belongs to the source tree, and a ValueTree node can have only one
        // parent. The copy can be appended to the new tree and have its name shortened without
        // touching the source.
        auto label = scheme.getChild (i).createCopy();
        if (const auto name = label[IDs::name].toString(); name.length() > maxLabelLength)
            label.setProperty (IDs::name, name.substring (0, maxLabelLength), nullptr);
        kept.appendChild (label, nullptr);
    }
    juce::Logger::writeToLog ("The " + scheme.getType().toString() + " scheme was cut to " +
                              juce::String (maxLabelsPerScheme) + " labels of at most " +
                              juce::String (maxLabelLength) + " characters.");
    return kept;
}

// Requires only four kinds. Lyric, controller and waveform schemes may be absent, and
// createLabelSets adds them when they are. Entries inside the schemes are not checked.
bool MarkerLabelSets::isValidTree (const juce::ValueTree& tree)
{
    if (!tree.isValid() || !tree.hasType (IDs::MarkerLabelSets) || tree.getNumChildren() <= 3)
        return false;

    for (const auto& kind : { IDs::TimeSigLabelSet, IDs::SectionLabelSet, IDs::ChordLabelSet, IDs::NoteLabelSet })
        if (!tree.getChildWithName (kind).isValid())
            return false;
    return true;
}

bool MarkerLabelSets::createLabelSets (juce::ValueTree settingsTree)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isValidTree (settingsTree))
        return false;

    // Assigning a ValueTree shares its data, so from here on every edit to a scheme is an edit to
    // the settings tree itself. A second call builds new scheme objects, and pointers handed out
    // earlier keep referring to the old ones.
    root = settingsTree;
    for (size_t i = 0; i < sets.size(); ++i)
    {
        const auto& kind = detail::labelSetKind (i);
        auto child = root.getChildWithName (kind);
        // A kind missing from the settings gets an empty scheme, which is added to the settings
        // tree. After the loop every index of sets is filled.
        if (!child.isValid())
        {
            child = juce::ValueTree (kind);
            root.appendChild (child, nullptr);
        }
        sets[i] = std::make_shared<MarkerLabelSet> (child, this);
    }
    // The ignored characters belong to the scheme object and are not in the tree, so they must be
    // set again whenever the objects are created.
    sets[detail::chordLabelSetIndex]->setIgnoredCharacters (":");
    return true;
}

// Checks the tree before changing anything, so a refused tree leaves the schemes as they were.
// Testing sets[0] is enough to detect a collection without schemes, because createLabelSets fills
// all seven in one go.
bool MarkerLabelSets::copyAllFrom (const juce::ValueTree& tree)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isValidTree (tree) || sets[0] == nullptr)
        return false;

    // The setter puts back the previous value, not false. When loadAllFromXml has already raised
    // the flag, it therefore stays raised after this function returns.
    const juce::ScopedValueSetter<bool> reload (reloading, true);
    // This also removes root properties that the source lacks. Children are not touched here; the
    // loop below handles them.
    root.copyPropertiesFrom (tree, nullptr);
    for (auto index : detail::labelSetReloadOrder)
        sets[index]->copyFrom (withinLabelLimits (tree.getChildWithName (detail::labelSetKind (index))));
    return true;
}

// The result tells only whether the tag was right: the answer of copyAllFrom is not passed on. A
// caller that needs to know whether the schemes were really taken has to check the required kinds
// beforehand, as importAll does.
bool MarkerLabelSets::loadAllFromXml (const juce::XmlElement& element)
{
    if (!element.hasTagName (IDs::MarkerLabelSets.toString()))
        return false;

    // The settings are written once for the whole file, not once per label.
    std::optional<SettingsSaveBatch> batch;
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            batch.emplace (*settings);

    // Declared after the batch, so it is destroyed first: the flag drops back while the batch is
    // still alive.
    const juce::ScopedValueSetter<bool> reload (reloading, true);
    copyAllFrom (juce::ValueTree::fromXml (element));
    return true;
}

// Text that does not parse and text with another root tag both give false, and the schemes are
// kept.
bool MarkerLabelSets::loadFromXmlText (const juce::String& text)
{
    const auto xml = SafeXml::parse (text);
    return xml != nullptr && loadAllFromXml (*xml);
}

// Null means either an unknown kind or that createLabelSets has not succeeded yet.
MarkerLabelSet::Ptr MarkerLabelSets::getLabelSet (const juce::Identifier& kind) const
{
    for (size_t i = 0; i < sets.size(); ++i)
        if (detail::labelSetKind (i) == kind)
            return sets[i];
    return nullptr;
}

// The folder of the other direction is the second choice. With only importFolder set to "Schemes",
// an export also starts in "Schemes"; the settings folder is used when neither is set.
juce::File MarkerLabelSets::getExportFolder() const
{
    if (exportFolder != juce::File())
        return exportFolder;
    if (importFolder != juce::File())
        return importFolder;
    return detail::markerLabelSetsSettingsFolder();
}

juce::File MarkerLabelSets::getImportFolder() const
{
    if (importFolder != juce::File())
        return importFolder;
    if (exportFolder != juce::File())
        return exportFolder;
    return detail::markerLabelSetsSettingsFolder();
}

bool MarkerLabelSets::confirmOverwrite (const juce::File& file) const
{
    // The file name goes in after translation, so the lookup key stays constant and a translation
    // can place FLNM wherever its grammar needs it.
    const auto message = TRANS ("There's already a file called: FLNM").replace ("FLNM", file.getFullPathName()) +
                         "\n\n" + TRANS ("Are you sure you want to overwrite it?");
    return getUserDialogs().askOkCancel (TRANS ("File already exists"), message, TRANS ("Overwrite"), TRANS ("Cancel"));
}

// Shows its own notice for every failure, so callers only need to stop on false and should not
// report the error again.
bool MarkerLabelSets::writeSchemeFile (const juce::ValueTree& tree, const juce::File& file)
{
    if (OpenSongFiles::holds (file))
    {
        getUserDialogs().showNotice (TRANS ("Error writing file"), OpenSongFiles::refusal (file), TRANS ("Ok"));
        return false;
    }

    // The framework's own XML file writer lets a text cut short by a full disk replace the file.
    const auto xml = tree.createXml();
    const auto text = xml != nullptr ? xml->toString() : juce::String();
    // The whole text exists in memory before the file is touched, and an empty text counts as a
    // failure instead of emptying the file. The length is in UTF-8 bytes, which exceeds the
    // character count when names hold accented letters.
    if (text.isNotEmpty() && replaceFileWithBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return true;

    getUserDialogs().showNotice (TRANS ("Error writing file"),
                                 TRANS ("The file could not be written:") + "\n" + file.getFullPathName(),
                                 TRANS ("Ok"));
    return false;
}

bool MarkerLabelSets::exportAll()
{
    // Copied into the member, so later exports keep this folder even if an import then moves
    // importFolder elsewhere.
    if (exportFolder == juce::File())
        exportFolder = importFolder;

    const auto chosen = getUserDialogs().chooseFileToSave (TRANS ("Export Marker Track Label-Color Scheme"),
                                                           exportFolder, "*.mset", true);
    if (!chosen.has_value())
        return false;

    auto file = *chosen;
    // Only a name without any extension is completed: "mine" becomes "mine.mset", while "mine.xml"
    // stays as typed.
    if (file.getFileExtension().isEmpty())
        file = SongFolderRules::withFileExtensionByName (file, ".mset");

    // The chooser has already asked about the file it returned; only a name we completed needs asking.
    if (file != *chosen && file.existsAsFile() && !confirmOverwrite (file))
        return false;

    if (!writeSchemeFile (root, file))
        return false;

    // Set only after a successful write, so a cancelled or failed export does not change where the
    // next import starts.
    importFolder = file.getParentDirectory();
    return true;
}

void MarkerLabelSets::showNotASchemeFile (const juce::File& file)
{
    getUserDialogs().showNotice (TRANS ("Invalid data file"),
                                 TRANS ("The file is not a Label-Color scheme file, or it is damaged. "
                                        "The schemes were kept as they were.") +
                                     "\n\n'" + file.getFullPathName() + "'",
                                 TRANS ("Ok"));
}

// The checks run from coarse to fine: readable XML, then the root tag, then the required kinds.
// The schemes are not changed until all have passed. Cancelling the chooser is silent, while each
// failed check shows a notice.
bool MarkerLabelSets::importAll()
{
    if (importFolder == juce::File())
        importFolder = exportFolder;

    const auto chosen =
        getUserDialogs().chooseFileToOpen (TRANS ("Import Marker Track Label-Color Scheme..."), importFolder, "*.mset");
    if (!chosen.has_value())
        return false;

    const auto xml = SafeXml::parseFile (*chosen, maxFileBytes);
    if (xml == nullptr)
    {
        showNotASchemeFile (*chosen);
        return false;
    }

    // A file holding a single scheme, for instance one with ChordLabelSet as its root, ends here,
    // since this command takes only whole collections.
    if (!xml->hasTagName (IDs::MarkerLabelSets.toString()))
    {
        getUserDialogs().showNotice (
            TRANS ("Invalid data file"),
            TRANS ("The selected file doesn't contain the Label-Color schemes for ALL tracks."), TRANS ("Ok"));
        return false;
    }

    // A file without the schemes that every collection needs would be taken without changing anything.
    juce::StringArray missing;
    // These must stay the same four kinds that isValidTree requires. All the missing ones are
    // gathered first, so one notice can name them together, such as "SectionLabelSet,
    // ChordLabelSet".
    for (const auto& kind : { IDs::TimeSigLabelSet, IDs::SectionLabelSet, IDs::ChordLabelSet, IDs::NoteLabelSet })
        if (xml->getChildByName (kind.toString()) == nullptr)
            missing.add (kind.toString());
    if (!missing.isEmpty())
    {
        getUserDialogs().showNotice (
            TRANS ("Invalid data file"),
            TRANS ("The selected file doesn't contain the Label-Color schemes for ALL tracks.") + "\n\n" +
                TRANS ("It has no NAMES. The schemes were kept as they were.")
                    .replace ("NAMES", missing.joinIntoString (", ")),
            TRANS ("Ok"));
        return false;
    }

    if (!loadAllFromXml (*xml))
        return false;

    importFolder = chosen->getParentDirectory();
    return true;
}

// Entry order matters because the first match wins. In the section scheme the full words stand
// before the single letters: "Chorus 2" takes FF5A9FE8 from "Chorus*", but would take FF72B7F2 if
// "C*" came earlier, and "Coda" does fall through to "C*". "Outro" has no wildcard, so "Outro 2"
// matches nothing and gets the "<default>" colour FFE4E4E4. Schemes without a "<default>" entry
// leave unmatched texts to the caller's own colour.
juce::String MarkerLabelSets::getBuiltInDefaultsXml()
{
    static const char* const lines[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<MarkerLabelSets version="5">)",
        R"(  <TimeSigLabelSet>)",
        R"(    <Label name="2/4" color="FFFFFFFF"/>)",
        R"(    <Label name="3/4" color="FFFFFFFF"/>)",
        R"(    <Label name="4/4" color="FFFFFFFF"/>)",
        R"(    <Label name="6/4" color="FFFFFFFF"/>)",
        R"(    <Label name="6/8" color="FFFFFFFF"/>)",
        R"(    <Label name="12/8" color="FFFFFFFF"/>)",
        R"(  </TimeSigLabelSet>)",
        R"(  <SectionLabelSet>)",
        R"(    <Label name="&lt;default&gt;" color="FFE4E4E4"/>)",
        R"(    <Label name="Intro*" color="FFFFD66B"/>)",
        R"(    <Label name="Pre-Verse*" color="FFA9E8A0"/>)",
        R"(    <Label name="Verse*" color="FF64C864"/>)",
        R"(    <Label name="Pre-Chorus*" color="FFA9CFF5"/>)",
        R"(    <Label name="Chorus*" color="FF5A9FE8"/>)",
        R"(    <Label name="Post-Chorus*" color="FFA9CFF5"/>)",
        R"(    <Label name="Riff*" color="FFC5B8FF"/>)",
        R"(    <Label name="Bridge*" color="FFFFC857"/>)",
        R"(    <Label name="Interlude*" color="FFFFD27A"/>)",
        R"(    <Label name="Break*" color="FFFFA45C"/>)",
        R"(    <Label name="Solo*" color="FFC77DFF"/>)",
        R"(    <Label name="Guitar Solo*" color="FFFF8BEA"/>)",
        R"(    <Label name="Outro" color="FFE8E8E8"/>)",
        R"(    <Label name="Fade out" color="FFC9C9C9"/>)",
        R"(    <Label name="TODO*" color="FFFF3B30"/>)",
        R"(    <Label name="A*" color="FFFFD66B"/>)",
        R"(    <Label name="B*" color="FF7EDC72"/>)",
        R"(    <Label name="C*" color="FF72B7F2"/>)",
        R"(    <Label name="D*" color="FFFF9BF2"/>)",
        R"(    <Label name="E*" color="FFE4F275"/>)",
        R"(    <Label name="F*" color="FFFFBE78"/>)",
        R"(    <Label name="G*" color="FFFFB6A8"/>)",
        R"(    <Label name="H*" color="FF9FD8FF"/>)",
        R"(    <Label name="I*" color="FFC9E4FF"/>)",
        R"(    <Label name="J*" color="FFE8F5FF"/>)",
        R"(    <Label name="K*" color="FFC9C9C9"/>)",
        R"(    <Label name="L*" color="FFF0ECEC"/>)",
        R"(    <Label name="M*" color="FFE4E4E4"/>)",
        R"(  </SectionLabelSet>)",
        R"(  <ChordLabelSet>)",
        R"(    <Label name="&lt;default&gt;" color="FFE1E8C9"/>)",
        R"(  </ChordLabelSet>)",
        R"(  <NoteLabelSet>)",
        R"(    <Label name="&lt;default&gt;" color="FFA1C9FD"/>)",
        R"(    <Label name="Practice This!" color="FFFF1818"/>)",
        R"(  </NoteLabelSet>)",
        R"(  <ExtControllersLabelSet>)",
        R"(    <Label name="Midi" color="FFFFC7D3"/>)",
        R"(    <Label name="Osc" color="FFA3FF71"/>)",
        R"(  </ExtControllersLabelSet>)",
        R"(  <WaveformLabelSet>)",
        R"(    <Label name="vocals*" color="FF48CAE4"/>)",
        R"(    <Label name="drums*" color="FFE44662"/>)",
        R"(    <Label name="guitar*" color="FF74CE88"/>)",
        R"(    <Label name="bass*" color="FF5E60CE"/>)",
        R"(    <Label name="piano*" color="FFDBDA53"/>)",
        R"(    <Label name="the rest" color="FFFF9F1C"/>)",
        R"(  </WaveformLabelSet>)",
        R"(  <LyricLabelSet>)",
        R"(    <Label name="&lt;default&gt;" color="FF91DCFB"/>)",
        R"(    <Label name="..." color="FF82E5EC"/>)",
        R"(    <Label name="male" color="ff3bb8eb"/>)",
        R"(    <Label name="female" color="fff6a1e9"/>)",
        R"(    <Label name="duet" color="ffbd73ef"/>)",
        R"(  </LyricLabelSet>)",
        R"(</MarkerLabelSets>)",
    };

    juce::String text;
    // The XML declaration has to be the very first thing in the text, so nothing may be added
    // ahead of the first line.
    for (const auto* line : lines)
        text << line << "\r\n";
    return text;
}

juce::ValueTree MarkerLabelSets::getBuiltInDefaults()
{
    const auto xml = juce::parseXML (getBuiltInDefaultsXml());
    jassert (xml != nullptr);
    // If an edit to the built-in text breaks its XML, debug builds stop at the assertion. Other
    // builds return a childless tree, which isValidTree rejects, so it cannot wipe the schemes
    // through copyAllFrom.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree (IDs::MarkerLabelSets);
}
