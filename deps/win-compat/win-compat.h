/* Stand-in for Windows-only queries: an in-memory registry, version probes, the thread
 * execution state and the timer resolution.  Fixed answers that tests can change; nothing
 * here touches the Linux system.  The core library links it and exports these functions,
 * so tests control the same instance the platform layer reads.  All functions are
 * thread-safe.  Texts are UTF-8; registry paths use "\" and compare without case. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Registry status codes as the design numbers them. */
#define WIN_COMPAT_ERROR_SUCCESS 0
#define WIN_COMPAT_ERROR_FILE_NOT_FOUND 2
#define WIN_COMPAT_ERROR_MORE_DATA 234
#define WIN_COMPAT_ERROR_WRONG_TYPE 13

/* Whether the key exists: 0, or 2. */
EXPORT int32_t win_compat_reg_open(uintptr_t root, const char *subkey);
/* A 32-bit number: 0 and *value, 2 when key or value is missing, 13 when the value is
 * text. */
EXPORT int32_t win_compat_reg_query_dword(uintptr_t root, const char *subkey, const char *name,
					  uint32_t *value);
/* A text into buf (size bytes, terminated): 0, 2 when missing, 13 when the value is a
 * number, 234 when it does not fit (buf then holds an empty text). */
EXPORT int32_t win_compat_reg_query_string(uintptr_t root, const char *subkey, const char *name,
					   char *buf, size_t size);
EXPORT void win_compat_reg_set_dword(uintptr_t root, const char *subkey, const char *name,
				     uint32_t value);
EXPORT void win_compat_reg_set_string(uintptr_t root, const char *subkey, const char *name,
				      const char *value);
/* Back to the default table (only the processor name). */
EXPORT void win_compat_reg_reset(void);

struct win_compat_version {
	int major;
	int minor;
	int build;
	int revis;
};

/* The system call's version: unavailable (false) unless a test set one; null unsets. */
EXPORT void win_compat_set_rtl_version(const struct win_compat_version *ver);
EXPORT bool win_compat_rtl_get_version(struct win_compat_version *ver);

/* File versions by file name (compared without case, folder ignored); null removes. */
EXPORT void win_compat_set_file_version(const char *file, const struct win_compat_version *ver);
EXPORT bool win_compat_get_file_version(const char *file, struct win_compat_version *ver);

/* Execution state flags as the design numbers them. */
#define WIN_COMPAT_ES_SYSTEM_REQUIRED 0x00000001u
#define WIN_COMPAT_ES_DISPLAY_REQUIRED 0x00000002u
#define WIN_COMPAT_ES_AWAYMODE_REQUIRED 0x00000040u
#define WIN_COMPAT_ES_CONTINUOUS 0x80000000u

/* Records the calling thread's execution state; returns the previous one. */
EXPORT uint32_t win_compat_set_thread_execution_state(uint32_t flags);
EXPORT uint32_t win_compat_get_thread_execution_state(void);
/* Number of set calls so far, all threads. */
EXPORT uint64_t win_compat_execution_state_changes(void);

/* Records a requested timer resolution (0 on success); nothing changes on Linux. */
EXPORT uint32_t win_compat_time_begin_period(uint32_t ms);
EXPORT uint32_t win_compat_time_end_period(uint32_t ms);
/* The resolution currently requested, 0 for none. */
EXPORT uint32_t win_compat_timer_period(void);

/* Shell folders the design asks for by id.  Unset by default: there is no program files
 * folder on Linux. */
enum win_compat_known_folder {
	WIN_COMPAT_FOLDER_PROGRAM_FILES,
	WIN_COMPAT_FOLDER_PROGRAM_FILES_COMMON,
};

/* Sets (or with null unsets) a folder's path. */
EXPORT void win_compat_set_known_folder(enum win_compat_known_folder id, const char *path);
/* The folder's path as a new text (bfree), or null when it is unset. */
EXPORT char *win_compat_get_known_folder(enum win_compat_known_folder id);

ZUB_EXTERN_C_END
