/*
 * Edits the text and colour of one or more markers of a lane in a popup. setMarkers loads the
 * values and binds them to the two editors; from then on valueChanged writes each change straight
 * into the markers through the lane's undo manager. Ok and Cancel therefore both run closeEditor
 * and differ only in the flag passed on. Stepping and deleting work through the lane's selection
 * and load the popup anew. The edited markers are held as plain pointers, so forgetMarker has to
 * be called before one of them is destroyed.
 */
#include "ui/markers/MarkerEditControl.h"

#include "document/MarkerLabelSet.h"
#include "document/UserDialogs.h"
#include "document/ValueText.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/markers/GenericMarker.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerColorSwatchPicker.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/widgets/ColorEditorComponent.h"

#include <algorithm>

// A hook shared by all popups; while it is empty, the scheme button does nothing.
std::function<void (const juce::String&, std::shared_ptr<MarkerLabelSet>, MarkerTrack*, juce::Component&)>
    MarkerEditControl::showLabelSetEditor;

// The popup takes ownership of editorToUse. With null it builds a plain text editor and connects
// the escape and return keys; an editor passed in gets no key handlers here.
MarkerEditControl::MarkerEditControl (MarkerTrack* trackToUse, int numLinesToUse, bool withPreviousNext,
                                      bool withOkCancel, bool withChangeAll,
                                      std::shared_ptr<MarkerLabelSet> labelSetToUse, LabelTextEditor* editorToUse,
                                      bool withDelete)
    : track (trackToUse)
    , numLines (numLinesToUse)
    , showPreviousNext (withPreviousNext)
    , showOkCancel (withOkCancel)
    , showChangeAll (withChangeAll)
    , showDelete (withDelete)
    , editor (editorToUse)
    , labelSet (std::move (labelSetToUse))
    , loadTimer ([this]
                 {
                     // This ends the loading phase begun in setMarkers. A juce::Value can notify
                     // its listeners later, from the message loop, so the flag cannot simply be
                     // cleared at the end of setMarkers.
                     loading = false;
                     loadTimer.stopTimer();
                 })
{
    if (editor == nullptr)
    {
        editor = std::make_unique<LabelTextEditor> (labelSet, numLines);
        auto& field = editor->getTextEditor();
        field.onEscapeKey = [this] { closeEditor (true); };
        field.onReturnKey = [this]
        {
            // In a multi-line field the return key does not finish the edit.
            if (editor->getTextEditor().isMultiLine())
                return;

            // Whatever finishMarkerEdit records becomes an undo step apart from the typing before
            // it.
            beginNewTransaction();
            editor->finishMarkerEdit (currentIndex);
            closing = true;
            editor->editorClosing (false);
            if (onFinished != nullptr)
                onFinished (false);
        };
    }
    editor->setOwner (this);
    addAndMakeVisible (*editor);

    // The empty value is only a placeholder; setMarkers makes the colour editor refer to
    // colourValue.
    colourEditor = std::make_unique<ColorEditorComponent> (
        juce::Value(), juce::Colours::white, std::make_unique<MarkerColorSwatchPicker> (labelSet, 224), false, false);
    colourLabel.setText (TRANS ("Color:"), juce::dontSendNotification);
    colourLabel.attachToComponent (colourEditor.get(), true);
    addAndMakeVisible (*colourEditor);
    addAndMakeVisible (colourLabel);

    if (showChangeAll)
    {
        changeAllToggle.setButtonText (TRANS ("Change all with same text"));
        changeAllToggle.setToggleState (false, juce::dontSendNotification);
        addAndMakeVisible (changeAllToggle);
    }

    addLabelButton.setTooltip (TRANS ("Add the 'Text' and 'Color' to the list of defined marker labels. If an entry "
                                      "for 'Text' already exists, then its color will be updated."));
    addLabelButton.onClick = [this] { addCurrentLabelToScheme(); };
    schemeButton.setTooltip (TRANS ("Display the Label-Color scheme designer."));
    schemeButton.onClick = [this] { showSchemeEditor(); };
    addAndMakeVisible (addLabelButton);
    addAndMakeVisible (schemeButton);

    if (showPreviousNext)
    {
        previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
        nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
        previousButton.setTooltip (TRANS ("Edit the previous marker's properties [shift+ctrl+tab]"));
        nextButton.setTooltip (TRANS ("Edit the next marker's properties [ctrl+tab]"));
        // A click on these buttons leaves the keyboard focus where it is, so typing can go on in
        // the text field.
        previousButton.setWantsKeyboardFocus (false);
        nextButton.setWantsKeyboardFocus (false);
        previousButton.addShortcut (juce::KeyPress (juce::KeyPress::tabKey,
                                                    juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier,
                                                    0));
        nextButton.addShortcut (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0));
        previousButton.onClick = [this] { showPreviousMarker(); };
        nextButton.onClick = [this] { showNextMarker(); };
        addAndMakeVisible (previousButton);
        addAndMakeVisible (nextButton);
    }

    if (showDelete)
    {
        deleteButton.setButtonText (TRANS ("Delete"));
        deleteButton.setWantsKeyboardFocus (false);
        deleteButton.onClick = [this] { deleteSelectedMarkers(); };
        addAndMakeVisible (deleteButton);
    }

    if (showOkCancel)
    {
        okButton.setButtonText (TRANS ("Ok"));
        cancelButton.setButtonText (TRANS ("Cancel"));
        okButton.onClick = [this] { closeEditor (false); };
        cancelButton.onClick = [this] { closeEditor (true); };
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);
    }

    // The popup takes no focus itself but keeps tab traversal among its own children.
    setWantsKeyboardFocus (false);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // The size comes last: setting it runs layoutControls, which needs both editors to exist.
    const auto size = getPreferredSize();
    setSize (size.x, size.y);
}

