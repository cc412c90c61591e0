/*
 * Builds the right-click menu of a marker lane, carries out the chosen item, answers the standard
 * editing commands and runs the marker edit dialog. createContextMenu picks its items by lane
 * kind; showContextMenu shows them asynchronously and passes the chosen id to handleMenuResult.
 * Label and marker items carry an index: it is added to the first id of a range when the menu is
 * built and subtracted again in handleMenuResult, so both sides must agree on the ranges. Menu and
 * keys end in the same copy, delete and paste methods, and both paste at mouseDownPosition. The
 * dialog lives in editorWindow and is reused while open.
 */
#include "ui/markers/MarkerTrack.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
#include "ui/markers/EditMarkerDialogWindow.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerLabFile.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLayout.h"

// The lane's context menu, editing commands, edit dialog and ".lab" export.

namespace detail
{
/** The lane kind a menu is built for: the work area's kind, or, for a lane it has not installed,
    the kind its name gives.
*/
static int menuLaneKind (const MarkerTrack& lane)
{
    if (lane.getLaneKind() >= 0)
        return lane.getLaneKind();

    static const std::pair<const char*, int> byName[] = {
        { "Time Signature", WorkAreaLayout::timeSignatureLane },
        { "Section", WorkAreaLayout::sectionLane },
        { "Chord", WorkAreaLayout::chordLane },
        { "Note", WorkAreaLayout::noteLane },
        { "Controller Message", WorkAreaLayout::controllerLane },
        { "Sub-section", WorkAreaLayout::subSectionLane },
        { "Lyrics", WorkAreaLayout::lyricLane },
    };
    // The whole name is compared, so "Section" does not match a lane named "Sub-section".
    for (const auto& [name, kind] : byName)
        if (lane.getKindName() == name)
            return kind;
    // No name matched. A negative kind counts as no kind in the test at the top, and
    // createContextMenu then falls through to its general items.
    return -1;
}

static bool isDevMode()
{
    // Either pointer can be missing; the lane then behaves as outside developer mode and the lab
    // file item is left out of the menu.
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    return settings != nullptr && settings->getDevMode() > 0;
}

/** Whether the work area's lane of a kind has something on its clipboard (this lane's own when it
    is that kind and stands outside a work area).
*/
static bool laneClipboardHasMarkers (const MarkerTrack& lane, int kind)
{
    // Inside a work area the question goes to the lane of the wanted kind, not to the asking one.
    // That is how a section lane can enable "Paste Chords to Section" from what was copied on the
    // chord lane.
    if (auto* workArea = lane.findParentComponentOfClass<WaveformWorkArea>())
    {
        if (auto* other = dynamic_cast<MarkerTrack*> (workArea->getLane (kind)))
            return !other->isClipboardEmpty();
        // There is no such lane, or it is not a MarkerTrack, so there is nothing to paste from.
        return false;
    }
    return menuLaneKind (lane) == kind && !lane.isClipboardEmpty();
}

static bool isPitchViewerShown (const MarkerTrack& lane)
{
    auto* workArea = lane.findParentComponentOfClass<WaveformWorkArea>();
    return workArea != nullptr && workArea->getViewMode() == WaveformWorkArea::pitchesMode;
}

/** Whether the application reports a command as enabled (false without a command manager or target). */
static bool isCommandEnabled (juce::CommandID commandID)
{
    auto* manager = TimelineCommands::getCommandManager();
    if (manager == nullptr)
        return false;

    // getTargetForCommand fills info from the target it finds, so the flags mean something only
    // after that call. The order of the two operands below must stay as it is.
    juce::ApplicationCommandInfo info (commandID);
    return manager->getTargetForCommand (commandID, info) != nullptr
           && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}
} // namespace detail

