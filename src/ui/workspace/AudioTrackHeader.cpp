/*
 * Shows a song's stems as rows inside the header of its audio track, and lets the user resize,
 * reorder, rename and recolour them. The player's source switch builds or clears the rows; changes
 * in the stems model rebuild them or set their buttons, and gestures on the rows write heights and
 * order back to that model. stemRows is kept in lane order, from top to bottom, while stems are
 * identified by their index in the mixer, so the two numbers must not be mixed up. A rebuild
 * creates new row components without bounds, so it has to be followed by resized().
 */
#include "ui/workspace/AudioTrackHeader.h"

#include "audio/MultiMixer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/workspace/WaveformView.h"

#include <algorithm>
#include <numeric>

namespace detail::audiotrackheader
{
constexpr juce::uint32 dropLineColour = 0xFF32CD32;
}

AudioTrackHeader::AudioTrackHeader (WaveformView& view, StemsDataModel& stems, const juce::String& name,
                                    bool withMenuButton, bool withSendingButton)
    : TrackHeader (name, nullptr, withMenuButton, withSendingButton, juce::String()),
      waveformView (view),
      stemsModel (stems),
      stemsLabelSet (StemsDataModel::getStemsLabelSet())
{
    setLabelSet (stemsLabelSet);

    // Without an application context or a player the header still works, but no source switch
    // reaches it.
    if (auto* context = AppContext::getInstance())
        player = context->getSongAudioPlayer();

    if (player != nullptr)
        player->addListener (this);

    stemsModel.addListener (this);
}

AudioTrackHeader::~AudioTrackHeader()
{
    stemsModel.removeListener (this);

    if (player != nullptr)
        player->removeListener (this);

    // draggedRow points into stemRows without owning anything, so it is cleared before the rows
    // are deleted.
    draggedRow = nullptr;
    stemRows.clear();
}

// Returns a shared pointer so that the mixer stays alive while the caller works with it; null when
// the context, the audio model or the mixer is missing.
std::shared_ptr<MultiMixer> AudioTrackHeader::findStemMixer() const
{
    auto* context = AppContext::getInstance();
    auto* audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
    return audio != nullptr ? audio->stemMixer : nullptr;
}

// Null is a normal answer: stems that are ignored, have no source or have no channels get no row.
stemTrackHeader* AudioTrackHeader::findRow (int stemIndex) const
{
    for (const auto& row : stemRows)
        if (row->getStemIndex() == stemIndex)
            return row.get();

    return nullptr;
}

//==============================================================================
void AudioTrackHeader::rebuildStemRows (const MultiMixer& mixer)
{
    const auto n = mixer.getNumTracks();
    const auto& channelsPerTrack = mixer.getChannelsPerTrack();
    // A track beyond the end of the channel list counts as having no channels and so gets no row.
    const auto channelsOf = [&] (int i) { return i < (int) channelsPerTrack.size() ? channelsPerTrack[(size_t) i] : 0; };
    const auto hasAudio = [&] (int i) { return mixer.getTrackSource (i) != nullptr; };

    std::vector<int> listed;

    for (int i = 0; i < n; ++i)
        if (!stemsModel.getTrackIgnored (i) && hasAudio (i) && channelsOf (i) > 0)
            listed.push_back (i);

    // The stable sort keeps stems with equal order values in index order, so their rows don't
    // change places from one rebuild to the next.
    std::stable_sort (listed.begin(), listed.end(),
                      [this] (int a, int b) { return stemsModel.getTrackOrder (a) < stemsModel.getTrackOrder (b); });

    // A row being dragged goes with the old rows: the drop then leaves the order alone.
    draggedRow = nullptr;
    dropIndex = -1;
    stemRows.clear();
    stemRows.reserve (listed.size());

    const auto defaultColour = ThemeColours::find (*this, ThemeColours::audioWaveform);
    totalChannels = 0;

    // Only the listed stems count here, as this sum is what layoutStemRows divides the height by:
    // hiding a stem gives its space to the others.
    for (const auto i : listed)
        totalChannels += channelsOf (i);

    // A solo can exist purely as mutes in the mixer, so it is worked out from them: with four
    // stems that have audio and three of them muted, 4 == 3 + 1 and the remaining one is shown as
    // soloed. With two unmuted stems nothing is. Ignored stems are counted too, as long as they
    // have audio.
    auto withAudio = 0, muted = 0, unmuted = -1;

    for (int i = 0; i < n; ++i)
    {
        if (!hasAudio (i))
            continue;

        ++withAudio;

        if (mixer.isTrackMuted (i))
            ++muted;
        else
            unmuted = i;
    }

    const auto soloed = withAudio > 0 && withAudio == muted + 1 ? unmuted : -1;

    for (const auto i : listed)
    {
        // The first channel is counted over the mixer's whole track list, also over stems without
        // a row. With stereo stems, stem 2 starts at channel 4 even when stem 1 is hidden.
        auto firstChannel = 0;

        for (int j = 0; j < i; ++j)
            firstChannel += std::max (0, channelsOf (j));

        const auto name = stemsModel.getTrackDisplayName (i);
        const auto colour =
            stemsLabelSet != nullptr ? stemsLabelSet->getColourForLabel (name, defaultColour, false) : defaultColour;
        auto row = std::make_unique<stemTrackHeader> (*this);
        row->init (i, firstChannel, name, colour, channelsOf (i), i == soloed, mixer.isTrackMuted (i));
        row->setHeightScale (stemsModel.getTrackHeightScale (i, 1.0));
        row->setColourStrip (colourStrips);
        addAndMakeVisible (*row);
        stemRows.push_back (std::move (row));
    }
}

