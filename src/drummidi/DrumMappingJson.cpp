/*
 * Turns mappings into JSON objects and back, and reads JSON text that comes from preset files and
 * imports. The writers share MappingToVar, so files, exports, comparisons and fingerprints hold
 * the same fields in the same order. The readers run parseJson first, then the schema check, then
 * MappingFromVar, which ends in ValidateMapping. A step that fails returns its own message and
 * ends the reading.
 */
#include "drummidi/DrumMappingJson.h"

#include "document/JsonText.h"

namespace DrumMidi
{
namespace detail
{
// Only whole-number types pass: 36.0 arrives from the parser as a double and "36" as a string, and
// both are refused.
bool isJsonInteger (const juce::var& v)
{
    return v.isInt() || v.isInt64();
}

juce::var schemaObject()
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 1);
    return juce::var (object);
}

bool hasSchemaVersionOne (const juce::var& root)
{
    // A root that is no object yields a void value here and fails the test. The readers rely on
    // this when they use the root's DynamicObject without a null check.
    const auto version = root.getProperty ("schemaVersion", {});
    return isJsonInteger (version) && (juce::int64) version == 1;
}
} // namespace detail

juce::var MappingToVar (const Mapping& mapping)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", toJuce (mapping.id));
    object->setProperty ("name", toJuce (mapping.name));
    object->setProperty ("revision", mapping.revision);
    // Empty texts are left out. MappingFromVar reads a missing text as empty, so a round trip
    // gives an equal mapping.
    if (!mapping.sourcePresetId.empty())
        object->setProperty ("sourcePresetId", toJuce (mapping.sourcePresetId));
    if (!mapping.description.empty())
        object->setProperty ("description", toJuce (mapping.description));

    auto* notes = new juce::DynamicObject();
    for (int i = 0; i < numDrumClasses; ++i)
        notes->setProperty (DrumClassKeys[(size_t) i], mapping.notes[(size_t) i]);
    object->setProperty ("notes", juce::var (notes));
    return juce::var (object);
}

// Fields are filled in as they are checked, so a failure can leave `mapping` partly overwritten
// and it must then be dropped. `builtIn` is not touched and keeps the value the caller gave it.
juce::Result MappingFromVar (const juce::var& value, Mapping& mapping)
{
    if (!value.isObject() || value.getDynamicObject() == nullptr || !value.getProperty ("id", {}).isString()
        || !value.getProperty ("name", {}).isString())
        return juce::Result::fail ("Invalid mapping identity.");
    mapping.id = toStd (value.getProperty ("id", {}).toString());
    mapping.name = toStd (value.getProperty ("name", {}).toString().trim());

    const auto revision = value.getProperty ("revision", {});
    // The range is tested in 64 bits before the cast to int. 2147483648 is refused here instead of
    // turning negative.
    if (!detail::isJsonInteger (revision) || (juce::int64) revision < 1 || (juce::int64) revision > maxRevision)
        return juce::Result::fail ("Invalid mapping revision.");
    mapping.revision = (int) (juce::int64) revision;

    auto* object = value.getDynamicObject();
    // A missing text is fine, but a present one must be a string: null or a number fails.
    for (const char* key : { "sourcePresetId", "description" })
        if (object->hasProperty (key) && !object->getProperty (key).isString())
            return juce::Result::fail ("Invalid mapping metadata.");
    mapping.sourcePresetId = toStd (object->getProperty ("sourcePresetId").toString());
    mapping.description = toStd (object->getProperty ("description").toString());

    const auto notes = object->getProperty ("notes");
    auto* notesObject = notes.getDynamicObject();
    // Together with the key test in the loop, the count leaves no room for unknown keys. Nine
    // entries with one misspelled key pass here and then fail on the class that has no note.
    if (notesObject == nullptr || notes.isArray() || notesObject->getProperties().size() != numDrumClasses)
        return juce::Result::fail ("A mapping must contain exactly nine drum classes.");

    for (int i = 0; i < numDrumClasses; ++i)
    {
        const auto* key = DrumClassKeys[(size_t) i];
        const auto note = notesObject->getProperty (key);
        if (!notesObject->hasProperty (key) || !detail::isJsonInteger (note) || (juce::int64) note < 0
            || (juce::int64) note > 127)
            return juce::Result::fail ("Invalid MIDI note for " + juce::String (key));
        mapping.notes[(size_t) i] = (int) (juce::int64) note;
    }
    return ValidateMapping (mapping);
}

// The order of the presets counts: the same presets in another order give another text. The files
// map is not written, so file names play no part.
juce::var StateToVar (const State& state)
{
    juce::Array<juce::var> presets;
    for (const auto& preset : state.userPresets)
        presets.add (MappingToVar (preset));
    auto root = detail::schemaObject();
    root.getDynamicObject()->setProperty ("userPresets", presets);
    return root;
}

