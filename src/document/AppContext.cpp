#include "document/AppContext.h"

#include "document/SongDocumentServices.h"
#include "document/UserDialogs.h"

#include <juce_core/juce_core.h>

namespace detail
{
AppContext* installedAppContext = nullptr;
} // namespace detail

UserDialogs& AppContext::getUserDialogs()
{
    return UserDialogs::getStandard();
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
