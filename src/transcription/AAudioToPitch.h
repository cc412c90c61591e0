#pragma once

#include "transcription/NoteEventList.h"

/** A note transcriber: turns mono audio into note events. Its result record travels from the
    transcription job to the pitch data model and the note cache files.
*/
class AAudioToPitch
{
public:
    virtual ~AAudioToPitch() = default;

    /** What one transcription run leaves behind, shared by std::shared_ptr. */
    struct OutputResults
    {
        /** The visible notes; may be absent. */
        NoteEventList::Ptr notes;

        /** The notes that the amplitude filter hides; may be absent. */
        NoteEventList::Ptr hiddenNotes;

        /** Notes with an onset probability below it are hidden. */
        float amplitudeThreshold = 0.1f;

        /** The notes are drum hits. */
        bool isDrum = false;
    };
};
