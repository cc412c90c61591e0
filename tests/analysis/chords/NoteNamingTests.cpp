#include "analysis/chords/NoteNaming.h"

#include <gtest/gtest.h>

TEST (NoteNaming, FrequencyNoteNames)
{
    struct Case
    {
        float hz, reference;
        const char* name;
    };
    const Case cases[] = {
        { 440.0f, 440.0f, "A4" },   { 32.7032f, 440.0f, "C1" }, { 4186.01f, 440.0f, "C8" },
        { 277.18f, 440.0f, "Db4" }, { 8.1758f, 440.0f, "C-1" }, { 452.9f, 440.0f, "Bb4" }, // 50 cents up rounds away
        { 446.0f, 446.0f, "A4" },   { 27.5f, 440.0f, "A0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (frequencyNoteName (c.hz, c.reference), c.name) << c.hz;
}
