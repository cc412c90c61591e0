/*
 * Holds a song's note groups as children of one ValueTree, with the view and export settings as
 * its properties, and keeps the transcription results in a separate map by group name.
 * restoreFromSong rebuilds the tree from a saved song and fits its groups to the present stems;
 * the setters change the tree and then tell the listeners. Results enter the map through
 * setResults or, when first asked for, from the cache files; saveAllPitchData writes the unsaved
 * ones and stemGenerationSucceeded drops them all. Groups named in transientGroups are kept out of
 * the saved song, the caches and the MIDI export.
 */
#include "transcription/PitchDataModel.h"

#include "audio/ReferenceCountedBuffer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "drummidi/DescribeExportMapping.h"
#include "drummidi/MappingStore.h"
#include "drummidi/SelectionSettingsFor.h"
#include "settings/AppSettings.h"
#include "transcription/DrumDecoder.h"
#include "transcription/TranscriptionAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace
{
// One row of the built-in table, which builtInProfile turns into an InstrumentProfile. The key
// finds the row and the name goes into the profile; they differ for "vocals", whose profile is
// named "vocal".
struct ProfileRow
{
    const char* key;
    const char* name;
    int lowest, highest;
    bool exclusive;
    float onset, frame, velocityCut;
};

// The built-in instrument profiles, in the order they are added.
constexpr ProfileRow builtInProfiles[] {
    { "piano", "piano", 21, 127, false, 0.6f, 0.3f, -2.0f },
    { "guitar", "guitar", 36, 88, false, 0.6f, 0.3f, -2.0f },
    { "guitar dist", "guitar dist", 36, 88, false, 0.3f, 0.3f, -2.0f },
    { "bass", "bass", 23, 55, false, 0.6f, 0.5f, -2.0f },
    { "vocals", "vocal", 48, 84, true, 0.6f, 0.2f, -2.0f },
    { "other", "other", 21, 127, false, 0.6f, 0.3f, -2.0f },
    { "drums", "drums", 34, 80, false, 0.6f, 0.3f, -2.0f },
    { "external", "external", 21, 127, false, 0.6f, 0.25f, -1.0f },
    { "midi", "midi", 21, 127, false, 0.6f, 0.25f, -1.0f },
};

// The type that marks a group among a saved song's children; children of other types are passed
// over.
const juce::Identifier pitchGroupType { "PitchGroup" };
} // namespace

PitchDataModel::PitchDataModel (juce::ValueTree initialState, std::function<void()> postNewerDataWarning)
    : state (initialState.isValid() ? initialState : juce::ValueTree ("PitchViewer"))
    , newerFormat (std::move (postNewerDataWarning))
{
    // visibleArea is a parsed copy of the property. It is read here because the listener added
    // below hears of later changes alone.
    if (state.hasProperty (IDs::VisibleArea))
        visibleArea = visibleAreaFromText (state[IDs::VisibleArea].toString());
    state.addListener (this);

    // The key comes from the same table that builtInProfile searches, so the optional holds a
    // value each time.
    for (const auto& row : builtInProfiles)
        addInstrumentProfile (row.key, *builtInProfile (row.key));
    setModelPath ({});
}

std::optional<InstrumentProfile> PitchDataModel::builtInProfile (const std::string& key)
{
    // The comparison is exact, so "Piano" finds nothing here, while findInstrumentProfile lowers
    // the case first and does find it.
    for (const auto& row : builtInProfiles)
        if (key == row.key)
        {
            InstrumentProfile profile;
            profile.name = row.name;
            profile.decoding.lowestPitch = row.lowest;
            profile.decoding.highestPitch = row.highest;
            profile.decoding.exclusiveNotes = row.exclusive;
            profile.decoding.withPitchBends = false;
            profile.decoding.onsetThreshold = row.onset;
            profile.decoding.frameThreshold = row.frame;
            profile.decoding.velocityCutFactor = row.velocityCut;
            profile.decoding.minNoteFrames = 5;
            return profile;
        }
    return std::nullopt;
}

PitchDataModel::~PitchDataModel()
{
    disconnectModels();
    state.removeListener (this);
}

const InstrumentProfile* PitchDataModel::findInstrumentProfile (const std::string& name) const
{
    const auto found = profiles.find (juce::String (name).toLowerCase().toStdString());
    // The pointer leads into the map, so adding a profile under the same name later changes what
    // the caller sees through it.
    return found != profiles.end() ? &found->second : nullptr;
}

