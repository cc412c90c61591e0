#pragma once

#include "document/Identifiers.h"
#include "document/ReferenceCountingAdapter.h"
#include "document/WaveformDisplay.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

template<>
struct juce::VariantConverter<std::shared_ptr<WaveformDisplay>>
{
    static std::shared_ptr<WaveformDisplay> fromVar (const juce::var& v)
    {
        return ReferenceCountingAdapter<std::shared_ptr<WaveformDisplay>>::fromVar (v);
    }

    static juce::var toVar (const std::shared_ptr<WaveformDisplay>& display)
    {
        return ReferenceCountingAdapter<std::shared_ptr<WaveformDisplay>>::toVar (display);
    }
};

/** The song's three current waveform displays (the main one, the overview, the stems) as
    properties of a tree of its own, which is never saved; views listen here to learn when one is
    replaced. The audio model writes them. Message thread only.
*/
class AudioThumbnailDataModel : private juce::ValueTree::Listener
{
public:
    static constexpr const char* storeName = "AudioThumbnail";
    using DisplayPtr = std::shared_ptr<WaveformDisplay>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void largeThumbnailChanged (DisplayPtr) {}
        virtual void smallThumbnailChanged (DisplayPtr) {}
        virtual void stemsThumbnailChanged (DisplayPtr) {}
    };

    /** Binds to a tree (a second model may be bound to the same tree). */
    explicit AudioThumbnailDataModel (juce::ValueTree tree = juce::ValueTree (IDs::AudioThumbnails));
    ~AudioThumbnailDataModel() override;

    /** Each writes only when the display differs from the current one or the property is absent. */
    void setLargeThumbnail (DisplayPtr display, juce::UndoManager* undoManager = nullptr);
    void setSmallThumbnail (DisplayPtr display, juce::UndoManager* undoManager = nullptr);
    void setStemsThumbnail (DisplayPtr display, juce::UndoManager* undoManager = nullptr);

    DisplayPtr getLargeThumbnail() const { return largeThumbnail.get(); }
    DisplayPtr getSmallThumbnail() const { return smallThumbnail.get(); }
    DisplayPtr getStemsThumbnail() const { return stemsThumbnail.get(); }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    juce::ValueTree state;
    juce::CachedValue<DisplayPtr> largeThumbnail;
    juce::CachedValue<DisplayPtr> smallThumbnail;
    juce::CachedValue<DisplayPtr> stemsThumbnail;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioThumbnailDataModel)
};