//==============================================================================
juce::PopupMenu MarkerTrack::createContextMenu()
{
    using Ids = MarkerMenuIds;
    // At most one of the flags below is true, since they all compare this one value. For an
    // unknown kind they are all false.
    const auto kind = detail::menuLaneKind (*this);
    const bool timeSignatureLane = kind == WorkAreaLayout::timeSignatureLane;
    const bool chordLane = kind == WorkAreaLayout::chordLane;
    const bool noteLane = kind == WorkAreaLayout::noteLane;
    const bool controllerLane = kind == WorkAreaLayout::controllerLane;
    const bool lyricLane = kind == WorkAreaLayout::lyricLane;
    const bool mainSectionLane = kind == WorkAreaLayout::sectionLane;
    const bool subSectionLane = kind == WorkAreaLayout::subSectionLane;

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);
    const bool current = hasCurrentMarker();

    // Select All selects without making a marker current: what acts on the selection is at hand
    // as long as there is one.
    const bool selected = current || !selection.empty();

    juce::PopupMenu menu;
    // A popup menu is a window of its own and not a child of the lane, so it has to be given the
    // lane's look explicitly.
    menu.setLookAndFeel (&getLookAndFeel());

    // These items end in replaceTextOfSelected, which needs a selection to work on; a current
    // marker alone is not enough here.
    if (!timeSignatureLane && !selection.empty() && !chordLane)
    {
        juce::PopupMenu labels;
        addLabelItemsToMenu (Ids::replaceWithLabel, labels);
        menu.addSubMenu (lyricLane ? TRANS ("Replace color with") : TRANS ("Replace text with"), labels);
    }

    // The two variants use different id ranges because the id is all that handleMenuResult gets:
    // one range inserts a copy at the pressed time, the other overwrites the text and colour of
    // the selection.
    const bool insertCopies = controllerLane || lyricLane || noteLane || timeSignatureLane;
    addExistingMarkerItems (menu, insertCopies ? Ids::insertCopyOfMarker : Ids::replaceFromMarker, insertCopies,
                            chordLane);

    if (chordLane)
    {
        menu.addItem (Ids::addChord, TRANS ("Add a Chord..."));
    }
    else if (controllerLane)
    {
        menu.addItem (Ids::addMidiMessage, TRANS ("Add a Midi Message..."), !current);
        menu.addItem (Ids::addOscMessage, TRANS ("Add an OSC Message..."), !current);
    }
    else
    {
        juce::PopupMenu labels;
        addLabelItemsToMenu (Ids::addWithLabel, labels);
        menu.addSubMenu (TRANS ("Add a") + " " + kindName + " " + TRANS ("marker"), labels);
    }

    menu.addItem (Ids::editProperties, TRANS ("Edit marker properties..."), selected);

    if (noteLane)
    {
        menu.addSeparator();
        menu.addItem (Ids::convertToBars, TRANS ("Convert selected markers to bars"), !selection.empty());
    }

    menu.addSeparator();
    // The time signature lane takes no part in the clipboard. handleMenuResult ignores these ids
    // for it as well, and getCommandInfo reports the matching key commands as inactive, so a
    // change here concerns all three places.
    if (!timeSignatureLane)
    {
        menu.addItem (Ids::cut, TRANS ("Cut"), selected);
        menu.addItem (Ids::copy, TRANS ("Copy"), selected);
        menu.addItem (Ids::pasteOver, TRANS ("Paste (over write) markers"), !isClipboardEmpty());
    }
    menu.addItem (Ids::del, TRANS ("Delete"), selected);
    menu.addSeparator();

    // Section lanes get these items too, because the section gives the range while the chords come
    // from another lane. The paste item therefore asks for the chord lane's clipboard, whichever
    // of the two lanes is showing the menu.
    if (chordLane || mainSectionLane)
    {
        juce::PopupMenu chords;
        chords.addItem (Ids::copyChordsInSection, TRANS ("Copy Chords in Section"));
        chords.addItem (Ids::pasteChordsToSection, TRANS ("Paste Chords to Section"),
                        detail::laneClipboardHasMarkers (*this, WorkAreaLayout::chordLane));
        chords.addItem (Ids::copyChordsToNamedSections, TRANS ("Copy Chords in Section to All Named Sections"));
        menu.addSubMenu (TRANS ("Copy/Paste Chords by Section"), chords);
    }

    if (noteLane || mainSectionLane)
    {
        juce::PopupMenu notes;
        notes.addItem (Ids::copyNotesInSection, TRANS ("Copy Notes in Section"));
        notes.addItem (Ids::pasteNotesToSection, TRANS ("Paste Notes to Section"),
                       detail::laneClipboardHasMarkers (*this, WorkAreaLayout::noteLane));
        notes.addItem (Ids::copyNotesToNamedSections, TRANS ("Copy Notes in Section to All Named Sections"));
        menu.addSubMenu (TRANS ("Copy/Paste Note Markers by Section"), notes);
    }

    if ((mainSectionLane || subSectionLane) && detail::isPitchViewerShown (*this))
    {
        juce::PopupMenu midi;
        // Unlike the chord and note items above, the MIDI paste items do not ask a lane's
        // clipboard: the command manager is asked whether the command with the same id is enabled.
        if (mainSectionLane)
        {
            midi.addItem (Ids::copyMidiInSection, TRANS ("Copy MIDI Notes in Section"));
            midi.addItem (Ids::pasteMidiToSection, TRANS ("Paste MIDI Notes to Section"),
                          detail::isCommandEnabled (Ids::pasteMidiToSection));
            midi.addItem (Ids::copyMidiToNamedSections, TRANS ("Copy MIDI Notes in Section to All Named Sections"));
            menu.addSubMenu (TRANS ("Copy/Paste MIDI Notes by Section"), midi);
        }
        else
        {
            midi.addItem (Ids::copyMidiInSubSection, TRANS ("Copy MIDI Notes in Sub-Section"));
            midi.addItem (Ids::pasteMidiToSubSection, TRANS ("Paste MIDI Notes to Sub-Section"),
                          detail::isCommandEnabled (Ids::pasteMidiToSubSection));
            midi.addItem (Ids::copyMidiToNamedSubSections,
                          TRANS ("Copy MIDI Notes in Sub-Section to All Named Sub-Sections"));
            menu.addSubMenu (TRANS ("Copy/Paste MIDI Notes by Sub-Section"), midi);
        }
    }

    menu.addSeparator();
    menu.addItem (Ids::deleteAll, TRANS ("Delete all markers"), getNumMarkers() > 1);

    if (!timeSignatureLane)
    {
        menu.addSeparator();
        menu.addItem (Ids::tidySelected, TRANS ("Tidy selected markers"), getNumMarkers() > 1);
    }

    if (chordLane)
    {
        menu.addItem (Ids::simplifySelectedChords, TRANS ("Simplify Selected Chords"));
        menu.addItem (Ids::simplifyChordsOptions, TRANS ("Simplify Chords Options..."));
    }
    else if (mainSectionLane || subSectionLane)
    {
        menu.addItem (Ids::zoomToFitSection, TRANS ("Zoom to fit Section"));
    }
    else if (noteLane)
    {
        menu.addItem (Ids::zoomToFitNotes, TRANS ("Zoom to fit Notes"), getNumMarkers() > 0);
    }

    if (detail::isDevMode())
        menu.addItem (Ids::saveToLabFile, TRANS ("Save to lab file"));

    return menu;
}