// Without a mixer the present rows stay as they are; clearing them is left to
// playerSourceSwitched.
void AudioTrackHeader::rebuildFromAudioModel()
{
    if (const auto mixer = findStemMixer())
        rebuildStemRows (*mixer);
}

//==============================================================================
juce::Range<int> AudioTrackHeader::getRowsArea() const
{
    // Keeps up to 15 pixels at the top of the label free for the track's name and up to 12 at the
    // bottom. A label at y 0, 200 high, with borders of 1 gives a top of 16 and a length of 185 -
    // 12 - 2 = 171, so the range is 16 to 187. A label too low for this gives an empty range,
    // never a negative one.
    const auto label = nameLabel.getBounds();
    const auto border = nameLabel.getBorderSize();
    const auto top = label.getY() + std::min (label.getHeight(), 15) + border.getTop();
    const auto rest = label.getHeight() - std::min (label.getHeight(), 15);
    const auto available = rest - std::min (rest, 12) - border.getBottom() - border.getTop();
    return { top, top + std::max (0, available) };
}

void AudioTrackHeader::layoutStemRows()
{
    if (!stemsShown || stemRows.empty() || totalChannels <= 0 || findStemMixer() == nullptr)
        return;

    const auto label = nameLabel.getBounds();
    const auto border = nameLabel.getBorderSize();
    const auto inset = border.getLeft() + std::min (label.getWidth(), 2);
    const auto x = label.getX() + inset;
    const auto width = label.getWidth() - (inset + border.getRight());
    const auto area = getRowsArea();
    // Whole pixels per channel at scale 1; a length of 173 over 4 channels gives 43, and the last
    // row takes up the remainder. When there is less than one pixel per channel the rows keep
    // their old bounds.
    const auto unit = area.getLength() / totalChannels;

    if (unit <= 0)
        return;

    const auto heightOf = [] (const stemTrackHeader& row, double perChannel)
    { return juce::roundToInt (row.getNumChannels() * row.getHeightScale() * perChannel); };

    // Heights set while other stems were in view (one lane pulled high, then a small one hidden) can
    // leave the last row no room: the rows then share the header in the same proportions rather than
    // the high ones pushing the others out of it.
    auto above = 0;
    auto wanted = 0.0;

    for (const auto& row : stemRows)
    {
        above += row == stemRows.back() ? 0 : heightOf (*row, unit);
        wanted += row->getNumChannels() * row->getHeightScale();
    }

    // The last row is content with its own scaled height if that is below the minimum, so a row
    // made small on purpose doesn't trigger the shrinking.
    const auto lastNeeds = std::min (minRowHeight, heightOf (*stemRows.back(), unit));
    // Example with a length of 200 and two stereo stems at scales 3 and 1: the unit is 50, so the
    // first row alone wants 300. The wanted sum is 6 + 2 = 8, the unit becomes 200 / 8 = 25, and
    // the rows get 150 and 50.
    const auto rowUnit =
        area.getLength() - above < lastNeeds && wanted > 0.0 ? area.getLength() / wanted : (double) unit;
    auto y = area.getStart();

    for (size_t i = 0; i < stemRows.size(); ++i)
    {
        auto& row = *stemRows[i];
        const auto last = i + 1 == stemRows.size();
        // The last row ignores its scale and fills up to the end of the area, which also absorbs
        // the rounding of the rows above.
        const auto height = last ? area.getEnd() - y : heightOf (row, rowUnit);
        row.setBounds (x, y, std::max (0, width), std::max (0, height));
        y += height;
    }
}

