// Whether the thread sanitizer is built in (GCC names it one way, clang
// another): code that switches stacks by itself must tell it.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define BRUME_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRUME_THREAD_SANITIZER 1
#endif
#endif

namespace platform {

#ifdef BRUME_THREAD_SANITIZER
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace platform
