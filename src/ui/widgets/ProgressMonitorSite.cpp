#include "ui/widgets/ProgressMonitorSite.h"

ProgressMonitorSite::ProgressMonitorSite (std::string patternToUse, std::string titleToUse, juce::Component* hostToUse,
                                          ProgressMonitoredThreadPool* poolToUse)
    : pattern (std::move (patternToUse)), title (std::move (titleToUse)), host (hostToUse), pool (poolToUse)
{
    if (pool != nullptr)
        pool->addListener (this);
}

ProgressMonitorSite::~ProgressMonitorSite()
{
    if (pool != nullptr)
        pool->removeListener (this);

    gauge.reset();
}

void ProgressMonitorSite::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    if (!enabled || task == nullptr || task->getName().find (pattern) == std::string::npos)
        return;

    attachGauge (std::make_shared<ProgressGaugeGuiAttachment> (juce::String (title), task, false, false));
}

void ProgressMonitorSite::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    // Only the gauge's own task takes it away: an older task of the same name that ends after a
    // newer one started leaves the newer one's gauge (and what the host does while it shows).
    if (task != nullptr && gauge != nullptr && gauge->getTask() == task)
        detachGauge (gauge);
}

void ProgressMonitorSite::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    if (gauge != nullptr && host != nullptr)
        host->removeChildComponent (gauge.get());

    gauge = std::move (newGauge);

    if (gauge != nullptr && host != nullptr)
    {
        host->addAndMakeVisible (*gauge);
        gauge->setTopLeftPosition (1, 2);
    }
}

void ProgressMonitorSite::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment>)
{
    if (gauge != nullptr && host != nullptr)
        host->removeChildComponent (gauge.get());

    gauge.reset();
}
