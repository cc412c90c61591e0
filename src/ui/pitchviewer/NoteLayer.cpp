/*
 * Runs one layer of note events: finding notes under the mouse, keeping the selection, and
 * sounding the notes through a track in the shared player. A mouse position becomes a time and a
 * pitch row through the host's visible range, and noteTimeOffset converts between the events' own
 * times and the timeline. The selection lives twice, as a vector in start order and as a set for
 * membership, and both must change together. Its pointers refer to notes owned by the list, so
 * replacing the list clears it first. A new list or offset reaches an existing track through
 * refreshMidiTrack.
 */
#include "ui/pitchviewer/NoteLayer.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "audio/LvSynth.h"
#include "audio/MultiMidiTrackPlayer.h"
#include "audio/NoteEventTrackPlayer.h"
#include "audio/SynthFactory.h"
#include "ui/pitchviewer/NoteLayerActions.h"

#include <algorithm>
#include <cmath>

namespace NoteLayerDetail
{
const char* const splitCursorSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<polygon points="16,2 19,8 19,26 13,26 13,8" fill="#ffffff" stroke="#000000" stroke-width="1" stroke-linejoin="round"/>
<line x1="16" y1="8" x2="16" y2="24" stroke="#000000" stroke-width="0.8"/>
<circle cx="16" cy="16" r="0.8" fill="#000000"/></svg>)";

const char* const deleteCursorSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<polygon points="2,1 2,15 6,11.5 8.5,17 10.5,16 8,10.5 13,10.5" fill="#ffffff" stroke="#ffffff" stroke-width="1" stroke-linejoin="round"/>
<circle cx="18" cy="18" r="4" fill="#ffffff"/>
<line x1="15.8" y1="18" x2="20.2" y2="18" stroke="#000000" stroke-width="1.5" stroke-linecap="round"/></svg>)";

/** A cursor drawn from SVG text into a 24 x 24 picture; the arrow when that is not possible. */
juce::MouseCursor cursorFromSvg (const char* svg, int hotX, int hotY)
{
    // Without a message manager, as in a run with no user interface, no picture is made and the
    // standard arrow is used.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return juce::MouseCursor::NormalCursor;
    auto drawable = juce::Drawable::createFromImageData (svg, std::strlen (svg));
    if (drawable == nullptr)
        return juce::MouseCursor::NormalCursor;
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    {
        // The inner scope ends the Graphics before the image goes to the cursor, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
    return juce::MouseCursor (image, hotX, hotY);
}

/** The add-note cursor: a pencil with a plus, drawn in white with a black edge. */
juce::MouseCursor makeAddNoteCursor()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return juce::MouseCursor::NormalCursor;
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (image);
        juce::Path pencil;
        pencil.startNewSubPath (4.0f, 27.0f);
        pencil.lineTo (6.0f, 20.0f);
        pencil.lineTo (20.0f, 6.0f);
        pencil.lineTo (25.0f, 11.0f);
        pencil.lineTo (11.0f, 25.0f);
        pencil.closeSubPath();
        g.setColour (juce::Colours::white);
        g.fillPath (pencil);
        g.setColour (juce::Colours::black);
        g.strokePath (pencil, juce::PathStrokeType (1.0f));
        g.setColour (juce::Colours::white);
        g.fillRect (22.0f, 19.0f, 8.0f, 2.0f);
        g.fillRect (25.0f, 16.0f, 2.0f, 8.0f);
    }
    // The hot spot is the pencil's tip, the first point of the path.
    return juce::MouseCursor (image, 4, 27);
}

bool sameGroupName (const juce::String& name, const juce::String& text)
{
    // Just the part before the first colon is compared, ignoring case: "Drums: left" matches
    // "drums", "Drumset" does not.
    return name.upToFirstOccurrenceOf (":", false, false).equalsIgnoreCase (text);
}
} // namespace NoteLayerDetail

