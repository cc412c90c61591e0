/*
 * Checks which typed characters a number field keeps, and which selected rows of a list may be
 * deleted. The filter is first called directly over a table, then through a real juce::TextEditor,
 * where the editor's selection decides whether a minus may start the number.
 */
#include "ui/widgets/ExtListboxContentData.h"
#include "ui/widgets/NumericTextFilter.h"

#include <gtest/gtest.h>

TEST (NumericTextFilter, KeepsDigitsAndASignOnlyWhereANegativeNumberCanStart)
{
    struct Case
    {
        int minimum;
        const char* input;
        // A minus survives only when this is true and the minimum is negative: "-12" with minimum
        // -12 gives "-12" for a whole replacement but "12" for a partial one.
        bool replacesWholeText;
        const char* kept;
    };

    const Case cases[] = {
        { 0, "12a3", true, "123" },  { 0, "-12", true, "12" },          { -12, "-12", true, "-12" },
        { -12, "-12", false, "12" }, { 0, "\xd9\xa3 4.5", true, "45" }, // other scripts' digits, blanks and points are
                                                                        // not digits
        { 0, "", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        const NumericTextFilter filter (c.minimum, 127);
        EXPECT_EQ (filter.filter (juce::String::fromUTF8 (c.input), c.replacesWholeText), c.kept);
    }

    // In a field: an empty field, or a whole selection, is replaced; a caret inside the text is not.
    juce::TextEditor field;
    // The true hands the filter to the editor, which deletes it.
    field.setInputFilter (new NumericTextFilter (-12, 12), true);
    field.insertTextAtCaret ("-5");
    EXPECT_EQ (field.getText(), "-5");
    // The empty range puts the caret behind "-5", so the inserted "-1" loses its sign.
    field.setHighlightedRegion ({ 2, 2 });
    field.insertTextAtCaret ("-1");
    EXPECT_EQ (field.getText(), "-51");
    field.selectAll();
    field.insertTextAtCaret ("x-7");
    EXPECT_EQ (field.getText(), "-7");
}

TEST (ExtListboxContentData, DeletingEveryRowKeepsTheFirst)
{
    const auto rows = [] (std::initializer_list<int> list)
    {
        juce::SparseSet<int> set;
        for (auto row : list)
            set.addRange ({ row, row + 1 });
        return set;
    };

    struct Case
    {
        juce::SparseSet<int> selected;
        int numRows;
        juce::SparseSet<int> deleted;
    };

    // Row 0 is spared only if all rows are selected: {0, 1, 2} of 3 becomes {1, 2}, while {0, 2}
    // of 3 is deleted as it stands. A single row is therefore kept.
    const Case cases[] = {
        { rows ({ 0, 1, 2 }), 3, rows ({ 1, 2 }) },
        { rows ({ 0 }), 1, rows ({}) },
        { rows ({ 1, 2 }), 3, rows ({ 1, 2 }) },
        { rows ({ 0, 2 }), 3, rows ({ 0, 2 }) },
        { rows ({}), 0, rows ({}) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExtListboxContentData::rowsKeepingFirst (c.selected, c.numRows), c.deleted);
}
