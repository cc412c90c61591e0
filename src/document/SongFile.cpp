#include "document/SongFile.h"

#include "analysis/chords/NumericHelpers.h"
#include "analysis/sections/files/FileReplacement.h"
#include "document/Identifiers.h"
#include "document/SafeXml.h"
#include "document/SongFolderRules.h"
#include "document/ValueText.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace detail
{
// Names are case-sensitive (juce::XmlElement::hasTagName is not).
bool isSongElement (const juce::XmlElement* xml)
{
    return xml != nullptr && xml->getTagName() == IDs::SongData.toString();
}

std::unique_ptr<juce::XmlElement> createSongElement (const juce::ValueTree& tree)
{
    auto xml = std::make_unique<juce::XmlElement> (tree.getType());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        if (const auto* block = value.getBinaryData())
            xml->setAttribute ("base64:" + name.toString(), block->toBase64Encoding());
        else if (value.isDouble())
            xml->setAttribute (name, ValueText::formatShortest ((double) value));
        else
            xml->setAttribute (name, value.toString());
    }

    // Children are put in front, last first: adding one at the end walks the list of those before it,
    // which makes a song of many children take time that grows with the square of their number.
    for (auto i = tree.getNumChildren(); --i >= 0;)
        xml->prependChildElement (createSongElement (tree.getChild (i)).release());
    return xml;
}

// A framework tree looks a property up by walking the ones before it, so an element with a great many
// attributes would take time that grows with their number squared to read; the program writes a few.
bool hasFewAttributes (const juce::XmlElement& element)
{
    if (element.getNumAttributes() > SongFile::maxPropertiesPerElement)
        return false;
    for (const auto* child : element.getChildIterator())
        if (!hasFewAttributes (*child))
            return false;
    return true;
}

bool isFiniteTime (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return !tree.hasProperty (name) || std::isfinite ((double) tree.getProperty (name));
}

// Applies to a read tree the rules that edits keep: finite times everywhere, bars in time order and
// the markers of a lane in order of their starts, each ending no earlier than it starts; chord labels and
// the song's names within their lengths. Out-of-order markers are sorted and cut texts shortened; a time
// that is no number, or bars out of order, make the file not valid.
bool repairSongContent (juce::ValueTree& tree)
{
    for (const auto& name : { IDs::songName, IDs::albumNameMeta, IDs::artistNameMeta })
        if (tree.hasProperty (name) && tree[name].toString().length() > SongFile::maxNameLength)
            tree.setProperty (name, tree[name].toString().substring (0, SongFile::maxNameLength), nullptr);

    if (tree.hasType (IDs::Marker))
    {
        if (!isFiniteTime (tree, IDs::startTime) || !isFiniteTime (tree, IDs::endTime))
            return false;
        if (tree.hasProperty (IDs::startTime) && tree.hasProperty (IDs::endTime) &&
            (double) tree[IDs::endTime] < (double) tree[IDs::startTime])
            tree.setProperty (IDs::endTime, tree[IDs::startTime], nullptr);
        // Only a chord's label is kept short by its edits; notes, lyric lines and section names hold
        // whatever the user typed.
        if (const auto text = tree[IDs::markerText].toString();
            tree.getParent().hasType (IDs::Chords) && text.length() > SongFile::maxLabelLength)
            tree.setProperty (IDs::markerText, text.substring (0, SongFile::maxLabelLength), nullptr);
    }

    if (tree.hasType (IDs::BarBeat) && !isFiniteTime (tree, IDs::time))
        return false;

    bool allMarkers = tree.getNumChildren() > 1, markersInOrder = true;
    double previousStart = -std::numeric_limits<double>::infinity(), previousBar = previousStart;
    for (auto child : tree)
    {
        if (!repairSongContent (child))
            return false;

        allMarkers = allMarkers && child.hasType (IDs::Marker);
        if (child.hasType (IDs::Marker) && child.hasProperty (IDs::startTime))
        {
            const auto start = (double) child[IDs::startTime];
            markersInOrder = markersInOrder && start >= previousStart;
            previousStart = start;
        }
        // The beats model takes every child of the bar list for a bar, whatever its type.
        if (tree.hasType (IDs::BeatTimings) && child.hasProperty (IDs::time))
        {
            if (!isFiniteTime (child, IDs::time))
                return false;
            const auto time = (double) child[IDs::time];
            if (time < previousBar)
                return false;
            previousBar = time;
        }
    }

    if (allMarkers && !markersInOrder)
    {
        struct ByStart
        {
            static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
            {
                const auto first = (double) a[IDs::startTime], second = (double) b[IDs::startTime];
                return first < second ? -1 : (second < first ? 1 : 0);
            }
        } byStart;
        tree.sort (byStart, nullptr, true);
    }
    return true;
}

void appendMissingSongChild (juce::ValueTree& parent, const juce::Identifier& type)
{
    if (!parent.getChildWithName (type).isValid())
        parent.appendChild (juce::ValueTree (type), nullptr);
}
} // namespace detail

