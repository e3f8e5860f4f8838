// Which sanitizers are built in. GCC names them one way, clang another.
// Code that switches stacks by itself must tell the thread sanitizer; code
// that poisons memory or leaves large blocks aside for heap memory (whose
// bounds the address sanitizer checks) asks here too.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define BRUME_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRUME_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BRUME_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUME_ADDRESS_SANITIZER 1
#endif
#endif

namespace platform {

#ifdef BRUME_THREAD_SANITIZER
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

#ifdef BRUME_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace platform