void MarkerTrack::showContextMenu()
{
    auto menu = createContextMenu();
    commandStatusChanged();

    // The items act on the markers of the song shown now. Another song may be shown by the time one
    // is chosen (playlist playback moves on when a song ends): its markers are left alone.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [lane = juce::WeakReference<MarkerTrack> (this), openedFor = SongJobGuard()] (int result)
                        {
                            // The result is 0 when the menu is dismissed without a choice. The
                            // lane may have been deleted while the menu was open, so the weak
                            // reference is tested before it is used. The guard is created together
                            // with the callback, which ties it to the song shown when the menu
                            // opened.
                            if (lane != nullptr && result != 0 && openedFor.isSongStillShown())
                                lane->handleMenuResult (result);
                        });
}

// Adds one item per label and returns the id after the last label considered. The id holds the
// label's position in the set, so a skipped label leaves a gap instead of shifting the rest: with
// firstId 100 and the labels "A", "*", "B" the items get 100 and 102, and subtracting 100 from the
// second gives index 2 again.
int MarkerTrack::addLabelItemsToMenu (int firstId, juce::PopupMenu& menu)
{
    const auto labels = labelSet != nullptr ? labelSet->getLabels (true) : juce::StringArray();
    // Ids beyond this limit would fall outside the range that handleMenuResult tests for and could
    // be taken for another item.
    const int count = std::min (labels.size(), MarkerMenuIds::maxLabelItems);

    for (int i = 0; i < count; ++i)
    {
        // The wildcard characters are dropped for display only; the item still refers to the
        // unchanged label. A label made of nothing else has no text left to show and is left out.
        const auto name = labels[i].removeCharacters ("*?").trim();
        if (name.isNotEmpty())
            menu.addItem (firstId + i, name);
    }

    return firstId + count;
}

