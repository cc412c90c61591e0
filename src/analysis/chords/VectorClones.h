#pragma once

/** Put before the definition of a hot numeric loop: on x86-64 with GCC the function is compiled
    twice, for the baseline processor and for AVX2 with FMA (x86-64-v3), and the loader picks the
    version the machine runs. Elsewhere it expands to nothing. The two versions may differ in the
    last bit of a rounding, never more. The files holding such loops are compiled with the
    vectoriser on and without trapping math (src/CMakeLists.txt), so their selects stay branch-free.
*/
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__)
    #define LYREVALE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
    #define LYREVALE_VECTOR_CLONES
#endif