//==============================================================================
NoteLayer::NoteLayer (const juce::String& layerName, juce::Colour layerColour, MultiMidiTrackPlayer* midiPlayer,
                      int groupIndex, NoteLayerHost* viewHost, SnappingInterface* grid, juce::UndoManager* undo)
    : ViewableLayer (layerName, layerColour)
    , player (midiPlayer)
    , host (viewHost)
    , snapping (grid)
    , undoManager (undo)
    , trackKey (juce::String (groupIndex))
{
    // The base class received the colour as given; this call may darken it and also derives the
    // highlight and contrast colours.
    setColour (layerColour);
    drumLayer = NoteLayerDetail::sameGroupName (layerName, "drums") && layerName.isNotEmpty();
    // A unit triangle with its upright edge at x = 0 and its tip at x = 1. The drum branch of
    // findNoteAt tests the same shape, so a change here needs one there.
    drumGlyph.startNewSubPath (0.0f, -1.0f);
    drumGlyph.lineTo (1.0f, 0.0f);
    drumGlyph.lineTo (0.0f, 1.0f);
    drumGlyph.closeSubPath();
    addCursor = NoteLayerDetail::makeAddNoteCursor();
    splitCursor = NoteLayerDetail::cursorFromSvg (NoteLayerDetail::splitCursorSvg, 16, 2);
    deleteCursor = NoteLayerDetail::cursorFromSvg (NoteLayerDetail::deleteCursorSvg, 2, 1);
}

NoteLayer::~NoteLayer()
{
    // A track left in the player would go on sounding this layer's notes under a key that the
    // next layer of the same group index could not claim.
    if (player != nullptr && playbackTrack != nullptr && player->getTrack (trackKey) == playbackTrack)
    {
        // Reached only when the track under the key is the one this layer made; a track that
        // someone else has put there since is left alone.
        player->setTrackEnabled (trackKey, false);
        player->removeTrack (trackKey);
    }
    masterReference.clear();
}

void NoteLayer::setName (const juce::String& newName)
{
    name = newName;
}

juce::String NoteLayer::getGroupName() const
{
    if (name.isEmpty())
        return {};
    return name.upToFirstOccurrenceOf (":", false, false);
}

void NoteLayer::setColour (juce::Colour c)
{
    // Bright colours are darkened by an amount that grows with their brightness: 0.9 calls darker
    // with 0.09, while 0.8 and below stay as they are.
    if (c.getBrightness() > 0.8f)
        c = c.darker (c.getBrightness() * 0.1f);
    colour = c;
    highlightColour = c.withBrightness (0.8f);
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // Channels that all lie within 0.05 of each other count as grey and get yellow as contrast;
    // other colours get red. So (0.50, 0.52, 0.54) is grey, and (0.50, 0.52, 0.60) is coloured.
    const auto coloured = std::abs (r - g) >= 0.05f || std::abs (g - b) >= 0.05f || std::abs (r - b) >= 0.05f;
    contrastColour = coloured ? juce::Colour (0xffff0000) : juce::Colour (0xffffff00);
}

bool NoteLayer::applyGroupProperty (int property, float value, std::string, bool)
{
    // Only the pitch-bend display is the layer's own; the decoding thresholds belong to the pitch model.
    if (property == 7)
    {
        // Any value but zero turns the display on; the result is true only when that changes the
        // setting.
        const auto show = value != 0.0f;
        const auto changed = show != showPitchBends;
        showPitchBends = show;
        return changed;
    }
    return false;
}

void NoteLayer::setTimeRange (double start, double end)
{
    ViewableLayer::setTimeRange (start, end);
    // The offset is added to an event's time to place it on the timeline: with the layer at 12 s
    // and its source starting at 2 s it is 10, so a note at 3 s appears at 13 s. setSourceRange
    // computes the same difference, as either range can change it.
    noteTimeOffset = (float) (timeRange.getStart() - sourceRange.getStart());
    if (playbackTrack != nullptr)
        refreshMidiTrack();
}

void NoteLayer::setSourceRange (double start, double end)
{
    ViewableLayer::setSourceRange (start, end);
    noteTimeOffset = (float) (timeRange.getStart() - sourceRange.getStart());
    if (playbackTrack != nullptr)
        refreshMidiTrack();
}

void NoteLayer::updateTimeRange (double start, double end)
{
    setTimeRange (start, end);
    if (notes != nullptr)
        listStamp = notes->getLastChangeTime();
    deselectAll();
    repaint();
}