MarkerEditControl::~MarkerEditControl()
{
    // The timer and the listeners go first, so that nothing calls back while the editors are being
    // destroyed.
    loadTimer.stopTimer();
    textValue.removeListener (this);
    colourValue.removeListener (this);
    colourEditor.reset();
    editor.reset();
}

juce::UndoManager* MarkerEditControl::getUndoManager() const
{
    return track != nullptr ? track->getUndoManager() : nullptr;
}

void MarkerEditControl::beginNewTransaction()
{
    if (auto* undoManager = getUndoManager())
        undoManager->beginNewTransaction();
}

//==============================================================================
juce::Point<int> MarkerEditControl::getPreferredSize()
{
    // A width of -1 means the editor has no preference: 320 is taken, which gives a popup of 340.
    // An editor that asks for 500 gives 520. The extra height of 136 is needed only when the
    // previous/next row and the Ok/Cancel row are both present.
    const auto editorSize = editor->getPreferredSize();
    const auto width = (editorSize.x == -1 ? 320 : editorSize.x) + 20;
    const auto height = editorSize.y + (showOkCancel && showPreviousNext ? 136 : 95);
    return { width, height };
}

void MarkerEditControl::layoutControls()
{
    // The rows are stacked from the top: text editor, colour row 10 pixels below it, then the
    // toggle and small buttons 39 pixels below the top of the colour row. Changes to these
    // distances have to be matched in getPreferredSize.
    const auto area = getLocalBounds();
    const int m = margin;
    const int x = area.getX(), y = area.getY();
    const int d = area.getWidth() - 2 * m;
    const int e = editor->getLabelWidth();
    const auto editorSize = editor->getPreferredSize();
    const int h = editorSize.y;

    editor->setBounds (x + m, y + m, editorSize.x == -1 ? std::max (d, 0) : editorSize.x, h);

    const int r = y + m + h + 10;
    // The 56 pixels taken off are two buttons of 24 with a gap of 4 before each, so the scheme
    // button ends exactly at the right margin.
    colourEditor->setBounds (x + m + e, r, d - e - 56, 24);
    addLabelButton.setBounds (colourEditor->getRight() + 4, r, 24, 24);
    schemeButton.setBounds (addLabelButton.getRight() + 4, r, 24, 24);

    const int t = r + 39;
    changeAllToggle.setBounds (25, t, std::min (d - e - 66, 150), 22);

    const int right = x + m + d;
    if (showPreviousNext)
    {
        nextButton.setBounds (right - 22, t, 22, 22);
        previousButton.setBounds (right - 44, t, 22, 22);
    }

    if (showDelete)
        deleteButton.setBounds (showPreviousNext ? previousButton.getX() - 90 : right - 50, t, 50, 22);

    if (showOkCancel)
    {
        // Ok and Cancel lie 35 pixels below the previous/next row, or 35 below the colour row when
        // there is none, which is why the popup can then be lower.
        const int o = (showPreviousNext ? t : r) + 35;
        okButton.setBounds (right - 150, o, 70, 30);
        cancelButton.setBounds (right - 70, o, 70, 30);
    }
}

void MarkerEditControl::resized()
{
    layoutControls();
}

