// Whether the address sanitizer is built in. GCC names it one way, clang
// another; code that poisons memory or leaves large blocks aside for heap
// memory (whose bounds the sanitizer checks) asks here.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define BRUME_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUME_ADDRESS_SANITIZER 1
#endif
#endif

namespace platform {

#ifdef BRUME_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace platform