void NoteLayer::updateSourceRange (double start, double end)
{
    setSourceRange (start, end);
    deselectAll();
    repaint();
}

void NoteLayer::setEditable (bool shouldBeEditable)
{
    if (editable == shouldBeEditable)
        return;
    // A layer that is not editable takes no release: a drag or rectangle under way ends now. Nor
    // does it show its selection, which therefore goes, so that Delete or Cut, which still reach
    // it, never take notes that are not seen to be selected.
    if (!shouldBeEditable)
        cancelMouseAction();
    // Changed only after the gesture has been cancelled, so cancelMouseAction still runs on an
    // editable layer.
    editable = shouldBeEditable;
    if (!editable)
        deselectAll();
}

void NoteLayer::setDrumLayer (bool isDrums)
{
    if (isDrums == drumLayer)
        return;

    // The synthesiser is chosen when a track is created, so switching between drums and pitched
    // notes means dropping the track. Its enabled state, volume and pan are read beforehand and
    // given to the playback started at the end.
    const auto wasPlaying = isMidiPlaybackEnabled();
    const auto volume = playbackTrack != nullptr ? playbackTrack->getVolume() : 1.0f;
    float pan = 0.0f;
    if (playbackTrack != nullptr)
    {
        // Back from the equal-power gains: pan = atan2 (right, left) x 4 / pi - 1.
        pan = (float) (std::atan2 (playbackTrack->getPanGainRight(), playbackTrack->getPanGainLeft()) * 4.0
                           / juce::MathConstants<double>::pi
                       - 1.0);
        if (player != nullptr)
            player->removeTrack (trackKey);
        playbackTrack.reset();
    }
    drumLayer = isDrums;
    // Edit mode 1 is left when the layer becomes a drum layer; other modes are kept.
    if (drumLayer && editMode == 1)
        setEditMode (0);
    if (wasPlaying)
        setMidiPlayback (true, volume, pan);
}

void NoteLayer::setNoteEvents (NoteEventList::Ptr list)
{
    // The selection points into the old list, so it is emptied before that list is let go.
    // Clearing compares no notes and reads none, which matters if they are already gone.
    deselectAll();

    // A press or drag under way holds notes of the list before, which may be gone by now (a list
    // changed in place): the gesture ends without touching them, and its release does nothing.
    if (pressedNote != nullptr || dragging)
    {
        pressedNote = nullptr;
        dragging = adding = applied = false;
        dragOriginals.clear();
        grabbedIndex = -1;
        pressZone = noZone;
        gestureCancelled = true;
    }

    // A new list makes the note actions of earlier lists inert; the song's other edits keep their
    // history (a marker or beat edit made before stays undoable).
    ++historyGeneration;

    notes = std::move (list);
    if (notes != nullptr)
    {
        // findNotesInRect walks the events under this same lock, so the order must not change
        // outside it. The binary search in findCandidates and the early break in findNotesInRect
        // both depend on the start order made here.
        const juce::SpinLock::ScopedLockType lock (notes->lock);
        notes->sortWithoutLocking();
        listStamp = notes->getLastChangeTime();
    }

    // A quarter of a sixteenth step, but at least 0.001: a step of 0.125 gives 0.03125, and a step
    // of zero gives the minimum.
    if (snapping != nullptr)
        snapTolerance = std::max (0.001, (double) snapping->getSnapStepDuration (10.0, SnappingValue::Sixteenth) * 0.25);
    if (playbackTrack != nullptr)
        refreshMidiTrack();
    repaint();
}