const InstrumentProfile* PitchDataModel::getProfile (const std::string& name) const
{
    if (const auto* profile = findInstrumentProfile (name))
        return profile;
    // A name without a profile gets the values of "external"; the result is null just when that
    // one is absent as well.
    return findInstrumentProfile ("external");
}

void PitchDataModel::addInstrumentProfile (const std::string& name, const InstrumentProfile& profile)
{
    // Names differing in case share one entry, and a later profile replaces an earlier one,
    // built-in ones included.
    profiles[juce::String (name).toLowerCase().toStdString()] = profile;
}

juce::String PitchDataModel::visibleAreaToText (juce::Rectangle<double> area)
{
    juce::StringArray pieces;
    // The order is x, y, width, height with six decimals each, which visibleAreaFromText relies
    // on: y 214 and height 578 give "0.000000|214.000000|0.000000|578.000000".
    for (const double value : { area.getX(), area.getY(), area.getWidth(), area.getHeight() })
        pieces.add (juce::String::formatted ("%f", value));
    return pieces.joinIntoString ("|");
}

juce::Rectangle<double> PitchDataModel::visibleAreaFromText (const juce::String& text)
{
    const auto pieces = juce::StringArray::fromTokens (text, "|", {});
    // Missing pieces stay 0 and atof gives 0 for text that is no number, so "0|214" becomes x 0, y
    // 214 and an empty size. Pieces after the fourth are ignored.
    double values[4] {};
    for (int i = 0; i < 4 && i < pieces.size(); ++i)
        values[i] = std::atof (pieces[i].toRawUTF8());
    return { values[0], values[1], values[2], values[3] };
}

void PitchDataModel::setVisibleArea (juce::Rectangle<double> area)
{
    // An equal area is still written when the tree lacks the property, so that the song gets it.
    if (area == visibleArea && state.hasProperty (IDs::VisibleArea))
        return;
    visibleArea = area;
    // A changed property comes back through valueTreePropertyChanged, which parses the text again,
    // so the area ends up rounded to six decimals: 0.12345678 becomes 0.123457.
    state.setProperty (IDs::VisibleArea, visibleAreaToText (area), nullptr);
}

void PitchDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The listener also hears changes in the group children, hence the test for the root tree.
    if (tree == state && property == IDs::VisibleArea)
        visibleArea = visibleAreaFromText (state[IDs::VisibleArea].toString());
}

std::vector<int> PitchDataModel::matchGroupsToStems (const juce::ValueTree& songState, const std::vector<juce::String>& stemNames)
{
    std::vector<juce::String> groupNames;
    for (const auto& group : songState)
        if (group.hasType (pitchGroupType))
            groupNames.push_back (group[IDs::GroupName].toString());

    // One entry per group in the song's order, holding a stem index or -1. With groups vocals,
    // lead, bass and stems vocals, bass, guitar, the first pass gives 0, -1, 1 and the second
    // gives lead the free stem 2.
    std::vector<int> stemOf (groupNames.size(), -1);
    std::vector<bool> taken (stemNames.size(), false);
    // Equal names are claimed for all groups before any stem is handed out by order; otherwise
    // "lead" in the example would take the stem of "bass". The taken flags keep two groups of one
    // name from sharing a stem.
    for (size_t j = 0; j < groupNames.size(); ++j)
        for (size_t k = 0; k < stemNames.size(); ++k)
            if (!taken[k] && stemNames[k] == groupNames[j])
            {
                stemOf[j] = (int) k;
                taken[k] = true;
                break;
            }
    for (size_t j = 0; j < groupNames.size(); ++j)
    {
        if (stemOf[j] >= 0)
            continue;
        size_t k = 0;
        // Finds the first stem still free. With more groups than stems, the last unmatched groups
        // keep -1.
        while (k < taken.size() && taken[k])
            ++k;
        if (k < taken.size())
        {
            stemOf[j] = (int) k;
            taken[k] = true;
        }
    }
    return stemOf;
}

