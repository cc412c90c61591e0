#include "models/KeyTrainerDataModel.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SplitAtDelimiter.h"

namespace KeyTrainerDetail
{
constexpr int numKeys = 12;

// Semitone offsets from the reference root of the predefined sequences 1 to 6.
constexpr int predefinedOffsets[6][numKeys] {
    { 0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5 }, // circle of fifths
    { 0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7 }, // circle of fourths
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, // chromatic ascent
    { 0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 }, // chromatic descent
    { 0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11 }, // whole steps up
    { 0, 10, 8, 6, 4, 2, 11, 9, 7, 5, 3, 1 }, // whole steps down
};

constexpr const char* predefinedNames[6] { "Circle of 5ths",    "Circle of 4ths",    "Chromatic Ascent",
                                           "Chromatic Descent", "Whole-step Ascent", "Whole-step Descent" };

std::vector<std::string> splitKeys (const juce::String& text)
{
    std::vector<std::string> fields;
    splitString (text.toStdString(), ' ', fields);
    return fields;
}

// The root pitch class of the reference key (C when it has none).
int referenceRoot (const juce::String& reference)
{
    const auto index = keyIndex (reference.toStdString());
    return index < 0 ? 0 : index % numKeys;
}

// The nearest transposition to each key: shifts above 6 semitones go down instead.
std::vector<int> foldToNearest (std::vector<int> shifts)
{
    for (auto& shift : shifts)
        if (shift > 6)
            shift -= numKeys;

    return shifts;
}
} // namespace KeyTrainerDetail

KeyTrainerDataModel::KeyTrainerDataModel (juce::ValueTree settingsTree)
    : tree (std::move (settingsTree))
{
    repeatKey.referTo (tree, IDs::KeyTrainerRepeatKey, nullptr, 1);
    repeatSequence.referTo (tree, IDs::KeyTrainerRepeatSequence, nullptr, 1);
    preSemitones.referTo (tree, IDs::KeyTrainerPreSemitones, nullptr, 0);
    predefinedSequence.referTo (tree, IDs::KeyTrainerPredefinedSeq, nullptr, 1);
    enabled.referTo (tree, IDs::KeyTrainerEnabled, nullptr, false);
    sequence.referTo (tree, IDs::KeyTrainerSequence, nullptr, {});

    tree.addListener (this);
}

KeyTrainerDataModel::~KeyTrainerDataModel()
{
    if (chordsModel != nullptr)
        chordsModel->removeListener (this);

    tree.removeListener (this);
}

void KeyTrainerDataModel::connectModels()
{
    auto& store = getDataModelStore();
    dsp = &store.get<DspDataModel>();

    if (chordsModel == nullptr)
    {
        chordsModel = &store.get<ChordsDataModel>();
        chordsModel->addListener (this);
    }
}

//==============================================================================
juce::String KeyTrainerDataModel::getPredefinedSequenceName (int value)
{
    return value >= 1 && value <= 6 ? KeyTrainerDetail::predefinedNames[value - 1] : "";
}

juce::String KeyTrainerDataModel::parseKeySequence (const juce::String& text, const juce::String&) const
{
    // The reference key plays no part in which texts are valid.
    const auto fields = KeyTrainerDetail::splitKeys (text);

    if (fields.empty())
        return emptySequenceMessage;

    for (const auto& field : fields)
        if (chordRootIndex (field.c_str(), true, true) < 0)
            return juce::String (field);

    return {};
}

std::vector<int> KeyTrainerDataModel::computeTranspositions (const juce::String& text, const juce::String& reference)
{
    using namespace KeyTrainerDetail;
    const auto root = referenceRoot (reference);
    std::vector<int> shifts;

    for (const auto& field : splitKeys (text))
        shifts.push_back ((chordRootIndex (field.c_str(), true) + numKeys - root) % numKeys);

    return shifts;
}

