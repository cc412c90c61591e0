#pragma once

#include "document/MusicTrackInfo.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/** Reads the tags and cover of audio files for the playlists on a time-slice thread, one request at
    a time in the order they came, and announces finished reads with a change message (which the
    framework may coalesce: take every result waiting with takeResults).

    The thread is paused while nothing waits and woken by the next request. Each lock is held only to
    append or take out, never while a file is read. Requests and results are taken on any thread;
    the change message arrives on the message thread.
*/
class MusicTrackInfoReader : public juce::ChangeBroadcaster, private juce::TimeSliceClient
{
public:
    using Completion = std::function<void (std::shared_ptr<MusicTrackInfo>)>;

    struct Request
    {
        juce::String path;
        Completion onLoaded;
    };

    struct Result
    {
        std::shared_ptr<MusicTrackInfo> info;
        Completion onLoaded;
    };

    /** Height of the cover thumbnails the playlists show. */
    static constexpr int thumbnailHeight = 100;

    /** The widest thumbnail: a cover more than 16 times wider than high is squeezed to this width. */
    static constexpr int maxThumbnailWidth = MusicTrackInfo::maxThumbnailWidthPerHeight * thumbnailHeight;

    explicit MusicTrackInfoReader (juce::TimeSliceThread& thread);
    ~MusicTrackInfoReader() override;

    /** Queues a read; the result comes back with the completion. */
    virtual void addRequest (const juce::String& path, Completion onLoaded);

    /** The finished reads since the last call, oldest first. */
    std::vector<Result> takeResults();

    /** Reads one path into a new record: a folder stands for its first audio file; a file that is not
        a regular file (or is missing) keeps empty tags. Any thread.
    */
    static std::shared_ptr<MusicTrackInfo> readTrackInfo (const juce::String& path);

    /** Fills in the cover images and colours of a record whose tags were read: songs with the same
        artist (or album artist) and album share one decoded cover and one thumbnail through the
        framework's image cache; other songs are keyed by their path. Any thread.
    */
    static void prepareArtwork (MusicTrackInfo& info);

    /** The key under which a record's cover is shared. */
    static juce::String getArtworkKey (const MusicTrackInfo& info);

private:
    int useTimeSlice() override;

    juce::TimeSliceThread& thread;
    juce::CriticalSection requestLock, resultLock;
    std::vector<Request> requests;
    std::vector<Result> results;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MusicTrackInfoReader)
};