void MarkerEditControl::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface0));
    g.setColour (ThemeColours::find (*this, ThemeColours::surface1));
    g.fillRect (getLocalBounds().reduced (5));
}

//==============================================================================
void MarkerEditControl::setMarkers (std::vector<GenericMarker*>& markersToEdit, int flags)
{
    // Callers must pass at least one marker. With an empty list in a release build the old values
    // stay and currentIndex becomes -1.
    jassert (!markersToEdit.empty());

    editFlags = flags;
    // Both the flag and the removed listeners keep the values filled in below from being written
    // back to the markers as edits.
    loading = true;
    textValue.removeListener (this);
    colourValue.removeListener (this);

    if (markersToEdit != markers)
    {
        markers = markersToEdit;

        // Edits of other markers are a step of their own, also when the popup is given them
        // without a press in the lane (which begins one).
        lastEditedValue = nullptr;
    }

    // With several markers the last one supplies the text and colour shown; an edit then goes to
    // all of them.
    if (auto* current = markers.empty() ? nullptr : markers.back())
    {
        colourValue = current->markerColor.get().toString();
        textValue = current->markerText.get();
        // Kept as the fallback for when the colour value is empty.
        colour = juce::Colour::fromString (colourValue.toString());
    }

    // From here the fields share their source with textValue and colourValue, so an edit in a
    // field arrives in valueChanged.
    editor->getTextValue().referTo (textValue);
    colourEditor->getValue().referTo (colourValue);
    colourEditor->setDefaultColour (colour);

    // valueChanged also checks that the toggle is enabled, so a tick left over from a single
    // marker has no effect on a larger selection.
    changeAllToggle.setEnabled (markers.size() == 1);

    currentIndex = markers.empty() || track == nullptr ? -1 : track->indexOfMarker (markers.back());

    if (markers.size() == 1 && track != nullptr)
    {
        // The markers have to be collected before the first edit, as their texts no longer match
        // afterwards. With three markers "Verse", retyping one as "Bridge" with the toggle on
        // changes all three. Trees are stored rather than pointers, since a marker may be deleted
        // meanwhile.
        sameTextTrees.clear();
        const auto text = markers.back()->markerText.get();
        for (int i = 0; i < track->getNumMarkers(); ++i)
            if (auto* marker = track->getMarker (i); marker != nullptr && marker->markerText.get() == text)
                sameTextTrees.push_back (marker->state);
    }

    if (editor->isShowing())
        editor->focusEditor (true);

    editor->setEditedMarkers (this, markers, editFlags);

    // The listeners return only after the editor has received its markers, so its own setup is not
    // taken for an edit.
    textValue.addListener (this);
    colourValue.addListener (this);

    if (onMarkersSet != nullptr)
        onMarkersSet (markers);

    // Runs once, after a millisecond, and lets valueChanged work again.
    loadTimer.startTimer (1);
    updateNavigationButtons();
}

void MarkerEditControl::valueChanged (juce::Value& value)
{
    // While editorHandlesValues is set, changes are not written to the markers here.
    if (loading || editorHandlesValues)
        return;

    juce::Value* changed = nullptr;
    // JUCE passes listeners a Value object of its own, so the field is found by comparing sources,
    // not addresses.
    if (value.refersToSameSourceAs (colourValue))
        changed = &colourValue;
    else if (value.refersToSameSourceAs (textValue))
        changed = &textValue;

    if (changed == nullptr)
        return;

    auto* undoManager = getUndoManager();

    // One undo step per field: the first edit, and every switch between text and colour, starts one.
    if (lastEditedValue != changed)
        beginNewTransaction();
    // Typing "ab", picking a colour and typing "c" thus gives three undo steps.
    lastEditedValue = changed;

    // The markers of the same text are looked up anew for every edit, so that only those still in
    // the lane are changed; the edited markers themselves are let go by forgetMarker.
    const auto changeAll = showChangeAll && changeAllToggle.isEnabled() && changeAllToggle.getToggleState();
    const auto targets = changeAll ? findLiveMarkers (sameTextTrees) : markers;
    bool widthFollowsText = false;

    for (auto* marker : targets)
    {
        if (changed == &textValue)
        {
            if (undoManager != nullptr)
                undoManager->setCurrentTransactionName ((track != nullptr ? track->getUndoKindName() : juce::String())
                                                        + " " + TRANS ("marker text"));

            auto text = textValue.toString();
            if (text.startsWith ("<") && text.endsWith (">"))
                text = {}; // a scheme entry's placeholder name carries only a colour

            // A failure in one marker is logged and the loop goes on with the others.
            try
            {
                marker->setText (text, undoManager);
            }
            catch (...)
            {
                juce::Logger::writeToLog ("Exception thrown and handled attempting to set marker text");
            }

            widthFollowsText = widthFollowsText || marker->widthFromText;
        }
        else
        {
            if (undoManager != nullptr)
                undoManager->setCurrentTransactionName (TRANS ("marker color"));

            const auto text = colourValue.toString();
            const auto newColour = text.isEmpty() ? colour : juce::Colour::fromString (text);
            // An unchanged colour is skipped, so it adds nothing to the undo history.
            if (marker->markerColor.get() != newColour)
                marker->markerColor.setValue (newColour, undoManager);
        }
    }

    if (track != nullptr)
    {
        // A new layout is needed only where a marker's width depends on its text; otherwise a
        // repaint is enough.
        if (widthFollowsText)
            track->setLayoutDirty (false, true);
        track->repaint();
    }
}

