#pragma once

/** The stage a load of song audio (one audio file or a set of stem files) reports.

    The loaders report 0 first, then 1 after every block read (a stem load skips it), and end with
    one of 2 to 5. The audio model uses 6 for "no audio": the source was cleared and nothing loads.
    The numbers are fixed: the song document records the last one and other models compare with them.
*/
enum class AudioLoadStatus
{
    Started = 0,      ///< the sample buffer or the stem mixer exists; samples follow
    Progress = 1,     ///< another block of samples was read
    Finished = 2,     ///< every sample was read
    Cancelled = 3,    ///< the load was aborted, or fewer samples arrived than expected
    CannotRead = 4,   ///< no reader could be made for the file (or a stem failed)
    FileNotFound = 5, ///< the path names no existing file
    NoAudio = 6,      ///< the audio was cleared; nothing is loading
};