void PitchDataModel::restoreFromSong (const juce::ValueTree& songState)
{
    forgetRunningJobs();
    results.clear();
    transientGroups.clear();
    newerFormat.clear();
    pendingForcedGroups.clear();
    pendingAudioFile.clear();
    state.removeAllProperties (nullptr);
    state.removeAllChildren (nullptr);

    // Copies one setting from the song, or its fallback when the song lacks it, so that these
    // properties exist after a restore.
    const auto copy = [&] (const juce::Identifier& property, const juce::var& fallback)
    { state.setProperty (property, songState.getProperty (property, fallback), nullptr); };
    copy (IDs::ShowBgKeys, true);
    copy (IDs::EditingInstrument, juce::String());
    copy (IDs::SaveMidiRegion, 0);
    copy (IDs::MidiEditMode, false);
    copy (IDs::ExportMidiTrack, juce::String());
    copy (IDs::ExportMidiMeta, true);
    // A song without a saved area starts at x 0, y 214 with width 0 and height 578. The text is
    // written anew so that it has the form setVisibleArea gives it.
    visibleArea = visibleAreaFromText (songState.getProperty (IDs::VisibleArea, "0|214|0|578").toString());
    state.setProperty (IDs::VisibleArea, visibleAreaToText (visibleArea), nullptr);

    // Listeners drop the groups of the former song before new ones are announced below.
    listeners.call ([] (Listener& l) { l.pitchGroupsCleared(); });
    // The settings were written past their setters, so the listeners get them here under the
    // numbers the setters use, such as 5 for the region and 9 for the meta data. Number settings
    // travel in the second argument, the text of setting 8 in the third.
    listeners.call (
        [this] (Listener& l)
        {
            l.viewSettingChanged (2, (bool) state[IDs::ShowBgKeys] ? 1.0f : 0.0f, {});
            l.viewSettingChanged (5, (float) (int) state[IDs::SaveMidiRegion], {});
            l.viewSettingChanged (7, (bool) state[IDs::MidiEditMode] ? 1.0f : 0.0f, {});
            l.viewSettingChanged (8, 0.0f, state[IDs::ExportMidiTrack].toString());
            l.viewSettingChanged (9, (bool) state[IDs::ExportMidiMeta] ? 1.0f : 0.0f, {});
        });

    auto* stems = connections.stems;
    const int stemCount = stems != nullptr ? stems->getNumTracks() : 0;
    // A missing stem model gives a count of 0, which ends the test before stems is used. Tracks
    // alone are not enough: a stem mixer or stem files must be there too.
    const bool stemsAvailable = stemCount > 0 && (stems->hasStemMixer() || stems->countStemFiles() > 0);

    int savedGroups = 0;
    for (const auto& group : songState)
        savedGroups += group.hasType (pitchGroupType) ? 1 : 0;

    // Saved groups are kept when there is one, or one per stem; otherwise the groups follow the stems.
    // Several groups saved over as many stems take the stems' names: each its own stem's when that
    // is still there, the others the stems left over, in order (no two groups end up with one name).
    const bool matchStems = savedGroups > 1 && stemsAvailable && savedGroups == stemCount;
    std::vector<int> stemOfGroup;
    if (matchStems)
        stemOfGroup = matchGroupsToStems (songState, stems->getStemNames());
    std::vector<std::pair<juce::String, juce::String>> renames; // old name, new name

    // A group shows and plays only what its cache files in the song's "pitch" folder can give back.
    const auto songFolder = getSongFolder();
    // Stays empty when the song has no folder or that folder has no usable "pitch" folder.
    std::optional<juce::File> pitchFolder;
    if (songFolder != juce::File() && songFolder.isDirectory())
        if (const auto folder = pitchCacheFolder (songFolder); folder.has_value() && folder->isDirectory())
            pitchFolder = folder;

    const auto hideLayersWithoutCacheFiles = [&songFolder] (juce::ValueTree& group, const juce::String& name)
    {
        // Without a layer shown or played there is nothing to hide, and the disk is not touched.
        if (!(bool) group[IDs::ShowNotes] && !(bool) group[IDs::ShowMidi] && !(bool) group[IDs::PlayMidi])
            return;
        const auto hasCacheFile = [&] (const char* extension)
        {
            const auto file = pitchCacheFile (songFolder, name, extension);
            return file.has_value() && file->existsAsFile();
        };
        // The two files back different layers: ".pitches" the one behind ShowNotes, ".notes" the
        // one behind ShowMidi along with its playback and edited mark.
        if (!hasCacheFile (".pitches"))
            group.setProperty (IDs::ShowNotes, false, nullptr);
        if (!hasCacheFile (".notes"))
            for (const auto* flag : { &IDs::ShowMidi, &IDs::PlayMidi, &IDs::NotesEdited })
                group.setProperty (*flag, false, nullptr);
    };

    // A single saved group is kept whatever the stems are. Four groups over four stems are kept
    // too, but four over six are dropped and replaced further down by one new group per named
    // stem.
    if (savedGroups == 1 || (savedGroups > 1 && (!stemsAvailable || savedGroups == stemCount)))
        for (const auto& group : songState)
            if (group.hasType (pitchGroupType))
            {
                auto restored = group.createCopy();
                if (matchStems)
                {
                    const auto stemNames = stems->getStemNames();
                    const auto stemDisplays = stems->getStemDisplayNames();
                    // Each saved group before this one has been appended already, so the number of
                    // children is this group's position in stemOfGroup. An entry of -1 turns into
                    // a huge index, fails the size tests below and gives an empty name.
                    const auto k = (size_t) stemOfGroup[(size_t) state.getNumChildren()];
                    const auto oldName = restored[IDs::GroupName].toString();
                    const auto oldDisplay = restored.getProperty (IDs::StemDisplayName, oldName).toString();
                    const auto newName = k < stemNames.size() ? stemNames[k] : juce::String();
                    auto newDisplay = k < stemDisplays.size() ? stemDisplays[k] : juce::String();
                    if (newDisplay.isEmpty())
                        newDisplay = newName;
                    // Both the old name and the old display name lead to the new name, so an
                    // editing or export choice that holds either one can follow.
                    renames.emplace_back (oldName, newName);
                    renames.emplace_back (oldDisplay, newName);
                    restored.setProperty (IDs::GroupName, newName, nullptr);
                    restored.setProperty (IDs::StemDisplayName, newDisplay, nullptr);
                }
                if (restored[IDs::Profile].toString().equalsIgnoreCase ("all"))
                    restored.setProperty (IDs::Profile, "other", nullptr);
                if (!restored.hasProperty (IDs::Profile))
                    restored.setProperty (IDs::Profile, "other", nullptr);
                const auto name = restored[IDs::GroupName].toString();
                const auto algo = restored.getProperty (IDs::PitchAlgoName, "general").toString();
                // Either the name or the algorithm makes a drum group; both are brought into line
                // here.
                if (name.equalsIgnoreCase ("drums") || algo.equalsIgnoreCase ("drums"))
                {
                    // The start value of a group that was not under the drum algorithm belongs to
                    // another kind of group and is replaced; one already saved under "drums" keeps
                    // its own.
                    if (!algo.equalsIgnoreCase ("drums") || !restored.hasProperty (IDs::NoteStart))
                        restored.setProperty (IDs::NoteStart, (double) defaultNoteStart ("drums"), nullptr);
                    restored.setProperty (IDs::PitchAlgoName, "drums", nullptr);
                    restored.setProperty (IDs::ShowNotes, false, nullptr);
                }
                else if (!restored.hasProperty (IDs::PitchAlgoName))
                {
                    restored.setProperty (IDs::PitchAlgoName, algo, nullptr);
                }
                if (restored[IDs::StemDisplayName].toString().isEmpty())
                    restored.setProperty (IDs::StemDisplayName, name, nullptr);
                const std::initializer_list<std::pair<juce::Identifier, juce::var>> defaults {
                    { IDs::PlayMidi, false }, { IDs::MidiVol, 1.0 }, { IDs::MidiPan, 0.0 }, { IDs::NotesEdited, false }
                };
                for (const auto& [property, fallback] : defaults)
                    if (!restored.hasProperty (property))
                        restored.setProperty (property, fallback, nullptr);
                // A damaged or hand-edited song plays a group's notes no louder than its volume
                // control goes, and never at a volume or pan that is no number.
                for (const auto& [property, lowest, highest, fallback] :
                     { std::tuple { IDs::MidiVol, 0.0, 2.0, 1.0 }, std::tuple { IDs::MidiPan, -1.0, 1.0, 0.0 } })
                {
                    const auto value = (double) restored[property];
                    // A value that is no number must be caught first, since it compares false with
                    // both limits and would pass the range test. Otherwise a volume of 3.5 becomes
                    // 2.0 and a pan of -4 becomes -1.
                    if (!std::isfinite (value))
                        restored.setProperty (property, fallback, nullptr);
                    else if (value < lowest || value > highest)
                        restored.setProperty (property, juce::jlimit (lowest, highest, value), nullptr);
                }
                // This uses the name after any renaming, so the files looked for are those of the
                // new name. Without a "pitch" folder the saved flags stay as they are.
                if (pitchFolder.has_value())
                    hideLayersWithoutCacheFiles (restored, name);
                // The group is complete before it joins the tree and is announced, so listeners do
                // not meet it half restored.
                state.appendChild (restored, nullptr);
                announceGroup (state.getNumChildren() - 1, name, restored[IDs::StemDisplayName].toString());
            }

    // The editing and export choices follow their groups' new names.
    for (const auto* property : { &IDs::EditingInstrument, &IDs::ExportMidiTrack })
    {
        // A choice that names a present group stays. Otherwise the first rename with exactly that
        // old name decides, and without one the value is left alone.
        const auto value = state[*property].toString();
        if (value.isEmpty() || findGroupIndex (value) >= 0)
            continue;
        const auto found = std::find_if (renames.begin(), renames.end(), [&value] (const auto& r) { return r.first == value; });
        if (found != renames.end())
            state.setProperty (*property, found->second, nullptr);
    }

    if (state.getNumChildren() > 0)
    {
        stemGroups = state.getNumChildren() > 1;
    }
    else if (stemsAvailable)
    {
        stemGroups = true;
        const auto names = stems->getStemNames();
        const auto displays = stems->getStemDisplayNames();
        // Stems without a name get no group, and the display list may be shorter than the list of
        // names.
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k].isNotEmpty())
                addGroup (names[k], k < displays.size() ? displays[k] : names[k], false, false, false);
    }
    // This also covers stems that all lack a name: the song then gets the single group "All"
    // rather than none.
    if (state.getNumChildren() == 0)
    {
        stemGroups = false;
        addGroup ("All", "All", false, false, false);
    }

    // Read after the renames and after the groups were announced, so the listeners know the group
    // that this name refers to.
    const auto editing = getEditingInstrument();
    listeners.call ([&] (Listener& l) { l.viewSettingChanged (4, 0.0f, editing); });
    listeners.call ([] (Listener& l) { l.pitchGroupsRebuilt(); });
    listeners.call ([&] (Listener& l) { l.editingInstrumentChanged (editing); });
    listeners.call ([stemsAvailable] (Listener& l) { l.stemsAvailableChanged (stemsAvailable); });
}

