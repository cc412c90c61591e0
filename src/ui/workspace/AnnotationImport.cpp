#include "ui/workspace/AnnotationImport.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/commands/AnnotationFiles.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "ui/workspace/BarReferenceMarkerTrack.h"
#include "ui/workspace/ChordReferenceMarkerTrack.h"
#include "ui/workspace/ExtraSectionMarkerTrack.h"
#include "ui/workspace/ReferenceLaneFactory.h"

namespace AnnotationImportDetail
{
juce::UndoManager* findSongUndoManager()
{
    auto* song = AppContext::getInstance()->getShownSongDocument();
    return song != nullptr ? &song->getUndoManager() : nullptr;
}

juce::Result noLane (const juce::File& file, const char* kind)
{
    return juce::Result::fail (file.getFileName() + ": " + kind + " reference lanes are not available.");
}

/** Starts the import's own undo step, so that it never joins the user's last edit. */
void beginImportStep (juce::UndoManager* undo, const char* name)
{
    if (undo != nullptr)
        undo->beginNewTransaction (name);
}

/** Ends it, so that the user's next edit that records into the open step (a key picked on the
    control bar, a typed tempo) is not undone with the import.
*/
void endImportStep (juce::UndoManager* undo)
{
    if (undo != nullptr)
        undo->beginNewTransaction();
}
} // namespace AnnotationImportDetail

juce::Result AnnotationImport::importChordLabFile (const juce::File& file, ReferenceTrackHost& host)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace AnnotationImportDetail;

    juce::ValueTree markers;
    if (auto result = AnnotationFiles::readLabFileTree (file, markers); result.failed())
        return result;

    // A file without a single marker would show an empty lane as if something had been read.
    const auto kind = juce::String (markers.hasType (IDs::Chords) ? "chords" : "sections");
    if (markers.getNumChildren() == 0)
        return juce::Result::fail (file.getFileName() + ": the file holds no " + kind + ".");

    auto& store = AppContext::getInstance()->getDataModelStore();

    // A file made for a longer cut of the song runs past its end; the lane ends with the song, as the
    // models end its last marker there (a marker starting later would end before it starts).
    if (const auto songLength = store.get<ViewAreaDataModel>().totalRange.get().getEnd(); songLength > 0.0)
        if (AnnotationFiles::fitMarkersToSong (markers, songLength) == 0)
            return juce::Result::fail (file.getFileName() + ": the file holds no " + kind +
                                       " before the end of the song.");
    auto* undo = findSongUndoManager();

    if (markers.hasType (IDs::Chords))
    {
        auto track = std::make_shared<ChordReferenceMarkerTrack>();
        auto lane = ReferenceLaneFactory::makeChordLane (*track);
        if (lane == nullptr)
            return noLane (file, "Chord");

        beginImportStep (undo, "Import Chords");
        track->getChordsModel().setChords (markers.createCopy(), undo);
        endImportStep (undo);
        track->setComponent (std::move (lane));
        host.addReferenceTrack (track, "chords");
        return juce::Result::ok();
    }

    auto track = std::make_shared<ExtraSectionMarkerTrack> (store.get<BeatsDataModel>());
    auto lane = ReferenceLaneFactory::makeSectionLane (*track);
    if (lane == nullptr)
        return noLane (file, "Section");

    beginImportStep (undo, "Import Sections");
    track->getSectionsModel().setSections (markers, undo);
    endImportStep (undo);
    track->setComponent (std::move (lane));
    host.addReferenceTrack (track, "sections");
    return juce::Result::ok();
}

juce::Result AnnotationImport::importBeatsFile (const juce::File& file, ReferenceTrackHost& host)
{
    JUCE_ASSERT_MESSAGE_THREAD

    AnnotationFiles::BeatsFileContents contents;
    if (auto result = AnnotationFiles::readBeatsFile (file, contents); result.failed())
        return result;

    if (contents.times->empty())
        return juce::Result::fail (file.getFileName() + ": the file holds no beats.");

    AnnotationFiles::dropBeatsBeforeTheBars (contents);

    auto& store = AppContext::getInstance()->getDataModelStore();

    // The lane ends with the song: beats that all come later would leave it without a bar line.
    const auto songLength = store.get<BeatsDataModel>().audioLength.get();
    if (songLength > 0.0 && !(contents.times->front() < songLength))
        return juce::Result::fail (file.getFileName() + ": the file holds no beats before the end of the song.");

    // Numbered beats bring their own time signatures; fewer than two bars measure none, and the
    // song's are used as for beats without numbers.
    std::vector<TimeSignature> signatures;
    if (contents.numbers != nullptr)
        signatures = AnnotationFiles::timeSignaturesFromBeatNumbers (*contents.times, *contents.numbers);
    if (signatures.empty())
        signatures = store.get<TimeSignatureDataModel>().getTimeSignatures();
    if (signatures.empty())
        signatures.push_back ({});
    const auto firstBeat = contents.numbers != nullptr ? contents.numbers->front() : 1;

    auto track = std::make_shared<BarReferenceMarkerTrack>();
    juce::ValueTree timeSigs (IDs::TimeSigs);
    for (const auto& signature : signatures)
        timeSigs.appendChild (TimeSignatureDataModel::createMarker (signature), nullptr);
    track->getTimeSignatureModel().setTree (timeSigs, nullptr, true);

    BeatTimings bars;
    AnnotationFiles::buildBarListFromBeatTimes (*contents.times, track->getTimeSignatureModel().getTimeSignatures(),
                                                bars, firstBeat, true);
    if (bars.bars.empty())
        return juce::Result::fail (file.getFileName() + ": the beats hold no downbeat, so they give no bars.");

    auto& beats = track->getBeatsModel();
    beats.setSampleRate (44100.0f);
    beats.setAudioLength (songLength);
    if (!beats.setBarList (std::move (bars), false, nullptr, true))
        return juce::Result::fail (file.getFileName() + ": the beats lie too close together to be told apart.");

    beats.getStateForSaving().setProperty (IDs::BeatsFilename, file.getFullPathName(), nullptr);
    track->setComponent (ReferenceLaneFactory::makeBarLane (*track));
    host.addReferenceTrack (track, "bars");
    return juce::Result::ok();
}
