#pragma once

#include <juce_core/juce_core.h>

class SongDocument;

/** Remembers which song an analysis job was started for, so that its result reaches that song and
    no other: a launcher makes one when it starts the job, and the job's completion asks it before
    it hands anything on.

    The song is the one the application shows when the guard is made (none outside the application).
    Made and asked on the message thread.
*/
class SongJobGuard
{
public:
    /** Takes the song shown now (none when no song is shown or no application context is installed). */
    SongJobGuard();

    /** True while the song shown is still the one shown when the guard was made: that song has not
        been closed, replaced or reopened as another document. Without a song at the start, true while
        there is still none.
    */
    bool isSongStillShown() const;

    /** What an export says when another song was opened between its dialog and its writing, in
        which case it writes nothing.
    */
    static juce::String exportRefusedText();

private:
    static SongDocument* getShownSong();

    juce::WeakReference<SongDocument> song;
    bool startedForASong = false;
};
