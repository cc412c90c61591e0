#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string_view>
#include <vector>

/** The text form of one level of the song's section hierarchy (a "Level" tree of "Hierarchy").

    A level keeps its sections as three lists of text: the start times joined by commas ("Times"),
    the labels joined by vertical bars ("Labels", percent-encoded when "LabelsEncoding" is
    "percent-v1") and the colours joined by commas ("Colors", optional, possibly shorter).
    Reading checks the lists and says why a level cannot be used; writing always stores all three.
    Nothing here depends on the C locale.
*/
class SectionLevelCodec
{
public:
    /** One section of a level. */
    struct Section
    {
        float startTime = 0.0f;
        juce::String label;
        std::optional<juce::String>
            colourText; // in the stored colour text form; none when the level has no colour for it
    };

    /** A level as read: its sections, or the reason it was rejected. */
    struct Decoded
    {
        std::vector<Section> sections;
        bool hasColours = false; // false for a level fresh from the analysis (no "Colors" text)
        int numTimeFields = 0, numLabelFields = 0, numColourFields = 0;
        juce::String rejection; // empty when the level can be used

        bool isValid() const noexcept { return rejection.isEmpty(); }
    };

    /** Reads a level; an invalid tree stands for a level that does not exist. */
    static Decoded decode (const juce::ValueTree& level);

    /** Writes the start times, labels and colours of a list of "Marker" trees into a level, through
        the undo manager when one is given: "Times", "Labels", then "LabelsEncoding" (set when a label
        needed encoding, else removed), then "Colors".
    */
    static void encode (const juce::ValueTree& markers, juce::ValueTree& level, juce::UndoManager* undo = nullptr);

    /** A label that contains "%" or "|" with every "%" replaced by "%25", then every "|" by "%7C";
        any other label unchanged.
    */
    static juce::String encodeLabel (const juce::String& label);

    /** Reverses encodeLabel: every "%7C" becomes "|", then every "%25" becomes "%". */
    static juce::String decodeLabel (const juce::String& label);

    /** A start time as stored: six significant digits, trailing zeros dropped, exponent form for
        very large or small values (12.5, 83.2727, 1234.57, 1.23457e+06).
    */
    static juce::String formatTime (float seconds);

    enum class TimeField
    {
        valid,
        invalid,   // no number at the start of the field
        outOfRange // beyond what a 32-bit float holds
    };

    /** Reads the number at the start of a field (leading white space skipped, the rest after the
        number ignored).
    */
    static TimeField parseTime (std::string_view field, float& seconds);

    /** The level's "Id" as text, or "missing" when the level or its "Id" does not exist. */
    static juce::String describeLevelId (const juce::ValueTree& level);

    /** The log line that reports a rejected level. */
    static juce::String describeRejection (int levelIndex, const juce::ValueTree& level, const Decoded& decoded);

    static constexpr const char* percentEncoding = "percent-v1";
};
