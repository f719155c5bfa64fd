/* The crash handler: a plain-text report of a fatal fault, and a dump file.
 *
 * Once installed, a fatal signal on any thread (segmentation fault, bus error, illegal
 * instruction, arithmetic fault, abort, breakpoint trap) writes a report (exception code,
 * time, fault address and module, versions, processor, the thread stacks, the loaded
 * modules) and hands it to bcrash() with the format "%s".  The crash callback installed
 * with base_set_crash_handler() stores it and may ask for a dump with saveDump(); it is
 * expected to end the process.
 *
 * Linux mapping: the signal is reported as the exception code of the design (for
 * instance C0000005 for a segmentation fault, see crash-handler-codes.cpp); the crashed
 * thread's frames come from the unwinder, the other threads are listed by id and name
 * with their stacks "unavailable" (Linux cannot read another thread's registers without
 * stopping it); modules come from the dynamic loader. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Installs the fatal-signal handlers, once per process (later calls do nothing).  The
 * handlers run on an alternate signal stack of the installing thread, so a stack overflow
 * on that thread still gets its report; other threads report on their own stacks. */
EXPORT void install_crash_exception_filter(void);

/* Writes a dump of the crash to path (wide text, converted to UTF-8): the crashed
 * thread's registers and stack bytes and the process's memory map, in the format that
 * crash-handler-dump.cpp describes.  Heap memory is never copied.  Works only from the
 * crash callback while a crash report is being made; otherwise, and for a null path, it
 * does nothing.  A file that cannot be created is skipped silently. */
EXPORT void saveDump(const wchar_t *path);

/* Sets the debug-help symbol search path on Windows.  Linux has no symbol handler to
 * set up (the crash report reads symbols itself), so this does nothing here. */
EXPORT void reset_win32_symbol_paths(void);

ZUB_EXTERN_C_END