juce::String KeyTrainerDataModel::formatKeySequence (const std::vector<int>& offsets, const juce::String& reference)
{
    using namespace KeyTrainerDetail;
    const auto root = referenceRoot (reference);
    juce::String text;

    for (auto offset : offsets)
        text << spelledNoteName ((((offset + root) % numKeys) + numKeys) % numKeys, root) << ' ';

    return text;
}

juce::String KeyTrainerDataModel::buildPredefinedSequence (int value, const juce::String& reference) const
{
    using namespace KeyTrainerDetail;
    const auto& offsets = predefinedOffsets[value >= 2 && value <= 6 ? value - 1 : 0];
    const std::vector<int> offsetList (std::begin (offsets), std::end (offsets));
    return formatKeySequence (offsetList, reference.isEmpty() ? referenceKey : reference);
}

//==============================================================================
void KeyTrainerDataModel::takeTranspositionsOf (const juce::String& text)
{
    // Every list is folded to the nearest transpositions, however the text arrived, so the same
    // sequence always plays in the same octave.
    position = 0;
    transpositions = KeyTrainerDetail::foldToNearest (computeTranspositions (text, referenceKey));
}

void KeyTrainerDataModel::rebuildTranspositions()
{
    if (referenceKey.isEmpty())
        return;

    if (predefinedSequence.get() > 0)
        sequence = buildPredefinedSequence (predefinedSequence.get(), referenceKey);

    takeTranspositionsOf (sequence.get());
}

void KeyTrainerDataModel::applyTransposition (int semitones)
{
    jassert (dsp != nullptr);

    if (dsp == nullptr)
        return;

    // The DSP model recomputes its pitch with its own octaves and cents.
    dsp->tuningSemitones = semitones;
}

void KeyTrainerDataModel::applyCurrentTransposition()
{
    if (!enabled.get())
        return;

    const auto inList = position >= 0 && position < (int) transpositions.size();
    applyTransposition (inList ? transpositions[(size_t) position] : 0);
}

void KeyTrainerDataModel::resetCounters()
{
    finished = false;
    keyRepeat = 1;
    sequenceRepeat = 1;
    position = 0;
}

void KeyTrainerDataModel::setEnabled (bool shouldBeEnabled)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (shouldBeEnabled == enabled.get())
        return;

    // Without a key the sequence holds no keys: a trainer switched on would end its passes at the
    // first repeat of the loop and stop playback without ever changing the pitch.
    if (shouldBeEnabled && !knowsSongKey())
        return;

    if (shouldBeEnabled)
    {
        if (dsp != nullptr)
            preSemitones = dsp->tuningSemitones.get();

        resetCounters();
        rebuildTranspositions();
    }
    else if (dsp != nullptr)
    {
        dsp->setPitch (dsp->tuningOctaves.get(), preSemitones.get(), dsp->tuningCents.get());
    }

    enabled = shouldBeEnabled;
}

bool KeyTrainerDataModel::knowsSongKey() const
{
    return keyIndex (referenceKey.toStdString()) >= 0;
}

void KeyTrainerDataModel::restartSequence()
{
    JUCE_ASSERT_MESSAGE_THREAD
    resetCounters();
    applyCurrentTransposition();
}

bool KeyTrainerDataModel::advanceOnLoop (int step)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto numKeys = (int) transpositions.size();

    if (step == 0)
    {
        if (repeatKey.get() == 0)
            return false;

        if (keyRepeat < repeatKey.get())
        {
            ++keyRepeat;
            return false;
        }
    }

    if (step == -1 || position + 1 < numKeys)
    {
        keyRepeat = 1;
        position = juce::jlimit (0, juce::jmax (0, numKeys - 1), position + (step == -1 ? -1 : 1));
        applyCurrentTransposition();
        return false;
    }

    ++sequenceRepeat;
    const auto passesUsedUp = repeatSequence.get() != 0 && repeatSequence.get() < sequenceRepeat;

    if (passesUsedUp)
        finished = true;

    keyRepeat = 1;
    position = 0;
    applyCurrentTransposition();
    return passesUsedUp;
}