bool SongFile::isReadOnly (const juce::File& file)
{
    // The check is on the permissions themselves: a process run by the administrator may write anything.
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status (file.getFullPathName().toStdString(), error);
    if (error || !fs::is_regular_file (status))
        return false;
    constexpr auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & writable) == fs::perms::none;
}

// Song files are parsed from their screened text only: a juce::XmlDocument made from a file would
// resolve external entities and document types against the file system.
juce::Result SongFile::load (const juce::File& file, juce::ValueTree& songTree)
{
    const auto text = SafeXml::loadAcceptableText (file, maxFileBytes);
    if (!text.has_value())
        return juce::Result::fail (notValidMessage);
    return parse (*text, songTree);
}

juce::Result SongFile::parse (const juce::String& xmlText, juce::ValueTree& songTree)
{
    const auto xml = SafeXml::parse (xmlText);
    if (!detail::isSongElement (xml.get()) || !detail::hasFewAttributes (*xml))
        return juce::Result::fail (notValidMessage);

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.hasType (IDs::SongData))
        return juce::Result::fail (notParsedMessage);

    if (!detail::repairSongContent (tree))
        return juce::Result::fail (notValidMessage);

    migrateLegacyContent (tree);
    songTree = tree;
    return juce::Result::ok();
}

void SongFile::migrateLegacyContent (juce::ValueTree& songTree)
{
    // The tempo-advance settings of old songs became the looper's repeats; a legacy child that still
    // carries settings is dropped and the repeats start from 0.
    const auto legacy = songTree.getChildWithName (IDs::TempoAdvance);
    if (!legacy.isValid() || legacy.getNumProperties() == 0)
        return;

    songTree.removeChild (legacy, nullptr);
    auto transport = songTree.getChildWithName (IDs::Transport);
    if (transport.isValid())
        transport.setProperty (IDs::LooperNumRepeats, 0, nullptr);
}

const std::vector<juce::Identifier>& SongFile::getStandardChildTypes()
{
    static const std::vector<juce::Identifier> types{
        IDs::Sections, IDs::Tonal,      IDs::Markers,   IDs::Lyric,       IDs::ControllerData, IDs::TimeSigs,
        IDs::Beats,    IDs::DspData,    IDs::Transport, IDs::Metronome,   IDs::Keyboard,       IDs::Stems,
        IDs::Trainers, IDs::KeyTrainer, IDs::Workspace, IDs::PitchViewer, IDs::Analyzers,
    };
    return types;
}

juce::String SongFile::makeUuid (juce::Random& random)
{
    return randomIdText (random);
}

void SongFile::normalise (juce::ValueTree& songTree, juce::UndoManager* undoManager, std::optional<float> masterVolume)
{
    normalise (songTree, undoManager, masterVolume, juce::Random::getSystemRandom());
}

void SongFile::normalise (juce::ValueTree& songTree, juce::UndoManager* undoManager, std::optional<float> masterVolume,
                          juce::Random& random)
{
    jassert (songTree.hasType (IDs::SongData));

    if (!songTree.hasProperty (IDs::uuid))
        songTree.setProperty (IDs::uuid, makeUuid (random), undoManager);

    for (const auto& type : getStandardChildTypes())
    {
        detail::appendMissingSongChild (songTree, type);
        if (type == IDs::Workspace)
        {
            auto workspace = songTree.getChildWithName (IDs::Workspace);
            detail::appendMissingSongChild (workspace, IDs::WaveView);
        }
    }

    if (masterVolume.has_value())
        songTree.getChildWithName (IDs::DspData).setProperty (IDs::masterVolume, *masterVolume, nullptr);

    // The grid and the time-signature lane rely on a signature that holds from the first bar on.
    auto timeSigs = songTree.getChildWithName (IDs::TimeSigs);
    if (timeSigs.getNumChildren() == 0 || (int) timeSigs.getChild (0).getProperty (IDs::barNumber) != 0)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::markerText, "4", nullptr);
        marker.setProperty (IDs::startTime, 0.0, nullptr);
        marker.setProperty (IDs::endTime, 0.0, nullptr);
        marker.setProperty (IDs::addedBar, false, nullptr);
        marker.setProperty (IDs::barNumber, 0, nullptr);
        timeSigs.addChild (marker, 0, undoManager);
    }
}

void SongFile::stampVersion (juce::ValueTree& songTree)
{
    songTree.setProperty (IDs::version, currentVersion, nullptr);
    songTree.setProperty (IDs::songFormatVersion, currentFormatVersion, nullptr);
}

std::unique_ptr<juce::XmlElement> SongFile::createXml (const juce::ValueTree& songTree)
{
    if (!songTree.isValid())
        return {};
    return detail::createSongElement (songTree);
}

juce::Result SongFile::write (const juce::ValueTree& songTree, const juce::File& target, int lineWrapLength)
{
    const auto xml = createXml (songTree);
    if (xml == nullptr)
        return juce::Result::fail (noXmlMessage);
    return write (*xml, target, lineWrapLength);
}

