/*
 * Holds the song's lyric lines and tags in one tree and keeps track of the line at the playhead.
 * Imports run from file or text through a detached tree into applyImport, which swaps the lines in
 * as one undoable step; exports read the same tree back. Playhead callbacks move the current line
 * at once, while added, removed or moved lines settle it later in handleAsyncUpdate, because
 * indices shift during such edits. setSongData must move the tree listener and the tag values
 * together whenever the tree is replaced.
 */
#include "library/LyricDataModel.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/LineBreaks.h"
#include "document/MarkerLabelSets.h"
#include "document/SectionsDataModel.h"
#include "library/LrcText.h"
#include "library/LyricTextDecoding.h"

namespace LyricDataModelDetail
{
// Looks the model up anew on each call and gives null when there is no application context, so
// every caller checks the result.
template<typename Model>
Model* findLyricNeighbour()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}

/** A text as it goes into one line of an LRC file: a line break of its own (a line pasted from a
    text note may have rows) would start a line without a time, which no reader takes as lyrics.
*/
juce::String asOneLrcLine (const juce::String& text)
{
    return LineBreaks::asSpaces (text);
}
} // namespace LyricDataModelDetail

LyricDataModel::LyricDataModel()
    : lyricTree (IDs::Lyric)
{
    lyricTree.addListener (this);
    // Bound without an undo manager: a tag change can be undone only when the manager is passed to
    // setValue, as applyTag does.
    title.referTo (lyricTree, IDs::Title, nullptr, {});
    artist.referTo (lyricTree, IDs::Artist, nullptr, {});
    album.referTo (lyricTree, IDs::Album, nullptr, {});
    lyricAuthor.referTo (lyricTree, IDs::LyricAuthor, nullptr, {});
    length.referTo (lyricTree, IDs::Length, nullptr, {});
    offset.referTo (lyricTree, IDs::Offset, nullptr, {});
}

LyricDataModel::~LyricDataModel()
{
    // A queued update must not outlive the object, nor may the tree or the transport keep a
    // pointer to it.
    cancelPendingUpdate();
    lyricTree.removeListener (this);
    if (transport != nullptr)
        transport->removeListener (this);
}

void LyricDataModel::initialise()
{
    // A repeated call doesn't register a second time with a transport already found, but one that
    // was missing is looked for again.
    if (transport == nullptr)
        if ((transport = LyricDataModelDetail::findLyricNeighbour<TransportModel>()) != nullptr)
            transport->addListener (this);

    audio = LyricDataModelDetail::findLyricNeighbour<AudioDataModel>();
}

void LyricDataModel::setSongData (juce::ValueTree newTree, juce::UndoManager* newUndoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD

    pendingQuestion.reset();
    // An update queued by edits of the old tree would otherwise run against the new song's lines.
    cancelPendingUpdate();
    lineBeforeEdit = {};
    lyricTree.removeListener (this);
    // An invalid tree is replaced by an empty one, so the listener and the tag values have
    // something to attach to.
    lyricTree = newTree.isValid() ? newTree : juce::ValueTree (IDs::Lyric);
    lyricTree.addListener (this);
    undoManager = newUndoManager;
    ++songGeneration;

    // The cached values still point into the old tree; without this, tags would be read from and
    // written to the previous song.
    for (auto* value : { &title, &artist, &album, &lyricAuthor, &length, &offset })
        value->referTo (lyricTree, value->getPropertyID(), nullptr, {});

    // Set directly rather than through setCurrentLineIndex, which stays silent when the index was
    // already 0 although the line behind it is a different one.
    currentLineIndex = 0;
    listeners.call ([] (Listener& l) { l.currentLyricChanged (0); });
    listeners.call ([this] (Listener& l) { l.lyricsReplaced (*this, lyricTree, undoManager); });
}

//==============================================================================
double LyricDataModel::getSongLength() const
{
    // A length of 0 stands for no audio; spreading plain text then falls back to 180 s.
    return audio != nullptr ? audio->getAudioLength() : 0.0;
}

SectionsDataModel* LyricDataModel::findSections() const
{
    return LyricDataModelDetail::findLyricNeighbour<SectionsDataModel>();
}

