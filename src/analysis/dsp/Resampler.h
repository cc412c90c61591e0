#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

/** Polyphase up-filter-down engine: upsamples by upRate, applies an FIR filter and keeps every
    downRate-th sample, computing only the outputs that are kept.

    It carries its position and the tail of the previous input from one filter() call to the next,
    so a signal can be converted in consecutive blocks with the same result as in one block.
    Not thread-safe; one instance per signal.
*/
template<typename InputType, typename OutputType, typename CoefficientType>
class Resampler
{
public:
    Resampler (int upRateToUse, int downRateToUse, const CoefficientType* coefficients, int coefficientCount)
        : upRate (upRateToUse)
        , downRate (downRateToUse)
    {
        if (upRate < 1 || downRate < 1 || coefficients == nullptr || coefficientCount < 1)
            throw std::invalid_argument ("Resampler needs positive rates and at least one coefficient");

        paddedLength = coefficientCount + (upRate - coefficientCount % upRate) % upRate;
        coefsPerPhase = paddedLength / upRate;
        phaseCoefs.assign ((size_t) paddedLength, CoefficientType {});

        // Each phase is stored back to front so that one output is a plain dot product with the
        // oldest-first window of inputs.
        for (int j = 0; j < upRate; ++j)
            for (int k = 0; k < coefsPerPhase && j + upRate * k < coefficientCount; ++k)
                phaseCoefs[(size_t) (j * coefsPerPhase + (coefsPerPhase - 1 - k))] = coefficients[j + upRate * k];

        history.assign ((size_t) (coefsPerPhase - 1), InputType {});
    }

    virtual ~Resampler() = default;

    /** Number of outputs that the next filter() call produces for a block of n inputs. */
    int outputCountFor (int n) const
    {
        const auto np = (std::int64_t) n * upRate;
        auto count = np / downRate;

        if ((std::int64_t) phase + (std::int64_t) upRate * inputOffset < np % downRate)
            ++count;

        return (int) count;
    }

    /** Converts the next block of n inputs, writing outputCountFor (n) values; returns how many were written.
        Throws std::invalid_argument ("Not enough output samples") when the output has less room than that.
    */
    int filter (const InputType* input, int n, OutputType* output, int outputCapacity)
    {
        if (outputCapacity < outputCountFor (n))
            throw std::invalid_argument ("Not enough output samples");

        const auto taps = coefsPerPhase;
        const auto* historyEnd = history.data() + history.size();
        int x = inputOffset;
        int written = 0;

        while (x < n)
        {
            const auto* phaseTaps = phaseCoefs.data() + (size_t) phase * (size_t) taps;
            const auto windowStart = x - taps + 1;
            OutputType sum {};

            if (windowStart < 0)
            {
                const auto fromHistory = -windowStart;
                const auto* older = historyEnd - fromHistory;

                for (int k = 0; k < fromHistory; ++k)
                    sum += (OutputType) (older[k] * phaseTaps[k]);
                for (int k = fromHistory; k < taps; ++k)
                    sum += (OutputType) (input[k - fromHistory] * phaseTaps[k]);
            }
            else
            {
                const auto* window = input + windowStart;
                for (int k = 0; k < taps; ++k)
                    sum += (OutputType) (window[k] * phaseTaps[k]);
            }

            output[written++] = sum;

            phase += downRate;
            x += phase / upRate;
            phase %= upRate;
        }

        inputOffset = x - n;
        keepHistory (input, n);
        return written;
    }

    int getUpRate() const noexcept { return upRate; }
    int getDownRate() const noexcept { return downRate; }
    int getCoefsPerPhase() const noexcept { return coefsPerPhase; }

private:
    void keepHistory (const InputType* input, int n)
    {
        const auto size = (int) history.size();
        const auto retain = size - n;

        if (retain > 0)
        {
            std::copy (history.begin() + n, history.end(), history.begin());
            std::copy (input, input + n, history.begin() + retain);
        }
        else if (size > 0)
        {
            std::copy (input + n - size, input + n, history.begin());
        }
    }

    int upRate;
    int downRate;
    std::vector<CoefficientType> phaseCoefs;
    std::vector<InputType> history;
    int paddedLength = 0;
    int coefsPerPhase = 0;
    int phase = 0;
    int inputOffset = 0;
};

/** Converts a whole buffer by the rational factor p/q (upsample by p, downsample by q) with a linear-phase
    Kaiser-windowed low-pass, aligned in time with the input.

    q and p must be positive whole numbers (reduce the ratio first: the filter grows with max (p, q)).
    output needs room for ceil (count * p / q) values. On a missing or empty input or a missing output it writes
    a line to the standard error stream and returns false.
*/
bool resampler (const double* input, int count, double q, double p, double* output);

/** The number of values resampler() writes for count inputs. */
int resamplerOutputCount (int count, double q, double p);