juce::Result SongFile::write (const juce::XmlElement& xml, const juce::File& requestedTarget, int lineWrapLength)
{
    // A song file that is a link is written where it points, and stays a link.
    juce::File target;
    if (auto found = findFileToReplace (requestedTarget, target); found.failed())
        return found;

    // The temporary file is moved over the target, which takes its place whatever the target's
    // permissions say: a song file the user made read-only is left alone instead.
    if (isReadOnly (target))
        return juce::Result::fail (TRANS ("The file \"FLNM\" is read-only; nothing was saved.")
                                       .replace ("FLNM", target.getFullPathName()));

    juce::TemporaryFile temporary (target, juce::TemporaryFile::putNumbersInBrackets);
    juce::int64 bytesToWrite = 0;
    {
        juce::FileOutputStream out (temporary.getFile(), 32768);
        if (out.failedToOpen())
            return juce::Result::fail (cannotWriteMessage);

        juce::XmlElement::TextFormat format;
        format.lineWrapLength = lineWrapLength;
        xml.writeTo (out, format);
        out.flush();
        bytesToWrite = out.getPosition();
        if (out.getStatus().failed())
            return juce::Result::fail (cannotWriteMessage);
    }

    // A full disk or a file-size limit can cut the text short without the stream reporting it (a short
    // write is no error to it); a cut file must never replace the song.
    if (temporary.getFile().getSize() != bytesToWrite)
        return juce::Result::fail (cannotWriteMessage);

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (cannotReplaceMessage);
    return juce::Result::ok();
}

juce::Array<juce::File> SongFile::findStaleTemporaryFiles (const juce::File& file)
{
    // A save through a link leaves its temporary file beside the file the link points at.
    auto songFile = file;
    findFileToReplace (file, songFile);

    // The name a save's temporary file gets: the song's name, "_temp", a random number in hexadecimal
    // and, when that name was taken, a number in brackets ("(2)"); then the song's extension.
    const auto stem = songFile.getFileNameWithoutExtension() + "_temp";
    const auto extension = songFile.getFileExtension();
    const auto isTemporaryName = [&] (const juce::String& name)
    {
        if (!name.startsWith (stem) || !name.endsWith (extension) ||
            name.length() <= stem.length() + extension.length())
            return false;
        auto middle = name.substring (stem.length(), name.length() - extension.length());
        if (middle.endsWithChar (')'))
        {
            const auto bracket = middle.lastIndexOfChar ('(');
            const auto number = middle.substring (bracket + 1, middle.length() - 1);
            if (bracket < 0 || number.isEmpty() || !number.containsOnly ("0123456789"))
                return false;
            middle = middle.substring (0, bracket);
        }
        return middle.isNotEmpty() && middle.length() <= 8 && middle.containsOnly ("0123456789abcdef");
    };

    // Only a song folder holds nothing but the song's own files: beside a loose song file, in a folder
    // of the user's, a file of such a name may be the user's own ("Live_temp2.song" beside "Live.song").
    // A link in a song folder is the song's all the same.
    juce::Array<juce::File> stale;
    if (!SongFolderRules::isInSongFolder (file) && !SongFolderRules::isInSongFolder (songFile))
        return stale;

    for (const auto& entry :
         juce::RangedDirectoryIterator (songFile.getParentDirectory(), false, "*", juce::File::findFiles))
        if (isTemporaryName (entry.getFile().getFileName()) && entry.getFile() != songFile)
            stale.add (entry.getFile());
    return stale;
}

SongFile::Info SongFile::readInfo (const juce::File& songFile, const SongFolderRules& rules)
{
    Info info;
    const auto xml = SafeXml::parseFile (songFile, maxFileBytes);
    if (!detail::isSongElement (xml.get()))
        return info;

    info.isValid = true;
    info.songName = xml->getStringAttribute (IDs::songName);
    info.albumName = xml->getStringAttribute (IDs::albumNameMeta);
    info.artistName = xml->getStringAttribute (IDs::artistNameMeta);
    info.storedAudioPath = rules.resolveStoredPath (xml->getStringAttribute (IDs::audioFilename), songFile);
    info.isVideo = xml->getStringAttribute (IDs::sourceMediaType) == "video";

    if (!info.isVideo)
    {
        info.playbackPath = info.storedAudioPath;
        return info;
    }

    // A video song plays the audio extracted into its own folder, of which only the stored file name
    // counts, or a file the user chose for it, kept as a full path and played from there as the song
    // itself plays it.
    const auto* videoData = xml->getChildByName (IDs::VideoData);
    const auto extracted =
        videoData != nullptr ? videoData->getStringAttribute (IDs::extractedAudioFilename) : juce::String();
    if (juce::File::isAbsolutePath (extracted))
    {
        info.playbackPath = juce::File (extracted).getFullPathName();
        return info;
    }

    const auto name = SongFolderRules::getStoredFileName (extracted);
    if (!SongFolderRules::isPlainFileName (name))
        return info;

    const auto inSongFolder = SongFolderRules::getChildByName (songFile.getParentDirectory(), name);
    info.playbackPath = rules.resolveStoredPath (inSongFolder.getFullPathName(), songFile);
    return info;
}