//==============================================================================
void MarkerEditControl::closeEditor (bool cancelled)
{
    // This runs on cancel as well: the edits are already in the markers, and nothing is rolled
    // back here.
    editor->finishMarkerEdit (currentIndex);
    // Set before the editor is told, so that forgetMarker does not start a second close when the
    // lane drops markers during this one.
    closing = true;

    // What the editor records on closing reaches the lane, which may take its edit window (and this
    // popup with it) down meanwhile.
    juce::Component::SafePointer<MarkerEditControl> safeThis (this);
    editor->editorClosing (cancelled);
    // The popup is gone, so no member may be touched any more, onFinished included.
    if (safeThis == nullptr)
        return;

    jassert (onFinished != nullptr);
    if (onFinished != nullptr)
        onFinished (cancelled);
}

bool MarkerEditControl::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        closeEditor (true);
    else if (key == juce::KeyPress::returnKey)
        closeEditor (false);

    // The key is reported as unhandled even after it closed the popup, so JUCE offers it to the
    // parent component too.
    return false;
}

void MarkerEditControl::showPreviousMarker()
{
    if (currentIndex > 0)
        stepTo (currentIndex - 1);
    else
        updateNavigationButtons();
}

void MarkerEditControl::showNextMarker()
{
    // From -1 this steps to the first marker, index 0, if the lane has one. At the last marker
    // only the buttons are refreshed.
    if (track != nullptr && currentIndex < track->getNumMarkers() - 1)
        stepTo (currentIndex + 1);
    else
        updateNavigationButtons();
}

void MarkerEditControl::stepTo (int newIndex)
{
    // The editor has to finish with the index of the marker being left, so this comes before
    // currentIndex changes.
    editor->finishMarkerEdit (currentIndex);
    currentIndex = newIndex;
    // Edits of the next marker must not join the undo step of the one just left.
    beginNewTransaction();
    loading = false;

    if (auto* marker = track->getMarker (currentIndex))
    {
        // What is edited next is read back from the lane's selection, and setMarkers works out
        // currentIndex again from it.
        track->selectOnlyMarker (marker);
        std::vector<GenericMarker*> selection;
        track->getSelectedMarkers (selection);
        if (!selection.empty())
        {
            track->scrollMarkerIntoView (selection.front());
            setMarkers (selection, editFlags);
        }
    }

    updateNavigationButtons();
}

void MarkerEditControl::updateNavigationButtons()
{
    if (!showPreviousNext)
        return;

    const int count = track != nullptr ? track->getNumMarkers() : 0;
    // An index of -1 leaves both buttons enabled; otherwise each is disabled at its end of the
    // lane.
    previousButton.setEnabled (currentIndex == -1 || currentIndex > 0);
    nextButton.setEnabled (currentIndex == -1 || currentIndex < count - 1);
}

