#pragma once

#include "jobs/ProgressMonitoredThreadPool.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

/** A job-pool listener that a component inherits: while a task whose name contains the site's
    pattern runs, a gauge for it sits on the component (at (1, 2) unless the host places it
    itself). Message thread only.
*/
class ProgressMonitorSite : public ProgressMonitoredThreadPool::Listener
{
public:
    /** Listens to `pool` (when given) from now until destruction. */
    ProgressMonitorSite (std::string pattern, std::string title, juce::Component* host,
                         ProgressMonitoredThreadPool* pool);
    ~ProgressMonitorSite() override;

    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override;
    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override;

    /** Places a new gauge on the host; the default adds it at (1, 2) on top and keeps it. */
    virtual void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge);

    /** Takes a gauge off the host; the default removes and releases the kept one. */
    virtual void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge);

    void setSiteEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isSiteEnabled() const noexcept { return enabled; }
    const std::shared_ptr<ProgressGaugeGuiAttachment>& getGauge() const noexcept { return gauge; }

protected:
    std::string pattern;
    std::string title;
    juce::Component* host = nullptr;
    std::shared_ptr<ProgressGaugeGuiAttachment> gauge;
    bool enabled = true;
    ProgressMonitoredThreadPool* pool = nullptr;
};
