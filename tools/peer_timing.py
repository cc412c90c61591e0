"""Timing shared by the python peers that the benchmarks run beside the program's own code."""
import time


def best_time(repeats, work):
    """The shortest of `repeats` runs of work(), in seconds: the figure least disturbed by the
    other processes of a shared machine."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best
