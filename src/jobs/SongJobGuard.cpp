/*
 * Ties a job to a document by weak reference, comparing identity, not content, when the job
 * reports.
 */
#include "jobs/SongJobGuard.h"

#include "document/AppContext.h"
#include "document/SongDocument.h"

SongJobGuard::SongJobGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* shown = getShownSong();
    song = shown;
    // A null reference alone could mean either no song at the start or one closed since; this flag
    // tells the two apart.
    startedForASong = shown != nullptr;
}

bool SongJobGuard::isSongStillShown() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* shown = getShownSong();

    // A closed song leaves a null reference; a song opened since then is another document.
    if (startedForASong)
        return song.get() != nullptr && song.get() == shown;
    return shown == nullptr;
}

juce::String SongJobGuard::exportRefusedText()
{
    return TRANS ("Another song was opened before the export began: nothing was exported.");
}

SongDocument* SongJobGuard::getShownSong()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getShownSongDocument() : nullptr;
}
