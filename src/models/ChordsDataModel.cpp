#include "models/ChordsDataModel.h"

#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/ViewAreaDataModel.h"
#include "settings/AppSettings.h"

#include <cmath>

namespace ChordsDataModelDetail
{
constexpr int defaultSimplifyTo = 3;
constexpr int defaultSimplifyChordsSetting = 2;

bool isMinorKey (const juce::String& keyName)
{
    return keyName.endsWithChar ('m');
}

juce::String toKeyText (const std::string& keyName)
{
    return juce::String (keyName);
}

AppSettings* findAppSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}
} // namespace ChordsDataModelDetail

ChordsDataModel::ChordsDataModel()
    : ChordsDataModel (juce::ValueTree (IDs::Tonal))
{
}

ChordsDataModel::ChordsDataModel (juce::ValueTree tonal)
    : tree (std::move (tonal))
{
    bindValues (0, ChordsDataModelDetail::defaultSimplifyTo);
    beatSync.referTo (tree, IDs::BeatSync, nullptr, true);
    analyzeBassRoot.referTo (tree, IDs::AnalyzeBassRoot, nullptr, false);

    chords = tree.getChildWithName (IDs::Chords);

    if (!chords.isValid())
    {
        chords = juce::ValueTree (IDs::Chords);
        tree.appendChild (chords, nullptr);
    }

    tree.addListener (this);
}

ChordsDataModel::~ChordsDataModel()
{
    if (dsp != nullptr)
        dsp->removeListener (this);

    tree.removeListener (this);
}

void ChordsDataModel::bindValues (int notationFormatDefault, int simplifyToDefault)
{
    estimatedTuning.referTo (tree, IDs::EstimatedTuning, nullptr, 440.0f);
    estimatedCentsOff.referTo (tree, IDs::EstimatedCentsOff, nullptr, 0.0f);
    key.referTo (tree, IDs::Key, nullptr, "-");
    realKey.referTo (tree, IDs::RealKey, nullptr, "-");
    pitchTranspose.referTo (tree, IDs::PitchTranspose, nullptr, 0);
    userTranspose.referTo (tree, IDs::UserTranspose, nullptr, 0);
    octaveTranspose.referTo (tree, IDs::OctaveTranspose, nullptr, 0);
    pitchChangesTranspose.referTo (tree, IDs::PitchChangesTranspose, nullptr, true);
    notationFormat.referTo (tree, IDs::ChordNotationFormat, nullptr, notationFormatDefault);
    simplifyTo.referTo (tree, IDs::SimplifyTo, nullptr, simplifyToDefault);
}

DspDataModel& ChordsDataModel::getDsp()
{
    if (dsp == nullptr)
        dsp = &getDataModelStore().get<DspDataModel>();

    return *dsp;
}

//==============================================================================
void ChordsDataModel::loadState (juce::ValueTree tonal, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace ChordsDataModelDetail;

    if (needsDspRegistration)
    {
        getDsp().addListener (this);
        needsDspRegistration = false;
    }

    tree.removeListener (this);
    tree = std::move (tonal);
    tree.addListener (this);

    chords = tree.getChildWithName (IDs::Chords);

    auto* settings = findAppSettings();
    auto simplifyDefault = defaultSimplifyTo;

    if (!chords.isValid() || chords.getNumChildren() <= 1)
        simplifyDefault = juce::jlimit (0, 3,
                                        settings != nullptr ? (int) settings->appSettings.getProperty (
                                                                  IDs::SimplifyChords, defaultSimplifyChordsSetting)
                                                            : defaultSimplifyChordsSetting);

    bindValues (settings != nullptr ? settings->getChordNotationFormat() : 0, simplifyDefault);

    // The analysis options belong to the song they were chosen for: a song that has none gets the
    // defaults instead of the previous song's choice.
    beatSync.referTo (tree, IDs::BeatSync, nullptr, true);
    analyzeBassRoot.referTo (tree, IDs::AnalyzeBassRoot, nullptr, false);

    normaliseChordTimes (chords);
    changeKey (key.get(), true, false, nullptr);

    listeners.call ([this, undo] (Listener& l) { l.chordsChanged (chords, undo); });
    listeners.call ([this] (Listener& l) { l.keyChanged (realKey.get(), getTotalTranspose(), key.get()); });
    listeners.call ([this] (Listener& l) { l.tuningChanged (estimatedTuning.get(), estimatedCentsOff.get()); });
    notifyTransposeChanged();
}

