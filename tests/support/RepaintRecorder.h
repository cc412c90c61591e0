#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lyrevale::test
{
/** Records every area that a component and its children ask to be repainted, in the component's
    own coordinates: the framework hands each repaint of a component with a cached image to that
    image. Install it on a plain container around the component under test (the container's own
    painting is replaced); the container owns it. Header-only so that the benchmarks use it too.
*/
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on the container and returns it (owned by the container). */
    static RepaintRecorder& attachTo (juce::Component& container)
    {
        auto* recorder = new RepaintRecorder (container);
        container.setCachedComponentImage (recorder);
        return *recorder;
    }

    void clear() { areas.clear(); }

    /** Total pixels asked for (overlapping areas counted twice). */
    juce::int64 getTotalArea() const
    {
        juce::int64 total = 0;
        for (const auto& area : areas)
            total += (juce::int64) area.getWidth() * area.getHeight();
        return total;
    }

    juce::Rectangle<int> getBounds() const
    {
        juce::Rectangle<int> bounds;
        for (const auto& area : areas)
            bounds = bounds.isEmpty() ? area : bounds.getUnion (area);
        return bounds;
    }

    std::vector<juce::Rectangle<int>> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back (container.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

private:
    explicit RepaintRecorder (juce::Component& c) : container (c) {}

    juce::Component& container;
};
} // namespace lyrevale::test
