/* Common definitions for every public header of the core library: export markers,
 * C linkage, fixed-width integers and booleans.  Headers are C-compatible; the
 * implementation is C++. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>
#include <stdarg.h>

/* Marks a symbol that other deliverables (programs, backends, plug-ins) may call.
 * Everything else in the core library is hidden. */
#define EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZUB_EXTERN_C_BEGIN extern "C" {
#define ZUB_EXTERN_C_END }
#else
#define ZUB_EXTERN_C_BEGIN
#define ZUB_EXTERN_C_END
#endif

#define UNUSED_PARAMETER(param) (void)(param)

#define PRINTFATTR(f, a) __attribute__((__format__(__printf__, f, a)))

#define ZUB_DEPRECATED __attribute__((deprecated))
#define FORCE_INLINE inline __attribute__((always_inline))

/* Invalid index returned by searches that find nothing (all bits set). */
#define DARRAY_INVALID ((size_t)-1)