bool LyricDataModel::importLrcFile (const juce::File& file, double songLengthSeconds)
{
    const auto text = LyricTextDecoding::readFile (file);
    if (!text.has_value())
    {
        juce::Logger::writeToLog ("Could not read the LRC file.");
        return false;
    }

    // A file without one timed line (only tags, or lines whose times cannot be read) is no lyrics:
    // opened, dropped or found beside the audio, it must not empty the song's lines or change its tags.
    if (!LrcText::holdsLines (*text))
    {
        juce::Logger::writeToLog ("The LRC file holds no timed lyric line: " + file.getFullPathName());
        return false;
    }
    // The check above parsed with a length of 0 and threw its result away; this pass gives the
    // last line its real end.
    return parseLrc (*text, songLengthSeconds);
}

bool LyricDataModel::importTextFile (const juce::File& file, double songLengthSeconds)
{
    const auto text = LyricTextDecoding::readFile (file);
    return text.has_value() && importPlainText (*text, songLengthSeconds);
}

// Keys arrive in lower case from the LRC reader. Other keys are ignored, and when a key occurs
// twice the later value wins.
void LyricDataModel::applyTag (const juce::String& key, const juce::String& value)
{
    if (key == "ar")
        artist.setValue (value, undoManager);
    else if (key == "al")
        album.setValue (value, undoManager);
    else if (key == "ti")
        title.setValue (value, undoManager);
    else if (key == "au")
        lyricAuthor.setValue (value, undoManager);
    else if (key == "length")
        length.setValue (value, undoManager);
    else if (key == "offset")
        offset.setValue (value, undoManager);
    else if (key == "by")
        lrcCreator = value;
}

// Up to three bad lines are logged and skipped while the rest is imported; a fourth refuses the
// whole text. Unlike importLrcFile, this doesn't insist on a timed line: a text of tags alone
// applies them, removes the song's lines and returns false.
bool LyricDataModel::parseLrc (const juce::String& text, double songLengthSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto parsed = LrcText::parseLrc (text, songLengthSeconds);

    for (const auto& error : parsed.errors)
        juce::Logger::writeToLog ("Error parsing LRC: " + error);

    // Too many bad lines: nothing is imported, neither lines nor tags.
    if (parsed.failed)
        return false;

    return applyImport (parsed.lyric, parsed.tags);
}

bool LyricDataModel::importPlainText (const juce::String& text, double songLengthSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return applyImport (LrcText::spreadPlainText (text, songLengthSeconds), {});
}

// Takes over the children of `result`, which is empty afterwards. The return value tells whether
// the song now has lines, not whether anything changed.
bool LyricDataModel::applyImport (juce::ValueTree result, const LrcTags& tags)
{
    // Colouring happens while the lines are still detached, so it needs no undo steps of its own
    // and reaches no listener of the song's tree.
    if (auto* context = AppContext::getInstance())
        if (auto* sets = context->getMarkerLabelSets())
            if (auto scheme = sets->getLyricLabelSet())
                scheme->recolourMarkers (result, nullptr);

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("Import Lyrics");

    // The tags came with these lines: one undo takes both back.
    for (const auto& [key, value] : tags)
        applyTag (key, value);

    lyricTree.removeAllChildren (undoManager);
    // A tree node can have only one parent, so each line leaves `result` before it joins the song.
    // Taking the first child each time keeps the order.
    while (result.getNumChildren() > 0)
    {
        auto line = result.getChild (0);
        result.removeChild (0, nullptr);
        lyricTree.appendChild (line, undoManager);
    }

    // Closes the import's transaction, so that the next edit isn't undone together with it.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // The lines were moved in one by one; the current line is settled here once.
    cancelPendingUpdate();
    lineBeforeEdit = {};

    // New lines start at their first, as the listeners take them; the line at the playhead is then
    // made current with a notice of its own, even when it has the index the old current line had.
    currentLineIndex = 0;
    juce::Logger::writeToLog ("Lyrics imported: " + juce::String (getNumLines()) + " lines");
    listeners.call ([this] (Listener& l) { l.lyricsReplaced (*this, lyricTree, undoManager); });

    // A negative time means there is no playhead position to follow; the first line then stays
    // current.
    if (lastPlayheadTime >= 0.0)
        moveCurrentLine (lastPlayheadTime);

    return getNumLines() > 0;
}

