/*
 * Hands out fake analysis controllers that analyse nothing and only write what happens to them
 * into a run record. The record is shared with the services' list, so a test can still read it
 * once the controller is gone.
 */
#include "support/RecordingSongServices.h"

namespace lyrevale::test
{
namespace
{
class FakeAlgoController : public AlgoControllerInterface
{
public:
    FakeAlgoController (std::shared_ptr<RecordingSongServices::AnalysisRun> runToRecord,
                        std::function<void (RecordingSongServices::AnalysisRun&)> onStart)
        : run (std::move (runToRecord))
        , onStarted (std::move (onStart))
    {
    }

    ~FakeAlgoController() override { run->deleted = true; }

    void Start() override
    {
        run->started = true;
        if (onStarted != nullptr)
            onStarted (*run);
    }

    // Nothing marks a run as finished, so it counts as started until it is aborted.
    bool isStarted() const override { return run->started && !run->aborted; }
    void AbortProcessing() override { run->aborted = true; }

private:
    std::shared_ptr<RecordingSongServices::AnalysisRun> run;
    std::function<void (RecordingSongServices::AnalysisRun&)> onStarted;
};
} // namespace

void RecordingSongServices::executePlayCommand()
{
    // Noted before the change: two commands from state 0 record 0, then 1.
    playCommandsAtPlayState.push_back (playState);
    playState = 1;
}

std::unique_ptr<AlgoControllerInterface> RecordingSongServices::createAlgoController (const AnalysisRequest& request,
                                                                                     juce::UndoManager* undoManager)
{
    // A refused request leaves no entry in analysisRuns.
    if (!analysesAvailable)
        return nullptr;

    auto run = std::make_shared<AnalysisRun>();
    run->request = request;
    run->undoManager = undoManager;
    analysisRuns.push_back (run);
    return std::make_unique<FakeAlgoController> (run, onAnalysisStarted);
}

bool RecordingSongServices::importLrcFile (const juce::File& file, double)
{
    importedLrcFiles.push_back (file);
    return lrcImport != nullptr && lrcImport (file);
}
} // namespace lyrevale::test