bool PitchDataModel::hasGroupData (int group, int kind) const
{
    // The kinds are 0 for the spectrogram, 1 for notes and 2 for MIDI. The answer comes from the
    // show flags in the tree, not from the results.
    static const juce::Identifier* const flags[] { &IDs::ShowSpectrogram, &IDs::ShowNotes, &IDs::ShowMidi };
    if (!juce::isPositiveAndBelow (kind, 3) || !juce::isPositiveAndBelow (group, getNumGroups()))
        return false;
    return (bool) groupAt (group)[*flags[kind]];
}

void PitchDataModel::setLayerVisible (int group, int kind, bool visible)
{
    // The first three kinds are those of hasGroupData, and 3 stands for onsets. Listeners are
    // called even when the flag already had this value.
    static const juce::Identifier* const flags[] { &IDs::ShowSpectrogram, &IDs::ShowNotes, &IDs::ShowMidi,
                                                   &IDs::ShowOnsets };
    if (!juce::isPositiveAndBelow (kind, 4) || !juce::isPositiveAndBelow (group, getNumGroups()))
        return;
    // A ValueTree is a handle to shared data, so setting a property on this copy changes the group
    // inside state.
    auto tree = groupAt (group);
    tree.setProperty (*flags[kind], visible, nullptr);
    const auto name = tree[IDs::GroupName].toString();
    listeners.call ([&] (Listener& l) { l.layerVisibilityChanged (name, kind, visible); });
}

