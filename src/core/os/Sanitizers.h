#pragma once

// Which sanitizer this code is built with: GCC names it in a macro, Clang
// answers __has_feature. Programs under a sanitizer cannot have their address
// space limited, and some tests only mean something under one.

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kBuiltWithAddressSanitizer = true;
#else
inline constexpr bool kBuiltWithAddressSanitizer = false;
#endif
#else
inline constexpr bool kBuiltWithAddressSanitizer = false;
#endif

// The memory sanitizer counts too: like the thread sanitizer it maps shadow
// memory far beyond any address-space limit.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kBuiltWithThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kBuiltWithThreadSanitizer = true;
#else
inline constexpr bool kBuiltWithThreadSanitizer = false;
#endif
#else
inline constexpr bool kBuiltWithThreadSanitizer = false;
#endif