//==============================================================================
void NoteLayer::setMidiPlayback (bool enable, float volume, float pan)
{
    // Asking for the state already in force changes nothing, not even volume or pan; setMidiVolume
    // and setMidiPan adjust a track that is already on.
    if (player == nullptr || player->isTrackEnabled (trackKey) == enable)
        return;

    if (!enable)
    {
        // The track stays in the player when switched off, so the next switch-on finds it below
        // and just gives it the new volume and pan.
        player->setTrackEnabled (trackKey, false);
        return;
    }

    if (auto existing = player->getTrack (trackKey); existing != nullptr)
    {
        existing->setVolume (volume);
        existing->setPan (pan);
        player->setTrackEnabled (trackKey, true);
        return;
    }

    auto part = std::make_unique<NoteEventTrackPlayer>();
    part->setNoteEvents (notes, noteTimeOffset);
    auto track = std::make_shared<MidiTrack> (std::move (part));
    // Without a factory or a synthesiser the track is still added, with none set here.
    if (auto* factory = player->getSynthFactory(); factory != nullptr)
        if (auto synth = factory->createSynth (drumLayer ? "drums" : "piano"); synth != nullptr)
            track->setSynthesiser (std::move (synth));
    // On a drum track the pitch picks the instrument, so transposing would change the sound: two
    // semitones up turns kick 36 into snare 38.
    track->setFollowsTransposition (!drumLayer);
    track->setVolume (volume);
    track->setPan (pan);
    playbackTrack = track;
    // The track joins the player once its notes, synthesiser and gains are in place, and is
    // enabled last, so it does not play half set up.
    player->addTrack (trackKey, track);
    player->setTrackEnabled (trackKey, true);
}

bool NoteLayer::isMidiPlaybackEnabled() const
{
    return player != nullptr && player->isTrackEnabled (trackKey);
}

void NoteLayer::setMidiVolume (float volume)
{
    if (player != nullptr)
        if (auto track = player->getTrack (trackKey))
            track->setVolume (volume);
}

void NoteLayer::setMidiPan (float pan)
{
    if (player != nullptr)
        if (auto track = player->getTrack (trackKey))
            track->setPan (pan);
}

void NoteLayer::refreshMidiTrack()
{
    if (playbackTrack == nullptr)
        return;
    // Sounding notes are silenced first, because the list about to be set may not contain the ends
    // of the notes now held.
    playbackTrack->silence();
    if (auto* part = dynamic_cast<NoteEventTrackPlayer*> (playbackTrack->getNotes()))
    {
        part->setNoteEvents (notes, noteTimeOffset);
        const auto rate = part->getSampleRate();
        // Seeking to the current position makes the part find its place in the new events. The
        // position is in samples, so 88200 at a rate of 44100 becomes 2 s; a rate of zero, which
        // cannot be divided by, gives the start.
        part->seek (rate > 0.0 ? part->getPlayPosition() / rate : 0.0);
    }
}

//==============================================================================
void NoteLayer::repaint()
{
    if (host != nullptr)
        host->repaintNotes();
}

void NoteLayer::refreshCommandState()
{
    if (host != nullptr)
        host->noteCommandStateChanged();
}

double NoteLayer::timeAtX (double x) const
{
    if (host == nullptr || host->getViewWidth() <= 0)
        return 0.0;
    const auto range = host->getVisibleTimeRange();
    // With 10 to 20 s visible across 500 pixels, x = 250 gives 15 s. xOfTime is the inverse, and
    // both return 0 when there is no view to measure against.
    return range.getStart() + x * range.getLength() / host->getViewWidth();
}

double NoteLayer::xOfTime (double t) const
{
    if (host == nullptr)
        return 0.0;
    const auto range = host->getVisibleTimeRange();
    if (range.getLength() <= 0.0)
        return 0.0;
    return (t - range.getStart()) * host->getViewWidth() / range.getLength();
}

float NoteLayer::unitsOfPitch (int pitch, int transposition) const noexcept
{
    // Units count downwards from note 108, nine to a semitone: pitch 60 lies at 48 x 9 = 432, and
    // at 414 when transposed up by 2.
    return (float) ((108 - (pitch + transposition)) * 9);
}

int NoteLayer::rowAt (juce::Point<float> position) const
{
    if (host == nullptr)
        return -1;
    const auto note = host->noteAtY (position.y);
    // A negative answer means no row and is passed on before the transposition is taken off.
    // Otherwise the displayed note becomes the stored pitch: 62 shown with a transposition of 2 is
    // 60.
    if (note < 0)
        return note;
    return note - host->getDisplayTransposition();
}