void AudioTrackHeader::resized()
{
    // The rows are placed from the bounds of nameLabel, so the base class has its turn first.
    TrackHeader::resized();
    layoutStemRows();
}

void AudioTrackHeader::lookAndFeelChanged()
{
    TrackHeader::lookAndFeelChanged();

    // Stems that the scheme does not name take the theme's waveform colour: another theme's.
    if (!stemRows.empty())
        refreshColors();
}

void AudioTrackHeader::relayoutStemRows (bool colourStrip)
{
    // The flag is kept because later rebuilds create new rows, which have to start with the same
    // setting.
    colourStrips = colourStrip;

    for (const auto& row : stemRows)
        row->setColourStrip (colourStrip);

    resized();
}

void AudioTrackHeader::paint (juce::Graphics& g)
{
    TrackHeader::paint (g);

    if (!stemsShown || stemRows.empty())
        return;

    const auto lineColour = ThemeColours::find (nameLabel, ThemeColours::surface2).brighter (0.2f);
    const auto drop = juce::Colour (detail::audiotrackheader::dropLineColour);

    // dropIndex is a gap between rows: 0 lies above the first row and i + 1 below row i. The loop
    // below marks only bottom edges, so the gap above the first row needs its own line.
    if (dropIndex == 0)
    {
        const auto& first = *stemRows.front();
        g.setColour (drop);
        g.fillRect (first.getX(), first.getY(), first.getWidth(), 2);
    }

    for (size_t i = 0; i < stemRows.size(); ++i)
    {
        const auto& row = *stemRows[i];
        const auto dropHere = (int) i + 1 == dropIndex;
        g.setColour (dropHere ? drop : lineColour);
        const auto thickness = dropHere ? 2 : 1;
        g.fillRect (row.getX(), row.getBottom() - thickness, row.getWidth(), thickness);
    }

    const auto bottom = stemRows.back()->getBottom();
    g.setColour (ThemeColours::find (*this, ThemeColours::surface2));
    g.fillRect (0, bottom, getWidth(), std::max (0, getHeight() - bottom));
}

//==============================================================================
void AudioTrackHeader::refreshColors()
{
    // The colour is looked up by the text in the row's name label, not by the name in the stems
    // model; a name unknown to the label set gets the waveform colour.
    const auto defaultColour = ThemeColours::find (*this, ThemeColours::audioWaveform);

    for (const auto& row : stemRows)
    {
        const auto text = row->getNameLabel().getText();
        row->setColour (stemsLabelSet != nullptr ? stemsLabelSet->getColourForLabel (text, defaultColour, false)
                                                 : defaultColour);
    }

    waveformView.rebuildLaneColours();
    repaint();
}

void AudioTrackHeader::editLabelSet()
{
    // The stems' scheme belongs to no lane: the header itself re-colours (and re-orders) on Ok.
    MarkerLabelSetEditor::showLabelSetEditor (
        juce::translate (editorTitle), stemsLabelSet, nullptr, this, juce::translate (refreshOptionText),
        [safeThis = juce::Component::SafePointer<AudioTrackHeader> (this)] (int, bool refreshTicked, MarkerLabelSet*)
        {
            if (safeThis != nullptr)
                safeThis->labelSetEditorClosed (refreshTicked);
        },
        stemsLabelSetName);
}

void AudioTrackHeader::labelSetEditorClosed (bool refreshTicked)
{
    if (!refreshTicked)
        return;

    // Colours are refreshed whether or not the stems are in view, but sorting is only for visible
    // stems. The sort works on the stems model; the rows themselves are rebuilt in
    // stemTrackOrderChanged.
    refreshColors();

    if (stemsShown)
        refreshStemOrder();
}

void AudioTrackHeader::resetStemTrackHeights()
{
    if (!stemsShown)
        return;

    // Only stems with a row are reset; hidden ones keep their stored height. The scales go to the
    // model first because the rebuild reads them back from there.
    for (const auto& row : stemRows)
        stemsModel.setTrackHeightScale (row->getStemIndex(), 1.0);

    rebuildFromAudioModel();
    resized();
    waveformView.invalidateTiles();
}

void AudioTrackHeader::refreshStemOrder()
{
    if (stemsShown)
        stemsModel.sortTracksByLabel();
}

void AudioTrackHeader::renameStem (int stemIndex, const juce::String& newName)
{
    // An index out of range or an unchanged name ends here, before anything is written to the
    // model.
    if (stemIndex < 0 || stemIndex >= stemsModel.getNumTracks() || stemsModel.getTrackDisplayName (stemIndex) == newName)
        return;

    stemsModel.setTrackDisplayName (stemIndex, newName);
    refreshColors();
}

