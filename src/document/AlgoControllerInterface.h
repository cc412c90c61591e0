#pragma once

/** Which analyses one run of the automatic analyses is asked to do. */
struct AnalysisRequest
{
    bool sections = true;
    bool chords = true;
    bool beats = true;
    bool key = true;
    bool tuning = true;
};

/** One run of a song's automatic analyses, as the song document drives it: started once, asked
    whether it is still running, stopped when the song closes. Deleting it stops it.

    The analysis controller implements it; the song document gets its controllers from
    SongDocumentServices::createAlgoController. Message thread only.
*/
class AlgoControllerInterface
{
public:
    virtual ~AlgoControllerInterface() = default;

    /** Starts the run (once) and schedules the requested analyses. */
    virtual void Start() = 0;

    /** True from Start until the run has ended. */
    virtual bool isStarted() const = 0;

    /** Drops the analyses still to run; running jobs are asked to stop. */
    virtual void AbortProcessing() = 0;

    /** For a run whose results count as no change (one without undo manager), takes them out of
        the song's changed mark now, while the run goes on or before its end's clean-up, so that a
        song closed meanwhile is not asked about them; the user's edits keep the mark. Nothing for
        other runs, or once the clean-up has been made.
    */
    virtual void settleChangedMark() {}
};
