/*
 * Asks for a bar count or a fixed tempo and rewrites the bars inside the transport's loop region.
 * ShowBarEditorForLoopedRegions puts the editor into a floating window reached through the
 * caller's holder slot. OK, Cancel and closing the window all end in the editor's onClose, which
 * leads to onBarEditorClosed; that checks the song and the loop, edits the beats model as one undo
 * step and then empties the slot. The last confirmed bar count is shared by all editors and is the
 * value the next one opens with.
 */
#include "ui/workspace/BarEditorInLoopRegion.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "models/BeatsDataModel.h"

#include <cmath>
#include <limits>

namespace bar_editor_detail
{
// Remembered for the run only, as a habit of the session rather than a setting.
int lastConfirmedBars = 8;

// Makes a whole-number slider with draggable buttons and an editable text box. The text function
// keeps a reference to the slider, which is fine because the slider itself owns that function.
void styleCountSlider (juce::Slider& slider, double minimum, double maximum, int textBoxWidth)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    slider.setRange (minimum, maximum, 1.0);
    slider.setNumDecimalPlacesToDisplay (0);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, textBoxWidth, 22);

    // A text with no number in front ("abc", an emptied box) would read as 0 and so as the lowest
    // value, and a tempo typed by mistake would switch the editor to that tempo: it keeps the value.
    slider.valueFromTextFunction = [&slider] (const juce::String& text)
    {
        auto number = text.trim();

        // A plus sign is not among the characters accepted below, so "+120" would otherwise count
        // as having no number and leave the value unchanged.
        while (number.startsWithChar ('+'))
            number = number.substring (1).trimStart();

        number = number.initialSectionContainingOnly ("0123456789.,-");
        // Text after the number is ignored, so "120 bpm" gives 120. A lone "-" has no digit and
        // keeps the current value.
        return number.containsAnyOf ("0123456789") ? number.getDoubleValue() : slider.getValue();
    };
}

// The loop keeps its edges as floats, which late in a long song lie tens of microseconds off the
// bar line they were snapped to: a time-signature change that close to an edge is on the edge, not
// inside the loop.
juce::Range<double> withinEdgePrecision (juce::Range<double> range, juce::Range<float> loop)
{
    // The edge further from zero has the coarser float spacing, so its step covers both edges. For
    // a loop from 300 to 310 seconds the step is about 0.00003 seconds, and the range is narrowed
    // by that much at each end.
    const auto edge = std::max (std::abs (loop.getStart()), std::abs (loop.getEnd()));
    const auto precision = (double) (std::nextafter (edge, std::numeric_limits<float>::infinity()) - edge);

    // Narrowing a range this short would leave nothing of it, so it is returned as it is.
    if (range.getLength() <= 2.0 * precision)
        return range;

    return { range.getStart() + precision, range.getEnd() - precision };
}

template<typename Model>
Model* findModel()
{
    // The result is null when there is no application context, so callers check it before use.
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}
} // namespace bar_editor_detail

BarEditorInLoopRegion::BarEditorInLoopRegion (int bars, float tempo)
{
    addAndMakeVisible (group);

    fixedBpmToggle.setTooltip ("Compute new bar lines and beats using a fixed bpm");
    barCountToggle.setTooltip ("Use a specified number of bars between two time signatures. This is only enabled "
                               "when there is another time signature after this one.");
    // The shared group id makes the two toggles exclusive: switching one on switches the other
    // off, which sliderValueChanged relies on.
    fixedBpmToggle.setRadioGroupId (1234);
    barCountToggle.setRadioGroupId (1234);
    barCountToggle.setToggleState (true, juce::dontSendNotification);

    bar_editor_detail::styleCountSlider (tempoSlider, 40.0, 250.0, 34);
    bar_editor_detail::styleCountSlider (barCountSlider, 1.0, 1000.0, 60);
    barCountSlider.setValue (bars, juce::dontSendNotification);
    // The cast drops the fraction, so a tempo of 127.8 is shown as 127; the slider's range then
    // limits it to 40 to 250. The listeners are added only after both values are set, so filling
    // them in does not change the selected toggle.
    tempoSlider.setValue ((double) (int) tempo, juce::dontSendNotification);
    tempoSlider.addListener (this);
    barCountSlider.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &barCountToggle, &barCountSlider, &fixedBpmToggle,
                                                                 &tempoSlider, &okButton, &cancelButton })
        addAndMakeVisible (child);

    okButton.onClick = [this]
    {
        // Stored before onClose, because that call ends with the window being released and the
        // editor must not be touched afterwards. The count is remembered whichever toggle is on,
        // and also when the edit is then refused.
        bar_editor_detail::lastConfirmedBars = getBarCount();
        if (onClose != nullptr)
            onClose (false);
    };
    cancelButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose (true);
    };

    setSize (250, 135);
}

BarEditorInLoopRegion::~BarEditorInLoopRegion()
{
    tempoSlider.removeListener (this);
    barCountSlider.removeListener (this);
}

int BarEditorInLoopRegion::getLastConfirmedBars()
{
    return bar_editor_detail::lastConfirmedBars;
}