double ChordsDataModel::getSongLength() const
{
    const auto length = getDataModelStore().get<ViewAreaDataModel>().totalRange.get().getEnd();
    return length != 0.0 ? length : 1.0;
}

void ChordsDataModel::normaliseChordTimes (juce::ValueTree& chordTrack) const
{
    if (!chordTrack.isValid())
    {
        chordTrack = juce::ValueTree (IDs::Chords);
        return;
    }

    if (chordTrack.getNumChildren() == 0)
        return;

    chordTrack.getChild (0).setProperty (IDs::startTime, 0.0, nullptr);
    chordTrack.getChild (chordTrack.getNumChildren() - 1).setProperty (IDs::endTime, getSongLength(), nullptr);
}

void ChordsDataModel::setChords (juce::ValueTree newChords, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    normaliseChordTimes (newChords);

    // A song without chords has a track outside it; it goes into the song first, so that undo puts
    // it back there and chords added after the undo belong to the song.
    auto oldChords = chords;

    if (oldChords.isValid() && oldChords != newChords && !oldChords.getParent().isValid())
        tree.appendChild (oldChords, nullptr);

    // The new track is current before it is added, so that adding it is not taken for an undo.
    chords = newChords;
    tree.removeChild (oldChords, undo);
    tree.appendChild (chords, undo);

    listeners.call ([this, undo] (Listener& l) { l.chordsChanged (chords, undo); });
}

void ChordsDataModel::deleteAllChords (juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, 0.0, nullptr);
    marker.setProperty (IDs::endTime, (float) getSongLength(), nullptr);
    // The chord lane always covers the song: what is left is one stretch of "no chord".
    marker.setProperty (IDs::markerText, "N", nullptr);

    juce::ValueTree track (IDs::Chords);
    track.addChild (marker, 0, nullptr);
    setChords (track, undo);
}

//==============================================================================
int ChordsDataModel::getKeyRootIndex() const
{
    return keyIndex (key.get().toStdString());
}

void ChordsDataModel::changeKey (const juce::String& newKey, bool keyIsShown, bool changeAudioPitch,
                                 juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace ChordsDataModelDetail;

    const auto actionsBefore = undo != nullptr ? undo->getNumActionsInCurrentTransaction() : 0;

    if (changeAudioPitch)
    {
        const auto real = realKey.get();

        if (isMinorKey (newKey) && !isMinorKey (real))
            realKey.setValue (toKeyText (relativeMinorKeyName (real.toStdString())), undo);
        else if (!isMinorKey (newKey) && isMinorKey (real))
            realKey.setValue (toKeyText (relativeMajorKeyName (real.toStdString())), undo);

        // The picked key is a shown key, which holds the instrument's transposition as well: while
        // the shown key follows the audio, the audio moves only by what is left, so that the key
        // box ends on the key picked. Otherwise the audio itself goes to the key picked.
        const auto instrument = pitchChangesTranspose.get() ? getUserTranspose() : 0;
        const auto unshown = keyDisplayName (newKey.toStdString(), -instrument);
        setPitchTranspose (compareKeyNames (realKey.get().toStdString(), unshown), undo);
    }
    else
    {
        const auto total = getTotalTranspose();
        const auto given = newKey.toStdString();
        const auto real = keyIsShown ? toKeyText (keyDisplayName (given, -total)) : newKey;
        // The shown key is always written from the real key, as every later transposition writes
        // it: a stored key in another spelling ("C#") or without a root ("Nonsense") would
        // otherwise stay in the key box, and read as transposed against its real key.
        const auto shown = toKeyText (keyDisplayName (real.toStdString(), total));

        // Only the real key is recorded: the shown key is derived from it, so undo and redo cannot
        // leave a shown key behind that no longer matches the key and the transposition.
        realKey.setValue (real, undo);
        key.setValue (shown, nullptr);
    }

    // The step is named only once it holds the change: while a new step is still pending, the undo
    // manager answers with the name of the step before it.
    if (undo != nullptr && undo->getNumActionsInCurrentTransaction() > actionsBefore
        && undo->getCurrentTransactionName().isEmpty())
        undo->setCurrentTransactionName ("Change Key");

    if (undo != nullptr)
        undo->beginNewTransaction();
}

bool ChordsDataModel::deriveShownKey()
{
    realKey.forceUpdateOfCachedValue();
    pitchTranspose.forceUpdateOfCachedValue();
    userTranspose.forceUpdateOfCachedValue();
    pitchChangesTranspose.forceUpdateOfCachedValue();

    const auto shown =
        ChordsDataModelDetail::toKeyText (keyDisplayName (realKey.get().toStdString(), getTotalTranspose()));

    if (tree[IDs::Key].toString() == shown)
        return false;

    key.setValue (shown, nullptr);
    return true;
}

