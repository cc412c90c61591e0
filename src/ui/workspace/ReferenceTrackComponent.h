#pragma once

#include "ui/widgets/ProgressMonitorSite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

/** The lane component of a reference track together with the progress site that puts a job's
    gauge on it: an analysis run into a new reference lane names its job after the site, so the
    gauge (with its "X" that stops the job) appears on the lane it will fill, and nowhere else.

    Every object has a job name of its own ("Bars (reference lane 3)"); no other site's pattern and
    no other job name contains it. Owned by a reference track holder. Message thread only.
*/
class ReferenceTrackComponent
{
public:
    /** gaugeTitle: what the gauge says while the job runs ("Analyzing Beats:"). kind: the word the
        job name starts with ("Bars", "Chords", "Sections").
    */
    ReferenceTrackComponent (juce::String gaugeTitle, const juce::String& kind);
    ~ReferenceTrackComponent();

    /** The lane component, or nullptr before one was set. */
    juce::Component* get() const noexcept { return component.get(); }

    /** Takes the lane component, deleting the one held before, and watches the application's job
        pool for this object's job on it.
    */
    void set (std::unique_ptr<juce::Component> newComponent);

    /** Deletes the component (and its gauge). */
    void reset();

    /** The name to give the job whose progress the lane shows. */
    const std::string& getJobName() const noexcept { return jobName; }

    /** The gauge on the lane while the job runs, or nullptr. */
    ProgressGaugeGuiAttachment* getGauge() const;

private:
    class Site;

    juce::String title;
    std::string jobName;
    std::unique_ptr<Site> site;
    std::unique_ptr<juce::Component> component;

    JUCE_DECLARE_NON_COPYABLE (ReferenceTrackComponent)
};
