/*
 * Mirrors three tree properties in cached values and turns their changes into listener calls. A
 * setter writes the property, the tree reports the change back to this class, and the callback
 * refreshes the cache before it tells the views. Another model bound to the same tree therefore
 * notifies its own listeners too.
 */
#include "document/AudioThumbnailDataModel.h"

AudioThumbnailDataModel::AudioThumbnailDataModel (juce::ValueTree tree)
    : state (std::move (tree))
    , largeThumbnail (state, IDs::largeThumnail, nullptr)
    , smallThumbnail (state, IDs::smallThumbnail, nullptr)
    , stemsThumbnail (state, IDs::stemsThumbnail, nullptr)
{
    state.addListener (this);
}

AudioThumbnailDataModel::~AudioThumbnailDataModel()
{
    state.removeListener (this);
}

void AudioThumbnailDataModel::setLargeThumbnail (DisplayPtr display, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    largeThumbnail.setValue (display, undoManager);
}

void AudioThumbnailDataModel::setSmallThumbnail (DisplayPtr display, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    smallThumbnail.setValue (display, undoManager);
}

void AudioThumbnailDataModel::setStemsThumbnail (DisplayPtr display, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stemsThumbnail.setValue (display, undoManager);
}

void AudioThumbnailDataModel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Only the property's name decides, whichever tree the change came from.
    if (property == IDs::largeThumnail)
    {
        // The cached value listens to the tree as well and may be told after this object, so the
        // refresh is forced to keep get() from returning the old display.
        largeThumbnail.forceUpdateOfCachedValue();
        // The lambda holds its own shared pointer, which keeps the display alive if a listener
        // replaces it during the round.
        listeners.call ([display = largeThumbnail.get()] (Listener& l) { l.largeThumbnailChanged (display); });
    }
    else if (property == IDs::smallThumbnail)
    {
        smallThumbnail.forceUpdateOfCachedValue();
        listeners.call ([display = smallThumbnail.get()] (Listener& l) { l.smallThumbnailChanged (display); });
    }
    else if (property == IDs::stemsThumbnail)
    {
        stemsThumbnail.forceUpdateOfCachedValue();
        listeners.call ([display = stemsThumbnail.get()] (Listener& l) { l.stemsThumbnailChanged (display); });
    }
}
