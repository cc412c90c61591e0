/*
 * Keeps the installed context in one plain pointer and supplies the base class's defaults for
 * dialogs, services and stopping jobs. The pointer is neither owned nor locked, so a context must
 * be removed or replaced before it is deleted.
 */
#include "document/AppContext.h"

#include "document/SongDocumentServices.h"
#include "document/UserDialogs.h"
#include "jobs/ProgressMonitoredThreadPool.h"

#include <juce_core/juce_core.h>

namespace detail
{
AppContext* installedAppContext = nullptr;
} // namespace detail

UserDialogs& AppContext::getUserDialogs()
{
    return UserDialogs::getStandard();
}

void AppContext::abortJobs (const juce::String& taskToSpare)
{
    auto* pool = getJobPool();
    // Queued jobs count as well as running ones.
    if (pool != nullptr && pool->getThreadPool().getNumJobs() > 0)
        pool->StopAllJobs (taskToSpare.toStdString());
}

SongDocumentServices& AppContext::getSongDocumentServices()
{
    return SongDocumentServices::getNone();
}

AppContext* AppContext::getInstance() noexcept
{
    return detail::installedAppContext;
}

void AppContext::setInstance (AppContext* context) noexcept
{
    detail::installedAppContext = context;
}

DataModelStore& getDataModelStore()
{
    auto* context = AppContext::getInstance();
    jassert (context != nullptr);
    return context->getDataModelStore();
}
