/*
 * Plans and runs the four-lane FFT. Making a setup factors N / 4 into radices and fills one
 * aligned block with two twiddle tables; a transform then walks the pass table with the same
 * counts, so both loops must advance alike. Forward runs the radix passes and then a finalize
 * step, backward a preprocess step and then the passes. Since a stage must not work in place, data
 * alternates between the output and a scratch buffer.
 */
#include "analysis/dsp/FftSetup.h"

#include "analysis/dsp/FftPasses.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace fftsetup_detail
{
// The factors array of a setup has 15 slots, two of them taken by the length and the count. The
// limit can be reached: N / 4 = 4 x 3^13 would need fourteen passes and is refused.
constexpr int maxFactors = 13;

// Scratch up to this many floats (16 KB) lives on the stack; longer transforms without a work
// area take theirs from the heap, since scratch the size of the data can overflow a thread's stack.
constexpr size_t stackScratchFloats = 4096;

/** Splits length into the radices 2, 3, 4 and 5 in the order the passes use them; false when
    length has another prime factor or needs more factors than the setup can hold.
*/
bool factorise (int length, bool isReal, int* factorList)
{
    // Trying 4 before 2 leaves at most one radix-2 pass. A real length of 24 takes 4, then 2 moved
    // to the front, then 3, giving 2, 4, 3; a complex one gives 2, 3, 4.
    static constexpr int realOrder[] { 4, 2, 3, 5 };
    static constexpr int complexOrder[] { 5, 3, 4, 2 };
    const int* order = isReal ? realOrder : complexOrder;

    int rest = length, count = 0;
    int* list = factorList + 2;
    for (int c = 0; c < 4; ++c)
    {
        const int radix = order[c];
        while (rest % radix == 0)
        {
            if (count == maxFactors)
                return false;

            rest /= radix;
            if (radix == 2 && count > 0)
            {
                // A radix-2 pass goes first, where its butterflies need no twiddles.
                for (int i = count; i > 0; --i)
                    list[i] = list[i - 1];
                list[0] = 2;
            }
            else
            {
                list[count] = radix;
            }
            ++count;
        }
    }

    factorList[0] = length;
    factorList[1] = count;
    return rest == 1;
}

void copyFloats (float* dst, const float* src, size_t count)
{
    if (dst != src)
        std::memcpy (dst, src, count * sizeof (float));
}
} // namespace fftsetup_detail

FftSetup* newFftSetup (int N, int kind)
{
    using namespace fftsetup_detail;
    if (kind != fftKindReal && kind != fftKindComplex)
        return nullptr;

    const bool isReal = kind == fftKindReal;
    if (N <= 0 || N % (isReal ? 32 : 16) != 0)
        return nullptr;

    int factorList[15] {};
    if (!factorise (N / 4, isReal, factorList))
        return nullptr;

    auto* setup = new (std::nothrow) FftSetup();
    if (setup == nullptr)
        return nullptr;

    setup->n = N;
    setup->kind = kind;
    setup->vectorCount = isReal ? (N / 2) / 4 : N / 4;
    std::memcpy (setup->factors, factorList, sizeof (factorList));

    const int v = setup->vectorCount;
    // The size is 8 floats per vector index, 6 for finalize and 2 for the passes. A real N of 1024
    // has v = 128, so 1024 floats with the pass table starting at 768. Both table pointers lie
    // inside data, so only data is freed.
    setup->data = static_cast<float*> (alignedMalloc ((size_t) 2 * (size_t) v * 16));
    if (setup->data == nullptr)
    {
        delete setup;
        return nullptr;
    }

    setup->finalizeTwiddles = setup->data;
    setup->passTwiddles = setup->data + 6 * (size_t) v;
    std::memset (setup->data, 0, (size_t) 2 * (size_t) v * 16);
    FftPasses::makeFinalizeTwiddles (N, v, setup->finalizeTwiddles);

    float* twiddles = setup->passTwiddles;
    // ns is the sub-transform size reached so far, the product of the radices already used;
    // radices 2, 4, 3 see 1, 2 and 8.
    int ns = 1;
    for (int s = 0; s < factorList[1]; ++s)
    {
        const int radix = factorList[2 + s];
        if (isReal)
        {
            FftPasses::makeRealTwiddles (radix, ns, twiddles);
            twiddles += FftPasses::realTwiddleCount (radix, ns);
        }
        else
        {
            FftPasses::makeComplexTwiddles (radix, ns, twiddles);
            twiddles += FftPasses::complexTwiddleCount (radix, ns);
        }
        ns *= radix;
    }
    jassert (ns == N / 4);
    jassert (twiddles <= setup->data + 8 * (size_t) v);
    return setup;
}

void destroyFftSetup (FftSetup* setup)
{
    if (setup == nullptr)
        return;

    alignedFree (setup->data);
    delete setup;
}

