/*
 * Exercises a list whose rows can be reordered, first through its content data alone, then through
 * the components that show it. The tests share RowContent, whose rows are named by their starting
 * index, so order() turns the tree into a string that shows where each row went. Component tests
 * wrap the content in an ExtListboxDraggable and reach the rows through its list box. The menu and
 * real pointer tests also put the holder on the desktop and pump messages, since what they wait
 * for arrives through the window system.
 */
#include "support/TestEnvironment.h"
#include "ui/widgets/ExtListbox.h"
#include "ui/widgets/ExtListboxItem.h"

#include <gtest/gtest.h>

namespace
{
const juce::Identifier rowType { "Row" };
const juce::Identifier nameProperty { "name" };

/** Rows named "0" to "6" (or to one less than the number asked for). */
struct RowContent : ExtListboxContentData
{
    explicit RowContent (int numRows = 7)
    {
        displayProperty = nameProperty;
        tree = juce::ValueTree ("Rows");
        // Appending with a null undo manager leaves nothing to undo once the list is built, so the
        // first undo in a test reverts the move or deletion itself.
        for (int i = 0; i < numRows; ++i)
            tree.appendChild (juce::ValueTree (rowType, { { nameProperty, juce::String (i) } }), nullptr);
    }

    // The drop tests describe their source with this same string; a source described as
    // "songFiles" moves nothing.
    juce::var getDragSourceDescription() const override { return "rows"; }

    // As the lists that use it do: the row component draws the background, this only the name.
    void paintRowContent (int row, juce::Graphics& g, juce::Rectangle<int> area, ExtListboxItem&) override
    {
        g.setColour (juce::Colours::white);
        g.drawText (tree.getChild (row)[nameProperty].toString(), area.reduced (8, 0), juce::Justification::centredLeft,
                    true);
    }
};

juce::String order (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (const auto& child : tree)
        names.add (child[nameProperty].toString());
    return names.joinIntoString (",");
}

// Each row goes in as the half-open range from r to r + 1. Neighbours merge, so { 2, 3 } becomes
// the single range 2 to 4, while { 0, 6 } stays two ranges.
juce::SparseSet<int> rowsOf (std::initializer_list<int> rows)
{
    juce::SparseSet<int> set;
    for (auto r : rows)
        set.addRange ({ r, r + 1 });
    return set;
}
} // namespace

TEST (ExtListbox, MovesRowsAboveOrBelowTheTargetAsOneUndoableStep)
{
    // Rows and target are indices before the move; range holds the first and last index of the
    // moved rows afterwards, both inclusive. In the first case, taking out rows 2 and 3 leaves
    // 0,1,4,5,6 with row 5 at index 3, so the moved rows land at 3 and 4.
    struct Case
    {
        std::initializer_list<int> rows;
        int target;
        bool above;
        const char* order;
        std::pair<int, int> range;
    };
    // A target that is itself among the moved rows leaves the order as it was. Rows that lie apart
    // are gathered side by side in their old order: 0 and 6 moved above 3 end up at indices 2 and
    // 3.
    const Case cases[] = {
        { { 2, 3 }, 5, true, "0,1,4,2,3,5,6", { 3, 4 } },
        { { 5, 6 }, 2, true, "0,1,5,6,2,3,4", { 2, 3 } },
        { { 2, 3 }, 5, false, "0,1,4,5,2,3,6", { 4, 5 } },
        { { 5, 6 }, 2, false, "0,1,2,5,6,3,4", { 3, 4 } },
        { { 3 }, 3, true, "0,1,2,3,4,5,6", { 3, 3 } },
        { { 3 }, 3, false, "0,1,2,3,4,5,6", { 3, 3 } },
        { { 5, 6 }, 5, true, "0,1,2,3,4,5,6", { 5, 6 } },
        { { 0, 6 }, 3, true, "1,2,0,6,3,4,5", { 2, 3 } },
        { { 1, 2 }, 6, false, "0,3,4,5,6,1,2", { 5, 6 } },
        { { 2, 6 }, 5, true, "0,1,3,4,2,6,5", { 4, 5 } }, // rows on both sides of the target
    };

    for (const auto& c : cases)
    {
        RowContent content;
        // A deep copy is needed here, because a plain ValueTree copy shares its data and would
        // change along with the content.
        const auto before = content.tree.createCopy();
        const auto range = content.moveRows (rowsOf (c.rows), c.target, c.above);
        EXPECT_EQ (order (content.tree), c.order) << "target " << c.target << (c.above ? " above" : " below");
        EXPECT_EQ (range, c.range) << c.order;

        // A single undo must bring back all moved rows. If each row were moved in a transaction of
        // its own, the cases with two rows would come back only halfway.
        content.undoManager.undo();
        EXPECT_TRUE (content.tree.isEquivalentTo (before)) << "one undo restores the whole order";
        content.undoManager.redo();
        EXPECT_EQ (order (content.tree), c.order);
    }
}

