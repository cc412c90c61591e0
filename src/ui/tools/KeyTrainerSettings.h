#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class KeyTrainerDataModel;

/** What the "Key Trainer Settings" dialog checks before it closes with OK, and what its OK stores. */
struct KeyTrainerSettings
{
    static constexpr const char* invalidKeyTitle = "Invalid Key Entered";

    /** The warning for a field of the sequence that is not a key name. */
    static juce::String invalidKeyMessage (const juce::String& token);

    /** The warning that keeps the dialog open, or nothing when the text is a valid key sequence.
        A text without any key is told so in the model's own words.
    */
    static std::optional<juce::String> findProblem (const KeyTrainerDataModel& model, const juce::String& text);

    /** Stores what the dialog closed with: the two repeat counts, the predefined sequence's id (0
        once the text differs from that sequence built from the song's key) and, when valid, the text.
    */
    static void store (KeyTrainerDataModel& model, int keyRepeats, int sequenceRepeats, const juce::String& text,
                       int predefinedId);
};