void fftTransformOrdered (const FftSetup* setup, const float* input, float* output, float* work, int direction)
{
    using namespace fftsetup_detail;
    jassert (setup != nullptr && input != nullptr && output != nullptr);
    jassert (work == nullptr || (work != input && work != output));

    const bool isReal = setup->kind == fftKindReal;
    const bool forward = direction == fftForward;
    const int length = setup->factors[0];
    const int count = setup->factors[1];
    const int* radices = setup->factors + 2;
    const size_t floats = isReal ? (size_t) setup->n : 2 * (size_t) setup->n;

    alignas (64) float stackScratch[stackScratchFloats];
    AlignedFloatBuffer heapScratch;
    float* scratch = work;
    if (scratch == nullptr)
    {
        if (floats <= stackScratchFloats)
        {
            scratch = stackScratch;
        }
        else
        {
            heapScratch.reset (static_cast<float*> (alignedMalloc (floats * sizeof (float))));
            scratch = heapScratch.get();
            if (scratch == nullptr)
            {
                jassertfalse; // out of memory: there is no result to give
                std::memset (output, 0, floats * sizeof (float));
                return;
            }
        }
    }

    // Sizes and table positions are worked out up front because the real backward passes run from
    // last to first and could not accumulate them on the way.
    int sizesBefore[maxFactors];
    const float* twiddles[maxFactors];
    {
        const float* t = setup->passTwiddles;
        int ns = 1;
        for (int s = 0; s < count; ++s)
        {
            sizesBefore[s] = ns;
            twiddles[s] = t;
            t +=
                isReal ? FftPasses::realTwiddleCount (radices[s], ns) : FftPasses::complexTwiddleCount (radices[s], ns);
            ns *= radices[s];
        }
    }

    // The stages alternate between output and scratch so that, where possible, the last one
    // writes the output; the first stage must not write the buffer it reads.
    const int stages = count + 1;
    // With two radices there are three stages, written to output, scratch, output. In place, the
    // first write goes to scratch instead, so the last lands in scratch and is copied at the end.
    float* dst = (stages % 2 == 1) ? output : scratch;
    if (dst == input)
        dst = scratch;
    const float* src = input;
    auto nextStage = [&]
    {
        src = dst;
        dst = (dst == output) ? scratch : output;
    };

    if (isReal)
    {
        if (forward)
        {
            // The buffers flip after the last pass too, so finalize reads what that pass wrote.
            for (int s = 0; s < count; ++s, nextStage())
                FftPasses::realForwardPass (radices[s], length, sizesBefore[s], src, dst, twiddles[s]);
            FftPasses::realFinalize (length, src, dst, setup->finalizeTwiddles);
        }
        else
        {
            FftPasses::realPreprocess (length, src, dst, setup->finalizeTwiddles);
            // Undoes the forward passes in reverse, each with the size and twiddles of its forward
            // twin. The flip comes before a pass here, so dst still names the result after the
            // loop.
            for (int s = count - 1; s >= 0; --s)
            {
                nextStage();
                FftPasses::realBackwardPass (radices[s], length, sizesBefore[s], src, dst, twiddles[s]);
            }
        }
    }
    else
    {
        if (forward)
        {
            for (int s = 0; s < count; ++s, nextStage())
                FftPasses::complexPass (radices[s], length, sizesBefore[s], src, dst, twiddles[s], -1, s == 0, false);
            FftPasses::complexFinalize (length, src, dst, setup->finalizeTwiddles);
        }
        else
        {
            FftPasses::complexPreprocess (length, src, dst, setup->finalizeTwiddles);
            // Unlike the real case, the radices run in forward order and reuse the same twiddles
            // with the sign turned to +1. The last pass writes interleaved points, the layout
            // callers receive.
            for (int s = 0; s < count; ++s)
            {
                nextStage();
                FftPasses::complexPass (radices[s], length, sizesBefore[s], src, dst, twiddles[s], 1, false,
                                        s == count - 1);
            }
        }
    }

    fftsetup_detail::copyFloats (output, dst, floats);
}

void* alignedMalloc (size_t bytes)
{
    if (bytes > SIZE_MAX - 64)
        return nullptr;

    void* raw = std::malloc (bytes + 64);
    if (raw == nullptr)
        return nullptr;

    // The first 64-byte boundary strictly above the raw start, so the slot below it is ours.
    auto* aligned = reinterpret_cast<void*> ((reinterpret_cast<uintptr_t> (raw) & ~uintptr_t (63)) + 64);
    // Keeps the malloc address just below the returned block for alignedFree. A raw address of
    // 0x1010 gives 0x1040, a gap of 48 bytes; malloc's own alignment makes the gap at least one
    // pointer wide.
    std::memcpy (static_cast<char*> (aligned) - sizeof (void*), &raw, sizeof (void*));
    return aligned;
}

void alignedFree (void* p)
{
    if (p == nullptr)
        return;

    void* raw = nullptr;
    std::memcpy (&raw, static_cast<char*> (p) - sizeof (void*), sizeof (void*));
    std::free (raw);
}

AlignedFloatBuffer makeAlignedFloatBuffer (size_t count)
{
    // Checked by division so that the byte count cannot wrap before alignedMalloc adds its 64.
    if (count > (SIZE_MAX - 64) / sizeof (float))
        return {};

    AlignedFloatBuffer buffer (static_cast<float*> (alignedMalloc (count * sizeof (float))));
    if (buffer != nullptr)
        std::memset (buffer.get(), 0, count * sizeof (float));
    return buffer;
}