std::vector<NoteEvent*> NoteLayer::findCandidates (double t, double from) const
{
    // Selected notes first, then the whole list; each from the latest start backwards.
    std::vector<NoteEvent*> candidates;
    const auto off = (double) noteTimeOffset;
    const auto collect = [&] (auto begin, auto end, auto getter)
    {
        // Finds the first note starting after t, then walks back until a start lies before "from".
        // With t = 5 and from = 3, starts of 2, 3.5, 4.8 and 5.2 yield 4.8, then 3.5. The range
        // must be in start order.
        auto last = std::upper_bound (begin, end, t, [&] (double time, const auto& e) { return time < getter (e)->startTime + off; });
        while (last != begin)
        {
            --last;
            auto* note = getter (*last);
            if (note->startTime + off < from)
                break;
            candidates.push_back (note);
        }
    };
    // Putting the selection first lets a selected note win where notes overlap. Such a note is
    // collected again from the list, which does not matter to findNoteAt, as it stops at the first
    // match.
    collect (selectedNotes.begin(), selectedNotes.end(), [] (NoteEvent* n) { return n; });
    if (notes != nullptr)
        collect (notes->events.begin(), notes->events.end(), [] (const std::unique_ptr<NoteEvent>& n) { return n.get(); });
    return candidates;
}

NoteEvent* NoteLayer::findNoteAt (juce::Point<float> position) const
{
    if (notes == nullptr || host == nullptr)
        return nullptr;
    const auto t = timeAtX (position.x);
    const auto r = rowAt (position);
    if (r < 0)
        return nullptr;

    const auto off = (double) noteTimeOffset;
    if (drumLayer)
    {
        const auto half = std::abs (host->yOfUnits (9.0) - host->yOfUnits (0.0)) * 0.5;
        const auto centre = host->yOfUnits (unitsOfPitch (r, host->getDisplayTransposition()) + 4.5);
        // m is how far the triangle reaches to the right at this height. In a row 20 pixels high,
        // a point 4 pixels from the centre gives 10 - 4 = 6, so a hit starting up to 6 pixels to
        // the left is found.
        const auto m = half - std::abs (position.y - centre);
        if (m < 0.0)
            return nullptr;
        for (auto* note : findCandidates (t, timeAtX (position.x - m)))
            if (note->pitch == r)
                return note;
        return nullptr;
    }

    // No note lasts longer than the maximum duration, so one that starts earlier than t minus that
    // cannot reach t. The start counts as inside and the end does not, so where two notes touch
    // the later one is hit.
    for (auto* note : findCandidates (t, t - notes->getMaxDuration()))
        if (note->pitch == r && note->startTime + off <= t && t < note->endTime + off)
            return note;
    return nullptr;
}

int NoteLayer::getHitZone (const NoteEvent* note, juce::Point<float> position, juce::ModifierKeys modifiers) const
{
    const auto velocityEditing = host != nullptr && host->isVelocityEditing();
    // Off the notes, Alt without Command offers to add one.
    if (note == nullptr)
        return modifiers.isAltDown() && !modifiers.isCommandDown() ? addZone : noZone;
    // While velocities are edited the whole note is one zone, unless Command is held, which gives
    // the body zone below.
    if (velocityEditing && !modifiers.isCommandDown())
        return velocityZone;
    // Drum notes have no draggable ends here, so any point on one is its body.
    if (drumLayer || velocityEditing)
        return bodyZone;

    const auto x1 = xOfTime (note->startTime + noteTimeOffset);
    const auto x2 = xOfTime (note->endTime + noteTimeOffset);
    const auto third = (x2 - x1) / 3.0;
    // Each end zone takes a third of the note, at most 10 pixels: a note 24 pixels wide has ends
    // of 8, one of 60 has ends of 10. Below 3 pixels the ends vanish and the note can still be
    // grabbed by its body.
    const auto edge = third < 1.0 ? 0.0 : std::min (10.0, std::floor (third));
    if (position.x < x1 + edge)
        return startZone;
    if (position.x > x2 - edge)
        return endZone;
    return bodyZone;
}

