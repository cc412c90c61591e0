#pragma once

#include <cstddef>
#include <vector>

/** Shifts the pitch of a whole mono signal by `cents` without changing its length, with Rubber Band's
    finer engine in offline mode (a study pass, then a process pass). The signal is replaced by the
    shifted one of exactly the same length; an empty signal stays empty and 0 cents still runs the
    stretcher. Reports no errors.

    Runs on the calling thread and takes two passes over the signal: meant for a job worker.
*/
void pitchShiftOffline (std::vector<float>& signal, size_t sampleRate, int cents);