//==============================================================================
void ChordsDataModel::setNotationFormat (int format)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (format >= 0 && format <= 2);
    notationFormat.setValue (format, nullptr);
    listeners.call ([format] (Listener& l) { l.notationFormatChanged (format); });
}

void ChordsDataModel::setSimplifyTo (int level)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (level >= 0 && level <= 3);
    simplifyTo.setValue (level, nullptr);
}

int ChordsDataModel::getActivePitchTranspose() const
{
    return pitchChangesTranspose.get() ? pitchTranspose.get() : 0;
}

void ChordsDataModel::notifyTransposeChanged()
{
    listeners.call ([p = pitchTranspose.get(), u = userTranspose.get(), o = octaveTranspose.get(),
                     b = pitchChangesTranspose.get()] (Listener& l) { l.transposeChanged (p, u, o, b); });
}

void ChordsDataModel::setPitchTranspose (int semitones, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pitchTranspose.forceUpdateOfCachedValue();

    if (pitchTranspose.get() == semitones)
        return;

    pitchTranspose.setValue (semitones, undo);
    deriveShownKey();
    notifyTransposeChanged();
}

void ChordsDataModel::setUserTranspose (int semitones, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    userTranspose.setValue (semitones, undo);
    userTranspose.forceUpdateOfCachedValue();
    deriveShownKey();
    notifyTransposeChanged();
}

void ChordsDataModel::setOctaveTranspose (int octaves, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    octaveTranspose.forceUpdateOfCachedValue();

    if (octaveTranspose.get() == octaves)
        return;

    octaveTranspose.setValue (octaves, undo);
    notifyTransposeChanged();
}

void ChordsDataModel::setPitchChangesTranspose (bool shouldChange, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pitchChangesTranspose.setValue (shouldChange, undo);
    pitchChangesTranspose.forceUpdateOfCachedValue();
    deriveShownKey();
    notifyTransposeChanged();
}

void ChordsDataModel::syncTransposeFromDsp()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setPitchTranspose (getDspPitchTranspose(), nullptr);
    setOctaveTranspose (getDsp().tuningOctaves.get(), nullptr);
}

int ChordsDataModel::getDspPitchTranspose()
{
    auto& model = getDsp();

    // Halves go to the even semitone (the rounding mode of nearbyint).
    const auto pitch = (float) model.tuningSemitones.get() + (float) model.tuningCents.get() * 0.01f;
    return (int) std::nearbyint (pitch);
}

//==============================================================================
void ChordsDataModel::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (changedTree != tree)
        return;

    // The shown key follows the real key and the transposition whichever way they change, undo and
    // redo included; a shown key that changes is announced by its own change.
    if (property == IDs::Key || property == IDs::RealKey)
    {
        key.forceUpdateOfCachedValue();
        realKey.forceUpdateOfCachedValue();

        if (property == IDs::Key || !deriveShownKey())
            listeners.call ([this] (Listener& l) { l.keyChanged (realKey.get(), getTotalTranspose(), key.get()); });
    }
    else if (property == IDs::EstimatedTuning || property == IDs::EstimatedCentsOff)
    {
        // A new estimate (or its undo) reaches the observers whoever wrote it.
        estimatedTuning.forceUpdateOfCachedValue();
        estimatedCentsOff.forceUpdateOfCachedValue();
        listeners.call ([this] (Listener& l) { l.tuningChanged (estimatedTuning.get(), estimatedCentsOff.get()); });
    }
    else if (property == IDs::PitchTranspose || property == IDs::OctaveTranspose || property == IDs::UserTranspose ||
             property == IDs::PitchChangesTranspose)
    {
        pitchTranspose.forceUpdateOfCachedValue();
        userTranspose.forceUpdateOfCachedValue();
        octaveTranspose.forceUpdateOfCachedValue();
        pitchChangesTranspose.forceUpdateOfCachedValue();
        notifyTransposeChanged();

        if (property != IDs::OctaveTranspose)
            deriveShownKey();
    }
}

void ChordsDataModel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Undoing or redoing setChords puts a chord track back into the tree.
    if (parent == tree && child.hasType (IDs::Chords) && child != chords)
        setChords (child, nullptr);
}

void ChordsDataModel::dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == IDs::pitch_scale)
        syncTransposeFromDsp();
    else if (property == IDs::tuning_octaves)
        setOctaveTranspose (getDsp().tuningOctaves.get(), nullptr);
}