juce::Colour PitchDataModel::getGroupColour (int group) const
{
    const juce::Colour fallback (0xff7fffd4);
    // A negative index gets opaque red. An index past the last group gives an invalid tree, whose
    // empty name goes to the label lookup with the fallback colour.
    if (group < 0)
        return juce::Colour (0xffff0000);
    const auto tree = groupAt (group);
    auto name = tree[IDs::StemDisplayName].toString();
    if (name.isEmpty())
        name = tree[IDs::GroupName].toString();
    return connections.labels != nullptr ? connections.labels->getColourForLabel (name, fallback, false) : fallback;
}

juce::ValueTree PitchDataModel::getStateForSong() const
{
    auto saved = state.createCopy();
    // Works on a copy, so the live groups stay. Counting down keeps the remaining indices right
    // after a removal.
    for (int i = saved.getNumChildren(); --i >= 0;)
        if (transientGroups.count (saved.getChild (i)[IDs::GroupName].toString().toStdString()) > 0)
            saved.removeChild (i, nullptr);
    // The saved song must not refer to a group that was just left out of it.
    for (const auto* property : { &IDs::EditingInstrument, &IDs::ExportMidiTrack })
        if (transientGroups.count (saved[*property].toString().toStdString()) > 0)
            saved.setProperty (*property, juce::String(), nullptr);
    return saved;
}

