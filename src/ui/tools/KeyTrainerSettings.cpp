/*
 * Judges and stores the dialog's values by the model's own parser, which returns an empty string
 * for a valid sequence, a fixed message for a text without keys, or else the field it rejects.
 */
#include "ui/tools/KeyTrainerSettings.h"

#include "models/KeyTrainerDataModel.h"

juce::String KeyTrainerSettings::invalidKeyMessage (const juce::String& token)
{
    return "'" + token
         + "' is NOT a valid Key.\n\nValid key names are 'A', 'B', 'C', 'D', 'E', 'F', and 'G' which may be "
           "followed by either '#' or 'b'.\n\nUse a space to separate multiple key names.";
}

std::optional<juce::String> KeyTrainerSettings::findProblem (const KeyTrainerDataModel& model, const juce::String& text)
{
    const auto problem = model.parseKeySequence (text, model.referenceKey);

    if (problem.isEmpty())
        return std::nullopt;

    // This is already a full sentence; the wrapper below would quote it as if it were a key name.
    if (problem == KeyTrainerDataModel::emptySequenceMessage)
        return problem;

    return invalidKeyMessage (problem);
}

void KeyTrainerSettings::store (KeyTrainerDataModel& model, int keyRepeats, int sequenceRepeats,
                                const juce::String& text, int predefinedId)
{
    // A minus sign may be typed; a song reopens a count below 0 as 0, so that is what it means here too.
    model.repeatKey = juce::jmax (0, keyRepeats);
    model.repeatSequence = juce::jmax (0, sequenceRepeats);

    // The comparison is exact, so even an extra space in the text turns the id into 0.
    if (predefinedId != 0 && model.buildPredefinedSequence (predefinedId, model.referenceKey) != text)
        predefinedId = 0;

    model.predefinedSequence = predefinedId;

    // An invalid text leaves the model's old sequence in place, although the counts and the id
    // have been stored by now.
    if (model.parseKeySequence (text, model.referenceKey).isEmpty())
        model.setSequence (text);
}
