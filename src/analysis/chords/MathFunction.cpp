/*
 * Provides array routines that keep no state between calls. The selection part is layered:
 * medianOfRange asks quickSelect for one or two ranks, and quickSelect narrows its range with
 * partitionAround, reordering the caller's array as it goes. Peak marking, reversal and filtering
 * stand alone and check for null or empty arrays; the selection routines don't, so their callers
 * must pass a valid range.
 */
#include "analysis/chords/MathFunction.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

namespace math_function
{
bool markLocalMaxima (const double* v, char* flags, int n)
{
    if (v == nullptr || flags == nullptr || n <= 0)
        return true;

    for (int i = 1; i < n - 1; ++i)
        flags[i] = (v[i] > v[i - 1] && v[i] >= v[i + 1]) ? 1 : 0;

    // The loop visits only elements with two neighbours, so the ends are written here; with n of 1
    // both lines set the same flag.
    flags[0] = 0;
    flags[n - 1] = 0;
    return true;
}

void reverse (double* v, int n)
{
    if (v == nullptr || n <= 0)
    {
        std::cerr << "Error in function reverse (math_function): the input size is 0." << '\n';
        return;
    }

    std::reverse (v, v + n);
}

// With nb above 1, x and y must be separate arrays, because later outputs still read earlier
// inputs.
void filter (const double* b, int nb, const double* a, int na, const double* x, int n, double* y)
{
    if (b == nullptr || a == nullptr || nb <= 0 || na <= 0)
    {
        std::cerr << "Error in function filter (math_function): parameter errors!" << '\n';
        return;
    }

    if (x == nullptr || y == nullptr || n <= 0)
    {
        std::cerr << "Error in function filter (math_function): input/output errors!" << '\n';
        return;
    }

    y[0] = b[0] * x[0];

    for (int k = 1; k < n; ++k)
    {
        double sum = 0.0;
        // The upper limit stops at the first sample, which treats everything before the start as
        // zero.
        for (int j = 0; j <= std::min (k, nb - 1); ++j)
            sum += b[j] * x[k - j];
        for (int j = 1; j <= std::min (k, na - 1); ++j)
            sum -= a[j] * y[k - j];
        y[k] = sum;
    }

    if (a[0] != 1.0)
        for (int k = 0; k < n; ++k)
            y[k] /= a[0];
}

int partitionAround (double* v, int lo, int hi, int pivotIndex)
{
    std::swap (v[pivotIndex], v[hi]);
    const auto pivot = v[hi];
    int front = lo;

    // Values equal to the pivot also go in front. For {3, 1, 2} with pivotIndex 1 the range ends
    // as {1, 2, 3} and 0 is returned.
    for (int i = lo; i < hi; ++i)
        if (!(v[i] > pivot))
            std::swap (v[i], v[front++]);

    std::swap (v[front], v[hi]);
    return front;
}

// Needs k within 1 .. hi - lo + 1. For {3, 1, 2} and k = 2 the first pass puts 1 in front with
// rank 1, so the search moves right with k = 1 and the second pass returns 2.
double quickSelect (double* v, int lo, int hi, int k, int passes)
{
    if (lo == hi)
        return v[lo];

    for (int pass = 0; pass < passes; ++pass)
    {
        const auto pivotIndex = partitionAround (v, lo, hi, (lo + hi) / 2);
        const auto rankOfPivot = pivotIndex - lo + 1;

        if (rankOfPivot == k)
            return v[pivotIndex];

        if (k < rankOfPivot)
        {
            hi = pivotIndex - 1;
        }
        else
        {
            lo = pivotIndex + 1;
            k -= rankOfPivot;
        }
    }

    return -std::numeric_limits<double>::infinity();
}

double medianOfRange (double* v, int lo, int hi, int passes)
{
    const auto count = hi - lo + 1;

    if (count % 2 == 1)
        return quickSelect (v, lo, hi, (count + 1) / 2, passes);

    // Four values need ranks 2 and 3. The first search only reorders the range, so the second
    // still finds its rank, with a full pass limit of its own.
    const auto lower = quickSelect (v, lo, hi, count / 2, passes);
    const auto upper = quickSelect (v, lo, hi, count / 2 + 1, passes);
    return (lower + upper) * 0.5;
}
} // namespace math_function
