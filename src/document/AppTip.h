#pragma once

#include <juce_core/juce_core.h>

/** The description of a one-time tip, filled by whoever shows it. */
struct AppTip
{
    bool useHelpHeading = false; ///< default point-list heading: "Helpful details" (true) or "Why this matters"
    juce::String key;            ///< names the remembered "don't show again" flag; empty: never remembered
    juce::String windowTitle;    ///< the window's title; empty means "Lyrevale"
    juce::String caption;        ///< carried with the tip (callers set it to the window title); not shown
    juce::String title;          ///< the large heading
    juce::String text;           ///< the explanation (may be empty)
    juce::String detailsHeading; ///< heading of the point list; empty means the default above
    juce::StringArray details;   ///< the points (may be empty)
    juce::String actionButtonText; ///< when not empty, a second button (placed first) for an action
    juce::String closeButtonText;
    bool showDontShowAgain = false; ///< shows the check box "Don't show this tip again"

    /** The heading the point list shows. */
    juce::String getDetailsHeading() const
    {
        if (detailsHeading.isNotEmpty())
            return detailsHeading;
        return useHelpHeading ? "Helpful details" : "Why this matters";
    }
};

/** How a tip was closed. */
struct AppTipResult
{
    bool actionChosen = false; ///< the tip had an action button and it closed the dialog
    bool dontShowAgain = false; ///< the check box was shown and ticked
};