juce::ValueTree PitchDataModel::groupAt (int group) const
{
    // An index out of range gives an invalid tree, whose properties read as empty, 0 or false.
    // getGroupName and getGroupDisplayName rely on this to return empty text.
    return group >= 0 && group < state.getNumChildren() ? state.getChild (group) : juce::ValueTree();
}

int PitchDataModel::findGroupIndex (const juce::String& name) const
{
    // Case is ignored, and the first match wins if two groups have names that differ in case
    // alone.
    for (int i = 0; i < state.getNumChildren(); ++i)
        if (state.getChild (i)[IDs::GroupName].toString().equalsIgnoreCase (name))
            return i;
    return -1;
}

juce::String PitchDataModel::getGroupName (int group) const
{
    return groupAt (group)[IDs::GroupName].toString();
}

void PitchDataModel::setPlayMidi (int group, bool play)
{
    auto tree = groupAt (group);
    // A missing flag reads as false, so hasProperty is needed for a first "false" to be stored and
    // announced.
    if (!tree.isValid() || ((bool) tree[IDs::PlayMidi] == play && tree.hasProperty (IDs::PlayMidi)))
        return;
    tree.setProperty (IDs::PlayMidi, play, nullptr);
    // A group's notes are heard from the note layer that shows them: playing them shows them.
    if (play && !(bool) tree[IDs::ShowMidi])
        setLayerShown (group, 2, true);
    const auto name = tree[IDs::GroupName].toString();
    listeners.call ([&] (Listener& l) { l.playMidiChanged (name, play); });
}

void PitchDataModel::setMidiVolume (int group, float volume)
{
    auto tree = groupAt (group);
    if (!tree.isValid())
        return;
    const float limited = std::clamp (volume, 0.0f, 2.0f);
    // The comparison uses the limited value: after 3.0 has been stored as 2.0, a second call with
    // 3.0 changes nothing and calls no listener.
    if ((float) (double) tree[IDs::MidiVol] == limited && tree.hasProperty (IDs::MidiVol))
        return;
    tree.setProperty (IDs::MidiVol, (double) limited, nullptr);
    const auto name = tree[IDs::GroupName].toString();
    listeners.call ([&] (Listener& l) { l.midiVolumeChanged (name, limited); });
}

void PitchDataModel::setMidiPan (int group, float pan)
{
    auto tree = groupAt (group);
    if (!tree.isValid())
        return;
    // The range is the one restoreFromSong enforces for saved songs; the stored pan and the one
    // announced are both limited.
    const float limited = std::clamp (pan, -1.0f, 1.0f);
    if ((float) (double) tree[IDs::MidiPan] == limited && tree.hasProperty (IDs::MidiPan))
        return;
    tree.setProperty (IDs::MidiPan, (double) limited, nullptr);
    const auto name = tree[IDs::GroupName].toString();
    listeners.call ([&] (Listener& l) { l.midiPanChanged (name, limited); });
}

