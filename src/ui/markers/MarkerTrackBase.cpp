/*
 * Finds the look-and-feel and label font by casting the component's current look-and-feel, with
 * fallbacks when a cast fails.
 */
#include "ui/markers/MarkerTrackBase.h"

#include "ui/lookandfeel/AppLookAndFeel.h"

juce::LookAndFeel_V4& MarkerTrackBase::getTrackLookAndFeel()
{
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
        return *v4;

    // Static, so the returned reference outlives the call.
    static juce::LookAndFeel_V4 fallback;
    return fallback;
}

juce::Font MarkerTrackBase::getMarkerFont (int height)
{
    if (auto* app = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        return app->getScaledDefaultFont (height);

    // Height 40 gives 36; height 10 gives 9, raised to 12.
    return juce::Font (juce::jlimit (12.0f, 100.0f, 0.9f * (float) height));
}

void MarkerTrackBase::setLayoutDirty (bool, bool) {}
