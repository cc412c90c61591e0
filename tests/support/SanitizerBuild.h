#pragma once

// 1 when the code is built with an address or thread sanitizer, which owns the allocator and the
// lock entry points that the counting test helpers would otherwise replace.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LYREVALE_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LYREVALE_SANITIZER_BUILD 1
#else
#define LYREVALE_SANITIZER_BUILD 0
#endif
#else
#define LYREVALE_SANITIZER_BUILD 0
#endif