void MarkerEditControl::deleteSelectedMarkers()
{
    if (track == nullptr)
        return;

    // The lane's selection is deleted, which need not be the markers shown here. It is copied now
    // because stepping to the next marker replaces it.
    std::vector<GenericMarker*> selection;
    track->getSelectedMarkers (selection);
    if (selection.empty())
        return;

    // Tells whether the popup is showing one of the markers about to go; if not, it can stay open.
    const bool showsDeleted = std::any_of (markers.begin(), markers.end(), [&] (GenericMarker* m)
                                           { return std::find (selection.begin(), selection.end(), m) != selection.end(); });
    const auto indexBefore = currentIndex;

    // A popup without previous/next (the time signature's, with Ok and Cancel) edits its one
    // marker: it does not move on to edit another in its place, it closes with the marker.
    if (showPreviousNext)
        showNextMarker();
    // In a lane of five markers, index 2 moves to 3, but index 4 stays where it is.
    const bool moved = currentIndex != indexBefore;

    juce::Component::SafePointer<MarkerEditControl> safeThis (this);
    track->deleteMarkers (selection);

    // Where "next" could not move (the lane's last marker), the popup would go on with a deleted
    // marker: it closes instead.
    if (safeThis != nullptr && showsDeleted && !moved)
    {
        // The lists are emptied first so that closing does not reach a deleted marker through
        // them.
        markers.clear();
        sameTextTrees.clear();
        currentIndex = -1;
        closeEditor (false);
    }
    else if (safeThis != nullptr)
    {
        // Deletion shifts the indices: after index 2 is deleted, the marker the popup moved to at
        // 3 is found at 2.
        currentIndex = track->indexOfMarker (markers.empty() ? nullptr : markers.back());
        updateNavigationButtons();
    }
}

std::vector<GenericMarker*> MarkerEditControl::findLiveMarkers (const std::vector<juce::ValueTree>& trees) const
{
    // Trees whose marker has left the lane simply drop out of the result. ValueTree's == compares
    // the shared underlying object, not the properties, so two markers with equal text are still
    // told apart.
    std::vector<GenericMarker*> live;
    if (track == nullptr)
        return live;

    for (const auto& tree : trees)
    {
        for (int i = 0; i < track->getNumMarkers(); ++i)
        {
            if (auto* marker = track->getMarker (i); marker != nullptr && marker->state == tree)
            {
                live.push_back (marker);
                break;
            }
        }
    }
    return live;
}

void MarkerEditControl::forgetMarker (GenericMarker* marker)
{
    if (marker == nullptr)
        return;

    // Reads the marker's state, so the marker must still be alive during this call.
    std::erase (sameTextTrees, marker->state);

    // A marker that is not being edited needs no more than the removal above.
    if (std::erase (markers, marker) == 0)
        return;

    // Without a marker left there is nothing to edit and the popup closes, unless a close is
    // already under way.
    if (markers.empty() && !closing)
    {
        currentIndex = -1;
        closeEditor (false);
    }
}

//==============================================================================
void MarkerEditControl::addCurrentLabelToScheme()
{
    if (labelSet == nullptr)
        return;

    const auto text = textValue.toString();
    const auto colourText = colourValue.toString();
    const auto entryColour = colourText.isEmpty() ? colour : juce::Colour::fromString (colourText);
    // The match may come from a wildcard entry, so the entry's name can differ from the text; a
    // negative index means none was found.
    const auto index = labelSet->findMatchingLabel (text);
    auto& dialogs = getUserDialogs();

    if (index < 0)
    {
        labelSet->setLabel (text, ValueText::colourToText (entryColour), false, 0);
        return;
    }

    juce::String name, storedColour;
    labelSet->getLabelName (index, name, storedColour);

    // For the text "Verse 2" and an entry "Verse*" the user chooses between recolouring the
    // wildcard entry and adding a separate one. If the text is itself "Verse*", the names are
    // equal and the plain question below is asked.
    if (name.containsChar ('*') && name != text)
    {
        const auto answer = dialogs.askYesNoCancel (
            TRANS ("Label with Wildcard Exists"),
            "The label matches an existing label via a wildcard, do you want to replace the existing entry for '"
                + name + "' or add a new entry? ",
            TRANS ("Replace"), TRANS ("Add"), TRANS ("Cancel"));

        // 1 is the first button, Replace, and 2 is Add; any other answer leaves the scheme as it
        // is.
        if (answer == 1)
            labelSet->setLabelColour (index, entryColour);
        else if (answer == 2)
            labelSet->setLabel (text, ValueText::colourToText (entryColour), false, 0);
        return;
    }

    // Replacing changes only the entry's colour; its name stays as stored.
    if (dialogs.askOkCancel (TRANS ("Label Exists"),
                             "Do you want to replace the existing entry for '" + name + "'? ", TRANS ("Replace"),
                             TRANS ("Cancel")))
        labelSet->setLabelColour (index, entryColour);
}

void MarkerEditControl::showSchemeEditor()
{
    if (showLabelSetEditor != nullptr)
        showLabelSetEditor ((track != nullptr ? track->getUndoKindName() : juce::String()) + " Label-Color Scheme Editor",
                            labelSet, track, schemeButton);
}
