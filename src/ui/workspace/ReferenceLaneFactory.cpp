/*
 * Builds the lanes that show a reference track's own bars, chords or sections. The chord and
 * section lanes load the list their model holds when they are made, then listen to that model:
 * when it reports a new list, they take it over together with the undo manager that came with it
 * and rebuild their markers. The bar lane is handed the track's beats model directly and needs no
 * such listener here.
 */
#include "ui/workspace/ReferenceLaneFactory.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ChordMarker.h"
#include "ui/markers/ChordMarkerTrack.h"
#include "ui/markers/SectionMarkerTrack.h"
#include "ui/workspace/BarReferenceMarkerTrack.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/ChordReferenceMarkerTrack.h"
#include "ui/workspace/ExtraSectionMarkerTrack.h"

namespace reference_lane_detail
{
// Null when no song is shown; the lane constructors pass that on as it is.
juce::UndoManager* shownSongUndoManager()
{
    auto* song = AppContext::getInstance()->getShownSongDocument();
    return song != nullptr ? &song->getUndoManager() : nullptr;
}

/** A reference lane of chords that follows its holder's model, whose list is replaced whenever an
    analysis or an import installs new chords.
*/
class ReferenceChordLane : public ChordMarkerTrack
{
public:
    ReferenceChordLane (ChordsDataModel& modelToFollow, ViewAreaDataModel* viewArea, BeatsDataModel* beats)
        : ChordMarkerTrack (modelToFollow.chords, "Chords", viewArea, beats, &ChordMarker::createChordMarker,
                            laneColourId, "Chord", true)
        , follower (*this, modelToFollow)
    {
        // The base constructor got the list but no undo manager, so the list is set again with
        // one. The markers are built here because the follower acts only on a later chordsChanged.
        setMarkersTree (modelToFollow.chords, shownSongUndoManager());
        rebuildFromTree();
    }

private:
    // The lane itself listens to the song's chord model (key, transposition, notation); its list
    // comes from the holder's model.
    struct Follower : ChordsDataModel::Listener
    {
        Follower (ReferenceChordLane& laneToUpdate, ChordsDataModel& modelToFollow)
            : lane (laneToUpdate)
            , model (modelToFollow)
        {
            model.addListener (this);
        }

        ~Follower() override { model.removeListener (this); }

        void chordsChanged (juce::ValueTree& list, juce::UndoManager* undo) override
        {
            // Set before the rebuild, which would otherwise make its markers from the previous
            // list.
            lane.setMarkersTree (list, undo);
            lane.rebuildFromTree();
        }

        ReferenceChordLane& lane;
        ChordsDataModel& model;
    };

    // As a member it is made after the ChordMarkerTrack base and destroyed before it, so a report
    // cannot reach a lane whose base is not yet built or already gone.
    Follower follower;
};

/** A reference lane of sections that follows its holder's model in the same way. */
class ReferenceSectionLane : public SectionMarkerTrack, private SectionsDataModel::Listener
{
public:
    ReferenceSectionLane (SectionsDataModel& modelToFollow, ViewAreaDataModel* viewArea, BeatsDataModel* beats,
                          TransportModel* transport)
        : SectionMarkerTrack (modelToFollow.getSectionTimings(), "Structure", viewArea, beats, transport,
                              makeSectionMarkerFactory(), AppLookAndFeel::ColourIds::sectionLaneColourIds, "Section",
                              true)
        , followed (modelToFollow)
    {
        followed.addListener (this);
        setMarkersTree (followed.getSectionTimings(), shownSongUndoManager());
        rebuildFromTree();
    }

    // Unregisters while the SectionMarkerTrack base is still whole, since base classes are
    // destroyed only after this body.
    ~ReferenceSectionLane() override { followed.removeListener (this); }

private:
    void sectionsChanged (juce::ValueTree& list, juce::UndoManager* undo) override
    {
        setMarkersTree (list, undo);
        rebuildFromTree();
    }

    SectionsDataModel& followed;
};
} // namespace reference_lane_detail

// The track's own beats model is the grid here, whereas the chord and section lanes are given the
// song's. With no song shown the lane is still returned, just without an undo manager being set.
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

std::unique_ptr<juce::Component> ReferenceLaneFactory::makeChordLane (ChordReferenceMarkerTrack& track)
{
    auto& store = AppContext::getInstance()->getDataModelStore();
    return std::make_unique<reference_lane_detail::ReferenceChordLane> (
        track.getChordsModel(), &store.get<ViewAreaDataModel>(), &store.get<BeatsDataModel>());
}

// The caller owns the lane and must let go of it before the track's sections model goes, because
// the lane's destructor still calls removeListener on that model. The same holds for makeChordLane
// and the chords model.
std::unique_ptr<juce::Component> ReferenceLaneFactory::makeSectionLane (ExtraSectionMarkerTrack& track)
{
    auto& store = AppContext::getInstance()->getDataModelStore();
    return std::make_unique<reference_lane_detail::ReferenceSectionLane> (
        track.getSectionsModel(), &store.get<ViewAreaDataModel>(), &store.get<BeatsDataModel>(),
        &store.get<TransportModel>());
}
