#pragma once

#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/TestAppContext.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/PaneResizeBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lyrevale::test
{
/** A synthetic mouse event on a component at a point in its own coordinates, pressed at another. */
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, int modifiers,
                             juce::Point<float> pressedAt, bool dragged);

/** Chooses `itemId` from the keyboard (down arrow to it, then return) in the pop-up menu opened last,
    which shows `menu`'s items. False when no menu window is open or `menu` has no such enabled item.
*/
bool chooseFromOpenMenu (const juce::PopupMenu& menu, int itemId);

/** The sum of the red, green and blue differences of two colours (0 to 3). */
float colourDistance (juce::Colour a, juce::Colour b);

/** Presses a resize bar, drags it by `distance` pixels along its axis and releases it, as the mouse would. */
void dragResizeBar (vrdn::PaneResizeBar& bar, int distance);

/** The application's models with a song's grid loaded, a view of it and the song's undo manager,
    drawn by the application's look-and-feel, with the song's analyses idle: what the timeline's
    components are built over.
*/
struct TimelineRig
{
    TimelineRig();
    ~TimelineRig();

    /** Loads an exact grid with one time signature per record (at its bar), as a saved song holds it. */
    void loadExactGrid (ExactBeatGrid::Ptr grid, double songLength, std::vector<TimeSignature> signatures = { {} });

    /** Loads bar lines without exact beats. */
    void loadBarList (const std::vector<double>& barTimes, double songLength,
                      std::vector<TimeSignature> signatures = { {} });

    /** Shows a range of the song (the whole song is its total range). */
    void show (double start, double length);

    /** The bar-line times of the installed grid. */
    std::vector<double> barLineTimes() const;

    /** How many steps the undo manager holds. */
    int numUndoSteps() const { return undo.getUndoDescriptions().size(); }

    AppLookAndFeel lookAndFeel;
    TestAppContext context;
    ApplicationModels models { context };
    juce::UndoManager undo;
    juce::ValueTree beatsTree { IDs::Beats };
    juce::ValueTree timeSigsTree { IDs::TimeSigs };
};
} // namespace lyrevale::test