//==============================================================================
void AudioTrackHeader::resizeRows (stemTrackHeader& row, int step, bool fromTop)
{
    // Moves the border between two neighbouring rows by `step` pixels, downwards when positive.
    // `fromTop` picks the row's upper border, which the first row does not have; the last row's
    // lower border has no neighbour below, so there only the row itself changes.
    const auto found = std::find_if (stemRows.begin(), stemRows.end(), [&row] (const auto& r) { return r.get() == &row; });

    if (found == stemRows.end())
        return;

    const auto i = (size_t) std::distance (stemRows.begin(), found);

    if (fromTop && i == 0)
        return;

    auto* upper = fromTop ? stemRows[i - 1].get() : &row;
    auto* lower = fromTop ? &row : (i + 1 < stemRows.size() ? stemRows[i + 1].get() : nullptr);
    const auto e = upper->getHeight();
    const auto f = lower != nullptr ? lower->getHeight() : 0;

    // The upper row stops at the minimum: with a height of 40, a minimum of, say, 20 and a step of
    // -30, the step becomes -20.
    if (e + step < minRowHeight)
        step = minRowHeight - e;

    // The lower row stops at the minimum too, and the upper one takes the rest. With heights of 60
    // and 40, a step of 30 and a minimum of 20, they become 80 and 20: the sum stays 100 and the
    // lower row's bottom edge doesn't move.
    if (lower != nullptr && f - step < minRowHeight)
    {
        upper->setSize (upper->getWidth(), e + f - minRowHeight);
        lower->setBounds (lower->getBounds().withTrimmedTop (f - minRowHeight));
    }
    else
    {
        upper->setSize (upper->getWidth(), e + step);

        if (lower != nullptr)
            lower->setBounds (lower->getX(), lower->getY() + step, lower->getWidth(), std::max (0, f - step));
    }

    // Must be the same whole-pixel unit as in layoutStemRows, or the heights would change at the
    // next layout. A stereo row 150 high with a unit of 50 stores 1.5, which the layout turns back
    // into 150.
    const auto unit = totalChannels > 0 ? getRowsArea().getLength() / totalChannels : 0;

    if (unit <= 0)
        return;

    // Each row is stored, not just the two that changed: the layout may have shrunk the rows or
    // stretched the last one, so the old scales need not match the heights on screen. The divisor
    // is not zero, as rows exist only for stems with channels.
    for (const auto& r : stemRows)
    {
        const auto scale = (double) r->getHeight() / (r->getNumChannels() * unit);
        r->setHeightScale (scale);
        stemsModel.setTrackHeightScale (r->getStemIndex(), scale);
    }

    repaint();
    waveformView.invalidateTiles();
}

void AudioTrackHeader::beginRowDrag (stemTrackHeader& row)
{
    draggedRow = &row;
    // -1 stands for no target; a release before the pointer reaches a row then changes nothing.
    dropIndex = -1;
}

void AudioTrackHeader::updateDropIndex (juce::Point<int> position)
{
    if (draggedRow == nullptr)
        return;

    auto index = -1;

    if (stemsShown && getLocalBounds().contains (position))
    {
        for (size_t d = 0; d < stemRows.size(); ++d)
        {
            const auto bounds = stemRows[d]->getBounds();

            if (position.y >= bounds.getY() && position.y < bounds.getBottom())
            {
                // The lower half of a row means the gap below it. For row 1 from y 50 to 100, a
                // pointer at 60 gives 1 and one at 80 gives 2. Outside the header or the rows the
                // index stays -1, which cancels the drop.
                index = (int) d + (position.y > bounds.getY() + bounds.getHeight() / 2 ? 1 : 0);
                break;
            }
        }
    }

    if (index != dropIndex)
    {
        dropIndex = index;
        repaint();
    }
}

void AudioTrackHeader::dropDraggedRow()
{
    if (draggedRow != nullptr && dropIndex != -1)
    {
        const auto found = std::find_if (stemRows.begin(), stemRows.end(),
                                         [this] (const auto& r) { return r.get() == draggedRow; });

        if (found != stemRows.end())
        {
            const auto i = (int) std::distance (stemRows.begin(), found);

            if (dropIndex != i)
            {
                // The row is moved out of its slot first, so that erase removes an empty pointer
                // and not the component itself.
                auto moved = std::move (*found);
                stemRows.erase (found);

                // Taking the row out shifts the gaps below it up by one. Dragging A in A, B, C to
                // gap 2 gives index 1 after the erase, and so B, A, C.
                if (i < dropIndex)
                    --dropIndex;

                dropIndex = std::min (dropIndex, (int) stemRows.size());
                stemRows.insert (stemRows.begin() + dropIndex, std::move (moved));

                writeRowOrder();

                resized();
                waveformView.rebuildLaneColours();
            }
        }
    }

    draggedRow = nullptr;
    dropIndex = -1;
    repaint();
}

