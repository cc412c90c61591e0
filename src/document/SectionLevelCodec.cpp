/*
 * Turns one hierarchy level's delimited text properties into a list of sections and back. Decoding
 * splits the three texts, compares the number of times and labels, parses the times and stops at
 * the first fault with a reason in the result. Encoding walks the markers once and extends the
 * three texts in step, so that the entries at one position belong to the same section. Label
 * escaping is recorded in a property of its own, which decoding consults before it unescapes
 * anything.
 */
#include "document/SectionLevelCodec.h"

#include "document/Identifiers.h"
#include "document/SplitAtDelimiter.h"
#include "document/ValueText.h"

#include <charconv>
#include <cmath>

namespace detail
{
// Empty text means no entries for times and colours. For labels it goes on to the split, since a
// level with a single section may hold one empty label.
std::vector<std::string> splitLevelText (const juce::var& value, char delimiter, bool emptyGivesNoFields)
{
    const auto text = value.toString().toStdString();
    if (text.empty() && emptyGivesNoFields)
        return {};
    return splitAtDelimiter (text, delimiter);
}

bool isCWhiteSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace detail

SectionLevelCodec::TimeField SectionLevelCodec::parseTime (std::string_view field, float& seconds)
{
    size_t start = 0;
    while (start < field.size() && detail::isCWhiteSpace (field[start]))
        ++start;

    // from_chars takes no leading '+', which a decimal number may carry.
    if (start + 1 < field.size() && field[start] == '+' && field[start + 1] != '-' && field[start + 1] != '+')
        ++start;

    float value = 0.0f;
    const auto* begin = field.data() + start;
    const auto result = std::from_chars (begin, field.data() + field.size(), value, std::chars_format::general);
    // Both a number too large for a float and one too close to zero end up here; "1e50" is an
    // example of the first.
    if (result.ec == std::errc::result_out_of_range)
        return TimeField::outOfRange;
    // The parser also accepts the words "nan" and "inf". The first is turned down here as no
    // number, the second below as out of range.
    if (result.ec != std::errc() || result.ptr == begin || std::isnan (value))
        return TimeField::invalid;
    if (std::isinf (value))
        return TimeField::outOfRange;

    seconds = value;
    return TimeField::valid;
}

juce::String SectionLevelCodec::formatTime (float seconds)
{
    char buffer[64];
    const auto result =
        std::to_chars (buffer, buffer + sizeof (buffer), (double) seconds, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return "0";
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String SectionLevelCodec::encodeLabel (const juce::String& label)
{
    if (!label.containsChar ('%') && !label.containsChar ('|'))
        return label;
    // The percent sign goes first, or the one in a fresh "%7C" would be escaped again. "50%|A"
    // becomes "50%25%7CA".
    return label.replace ("%", "%25").replace ("|", "%7C");
}

juce::String SectionLevelCodec::decodeLabel (const juce::String& label)
{
    // The bar goes first: a label typed as "%7C" is stored as "%257C", which holds no "%7C" and so
    // comes back as typed. In the other order it would turn into a bar.
    return label.replace ("%7C", "|").replace ("%25", "%");
}

juce::String SectionLevelCodec::describeLevelId (const juce::ValueTree& level)
{
    return level.hasProperty (IDs::Id) ? level[IDs::Id].toString() : juce::String ("missing");
}

juce::String SectionLevelCodec::describeRejection (int levelIndex, const juce::ValueTree& level, const Decoded& decoded)
{
    return "Invalid section hierarchy times and/or labels for index=" + juce::String (levelIndex) +
           ", levelId=" + describeLevelId (level) + ", times=" + juce::String (decoded.numTimeFields) +
           ", labels=" + juce::String (decoded.numLabelFields) + ", colors=" + juce::String (decoded.numColourFields) +
           ": " + decoded.rejection;
}

SectionLevelCodec::Decoded SectionLevelCodec::decode (const juce::ValueTree& level)
{
    Decoded decoded;
    const auto times = detail::splitLevelText (level[IDs::Times], ',', true);
    const auto labels = detail::splitLevelText (level[IDs::Labels], '|', false);
    const auto colours = detail::splitLevelText (level[IDs::Colors], ',', true);
    const auto encoded = level[IDs::LabelsEncoding].toString() == percentEncoding;

    // The counts are filled in before the checks, so that describeRejection can report them for a
    // rejected level too.
    decoded.numTimeFields = (int) times.size();
    decoded.numLabelFields = (int) labels.size();
    decoded.numColourFields = (int) colours.size();
    decoded.hasColours = !colours.empty();

    // An invalid tree gives empty property values, so the splitting above does no harm. This test
    // precedes the count check to give the more exact reason.
    if (!level.isValid())
    {
        decoded.rejection = "level index out of range";
        return decoded;
    }

    if (times.empty() || times.size() != labels.size())
    {
        decoded.rejection = "missing times or mismatched time/label counts";
        return decoded;
    }

    // The times are parsed before a section is built, so a rejected level returns no sections at
    // all.
    std::vector<float> startTimes;
    for (const auto& field : times)
    {
        float seconds = 0.0f;
        switch (parseTime (field, seconds))
        {
            case TimeField::valid:
                startTimes.push_back (seconds);
                break;
            case TimeField::invalid:
                decoded.rejection = "invalid time value";
                return decoded;
            case TimeField::outOfRange:
                decoded.rejection = "time value out of range";
                return decoded;
        }
    }

    for (size_t i = 0; i < startTimes.size(); ++i)
    {
        Section section;
        section.startTime = startTimes[i];
        section.label = juce::String::fromUTF8 (labels[i].c_str());
        if (encoded)
            section.label = decodeLabel (section.label);
        // Colours may run short: with three times and two colours the third section gets none.
        // Reading the text as a colour and writing it out again brings it into the stored form.
        if (i < colours.size())
            section.colourText =
                ValueText::colourToText (ValueText::textToColour (juce::String::fromUTF8 (colours[i].c_str())));
        decoded.sections.push_back (std::move (section));
    }
    return decoded;
}

void SectionLevelCodec::encode (const juce::ValueTree& markers, juce::ValueTree& level, juce::UndoManager* undo)
{
    juce::String times, labels, colours;
    bool anyEncoded = false;

    for (int i = 0; i < markers.getNumChildren(); ++i)
    {
        const auto marker = markers.getChild (i);
        const auto text = marker[IDs::markerText].toString();
        const auto label = encodeLabel (text);
        // One mark serves the whole level, since a label that needed no encoding also decodes to
        // itself.
        anyEncoded = anyEncoded || label != text;

        if (i > 0)
        {
            times << ',';
            labels << '|';
            colours << ',';
        }
        times << formatTime ((float) (double) marker[IDs::startTime]);
        labels << label;
        colours << ValueText::colourToText (ValueText::textToColour (marker[IDs::markerColor].toString()));
    }

    level.setProperty (IDs::Times, times, undo);
    level.setProperty (IDs::Labels, labels, undo);
    if (anyEncoded)
        level.setProperty (IDs::LabelsEncoding, percentEncoding, undo);
    else
        level.removeProperty (IDs::LabelsEncoding, undo);
    level.setProperty (IDs::Colors, colours, undo);
}