//==============================================================================
juce::String LyricDataModel::exportLrc() const
{
    juce::String text;
    const std::pair<const juce::CachedValue<juce::String>*, const char*> tags[] {
        { &title, "ti" }, { &artist, "ar" }, { &album, "al" }, { &lyricAuthor, "au" }
    };

    using LyricDataModelDetail::asOneLrcLine;

    for (const auto& [value, key] : tags)
        if (value->get().isNotEmpty())
            text << "[" << key << ":" << asOneLrcLine (value->get()) << "]\n";

    // The LRC reader doesn't know this key, so the tag is dropped when the file is imported again.
    text << "[re:Lyrevale]\n";

    // Only start times are written; a reader takes each end from the next start. A start of 75.5 s
    // gives "[01:15.50]". A gap line at 0 is written like any other, which keeps a later import
    // from adding a second one.
    for (const auto& line : lyricTree)
        text << LrcText::formatTimeTag ((double) (float) line.getProperty (IDs::startTime)) << " "
             << asOneLrcLine (line.getProperty (IDs::markerText).toString()) << "\n";

    return text;
}

juce::String LyricDataModel::getLyricText (bool withSections) const
{
    juce::StringArray lines;
    for (const auto& line : lyricTree)
        lines.add (line.getProperty (IDs::markerText).toString());

    if (!withSections)
        return lines.joinIntoString ("\n");

    if (auto* sections = findSections())
    {
        auto searchStart = 0;
        auto k = 0;

        for (const auto& section : sections->getSectionTimings())
        {
            const auto start = (float) section.getProperty (IDs::startTime);
            const auto index = findLineIndex (start, searchStart);
            const auto range = getLineRange (index);
            searchStart = index + (start > (range.getStart() + range.getEnd()) * 0.5f ? 1 : 0);

            auto heading = "[" + section.getProperty (IDs::markerText).toString() + "]";
            if (k > 0)
                heading = "\n" + heading;

            // `searchStart` counts lyric lines only; the `k` headings already inserted have pushed
            // them down by that many places. In the example the second heading goes in at 2 + 1 =
            // 3.
            lines.insert (juce::jmin (searchStart + k, lines.size()), heading);
            ++k;
        }
    }

    return lines.joinIntoString ("\n");
}

juce::String LyricDataModel::getInfoText() const
{
    return "Song: " + title.get() + "\nArtist: " + artist.get() + "\nAlbum: " + album.get() +
           "\nLyric Author: " + lyricAuthor.get() + "\nSong Length: " + length.get() + "\nOffset: " + offset.get() +
           "\nLRC Creator: " + lrcCreator;
}

//==============================================================================
juce::Range<float> LyricDataModel::getLineRange (int index) const
{
    // An index outside the lines gives an empty range, which contains no time. An end before the
    // start is raised to the start, with the same effect.
    if (!juce::isPositiveAndBelow (index, getNumLines()))
        return {};

    const auto line = lyricTree.getChild (index);
    const auto start = (float) line.getProperty (IDs::startTime);
    const auto end = (float) line.getProperty (IDs::endTime);
    return { start, juce::jmax (start, end) };
}

// Searches from `startIndex` to the end, then the lines before it, so playback moving forward
// finds its line quickly. Ranges exclude their end: with lines of 0-10 and 10-20 s, a time of 10
// gives index 1. The result is 0 both for the first line and when no line holds the time, even
// with no lines at all.
int LyricDataModel::findLineIndex (double seconds, int startIndex) const
{
    const auto time = (float) seconds;
    const auto count = getNumLines();
    const auto holds = [this, time] (int i) { return getLineRange (i).contains (time); };

    for (int i = juce::jmax (0, startIndex); i < count; ++i)
        if (holds (i))
            return i;

    for (int i = 0; i < juce::jmin (startIndex, count); ++i)
        if (holds (i))
            return i;

    return 0;
}

std::vector<juce::Colour> LyricDataModel::getLineColours() const
{
    std::vector<juce::Colour> colours;
    colours.reserve ((size_t) getNumLines());
    for (const auto& line : lyricTree)
        colours.push_back (juce::Colour::fromString (line.getProperty (IDs::markerColor).toString()));
    return colours;
}