void AudioTrackHeader::writeRowOrder()
{
    // Every stem keeps a lane position of its own, hidden ones too: a song whose positions are not
    // each taken once opens in the order of the stems' scheme. The stems without a row keep their
    // places; the rows take the others in their new order.
    std::vector<int> lanes ((size_t) stemsModel.getNumTracks());
    // Example with four stems in the order 0, 1, 2, 3, where stem 1 has no row and the rows now
    // read 3, 0, 2: stem 1 keeps position 1, the rows fill the other places in turn, and the list
    // becomes 3, 1, 0, 2.
    std::iota (lanes.begin(), lanes.end(), 0);
    std::stable_sort (lanes.begin(), lanes.end(),
                      [this] (int a, int b) { return stemsModel.getTrackOrder (a) < stemsModel.getTrackOrder (b); });

    auto nextRow = stemRows.cbegin();

    for (auto& stem : lanes)
        if (findRow (stem) != nullptr && nextRow != stemRows.cend())
            stem = (*nextRow++)->getStemIndex();

    // The whole order is settled before the first write. Should a write lead to
    // stemTrackOrderChanged, which replaces the rows, this loop no longer depends on them.
    for (size_t position = 0; position < lanes.size(); ++position)
        stemsModel.setTrackOrder (lanes[position], (int) position);
}

//==============================================================================
void AudioTrackHeader::playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems)
{
    nameLabel.setJustificationType (usingStems ? juce::Justification::topLeft : juce::Justification::centredLeft);
    // Set before resized() below, because layoutStemRows does nothing while it is false.
    stemsShown = usingStems;

    const auto mixer = std::dynamic_pointer_cast<MultiMixer> (source);

    if (mixer != nullptr && usingStems)
    {
        rebuildStemRows (*mixer);
    }
    else
    {
        // Also reached when stems are announced with a source that is not a MultiMixer: there is
        // nothing to build rows from then.
        draggedRow = nullptr;
        dropIndex = -1;
        stemRows.clear();
        totalChannels = 0;
    }

    waveformView.rebuildLaneColours();
    resized();
    repaint();
}

void AudioTrackHeader::audioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, bool)
{
    // With the song's audio gone (another song opened, whose audio may never come) the player plays
    // nothing and switches to nothing without a word: the old song's stems leave with their audio.
    if (source == nullptr && (stemsShown || !stemRows.empty()))
        playerSourceSwitched (nullptr, false);
}

void AudioTrackHeader::stemTrackMuteChanged (int track, bool mute)
{
    // The button follows the model without a notification, so that showing the state doesn't act
    // like a click. A stem without a row has no button to update.
    if (auto* row = findRow (track))
        row->getMuteButton().setToggleState (mute, juce::dontSendNotification);

    // A solo made of the other stems' mutes alone, which the stems model does not hold, ends when
    // another stem sounds again.
    if (!mute && stemsModel.getSoloTrack() == -1)
        for (const auto& row : stemRows)
            if (row->getStemIndex() != track)
                row->getSoloButton().setToggleState (false, juce::dontSendNotification);
}

void AudioTrackHeader::stemTrackSoloChanged (int track, bool solo)
{
    // A new solo puts out every other row's "S", also one lit by a solo made of mutes alone, of
    // which the stems model announces no end.
    for (const auto& row : stemRows)
        if (row->getStemIndex() == track)
            row->getSoloButton().setToggleState (solo, juce::dontSendNotification);
        else if (solo)
            row->getSoloButton().setToggleState (false, juce::dontSendNotification);
}

void AudioTrackHeader::stemTrackOrderChanged()
{
    if (!stemsShown || findStemMixer() == nullptr)
        return;

    // Replaces the row components, so pointers to the old rows are invalid afterwards and a drag
    // in progress ends without effect.
    rebuildFromAudioModel();
    resized();
    waveformView.rebuildLaneColours();
}

void AudioTrackHeader::stemTrackIgnoredChanged (int, bool)
{
    // Hiding or showing a stem changes the set of rows and the channel sum, so it takes the same
    // full rebuild as a new order.
    stemTrackOrderChanged();
    repaint();
}
