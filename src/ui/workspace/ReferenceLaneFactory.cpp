#include "ui/workspace/ReferenceLaneFactory.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "ui/workspace/BarReferenceMarkerTrack.h"
#include "ui/workspace/BarTrack.h"

std::unique_ptr<juce::Component> ReferenceLaneFactory::makeBarLane (BarReferenceMarkerTrack& track)
{
    auto* context = AppContext::getInstance();
    auto& store = context->getDataModelStore();
    auto bars = std::make_unique<BarTrack> (store.get<ViewAreaDataModel>(), store.get<TransportModel>(),
                                            track.getBeatsModel());

    if (auto* song = context->getShownSongDocument())
        bars->setUndoManager (&song->getUndoManager());

    return bars;
}

std::unique_ptr<juce::Component> ReferenceLaneFactory::makeChordLane (ChordReferenceMarkerTrack&)
{
    return nullptr;
}

std::unique_ptr<juce::Component> ReferenceLaneFactory::makeSectionLane (ExtraSectionMarkerTrack&)
{
    return nullptr;
}