std::vector<NoteEvent*> NoteLayer::findNotesInRect (juce::Rectangle<int> area) const
{
    std::vector<NoteEvent*> found;
    if (notes == nullptr || host == nullptr)
        return found;

    const auto pitchAt = [this] (double y)
    {
        const auto units = host->unitsAtY (y);
        const auto note = 108 - (int) std::floor (units / 9.0);
        // The displayed note is limited to the piano's range, 21 to 108, before the transposition
        // is removed, so a rectangle pulled past the keys ends at the outermost row.
        return juce::jlimit (21, 108, note) - host->getDisplayTransposition();
    };
    // Pitch falls as y grows, so the upper edge gives the highest pitch and the lower edge the
    // lowest.
    const auto top = pitchAt (area.getY()), bottom = pitchAt (area.getBottom());
    const auto left = timeAtX (area.getX()) - noteTimeOffset, right = timeAtX (area.getRight()) - noteTimeOffset;

    const juce::SpinLock::ScopedLockType lock (notes->lock);
    for (const auto& event : notes->events)
    {
        auto* note = event.get();
        // Events are in start order, so nothing after this one can begin inside the rectangle.
        if (note->startTime > right)
            break;
        if (note->pitch < bottom || note->pitch > top)
            continue;
        const auto startIn = note->startTime >= left && note->startTime <= right;
        // A drum note counts by its start alone. Other notes count when they start inside, end
        // inside or span the whole width.
        if (drumLayer ? startIn
                      : (startIn || (note->endTime >= left && note->endTime <= right)
                         || (note->startTime < left && note->endTime > right)))
            found.push_back (note);
    }
    return found;
}

void NoteLayer::selectRowAt (juce::Point<float> position)
{
    if (notes == nullptr)
        return;
    const auto r = rowAt (position);
    std::vector<NoteEvent*> row;
    for (const auto& event : notes->events)
        if (event->pitch == r)
            row.push_back (event.get());
    // The row is added to the current selection, which is not cleared here.
    selectNotes (row, true);
}

//==============================================================================
bool NoteLayer::isSelected (const NoteEvent* note) const
{
    // A set beside the ordered selection: during a drag, or between an edit's moves and the re-sort
    // that ends it, notes have moved out of the selection's order.
    return note != nullptr && selectedSet.count (note) > 0;
}

void NoteLayer::resortSelection()
{
    // Restores the vector's order after notes have moved. The set holds pointers and needs no
    // change; sorting also brings equal pointers together, where unique can drop them.
    std::sort (selectedNotes.begin(), selectedNotes.end(), NoteEventList::isBeforeInStartOrder);
    selectedNotes.erase (std::unique (selectedNotes.begin(), selectedNotes.end()), selectedNotes.end());
}

void NoteLayer::clearSelection()
{
    selectedNotes.clear();
    selectedSet.clear();
}

void NoteLayer::addToSelection (const std::vector<NoteEvent*>& toSelect)
{
    if (!std::is_sorted (selectedNotes.begin(), selectedNotes.end(), NoteEventList::isBeforeInStartOrder))
    {
        // Notes moved since the selection was put in order: each finds its place as selectNote finds it.
        for (auto* note : toSelect)
            selectNote (note, false);
        return;
    }

    std::vector<NoteEvent*> added;
    // The set filters out notes already selected as well as repeats within the input, so each
    // newcomer is added once.
    for (auto* note : toSelect)
        if (note != nullptr && selectedSet.insert (note).second)
            added.push_back (note);
    if (added.empty())
        return;

    // The order is strict: merging the sorted newcomers in gives the places one insertion after
    // another would.
    std::sort (added.begin(), added.end(), NoteEventList::isBeforeInStartOrder);
    const auto oldCount = (std::ptrdiff_t) selectedNotes.size();
    selectedNotes.insert (selectedNotes.end(), added.begin(), added.end());
    // The merge needs both halves sorted, which the check at the top and the sort above ensure:
    // starts 1 and 4 joined by 2 and 5 become 1, 2, 4, 5.
    std::inplace_merge (selectedNotes.begin(), selectedNotes.begin() + oldCount, selectedNotes.end(),
                        NoteEventList::isBeforeInStartOrder);
}

void NoteLayer::removeFromSelection (const std::vector<NoteEvent*>& toDeselect)
{
    // Collecting the departing notes first allows one pass over the vector. They are matched by
    // pointer, so this also works while the vector is out of order.
    std::unordered_set<const NoteEvent*> leaving;
    for (auto* note : toDeselect)
        if (selectedSet.erase (note) > 0)
            leaving.insert (note);
    if (leaving.empty())
        return;
    selectedNotes.erase (std::remove_if (selectedNotes.begin(), selectedNotes.end(),
                                         [&] (const NoteEvent* note) { return leaving.count (note) > 0; }),
                         selectedNotes.end());
}

void NoteLayer::selectNote (NoteEvent* note, bool notify)
{
    // A failed insert means the note is already selected, and the vector must not receive it
    // twice.
    if (note == nullptr || !selectedSet.insert (note).second)
        return;
    selectedNotes.insert (std::upper_bound (selectedNotes.begin(), selectedNotes.end(), note,
                                            NoteEventList::isBeforeInStartOrder),
                          note);
    if (notify)
    {
        repaint();
        refreshCommandState();
    }
}

void NoteLayer::deselectNote (NoteEvent* note, bool notify)
{
    if (note == nullptr || selectedSet.erase (note) == 0)
        return;
    // A linear search by pointer, since a note that has moved may no longer stand where a binary
    // search would look.
    const auto found = std::find (selectedNotes.begin(), selectedNotes.end(), note);
    if (found != selectedNotes.end())
        selectedNotes.erase (found);
    if (notify)
    {
        repaint();
        refreshCommandState();
    }
}

void NoteLayer::selectNotes (const std::vector<NoteEvent*>& toSelect, bool shouldRepaint)
{
    addToSelection (toSelect);
    if (shouldRepaint)
        repaint();
    refreshCommandState();
}

void NoteLayer::deselectNotes (const std::vector<NoteEvent*>& toDeselect, bool shouldRepaint)
{
    removeFromSelection (toDeselect);
    if (shouldRepaint)
        repaint();
}

void NoteLayer::deselectAll()
{
    // An empty selection causes no repaint here, so callers that need one regardless, such as
    // setNoteEvents, ask for it themselves.
    if (selectedNotes.empty())
        return;
    clearSelection();
    repaint();
    refreshCommandState();
}

void NoteLayer::selectOnly (NoteEvent* note)
{
    // Selecting the sole selected note again is skipped, which avoids clearing and repainting.
    // Passing null just clears the selection.
    if (note != nullptr && selectedNotes.size() == 1 && selectedNotes.front() == note)
        return;
    deselectAll();
    if (note != nullptr)
        selectNote (note, true);
}

void NoteLayer::selectAll()
{
    // Starts a new undo step, so edits made after this are not joined to those before it.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    if (notes == nullptr)
        return;
    std::vector<NoteEvent*> all;
    all.reserve (notes->events.size());
    for (const auto& event : notes->events)
        all.push_back (event.get());
    selectNotes (all, true);
}

void NoteLayer::selectPreviousNote (NoteEvent* note, bool extend)
{
    if (!extend)
        deselectAll();
    if (notes == nullptr || notes->events.empty())
        return;
    const auto index = notes->indexOf (note);
    // A null note, or one not in the list, leads to the first note; selectNextNote does the same.
    if (index < 0)
        selectNote (notes->events.front().get(), true);
    else if (index > 0)
        selectNote (notes->events[(size_t) index - 1].get(), true);
}

void NoteLayer::selectNextNote (NoteEvent* note, bool extend)
{
    if (!extend)
        deselectAll();
    if (notes == nullptr || notes->events.empty())
        return;
    const auto index = notes->indexOf (note);
    if (index < 0)
        selectNote (notes->events.front().get(), true);
    else if (index + 1 < notes->size())
        selectNote (notes->events[(size_t) index + 1].get(), true);
}

//==============================================================================
juce::String NoteLayer::noteNameWithOctave (int note, int noteNameRow)
{
    // The leading :: picks the free function; without it the member would call itself.
    return juce::String (::noteNameWithOctave (note, noteNameRow));
}

float NoteLayer::strokeThicknessFor (float semitoneHeight) noexcept
{
    // The limits belong to the thicker stroke: a height of 11.9 gives 1, 12 gives 3, and 22 gives
    // 5.
    if (semitoneHeight < 12.0f)
        return 1.0f;
    if (semitoneHeight < 22.0f)
        return 3.0f;
    return 5.0f;
}