std::shared_ptr<AAudioToPitch::OutputResults> PitchDataModel::getStoredResults (const juce::String& groupName,
                                                                                const juce::File& songFolder)
{
    // An entry in the map wins over the files, even when its pointer is null.
    if (const auto found = results.find (groupName); found != results.end())
        return found->second;
    // A group refused for its newer format is not read again until it is forgotten or the notice
    // is cleared, which saves a file read and a log line per request.
    if (newerFormat.isUnreadable (groupName) || transientGroups.count (groupName.toStdString()) > 0)
        return {};
    if (songFolder == juce::File() || !songFolder.isDirectory() || !songFolder.getChildFile ("pitch").isDirectory())
        return {};
    // The reader puts the results into the map itself, so the next request is answered without the
    // disk.
    if (readPitchNoteResults (songFolder, groupName, results, newerFormat))
        if (const auto found = results.find (groupName); found != results.end())
        {
            const auto& read = found->second;
            juce::Logger::writeToLog ("Notes of \"" + groupName + "\" read from the song's note cache: " +
                                      juce::String (read != nullptr && read->notes != nullptr ? read->notes->size() : 0) +
                                      " notes");
            return read;
        }
    return {};
}

void PitchDataModel::setResults (const juce::String& groupName, std::shared_ptr<AAudioToPitch::OutputResults> r)
{
    results[groupName] = std::move (r);
}

bool PitchDataModel::hasUnsavedCaches (const juce::String& groupName,
                                       const std::shared_ptr<AAudioToPitch::OutputResults>& result) const
{
    // A melodic group is saved when both flags are set, a drum group as soon as its notes are.
    // Null results and transient groups have nothing to save.
    return result != nullptr && transientGroups.count (groupName.toStdString()) == 0 &&
           !(result->notesSaved && (result->pitchDataSaved || result->isDrum));
}

juce::StringArray PitchDataModel::saveAllPitchData (const juce::File& songFolder)
{
    juce::StringArray failed;
    // Without a transcriber the header's defaults are used. The same header serves all groups
    // written in this call.
    const auto header = processor != nullptr ? pitchCacheHeaderFor (*processor) : PitchSpectrumHeader();
    for (auto& [name, result] : results)
        if (hasUnsavedCaches (name, result))
            if (!writePitchCache (songFolder, name, *result, header))
                failed.add (name);
    return failed;
}

void PitchDataModel::setMidiExportOptions (int options)
{
    if (options == midiExportOptions)
        return;
    midiExportOptions = options;
    // The options chosen are the program's, kept for its next start.
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            settings->appSettings.setProperty (IDs::MidiExpOptions, options, nullptr);
    listeners.call ([&] (Listener& l) { l.viewSettingChanged (6, (float) options, {}); });
}

int PitchDataModel::getSaveMidiRegion() const
{
    return (int) state[IDs::SaveMidiRegion];
}

void PitchDataModel::setSaveMidiRegion (int region)
{
    // Regions outside 0 to 2 are ignored. An absent property reads as 0, so a chosen 0 is written
    // when the property is not there yet.
    if (region < 0 || region > 2 || (getSaveMidiRegion() == region && state.hasProperty (IDs::SaveMidiRegion)))
        return;
    state.setProperty (IDs::SaveMidiRegion, region, nullptr);
    listeners.call ([&] (Listener& l) { l.viewSettingChanged (5, (float) region, {}); });
}

juce::String PitchDataModel::getExportMidiTrack() const
{
    return state[IDs::ExportMidiTrack].toString();
}

void PitchDataModel::setExportMidiTrack (const juce::String& groupName)
{
    // An absent choice reads as empty text, so an empty name is still stored the first time. The
    // name is not compared with the groups.
    if (getExportMidiTrack() == groupName && state.hasProperty (IDs::ExportMidiTrack))
        return;
    state.setProperty (IDs::ExportMidiTrack, groupName, nullptr);
    listeners.call ([&] (Listener& l) { l.viewSettingChanged (8, 0.0f, groupName); });
}

bool PitchDataModel::getExportMidiMeta() const
{
    return (bool) state[IDs::ExportMidiMeta];
}

void PitchDataModel::setExportMidiMeta (bool withMetaData)
{
    if (getExportMidiMeta() == withMetaData && state.hasProperty (IDs::ExportMidiMeta))
        return;
    state.setProperty (IDs::ExportMidiMeta, withMetaData, nullptr);
    listeners.call ([&] (Listener& l) { l.viewSettingChanged (9, withMetaData ? 1.0f : 0.0f, {}); });
}