TEST (ExtListbox, DeletesRowsAsOneUndoableStep)
{
    RowContent content;
    // The indices refer to the list before anything is removed. Removing 1, 2 and 5 one after the
    // other without allowing for the shift would leave 0,2,4,5,6 instead.
    auto rows = rowsOf ({ 1, 2, 5 });
    content.deleteRows (rows);
    EXPECT_EQ (order (content.tree), "0,3,4,6");
    EXPECT_EQ (content.undoManager.getUndoDescription(), "Delete song(s)");
    content.undoManager.undo();
    EXPECT_EQ (order (content.tree), "0,1,2,3,4,5,6");
}

TEST (ExtListbox, RowsDroppedOnARowMoveThereAndStaySelected)
{
    RowContent content;
    ExtListboxDraggable holder (&content);
    // Rows are 40 pixels high, so all seven fit. A list box only keeps components for rows in
    // view, and getComponentForRowNumber gives null for others.
    holder.setSize (300, 7 * 40);
    auto& list = holder.getListbox();
    list.selectRangeOfRows (2, 3);

    auto* target = dynamic_cast<ExtListboxItem*> (list.getComponentForRowNumber (5));
    ASSERT_NE (target, nullptr);

    // A drop from elsewhere, or under another description, only clears the indicators.
    juce::Component stranger;
    // The first source has the right description but the wrong component, the second the reverse,
    // so each condition is tested alone. Both still light the indicator on entering, which the
    // drop must put out.
    for (const auto& source : { juce::DragAndDropTarget::SourceDetails ("rows", &stranger, { 10, 5 }),
                                juce::DragAndDropTarget::SourceDetails ("songFiles", &list, { 10, 5 }) })
    {
        target->itemDragEnter (source);
        EXPECT_TRUE (target->dropAbove);
        target->itemDropped (source);
        EXPECT_FALSE (target->dropAbove || target->dropBelow);
        EXPECT_EQ (order (content.tree), "0,1,2,3,4,5,6");
    }

    // A y of 5 lies in the upper half of the 40 pixel row, so the rows go above row 5. They land
    // at 3 and 4, which is the half-open selection range 3 to 5.
    target->itemDropped (juce::DragAndDropTarget::SourceDetails ("rows", &list, { 10, 5 }));
    EXPECT_EQ (order (content.tree), "0,1,4,2,3,5,6");
    EXPECT_EQ (list.getSelectedRows().getTotalRange(), juce::Range<int> (3, 5));

    // Ctrl+Z undoes the move, Ctrl+Shift+Z redoes it; Ctrl+Alt+Z is the list box's own.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (order (content.tree), "0,1,2,3,4,5,6");
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_TRUE (list.keyPressed (
        juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (order (content.tree), "0,1,4,2,3,5,6");
    list.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0));
    EXPECT_EQ (order (content.tree), "0,1,4,2,3,5,6");
}

TEST (ExtListbox, RowsAreDrawnWithSelectionAndDropIndicator)
{
    RowContent content;
    ExtListboxDraggable holder (&content);
    holder.setSize (300, 7 * 40);
    auto& list = holder.getListbox();
    list.selectRow (1);

    auto* row1 = dynamic_cast<ExtListboxItem*> (list.getComponentForRowNumber (1));
    auto* row4 = dynamic_cast<ExtListboxItem*> (list.getComponentForRowNumber (4));
    ASSERT_NE (row1, nullptr);
    ASSERT_NE (row4, nullptr);
    EXPECT_TRUE (row1->isSelected);
    EXPECT_TRUE (row1->menuButton.isVisible());
    EXPECT_EQ (row1->menuButton.getButtonText(), "...");
    EXPECT_EQ (row1->contentArea.getWidth(), row1->getWidth() - 30);

    // A y of 30 lies in the lower half of the row, so the indicator is the one below. Nothing is
    // dropped, which keeps it lit for the snapshot.
    row4->itemDragMove (juce::DragAndDropTarget::SourceDetails ("rows", &list, { 10, 30 }));
    EXPECT_TRUE (row4->dropBelow);

    // Row 4 covers y 160 to 199, so the drop line is looked for in its last pixel line, 199. Rows
    // 1 and 3 are compared at the middle of their height, at the same x.
    const auto image = holder.createComponentSnapshot (holder.getLocalBounds());
    lyrevale::test::savePng (image, "ExtListbox.png");
    // The drop line is lime green.
    EXPECT_EQ (image.getPixelAt (100, 4 * 40 + 39), juce::Colour (0xff32cd32));
    EXPECT_NE (image.getPixelAt (100, 40 + 20), image.getPixelAt (100, 3 * 40 + 20)) << "a selected row is drawn apart";
}

// A right click on a row, or the row's "..." button, opens the list's menu where the pointer is, not
// at an edge of the whole list.
TEST (ExtListbox, TheMenuOpensAtThePointer)
{
    // The menu needs at least one item, as an empty PopupMenu opens no window to find.
    struct WithMenu : RowContent
    {
        void addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>&) override
        {
            menu.addItem (1, "Open Song");
            menu.addItem (2, "Play Song");
        }
    } content;
    ExtListboxDraggable holder (&content);
    holder.setBounds (100, 100, 300, 600);
    holder.addToDesktop (0);
    holder.setVisible (true);
    auto& list = holder.getListbox();
    list.selectRow (3);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    // JUCE keeps the class of its menu windows private, so the window is found among the desktop's
    // components by its runtime type name. The result is null while no menu is open.
    auto findMenuWindow = []() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i);
                c != nullptr && juce::String (typeid (*c).name()).contains ("MenuWindow"))
                return c;
        return nullptr;
    };

    // This is 150 pixels right of and 160 below the corner the holder was given, far enough from
    // its edges that a menu aligned to one of them would miss the 10 pixel tolerance.
    const juce::Point<int> pointer (250, 260);
    juce::Desktop::setMousePosition (pointer);
    // The move goes through the window system, so the menu may only be opened once the new
    // position is reported back.
    ASSERT_TRUE (
        lyrevale::test::pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == pointer; }, 5000));
    list.showPopupMenu();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return findMenuWindow() != nullptr; }, 5000));
    const auto menu = findMenuWindow()->getScreenBounds();
    EXPECT_LE (std::abs (menu.getX() - pointer.x), 10) << menu.toString();
    EXPECT_LE (std::abs (menu.getY() - pointer.y), 10) << menu.toString();

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return findMenuWindow() == nullptr; }, 5000));
}

// The real pointer, through the X server: the list sees the button held as the user holds it.
namespace
{
// True only if xdotool started, finished within 10 seconds and exited with 0. A missing tool
// therefore gives false, which the test below uses to skip itself.
bool pointer (const juce::StringArray& arguments)
{
    juce::ChildProcess xdotool;
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    return xdotool.start (command, 0) && xdotool.waitForProcessToFinish (10000) && xdotool.getExitCode() == 0;
}

bool pointerTo (juce::Point<int> screen)
{
    return pointer ({ "mousemove", juce::String (screen.x), juce::String (screen.y) });
}
} // namespace

// A row dragged to the foot of a long list and held there still: the list keeps scrolling on to its
// end, also while the pointer does not move.
TEST (ExtListboxRealPointer, ARowHeldAtTheFootOfALongListKeepsItScrolling)
{
    if (!pointer ({ "version" }))
        GTEST_SKIP() << "xdotool is needed to hold the pointer's button";

    RowContent content (200);
    ExtListboxDraggable holder (&content);
    holder.setBounds (100, 100, 300, 400);
    holder.addToDesktop (0);
    holder.setVisible (true);
    holder.toFront (true);
    auto& list = holder.getListbox();
    auto* viewport = list.getViewport();
    ASSERT_NE (viewport, nullptr);
    ASSERT_TRUE (
        lyrevale::test::pumpMessagesUntil ([&] { return holder.isShowing() && holder.getPeer() != nullptr; }, 5000));
    lyrevale::test::drainPostedMessages();

    const auto start = juce::Desktop::getMousePosition();
    const auto origin = holder.getScreenPosition();
    // 60 pixels down is the middle of row 1, which covers 40 to 79.
    const auto row1 = origin + juce::Point<int> (100, 60);
    ASSERT_TRUE (pointerTo (row1));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == row1; }, 5000));
    // However the test ends, the button goes up and the pointer back to where it was.
    struct Release
    {
        // A failed ASSERT returns from the test at once, so the clean-up sits in a destructor. The
        // object is made before the button goes down, and after the holder, so it runs while the
        // window still exists.
        ~Release()
        {
            pointer ({ "mouseup", "1" });
            pointerTo (whereItWas);
        }
        juce::Point<int> whereItWas;
    } release { start };
    ASSERT_TRUE (pointer ({ "mousedown", "1" }));
    // Seeing row 1 selected proves that the press has reached the row before the pointer starts to
    // move.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return list.isRowSelected (1); }, 5000));

    // Down the list in small steps, to 10 pixels above its foot, where it stays.
    for (int y = row1.y + 10; y < origin.y + 390; y += 30)
    {
        ASSERT_TRUE (pointerTo ({ row1.x, y }));
        lyrevale::test::drainPostedMessages();
    }
    ASSERT_TRUE (pointerTo ({ row1.x, origin.y + 390 }));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return holder.isDragAndDropActive(); }, 5000))
        << "the row is being dragged";

    // The furthest the view can scroll: 200 rows of 40 pixels make 8000, less a view of about 400,
    // so roughly 7600.
    const auto lastPosition = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    // The outcome is kept and only checked at the end, so that the button is released and the drag
    // image has faded even when the list stopped short.
    const auto reachedEnd =
        lyrevale::test::pumpMessagesUntil ([&] { return viewport->getViewPositionY() >= lastPosition; }, 20000);
    const auto reached = viewport->getViewPositionY();

    pointer ({ "mouseup", "1" });
    // The dragged image fades out on the desktop's animator, which must be done before the
    // display goes at the end of the run.
    lyrevale::test::pumpMessagesUntil (
        [&] { return !holder.isDragAndDropActive() && !juce::Desktop::getInstance().getAnimator().isAnimating(); },
        5000);
    lyrevale::test::drainPostedMessages();

    EXPECT_TRUE (reachedEnd) << "the list stopped at " << reached << " of " << lastPosition;
}