void LyricDataModel::moveCurrentLine (double seconds)
{
    if (currentLineIndex < 0)
        return;

    // The usual case during playback: the time is still inside the current line, so neither a
    // search nor a notice is needed.
    const auto range = getLineRange (currentLineIndex);
    const auto time = (float) seconds;
    if (range.getStart() <= time && time < range.getEnd())
        return;

    setCurrentLineIndex (findLineIndex (seconds, currentLineIndex));
}

void LyricDataModel::updateCurrentLine (double seconds)
{
    moveCurrentLine (seconds);
}

void LyricDataModel::setCurrentLineIndex (int index)
{
    if (index == currentLineIndex)
        return;

    // Stored before the listeners are called, so that one asking for the current line gets the new
    // index.
    currentLineIndex = index;
    listeners.call ([index] (Listener& l) { l.currentLyricChanged (index); });
}

void LyricDataModel::playheadTimeChanged (double time)
{
    moveCurrentLine (time);
    // Kept for imports and line edits, which must find the line at the playhead while it stands
    // still.
    lastPlayheadTime = time;
}

void LyricDataModel::playheadJumped (double time, bool)
{
    playheadTimeChanged (time);
}

void LyricDataModel::loopWrapped (double time)
{
    playheadTimeChanged (time);
}

//==============================================================================
void LyricDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A changed start can put another line under a resting playhead. The index is settled at once,
    // since no line has shifted its place.
    if (property == IDs::startTime)
        setCurrentLineIndex (findLineIndex (lastPlayheadTime, currentLineIndex));

    listeners.call ([this, &tree] (Listener& l) { l.lyricsChanged (*this, tree); });
}

// The pending state must be read before the update is triggered, because afterwards it is always
// set. Further edits before the update runs join the same burst.
bool LyricDataModel::startsLineEdit()
{
    // The first edit of a burst tells which line was current; the others only move it further.
    const auto first = !isUpdatePending();
    triggerAsyncUpdate();
    return first;
}

void LyricDataModel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == lyricTree && startsLineEdit())
        lineBeforeEdit = lyricTree.getChild (currentLineIndex + (parent.indexOf (child) <= currentLineIndex ? 1 : 0));
    listeners.call ([this, &child] (Listener& l) { l.lyricsChanged (*this, child); });
}

void LyricDataModel::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parent == lyricTree && startsLineEdit())
        lineBeforeEdit = index == currentLineIndex
                             ? child
                             : lyricTree.getChild (currentLineIndex - (index < currentLineIndex ? 1 : 0));
    listeners.call ([this, &child] (Listener& l) { l.lyricsChanged (*this, child); });
}

void LyricDataModel::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    if (parent == lyricTree && startsLineEdit())
    {
        auto now = currentLineIndex;
        if (now == oldIndex)
            now = newIndex;
        else if (oldIndex < now && newIndex >= now)
            --now;
        else if (oldIndex > now && newIndex <= now)
            ++now;
        lineBeforeEdit = lyricTree.getChild (now);
    }
    listeners.call ([this, &parent] (Listener& l) { l.lyricsChanged (*this, parent); });
}

void LyricDataModel::handleAsyncUpdate()
{
    // Lines were added, removed or moved: the indices after the edit have shifted, so the current
    // index would name a neighbour of the current line (or no line at all). The same line stays
    // current; when it went, the line at the playhead takes its place.
    const auto kept = lyricTree.indexOf (lineBeforeEdit);
    // Released so that a removed line isn't held on to and the next burst starts afresh.
    lineBeforeEdit = {};
    if (kept >= 0)
    {
        // Listeners are told only if the line's index changed, even though the line itself is the
        // same.
        setCurrentLineIndex (kept);
        return;
    }

    // Removals may have left the index beyond the last line; with no lines left it becomes 0. The
    // clamped index is where the search starts, or the result itself when no playhead time is
    // known.
    const auto clamped = juce::jlimit (0, juce::jmax (0, getNumLines() - 1), currentLineIndex);
    setCurrentLineIndex (lastPlayheadTime >= 0.0 ? findLineIndex (lastPlayheadTime, clamped) : clamped);
}
