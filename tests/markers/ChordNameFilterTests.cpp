#include "ui/markers/ChordNameFilter.h"

#include <gtest/gtest.h>

TEST (ChordNameFilter, RestrictsTheFirstCharactersAndTheLength)
{
    const ChordNameFilter filter ("ABCDEFGN-?", 10);

    struct Case
    {
        const char* input;
        int textLength, highlighted;
        const char* kept;
    };

    const Case cases[] = {
        { "am7", 0, 0, "A" },              // into an empty field: upper case, allowed characters only
        { "hello", 5, 5, "E" },            // replacing the whole text
        { "n.c.", 0, 0, "NC" },
        { ":min7/b3", 1, 0, ":min7/b3" },  // after the first character typing is free
        { "maj7(b9,#11)", 2, 0, "maj7(b9," }, // ... but the field holds 10 characters
        { "7", 10, 0, "" },
        { "7", 10, 3, "7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (filter.filter (c.input, c.textLength, c.highlighted), juce::String (c.kept)) << c.input;

    EXPECT_EQ (ChordNameFilter ("ABC", 0).filter ("a long text", 40, 0), "a long text") << "no length limit";
}
