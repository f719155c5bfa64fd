/* UNDER_THREAD_SANITIZER is 1 in a ThreadSanitizer build, for the few tests that cannot
 * run under it.  GCC says so with __SANITIZE_THREAD__, clang through __has_feature. */
#pragma once

#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif
