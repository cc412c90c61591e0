/*
 * Paints a keyboard aligned with the pitch viewer, together with instrument range bars and a
 * pointer arrow, and turns clicks into notes on the keyboard state. Callbacks from the pitch model
 * change shownProfiles, and rebuildRangeList then derives the sorted rangeList and rangeKeys that
 * paint reads. The range list points into the profile map, so every change to the map must be
 * followed by a rebuild or a clear before the next paint. Vertical positions go through yOfRow in
 * pitch grid rows, nine to a key.
 */
#include "ui/pitchviewer/keyboards/PianoVertical.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/Identifiers.h"
#include "ui/pitchviewer/NoteLayer.h"
#include "ui/pitchviewer/SpectrogramViewer.h"

#include <algorithm>

namespace detail
{
struct DrumClassKey
{
    int note;
    const char* name;
};

// drumLabel searches this table before the general percussion names, so these names win for their
// notes.
const DrumClassKey drumClassKeys[] = {
    { 36, "kick" },    { 38, "snare" },   { 42, "clsd HH" },  { 46, "open HH" }, { 43, "low tom" },
    { 47, "mid tom" }, { 50, "high tom" }, { 49, "crash" },   { 51, "ride" },
};

bool isBlackPitchClass (int note) noexcept
{
    // The added 12 brings negative notes into 0 to 11 as well: -2 gives 10, a black key.
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}
} // namespace detail

PianoVertical::PianoVertical (SpectrogramViewer* pitchViewer, PitchDataModel& pitch, juce::MidiKeyboardState& keyboard)
    : keyboardState (keyboard)
    , pitchModel (pitch)
    , viewer (pitchViewer)
{
    setName ("PianoVertical");
    pitchModel.addListener (this);
    // Picks up groups that had data before this listener was registered, for which no callback
    // will arrive.
    addShownGroupsProfiles();
}

PianoVertical::~PianoVertical()
{
    // Ends the callbacks before the containers they change are destroyed.
    pitchModel.removeListener (this);
}

int PianoVertical::getStripWidth (int numProfiles) noexcept
{
    // The bars get narrower from four profiles on, so three and four both take 24 pixels and five
    // take 30.
    return numProfiles <= 0 ? 0 : numProfiles * getBarWidth (numProfiles);
}

std::pair<juce::Rectangle<int>, int> PianoVertical::getRangeStripBounds() const
{
    const auto count = (int) rangeList.size();
    return { { 0, 0, getStripWidth (count), getHeight() }, getBarWidth (count) };
}

// The flag tells the two name sources apart, and paint uses it to choose the text colour. A note
// with neither name gives an empty label, which paint shows as a grey key.
juce::String PianoVertical::drumLabel (int note, bool& isDrumClass)
{
    isDrumClass = false;
    for (const auto& key : detail::drumClassKeys)
        if (key.note == note)
        {
            isDrumClass = true;
            return key.name;
        }
    if (const auto* name = percussionKeyName (note))
        return name;
    return {};
}

bool PianoVertical::isDrumMode() const
{
    const auto layer = viewer != nullptr ? viewer->getActiveNoteLayer() : nullptr;
    return layer != nullptr && layer->isDrumLayer();
}

float PianoVertical::getKeyHeight() const
{
    const auto semitone = viewer != nullptr ? viewer->getSemitoneHeight() : 0.0f;
    // The fallback for a missing viewer or a semitone height of zero is a whole number of pixels:
    // a height of 500 gives 5.
    return semitone > 0.0f ? semitone : (float) (getHeight() / 96);
}

float PianoVertical::yOfRow (double row) const
{
    if (viewer == nullptr)
        return (float) (row * getHeight() / SpectrogramViewer::numRows);
    const auto visible = viewer->getVisibleArea();
    if (visible.getHeight() <= 0.0)
        return 0.0f;
    const auto drawing = viewer->getDrawingArea();
    // Scales from the visible rows to the viewer's drawing area. With 396 visible rows from row 90
    // and a drawing area of 792 pixels starting at y = 0, row 108 lands at 18 × 2 = 36.
    return (float) ((row - visible.getY()) * drawing.getHeight() / visible.getHeight() + drawing.getY());
}

void PianoVertical::setPointerY (int y)
{
    if (viewer == nullptr || viewer->getNumLayers() == 0)
        return;
    // The arrow's old place has to be invalidated while pointerY still holds it, and the new place
    // after the change; otherwise the old arrow would stay on screen.
    repaint (getWidth() - 10, pointerY - 5, 10, 10);
    pointerY = y;
    repaint (getWidth() - 10, pointerY - 5, 10, 10);
}

//==============================================================================
void PianoVertical::pitchGroupsCleared()
{
    // The three containers go together, because rangeList holds pointers to the profiles inside
    // shownProfiles.
    shownProfiles.clear();
    rangeList.clear();
    rangeKeys.clear();
}

void PianoVertical::pitchGroupsRebuilt()
{
    // A song opened, or groups made again for new stems, come with their layers already switched
    // on: their bars are added here, as switching them on would.
    addShownGroupsProfiles();
    repaint();
}

void PianoVertical::addShownGroupsProfiles()
{
    for (int group = 0; group < pitchModel.getNumGroups(); ++group)
    {
        // A group counts as shown when kind 0, 1 or 2 reports data; the onset kind is not asked.
        const auto shown = pitchModel.hasGroupData (group, 0) || pitchModel.hasGroupData (group, 1)
                           || pitchModel.hasGroupData (group, 2);
        const auto key = pitchModel.getGroupName (group).toLowerCase().toStdString();
        // An entry that is already present is kept, so repeated calls add only what is missing.
        if (shown && shownProfiles.count (key) == 0)
            if (const auto* profile = pitchModel.getProfile (key))
                shownProfiles[key] = *profile;
    }
    rebuildRangeList();
}

void PianoVertical::layerVisibilityChanged (juce::String groupName, int, bool visible)
{
    // Lower-case keys let this callback, the profile callback and the initial scan reach the same
    // map entry however the name is capitalised.
    const auto key = groupName.toLowerCase().toStdString();
    const auto index = pitchModel.findGroupIndex (groupName);
    if (visible)
    {
        // The source track of a group is the group itself until groups name their stems.
        if (const auto* profile = pitchModel.getProfile (key))
            shownProfiles[key] = *profile;
    }
    else
    {
        // Hiding one kind takes the bar away only if none of the kinds 0 to 2 still reports data,
        // so a group keeps its bar while another of these layers is on.
        const auto anyShown = pitchModel.hasGroupData (index, 0) || pitchModel.hasGroupData (index, 1)
                              || pitchModel.hasGroupData (index, 2);
        if (!anyShown)
            shownProfiles.erase (key);
    }
    rebuildRangeList();
    repaint();
}

void PianoVertical::groupProfileChanged (const juce::String& groupName, const InstrumentProfile* profile)
{
    // The bar follows the new range also while the group shows nothing, as the next showing would.
    const auto key = groupName.toLowerCase().toStdString();
    // Erasing first means a null profile leaves the group without a bar. The erased profile may
    // still be pointed to by rangeList, so the rebuild below must come before anything reads that
    // list.
    shownProfiles.erase (key);
    if (profile != nullptr)
        shownProfiles[key] = *profile;
    rebuildRangeList();
    repaint();
}

void PianoVertical::rebuildRangeList()
{
    std::vector<std::pair<std::string, const InstrumentProfile*>> entries;
    // Binding by reference matters here: the stored address must be that of the map's own profile,
    // not of a copy that ends with the loop.
    for (auto& [key, profile] : shownProfiles)
        entries.emplace_back (key, &profile);
    // The highest range comes first, at the left of the strip. The map delivers its keys in sorted
    // order and the sort is stable, so instruments with equal highest pitch stay in key order.
    std::stable_sort (entries.begin(), entries.end(), [] (auto& a, auto& b)
                      { return a.second->decoding.highestPitch > b.second->decoding.highestPitch; });
    rangeList.clear();
    rangeKeys.clear();
    for (auto& [key, profile] : entries)
    {
        // Both lists are filled in step; paint uses one index to take the profile from one and the
        // group key from the other.
        rangeKeys.push_back (key);
        rangeList.push_back (profile);
    }
}

//==============================================================================
void PianoVertical::paint (juce::Graphics& g)
{
    const auto [strip, barWidth] = getRangeStripBounds();
    const auto stripWidth = strip.getWidth();
    const auto m = getWidth() - stripWidth;
    const auto e = getKeyHeight();

    g.setColour (juce::Colours::white);
    g.fillRect (stripWidth, 0, m, getHeight());
    g.setFont (e > 14.0f ? 16.0f : 10.0f);

    const auto drumMode = isDrumMode();
    const auto downColour = findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);

    // Key n starts at row (108 - n) × 9, so note 108 starts at row 0, note 60 at row 432 and note
    // 21 at row 783.
    for (int n = 108; n >= 21; --n)
    {
        const auto y = yOfRow ((108 - n) * 9.0);
        bool drumClass = false;
        const auto label = drumMode ? drumLabel (n, drumClass) : juce::String();

        juce::Rectangle<float> key ((float) stripWidth, y, (float) m, e);
        juce::Colour fill = juce::Colours::white;
        if (drumMode)
            fill = label.isNotEmpty() ? juce::Colours::white : juce::Colour (0xffd3d3d3);
        else if (detail::isBlackPitchClass (n))
        {
            // A black key covers 30 percent of the key area from its left side, 18 of 60 pixels,
            // and the white background shows beside it. Drum mode skips this branch and keeps all
            // keys at full width.
            key.setWidth ((float) std::max (0, (int) (0.3 * m)));
            fill = juce::Colours::black;
        }
        // Set last so that the pressed colour wins over each of the fills chosen above.
        if (n == soundingKey)
            fill = downColour;
        g.setColour (fill);
        g.fillRect (key);

        // Drum names appear at any key height. Other names need keys of at least 9.5 pixels; below
        // that only C and G (remainders 0 and 7) are written, to avoid crowding.
        if (label.isNotEmpty() || e >= 9.5f || n % 12 == 0 || n % 12 == 7)
        {
            const auto textArea = juce::Rectangle<float> ((float) stripWidth + 1.0f, y,
                                                          (float) std::max (0, std::max (m - 3, 0) - 1), e);
            if (label.isNotEmpty())
            {
                g.setColour (drumClass ? juce::Colours::black : juce::Colour (0xff696969));
                g.drawFittedText (label, textArea.toNearestInt(), juce::Justification::centredRight, 1, 0.5f);
            }
            else
            {
                g.setColour (juce::Colour (0xff555555));
                g.drawText (juce::String (midiNoteName (n, false)), textArea, juce::Justification::centredRight, true);
            }
        }
    }

    // Must follow the key loop, since each key's fill would cover the line at its top edge.
    paintKeySeparators (g);

    g.setColour (juce::Colour (15, 15, 15));
    g.fillRect (strip);
    int x = 0;
    for (size_t i = 0; i < rangeList.size() && x < stripWidth; ++i, x += barWidth)
    {
        const auto& decoding = rangeList[i]->decoding;
        const auto top = (int) yOfRow ((107 - decoding.highestPitch) * 9.0);
        const auto bottom = (int) yOfRow ((108 - decoding.lowestPitch) * 9.0);
        // If the top lies below the bottom, upper equals bottom and the bar gets height zero
        // instead of a negative one.
        const auto upper = std::min (top, bottom);
        const auto index = pitchModel.findGroupIndex (juce::String (rangeKeys[i]));
        const juce::Rectangle<int> bar (x, upper, barWidth, bottom - upper);
        g.setColour (pitchModel.getGroupColour (index));
        g.fillRect (bar);
        g.setColour (juce::Colours::black);
        g.drawRect (bar, 1);
    }

    const auto w = (float) getWidth(), p = (float) pointerY;
    juce::Path arrow;
    arrow.addTriangle (w - 10.0f, p - 5.0f, w, p, w - 10.0f, p + 5.0f);
    g.setColour (juce::Colours::black);
    g.fillPath (arrow);
}

void PianoVertical::paintKeySeparators (juce::Graphics& g)
{
    const auto stripWidth = getRangeStripBounds().first.getWidth();
    // Limits the start to the component's width, so the line width cannot turn negative when the
    // strip is wider than the keyboard.
    const auto left = (float) std::min (stripWidth, getWidth());
    g.setColour (juce::Colour (0xff808080));
    for (int row = 0; row <= SpectrogramViewer::numRows; row += 9)
        g.fillRect (juce::Rectangle<float> (left, yOfRow (row), (float) getWidth() - left, 1.0f));
}

//==============================================================================
void PianoVertical::mouseDown (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;
    if (!mods.isLeftButtonDown() || mods.isCtrlDown() || mods.isAltDown())
        return;
    if (mods.isShiftDown())
    {
        // Selecting a row of notes needs an editable note layer.
        const auto layer = viewer != nullptr ? viewer->getActiveNoteLayer() : nullptr;
        if (layer != nullptr && layer->isEditable())
            layer->selectRowAt (event.getEventRelativeTo (viewer).position);
        return;
    }

    // A key can still be sounding if another press arrives before a release; ending it here keeps
    // it from hanging once soundingKey is overwritten.
    if (soundingKey >= 0)
        keyboardState.noteOff (1, soundingKey, 1.0f);
    soundingKey = -99;

    // The click is converted to the viewer's coordinates before the note is looked up. A negative
    // result, or no viewer, plays nothing and leaves soundingKey at -99.
    const auto note = viewer != nullptr ? viewer->noteAtY (event.getEventRelativeTo (viewer).position.y) : -99;
    if (note >= 0)
    {
        keyboardState.noteOn (1, note, 1.0f);
        soundingKey = note;
    }
    repaint();
}

void PianoVertical::mouseUp (const juce::MouseEvent&)
{
    if (soundingKey >= 0)
    {
        keyboardState.noteOff (1, soundingKey, 1.0f);
        // Repainting happens later on the message thread, so the key is drawn after soundingKey
        // has been reset below.
        repaint();
    }
    soundingKey = -99;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void PianoVertical::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto& mods = event.mods;
    // The base implementation is deliberately not called, as it would hand the event on to the
    // parent component.
    if (isEnabled() && viewer != nullptr && mods.isShiftDown() && mods.isAltDown())
        viewer->mouseWheelMove (event.getEventRelativeTo (viewer), wheel);
}