// Lists each distinct marker text once, under the index of the first marker that has it. The
// markers "Am", "F", "Am" give items for index 0 and 1, and the third is skipped. The index is
// resolved again by getMarker when the item is chosen.
void MarkerTrack::addExistingMarkerItems (juce::PopupMenu& menu, int firstId, bool insertCopies, bool chordLane)
{
    juce::PopupMenu existing;
    juce::StringArray shown;

    // Ids of one range stop short of the next range.
    const int count = std::min (getNumMarkers(), MarkerMenuIds::maxMarkerItems);
    for (int i = 0; i < count; ++i)
    {
        auto text = getMarker (i)->markerText.get();
        // Chords are shown in a shorter spelling, "C:maj" as "Cmaj" and "N" as "NC". The
        // comparison below uses that spelling, so "C:maj" and "Cmaj" share one item. Choosing it
        // still takes the text stored in the marker, not the one shown.
        if (chordLane)
        {
            text = text.removeCharacters (":");
            if (text == "N")
                text = "NC";
        }

        if (text.isEmpty() || shown.contains (text))
            continue;

        shown.add (text);
        existing.addItem (firstId + i, text);
    }

    menu.addSubMenu (insertCopies ? TRANS ("Insert copy of existing marker") : TRANS ("Replace text from existing marker"),
                     existing, true);
}

