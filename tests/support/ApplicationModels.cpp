/*
 * Builds the data models for a test, registers them in the context's store and connects them, with
 * registration of the whole set finished before the first connection. The context is then lent the
 * address of the song services, which live inside this object. Destruction takes that address back
 * and unbinds the beats model while the members still exist, since a destructor's body runs before
 * its members are destroyed.
 */
#include "support/ApplicationModels.h"

#include "support/BeatGridFixtures.h"

namespace lyrevale::test
{
ApplicationModels::ApplicationModels (TestAppContext& contextToUse)
    : context (contextToUse)
    , services (contextToUse.store)
{
    auto& store = context.store;
    store.add (dsp);
    store.add (transport);
    store.add (metronome);
    store.add (audio);
    store.add (audioThumbnails);
    store.add (beats);
    store.add (chords);
    store.add (sections);
    store.add (timeSignatures);
    store.add (notes);
    store.add (viewArea);
    store.add (phraseTrainer);
    store.add (keyTrainer);
    store.add (stems);
    store.add (songInfo);
    store.add (pianoBar);

    transport.connectModels();
    sections.connectToBeats();
    audio.connectModels();
    timeSignatures.connectModels();
    keyTrainer.connectModels();
    metronome.connectModels();
    phraseTrainer.connectModels();
    pianoBar.connectModels();
    viewArea.connectModels();
    songInfo.connectModels();

    context.songDocumentServices = &services;
}

ApplicationModels::~ApplicationModels()
{
    context.songDocumentServices = nullptr;

    // The grid follows the time-signature model, which is built after it and so goes first.
    beats.setTimeSignatureModel (nullptr);
}

void ApplicationModels::startOneMinuteSongIn44()
{
    // The tree carries a length but no bar list. Both models are bound to each other before the
    // load, and the single default signature becomes the only marker.
    juce::ValueTree beatsTree (IDs::Beats);
    beatsTree.setProperty (IDs::audioLength, 60.0, nullptr);
    beats.setTimeSignatureModel (&timeSignatures);
    timeSignatures.setBeatsModel (&beats);
    beats.setSampleRate (44100.0f);
    beats.loadState (beatsTree, makeTimeSigsTree ({ TimeSignature {} }), nullptr);
    viewArea.totalRange = juce::Range<double> (0.0, 60.0);
}
} // namespace lyrevale::test
