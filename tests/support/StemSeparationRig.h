#pragma once

#include "audio/AudioEngine.h"
#include "document/AudioDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "stems/StemsDataModel.h"
#include "support/RecordingSongServices.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <functional>

namespace lyrevale::test
{
/** The program's audio and stems models around one song, separating on a one-worker job pool
    with the spectral separation backend: the song folder and the stem cache live in a fresh
    temporary folder ("Songs", "Cache"). Where the separation models come from ("StemModelDir")
    is left to the test.
*/
struct StemSeparationRig
{
    StemSeparationRig()
    {
        context.audioEngine = &engine;
        context.jobPool = &pool;
        context.songDocumentServices = &services;
        context.store.add (audio);
        context.store.add (stems);

        auto& settings = context.settings->appSettings;
        settings.setProperty (IDs::SongDir, (root / "Songs").getFullPathName(), nullptr);
        settings.setProperty (IDs::StemCacheDir, (root / "Cache").getFullPathName(), nullptr);

        stems.makeQuillonBackend();
        stems.setJobPool (&pool);
    }

    ~StemSeparationRig()
    {
        waitUntilIdle (60000);
        context.shownSong = nullptr;
    }

    /** Pumps messages until no separation or save runs and the pool's tasks are gone; whileWaiting,
        when given, is called on every round.
    */
    bool waitUntilIdle (int timeoutMilliseconds, const std::function<void()>& whileWaiting = {})
    {
        return pumpMessagesUntil (
            [this, &whileWaiting]
            {
                if (whileWaiting)
                    whileWaiting();
                return !stems.isGeneratingStems() && !stems.isSavingStems() && pool.getTasks().empty();
            },
            timeoutMilliseconds);
    }

    TestAppContext context;
    RecordingSongServices services;
    TemporaryFolder root;
    AudioEngine engine;
    ProgressMonitoredThreadPool pool { 1 };
    AudioDataModel audio;
    StemsDataModel stems;
};
} // namespace lyrevale::test