// Moving a slider selects the option it belongs to, so the user need not click the toggle as well.
void BarEditorInLoopRegion::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &tempoSlider)
    {
        const auto* beats = bar_editor_detail::findModel<BeatsDataModel>();
        // A tempo equal to the song's rounded average leaves the selection alone: with an average
        // of 119.6, choosing 120 changes nothing while 121 selects the fixed tempo. Without a
        // beats model the average counts as 0, which the slider cannot reach, so any change
        // selects it.
        const auto averageBpm = beats != nullptr ? juce::roundToInt (beats->getAvgBpm()) : 0;
        if (juce::roundToInt (tempoSlider.getValue()) != averageBpm)
            fixedBpmToggle.setToggleState (true, juce::dontSendNotification);
    }
    else if (slider == &barCountSlider)
    {
        barCountToggle.setToggleState (true, juce::dontSendNotification);
    }
}

void BarEditorInLoopRegion::resized()
{
    auto area = getLocalBounds().reduced (5);
    // With OK hidden no button strip is cut off and the group fills the area. At the default 250
    // by 135 the strip leaves the group 240 by 80.
    if (okButton.isVisible())
    {
        auto strip = area.removeFromBottom (std::min (45, area.getHeight()));
        strip = strip.withTrimmedTop (10).withTrimmedBottom (5);
        cancelButton.setBounds (strip.removeFromRight (70));
        // Takes 80 pixels and gives 10 back as the gap, so both buttons are 70 wide.
        okButton.setBounds (strip.removeFromRight (80).withTrimmedRight (10));
    }
    group.setBounds (area);

    // The rows sit inside the group's outline, below its (empty) title line.
    barCountToggle.setBounds (14, 18, 144, 24);
    barCountSlider.setBounds (158, 18, 60, 24);
    fixedBpmToggle.setBounds (14, 47, 144, 24);
    tempoSlider.setBounds (158, 47, 60, 24);
}

void BarEditorInLoopRegion::ShowBarEditorForLoopedRegions (FloatingToolWindow::OwnerSlot& holder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* beats = bar_editor_detail::findModel<BeatsDataModel>();
    auto* transport = bar_editor_detail::findModel<TransportModel>();
    if (beats == nullptr || transport == nullptr)
        return;

    // The suggested tempo is the one at the start of the loop.
    const auto tempo = beats->getBpmAt ((double) transport->loopInnerRegion.get().getStart());
    auto content = std::make_unique<BarEditorInLoopRegion> (getLastConfirmedBars(), tempo);
    // The slot is captured by reference, so it has to outlive the editor.
    content->onClose = [&holder] (bool cancelled) { onBarEditorClosed (holder, cancelled); };

    // The plain pointer and the size are taken before content is moved into the window; afterwards
    // content is null. The close callback below uses the pointer to treat closing the window as
    // Cancel.
    auto* editor = content.get();
    const auto width = content->getWidth() + 4;
    const auto height = content->getHeight() + 28;
    new FloatingToolWindow (
        windowTitle, IDs::BarRegionEditorPosition.toString(), std::move (content), holder, false, width, height, width,
        height, width, height, false,
        [editor]
        {
            if (editor->onClose != nullptr)
                editor->onClose (true);
        },
        true, true, true, false, std::nullopt);
}

// Every way of closing the editor arrives here. The edit needs a confirmation, this editor in the
// slot and both models; if one is lacking, the slot is just emptied.
void BarEditorInLoopRegion::onBarEditorClosed (FloatingToolWindow::OwnerSlot& holder, bool cancelled)
{
    auto* editor = holder != nullptr ? dynamic_cast<BarEditorInLoopRegion*> (holder->getContentComponent()) : nullptr;
    auto* beats = bar_editor_detail::findModel<BeatsDataModel>();
    auto* transport = bar_editor_detail::findModel<TransportModel>();
    auto* context = AppContext::getInstance();

    if (!cancelled && editor != nullptr && beats != nullptr && transport != nullptr && context != nullptr)
    {
        // The loop is read now, not when the editor opened: if it was moved meanwhile, the new
        // region is edited, although the suggested tempo came from the old one.
        const auto loop = transport->loopInnerRegion.get();
        // An end before the start is raised to the start, which gives an empty range instead of a
        // reversed one.
        const auto range =
            juce::Range<double> ((double) loop.getStart(), (double) std::max (loop.getStart(), loop.getEnd()));

        // The bars and tempo were chosen for the loop of the song shown when the editor opened. Another
        // song may be shown by now (playlist playback moves on when a song ends): it keeps its bars.
        if (!editor->openedFor.isSongStillShown())
        {
            context->getUserDialogs().showNotice (
                TRANS (windowTitle),
                TRANS ("The song shown changed while its bars were being modified; the bars were left as they "
                       "were."),
                TRANS ("OK"));
        }
        else if (beats->crossesTimeSignatureChange (bar_editor_detail::withinEdgePrecision (range, loop)))
        {
            context->getUserDialogs().showInformation (
                TRANS (windowTitle),
                TRANS ("The current loop region includes a Time Signature change. Please select a region that "
                       "doesn't include a Time Signature."),
                {});
        }
        else
        {
            // There may be no undo manager, so it is checked before each transaction call and
            // handed to the model as it is.
            auto* undo = context->getShownSongUndoManager();
            if (undo != nullptr)
                undo->beginNewTransaction ("Modify Bars in Loop Region");
            // The edit gets the full loop range; the narrowed one serves only the time-signature
            // check above.
            if (editor->usesNumberOfBars())
                beats->setBarCountInRange (range, editor->getBarCount(), undo, true);
            else
                beats->setTempoSegment (range, (float) editor->getTempo(), true, undo, true);
            // Starts a fresh transaction so that later edits do not join this undo step.
            if (undo != nullptr)
                undo->beginNewTransaction();
        }
    }

    // Done last and on every path, refusals included, because editor points into the window that
    // the slot releases here.
    holder.reset();
}