// Carries out a menu choice. The index ranges are tested before the single ids, each from its
// first id up to but not including first id plus maximum, which matches the limits used when the
// menu was filled.
void MarkerTrack::handleMenuResult (int itemId)
{
    using Ids = MarkerMenuIds;
    // The position is that of the press that opened the menu, stored by mouseDown. It is kept in
    // pixels and turned into a time only now.
    const auto time = xToTime (mouseDownPosition.x);
    const bool timeSignatureLane = detail::menuLaneKind (*this) == WorkAreaLayout::timeSignatureLane;

    if (itemId >= Ids::addWithLabel && itemId < Ids::addWithLabel + Ids::maxLabelItems)
    {
        // The second argument is a label index here; the calls that have no label pass -1 instead
        // and may give a source marker.
        addMarker ((float) time, itemId - Ids::addWithLabel, -1, nullptr);
        return;
    }

    if (itemId >= Ids::replaceWithLabel && itemId < Ids::replaceWithLabel + Ids::maxLabelItems)
    {
        replaceTextOfSelected (itemId - Ids::replaceWithLabel);
        return;
    }

    if (itemId >= Ids::insertCopyOfMarker && itemId < Ids::insertCopyOfMarker + Ids::maxMarkerItems)
    {
        // The index dates from when the menu was built. If the lane has no marker there by now,
        // nothing is added.
        if (auto* source = getMarker (itemId - Ids::insertCopyOfMarker))
            addMarker ((float) time, -1, -1, source);
        return;
    }

    if (itemId >= Ids::replaceFromMarker && itemId < Ids::replaceFromMarker + Ids::maxMarkerItems)
    {
        if (auto* source = getMarker (itemId - Ids::replaceFromMarker))
        {
            // Both values are copied before the loop, because the source may itself be one of the
            // selected markers being written.
            const auto text = source->markerText.get();
            const auto colourText = source->markerColor.get().toString();

            // One transaction spans the whole loop, so a single undo restores text and colour of
            // all the selected markers. Without an undo manager the properties are still set, just
            // not recorded.
            if (undoManager != nullptr)
                undoManager->beginNewTransaction (TRANS ("Replace text"));

            std::vector<GenericMarker*> selection;
            getSelectedMarkers (selection);
            for (auto* marker : selection)
            {
                marker->state.setProperty (IDs::markerText, text, undoManager);
                marker->state.setProperty (IDs::markerColor, colourText, undoManager);
            }

            // Closes the step, so that the next edit is not undone together with this one.
            if (undoManager != nullptr)
                undoManager->beginNewTransaction();
        }
        return;
    }

    switch (itemId)
    {
        case Ids::addMarker:
            addMarker ((float) time, -1, -1, nullptr);
            break;

        case Ids::deleteSelection:
        case Ids::del:
            deleteSelectedMarkers();
            break;

        case Ids::editProperties:
        {
            std::vector<GenericMarker*> selection;
            getSelectedMarkers (selection);
            // The selection can have gone while the menu was open, in which case no dialog is
            // opened.
            if (!selection.empty())
                editMarkerInDialog (selection, 0);
            break;
        }

        case Ids::deleteAll:
            deleteAllMarkers();
            break;

        case Ids::copyMarkers:
        case Ids::copy:
            if (!timeSignatureLane)
                copySelectedMarkers();
            break;

        case Ids::cut:
            if (!timeSignatureLane)
            {
                // The copy has to come first: once the selected markers are deleted there is
                // nothing left to put on the clipboard.
                copySelectedMarkers();
                deleteSelectedMarkers();
            }
            break;

        case Ids::pasteOver:
        case Ids::paste:
            // These are the arguments that perform uses for the paste key; keep the two calls
            // alike, or menu and keyboard will paste differently.
            if (!timeSignatureLane)
                pasteMarkers ((float) time, true, TRANS ("Paste marker(s)"), -1.0f, false, true, false);
            break;

        case Ids::tidySelected:
        {
            // A lane can be set to follow the song's own grid instead of naming one. That
            // placeholder is replaced by the snapping of the beats model before tidying; without a
            // beats model it is passed on as it is.
            auto resolution = getSnapResolution();
            if (resolution == (int) SnappingValue::CurrentSetting && beats != nullptr)
                resolution = (int) beats->getSnapping();
            tidyUpTimings (resolution, true);
            break;
        }

        case Ids::saveToLabFile:
            exportLabFile ({}, getListTree(), detail::menuLaneKind (*this) == WorkAreaLayout::chordLane);
            break;

        case Ids::viewScrollingAtTime:
        case Ids::viewScrollingAtTime + 1:
        case Ids::zoomToFitSection:
        case Ids::zoomToFitNotes:
            // The id itself tells which view change is wanted, so it is passed on unchanged along
            // with the pressed time.
            TimelineCommands::applyViewScrolling (itemId, time);
            break;

        default:
            break;
    }
}

//==============================================================================
juce::ApplicationCommandTarget* MarkerTrack::getNextCommandTarget()
{
    // Commands that the lane does not handle travel on to the nearest parent component that is a
    // command target.
    return findFirstTargetParentComponent();
}

void MarkerTrack::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // An id listed here needs a branch in getCommandInfo, which gives its name, key and state, and
    // one in perform, which carries it out.
    commands.addArray ({ juce::StandardApplicationCommandIDs::cut, juce::StandardApplicationCommandIDs::copy,
                         juce::StandardApplicationCommandIDs::paste, juce::StandardApplicationCommandIDs::del,
                         juce::StandardApplicationCommandIDs::selectAll });
}

