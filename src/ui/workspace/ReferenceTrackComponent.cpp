/*
 * Holds one lane component together with the progress site that hangs a job's gauge on it. The
 * constructor makes a job name, and set() opens a site under it, so a task started with exactly
 * that name shows its progress on this lane.
 */
#include "ui/workspace/ReferenceTrackComponent.h"

#include "document/AppContext.h"

#include <atomic>

/** The lane's site: unlike the lanes' own sites, its gauge carries the "X" that stops the job. */
class ReferenceTrackComponent::Site : public ProgressMonitorSite
{
public:
    Site (const std::string& name, const juce::String& gaugeTitle, juce::Component& host)
        : ProgressMonitorSite (name, gaugeTitle.toStdString(), &host, findJobPool())
    {
    }

    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override
    {
        if (isSiteEnabled() && task != nullptr && task->getName() == pattern)
            attachGauge (std::make_shared<ProgressGaugeGuiAttachment> (juce::String (title), task, true, false));
    }

private:
    static ProgressMonitoredThreadPool* findJobPool()
    {
        auto* context = AppContext::getInstance();
        return context != nullptr ? context->getJobPool() : nullptr;
    }
};

ReferenceTrackComponent::ReferenceTrackComponent (juce::String gaugeTitle, const juce::String& kind)
    : title (std::move (gaugeTitle))
{
    // The count is shared by all lanes and never goes back, so no two get the same job name: a
    // first lane of kind "Beats" is "Beats (reference lane 1)", the next lane of whatever kind
    // gets 2.
    static std::atomic<int> lanesMade { 0 };
    jobName = (kind + " (reference lane " + juce::String (++lanesMade) + ")").toStdString();
}

ReferenceTrackComponent::~ReferenceTrackComponent()
{
    reset();
}

void ReferenceTrackComponent::set (std::unique_ptr<juce::Component> newComponent)
{
    reset();
    component = std::move (newComponent);

    // Setting nullptr just empties the holder: no site, hence no gauge.
    if (component != nullptr)
        site = std::make_unique<Site> (jobName, title, *component);
}

void ReferenceTrackComponent::reset()
{
    // The site takes its gauge off the component, so it goes first.
    site.reset();
    component.reset();
}

ProgressGaugeGuiAttachment* ReferenceTrackComponent::getGauge() const
{
    // Null without a site or while it has no gauge; the caller does not own the result.
    return site != nullptr ? site->getGauge().get() : nullptr;
}
