#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

class GenericMarker;
class MarkerEditControl;

/** What the marker edit popup (MarkerEditControl) asks of the text editor it hosts: the plain label
    editor, or a lane's own (chord, time signature, controller message, lyric). Message thread only.
*/
class LabelTextEditorInterface
{
public:
    virtual ~LabelTextEditorInterface() = default;

    /** The value that holds the edited label text; the popup makes it refer to its own text value. */
    virtual juce::Value& getTextValue() = 0;

    /** The height in pixels the editor needs. */
    virtual int getEditorHeight() = 0;

    /** The size the popup lays the editor out at (x the width, y the height); a width of -1 means as
        wide as the popup allows.
    */
    virtual juce::Point<int> getPreferredSize() = 0;

    /** The width of the caption column, behind which the popup aligns its colour row. */
    virtual int getLabelWidth() = 0;

    /** Called when the popup shows markers: selects the whole text and, with grabFocus, takes the
        keyboard focus.
    */
    virtual void focusEditor (bool grabFocus) = 0;

    virtual void setNumLines (int numLines) = 0;

    /** The popup hands over itself and the markers it now edits, with its edit flags. */
    virtual void setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers, int editFlags) = 0;

    /** The popup is closing (cancelled or accepted); the answer is not used by the popup. */
    virtual bool editorClosing (bool cancelled) = 0;

    /** The popup leaves the marker at that index of its lane (navigation or close); -1 when the
        marker was not in the lane.
    */
    virtual void finishMarkerEdit (int markerIndex) = 0;
};