void MarkerTrack::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const bool timeSignatureLane = detail::menuLaneKind (*this) == WorkAreaLayout::timeSignatureLane;
    const auto editing = TRANS ("Editing");

    // Select All leaves no marker current, but Delete, Cut and Copy act on the selection.
    auto selected = hasCurrentMarker();
    for (auto* marker : objects)
        selected = selected || marker->selected;

    // A lane greyed out while its analysis runs (or its editor is open) is not edited by keys either.
    const auto editable = isEnabled();

    auto set = [&] (const juce::String& name, bool active, char key)
    {
        // setInfo writes the flags as a whole, so setActive has to follow it; the other way round
        // the disabled state would be wiped out. The command modifier is ctrl on Windows and the
        // command key on macOS.
        result.setInfo (name, {}, editing, 0);
        result.setActive (active);
        result.addDefaultKeypress (key, juce::ModifierKeys::commandModifier);
    };

    switch (commandID)
    {
        case juce::StandardApplicationCommandIDs::del:
            set (TRANS ("Delete"), editable && selected, 'd');
            break;
        case juce::StandardApplicationCommandIDs::cut:
            set (TRANS ("Cut"), editable && !timeSignatureLane && selected, 'x');
            break;
        case juce::StandardApplicationCommandIDs::copy:
            // Copy and Select All leave the markers unchanged, so unlike the other commands they
            // do not depend on the lane being enabled.
            set (TRANS ("Copy"), !timeSignatureLane && selected, 'c');
            break;
        case juce::StandardApplicationCommandIDs::paste:
            set (TRANS ("Paste"), editable && !timeSignatureLane && !isClipboardEmpty(), 'v');
            break;
        case juce::StandardApplicationCommandIDs::selectAll:
            set (TRANS ("Select All"), getNumMarkers() > 0, 'a');
            break;
        default:
            break;
    }
}

// Does not test again whether a command is allowed: JUCE checks the active flag from
// getCommandInfo before it calls this. Returning true ends the search for a target, while false
// lets the command go on to the next one.
bool MarkerTrack::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    using Ids = MarkerMenuIds;
    switch (info.commandID)
    {
        case juce::StandardApplicationCommandIDs::cut:
            copySelectedMarkers();
            deleteSelectedMarkers();
            return true;
        case juce::StandardApplicationCommandIDs::del:
            deleteSelectedMarkers();
            return true;
        case juce::StandardApplicationCommandIDs::copy:
            copySelectedMarkers();
            return true;
        case juce::StandardApplicationCommandIDs::paste:
            pasteMarkers ((float) xToTime (mouseDownPosition.x), true, TRANS ("Paste marker(s)"), -1.0f, false, true,
                          false);
            return true;
        case juce::StandardApplicationCommandIDs::selectAll:
            setAllMarkersSelected (true);
            return true;
        case Ids::copyChordsInSection:
        case Ids::copyChordsToNamedSections:
        case Ids::pasteChordsToSection:
        case Ids::copyNotesInSection:
        case Ids::copyNotesToNamedSections:
        case Ids::pasteNotesToSection:
            return true; // their menu path is the lane kind's
        default:
            return false;
    }
}