juce::var PresetFileToVar (const Mapping& mapping)
{
    auto root = detail::schemaObject();
    root.getDynamicObject()->setProperty ("preset", MappingToVar (mapping));
    return root;
}

juce::String singleLineText (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

juce::String multiLineText (const juce::var& value)
{
    // Existing CR LF pairs are first reduced to LF. Without that, the second replacement would
    // turn them into CR CR LF.
    return juce::JSON::toString (value, false, 15).replace ("\r\n", "\n").replace ("\n", "\r\n");
}

// Compares the written form, so a new field of Mapping counts only once MappingToVar writes it.
bool equalInContent (const Mapping& a, const Mapping& b)
{
    return singleLineText (MappingToVar (a)) == singleLineText (MappingToVar (b));
}

juce::Result parseJson (const juce::String& text, juce::var& result)
{
    // The screening has to come before the parser runs. A text refused here leaves `result` as it
    // was.
    switch (JsonText::screen (text))
    {
        case JsonText::Problem::numberTooLong:
            return juce::Result::fail ("The mapping text holds a number too long to read.");
        case JsonText::Problem::signWithoutDigit:
            return juce::Result::fail ("The mapping text holds a minus sign that is not a number's.");
        case JsonText::Problem::nestedTooDeeply:
            return juce::Result::fail ("The mapping text is nested too deeply.");
        case JsonText::Problem::none:
            break;
    }
    return juce::JSON::parse (JsonText::joinEscapedSurrogates (text), result);
}

juce::Result readPresetFileText (const juce::String& text, Mapping& mapping, PresetFileContent& content)
{
    // Set before anything can fail, so `content` has a defined value on every return.
    content = PresetFileContent::preset;
    juce::var root;
    const auto parsed = parseJson (text, root);
    if (parsed.failed())
        return parsed;

    if (!detail::hasSchemaVersionOne (root))
        return juce::Result::fail ("Unsupported mapping schema.");

    auto* object = root.getDynamicObject();
    // Three signs together mark the older layout: no "preset", an array "userPresets" and an
    // object "activeByProduct". The result is then ok although `mapping` was not filled, so
    // callers must look at `content` before they use it.
    if (!object->hasProperty ("preset") && object->getProperty ("userPresets").isArray()
        && object->getProperty ("activeByProduct").getDynamicObject() != nullptr
        && !object->getProperty ("activeByProduct").isArray())
    {
        content = PresetFileContent::ignored;
        return juce::Result::ok();
    }
    return MappingFromVar (object->getProperty ("preset"), mapping);
}

juce::Result readImportText (const juce::String& text, std::vector<Mapping>& presets)
{
    juce::var root;
    const auto parsed = parseJson (text, root);
    if (parsed.failed())
        return parsed;
    if (!detail::hasSchemaVersionOne (root))
        return juce::Result::fail ("Unsupported mapping import schema.");

    auto* object = root.getDynamicObject();
    juce::Array<juce::var> list;
    // "preset" wins when both keys are present. A missing "presets", one that is no array and an
    // empty array all end in the same failure below.
    if (object->hasProperty ("preset"))
        list.add (object->getProperty ("preset"));
    else if (const auto* array = object->getProperty ("presets").getArray())
        list = *array;

    if (list.isEmpty())
        return juce::Result::fail ("No mapping presets to import.");

    std::vector<Mapping> read;
    for (const auto& entry : list)
    {
        Mapping mapping;
        const auto result = MappingFromVar (entry, mapping);
        if (result.failed())
            return result;
        // With start position 0, rfind can only match at the beginning, which makes this a
        // case-sensitive prefix test.
        if (mapping.id.rfind ("user.", 0) != 0)
            return juce::Result::fail ("Imports cannot override built-in IDs.");
        read.push_back (std::move (mapping));
    }
    presets = std::move (read);
    return juce::Result::ok();
}

juce::String fileNameForPresetName (const juce::String& name)
{
    // Different names can end in the same file name: "A/B" and "AB" both give "AB.json". A free
    // preset name therefore does not prove that its file name is free.
    auto legal = name.removeCharacters ("\"#@,;:<>*^|?\\/");
    constexpr int longest = 128;
    if (legal.length() > longest)
    {
        const auto lastDot = legal.lastIndexOfChar ('.');
        // An ending of at most 11 characters, dot included, survives the shortening. With 140
        // characters and the last dot at index 135, the ending has 5 characters and the first 123
        // are kept, 128 in all.
        if (lastDot > legal.length() - 12)
        {
            const auto extension = legal.substring (lastDot);
            legal = legal.substring (0, longest - extension.length()) + extension;
        }
        else
        {
            legal = legal.substring (0, longest);
        }
    }
    legal = legal.substring (0, longest);
    if (legal.isEmpty())
        legal = "Drum mapping";
    return legal + ".json";
}
} // namespace DrumMidi