juce::String PitchDataModel::getGroupDisplayName (int group) const
{
    return groupAt (group)[IDs::StemDisplayName].toString();
}

namespace
{
// The note transcription's frame: its hop of 512 samples at 44.1 kHz.
constexpr double noteFrameSeconds = 512.0 / 44100.0;

// The drum mapping chosen for export in the application settings; General MIDI without them. The
// user hears of a chosen mapping that cannot be used, and which one the export takes instead.
DrumMidi::Mapping drumExportMapping()
{
    // Either the context or its settings may be absent; both cases lead to the first built-in
    // mapping.
    auto* context = AppContext::getInstance();
    if (auto* settings = context != nullptr ? context->getAppSettings() : nullptr)
        return DrumMidi::describeExportMapping (DrumMidi::getDefaultMappingStore(), DrumMidi::SettingsFor (*settings));
    return DrumMidi::GetBuiltInMappings().front();
}
} // namespace

bool PitchDataModel::exportMidiFile (const juce::File& file, bool withMetaData, const juce::String& groupName,
                                     const MidiExportSongData& song, double a, double b,
                                     const InformationBox& informationBox)
{
    if (transientGroups.count (groupName.toStdString()) > 0)
        return false;
    // Meta data was asked for but no item is selected, so the user is told, when a message box was
    // given, and nothing is written.
    if (withMetaData && midiExportOptions == 0)
    {
        if (informationBox)
            informationBox (
                "Select the Midi Meta Data to save",
                "You need to select at least one item in the 'Options...' dialog that you want to have exported.");
        return false;
    }
    if (file == juce::File())
        return false;

    // Without meta data, just the startAtBar bit survives, since it moves the start of the region
    // rather than adding data.
    const int options = withMetaData ? midiExportOptions : (midiExportOptions & MidiExportOption::startAtBar);
    // The start is moved before the notes are picked, so the notes and the file are cut at the
    // same place.
    a = exportRegionStart (song, a, options);
    juce::MidiMessageSequence notes;
    // The notes held are the ones shown, also while the group is transcribed again; those of a
    // group the song has not shown yet are in its note cache.
    auto found = getHeldResults (groupName);
    if (found == nullptr)
        found = getAvailableResults (groupName);
    if (found != nullptr && found->notes != nullptr)
    {
        const auto& result = *found;
        if (result.isDrum)
        {
            const auto mapping = drumExportMapping();
            int64_t unsupported = 0;
            {
                // The lock covers the conversion alone; logging and writing the file happen after
                // it is released.
                const juce::SpinLock::ScopedLockType lock (result.notes->lock);
                notes = *NoteEventsToMidiSequence (groupName, *result.notes, 0.0, a, b, mapping, &unsupported);
            }
            if (unsupported > 0)
                juce::Logger::writeToLog ("Drum MIDI export preserved unsupported source notes: "
                                          + juce::String (unsupported));
        }
        else
        {
            // A group that is not in the tree gives index -1 and an invalid tree, so its notes are
            // exported without bends.
            const bool withBends = (bool) groupAt (findGroupIndex (groupName))[IDs::ShowPitchbends];
            const juce::SpinLock::ScopedLockType lock (result.notes->lock);
            notes = *createMidiTrackFromNotes (groupName, *result.notes, noteFrameSeconds, 0.0, withBends, 0, a, b,
                                               midiProgramForStem (groupName));
        }
    }
    // A group without results still gets a file, with an empty note sequence; the return value
    // tells whether writing worked.
    return writeMidiFile (file, buildNoteGroupMidiFile (song, notes, a, b, options));
}

bool PitchDataModel::stemGenerationSucceeded (const juce::File& songFolder)
{
    // Others may still hold these shared results. With both flags clear, results put back through
    // setResults count as unsaved and are written again.
    for (auto& [name, result] : results)
        if (result != nullptr)
            result->notesSaved = result->pitchDataSaved = false;
    // The map and the list of refused groups are emptied before the folder is moved, so they are
    // gone even when the move fails and the call returns false. Moving the folder keeps
    // getStoredResults from reading the old notes back.
    results.clear();
    newerFormat.clear();
    return songFolder == juce::File() || movePitchFolderAside (songFolder);
}