void KeyTrainerDataModel::setSequence (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (text == sequence.get() || parseKeySequence (text, referenceKey).isNotEmpty())
        return;

    if (referenceKey.isNotEmpty())
        takeTranspositionsOf (text);

    sequence = text;
}

//==============================================================================
void KeyTrainerDataModel::loadState (const juce::ValueTree& songKeyTrainer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    transpositions.clear();
    resetCounters();
    enabled = false;

    // As when it is switched on: without the song's key there are no keys to train in, and a
    // trainer without keys would set the pitch to 0 and stop playback at the loop's first repeat.
    const bool songEnabled = (bool) songKeyTrainer.getProperty (IDs::KeyTrainerEnabled, false) && knowsSongKey();
    const int songRepeatKey = songKeyTrainer.getProperty (IDs::KeyTrainerRepeatKey, 1);
    const int songRepeatSequence = songKeyTrainer.getProperty (IDs::KeyTrainerRepeatSequence, 1);
    auto text = songKeyTrainer.getProperty (IDs::KeyTrainerSequence, juce::String()).toString();
    const int songPreSemitones = songKeyTrainer.getProperty (IDs::KeyTrainerPreSemitones, 0);
    const int songPredefined = songKeyTrainer.getProperty (IDs::KeyTrainerPredefinedSeq, 1);

    repeatKey = juce::jlimit (0, 1000, songRepeatKey);
    repeatSequence = juce::jlimit (0, 1000, songRepeatSequence);
    preSemitones = juce::jlimit (-12, 12, songPreSemitones);
    predefinedSequence = juce::jlimit (0, 7, songPredefined);

    if (keyIndex (referenceKey.toStdString()) == -1)
        text = {};
    else if (text.isEmpty() || parseKeySequence (text, referenceKey).isNotEmpty())
        text = buildPredefinedSequence (predefinedSequence.get(), referenceKey);

    // The list is built also when the text is the one already held: it was cleared above, and an
    // enabled trainer must not be left without keys.
    if (parseKeySequence (text, referenceKey).isEmpty())
    {
        if (referenceKey.isNotEmpty())
            takeTranspositionsOf (text);

        sequence = text;
    }

    enabled = songEnabled;
    resetCounters();

    if (songEnabled)
        applyTransposition (transpositions.empty() ? 0 : transpositions.front());

    for (int i = 0; i < tree.getNumProperties(); ++i)
        valueTreePropertyChanged (tree, tree.getPropertyName (i));
}

//==============================================================================
void KeyTrainerDataModel::keyChanged (const juce::String& realKey, int, const juce::String&)
{
    if (realKey == referenceKey)
        return;

    if (realKey == "-")
    {
        referenceKey = {};
    }
    else
    {
        referenceKey = realKey;

        if (predefinedSequence.get() > 0 && keyIndex (realKey.toStdString()) != -1)
            sequence = buildPredefinedSequence (predefinedSequence.get(), realKey);
    }

    if (enabled.get() && referenceKey.isNotEmpty())
    {
        // The sequence starts again from its first key, and the pitch goes there with it: the
        // shift of the old key would play on under the new key's name.
        rebuildTranspositions();
        keyRepeat = 1;
        applyCurrentTransposition();
    }

    listeners.call ([this] (Listener& l) { l.keyTrainerKeyChanged (referenceKey); });
}

void KeyTrainerDataModel::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (changedTree != tree)
        return;

    if (property == IDs::KeyTrainerEnabled)
    {
        enabled.forceUpdateOfCachedValue();
        listeners.call ([on = enabled.get()] (Listener& l) { l.keyTrainerEnabledChanged (on); });
    }

    listeners.call ([this, &property] (Listener& l) { l.keyTrainerPropertyChanged (tree, property); });
}