//==============================================================================
MarkerEditControl* MarkerTrack::editMarkerInDialog (const std::vector<GenericMarker*>& markers, int editFlags)
{
    // Returns the control now showing the markers, or null if there are no markers or no control
    // could be made.
    if (markers.empty())
        return nullptr;

    auto list = markers;

    // At most one editor is open per lane. A live one is brought forward and given the new
    // markers. One that is already closing may still exist, since its deletion is delayed, and is
    // dropped here to make room for a new window.
    if (editorWindow != nullptr)
    {
        auto* open = dynamic_cast<MarkerEditControl*> (editorWindow->getContentComponent());
        if (open != nullptr && !open->closing)
        {
            editorWindow->toFront (true);
            open->setMarkers (list, editFlags);
            return open;
        }
        deleteEditorWindow();
    }

    // CreateMarkerEditor hands over a raw pointer that the caller owns; it is wrapped at once so
    // that the early return below cannot leak it.
    std::unique_ptr<MarkerEditControl> control (CreateMarkerEditor (this));
    if (control == nullptr)
        return nullptr;

    control->setMarkers (list, editFlags);

    // A handler already installed by CreateMarkerEditor or setMarkers is left in place.
    if (control->onFinished == nullptr)
    {
        // Deleted once the popup's own call that closed it has returned.
        control->onFinished = [lane = juce::WeakReference<MarkerTrack> (this)] (bool)
        {
            if (lane == nullptr || lane->editorWindow == nullptr)
                return;

            // Hiding takes effect at once, so the user sees the window close, although it is
            // destroyed a message later.
            lane->editorWindow->setVisible (false);
            juce::MessageManager::callAsync (
                [lane, window = juce::Component::SafePointer<juce::Component> (lane->editorWindow.get())]
                {
                    // By the time the message arrives, the lane or the window may be gone, or
                    // editorWindow may hold a newer window. If the user closes the editor and
                    // opens it for another marker straight away, the old message must not take the
                    // new window down.
                    if (lane != nullptr && window != nullptr && lane->editorWindow.get() == window.getComponent())
                        lane->deleteEditorWindow();
                });
        };
    }

    // The first layout gives customizeMarkerEditor placed controls to work with. If it changed
    // something the layout is repeated, and the preferred size is read only after that.
    control->layoutControls();
    if (customizeMarkerEditor (control.get()))
        control->layoutControls();

    const auto size = control->getPreferredSize();
    control->setSize (size.x, size.y);

    // Kept because control is empty once it has been moved into the window.
    auto* raw = control.get();
    // editorWindow is handed to the constructor, and that member is where the other methods look
    // for the window.
    new EditMarkerDialogWindow (kindName, std::move (control), editorWindow);
    raw->getEditor().focusEditor (true);
    return raw;
}

MarkerEditControl* MarkerTrack::selectMarkerAtTime (double seconds)
{
    // A disabled lane neither changes its selection nor opens an editor.
    if (!isEnabled())
        return nullptr;

    selectMarkerAt (seconds);

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);
    return selection.empty() ? nullptr : editMarkerInDialog (selection, 0);
}

MarkerEditControl* MarkerTrack::CreateMarkerEditor (MarkerTrack* track)
{
    return new MarkerEditControl (track, 1, true, false, true, labelSet, nullptr, true);
}

void MarkerTrack::closeMarkerEditor()
{
    if (editorWindow == nullptr)
        return;

    // Closing the editor runs its onFinished handler, which may already get rid of the window. The
    // safe pointer becomes null in that case, and the comparison below also leaves a replacement
    // window alone.
    juce::Component::SafePointer<juce::Component> window (editorWindow.get());
    if (auto* control = dynamic_cast<MarkerEditControl*> (editorWindow->getContentComponent()); control != nullptr
                                                                                                 && !control->closing)
        control->closeEditor (false);

    // Deletes at once instead of waiting for the delayed message that onFinished posts; that
    // message then finds its window pointer null and does nothing.
    if (window != nullptr && editorWindow.get() == window.getComponent())
        deleteEditorWindow();
}

void MarkerTrack::deleteEditorWindow()
{
    editorWindow.reset();
}

MarkerEditControl* MarkerTrack::getMarkerEditor() const
{
    return editorWindow != nullptr ? dynamic_cast<MarkerEditControl*> (editorWindow->getContentComponent()) : nullptr;
}

//==============================================================================
void MarkerTrack::exportLabFile (const juce::String& path, const juce::ValueTree& list, bool chordLane)
{
    MarkerLabFile::exportLabFile (path, list, chordLane, getUserDialogs());
}

bool MarkerTrack::writeLabFile (const juce::String& path, const juce::ValueTree& list, bool chordLane)
{
    return MarkerLabFile::writeLabFile (path, list, chordLane);
}
