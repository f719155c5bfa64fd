/* The process-wide crash record and the pieces of the crash report.  Everything here runs
 * inside a fatal-signal handler: no logging (the log may be what crashed), every failure
 * absorbed, and no heap allocation on the way (the heap may be what crashed, with its
 * lock held): the record's strings get their storage when the handler is installed and
 * the rest works in fixed buffers. */
#pragma once

#include "crash-handler.h"
#include "dstr.h"

#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>

/* What the signal handler hands to the filter. */
struct crash_exception_info {
	int signo;
	siginfo_t *info;
	ucontext_t *context;
};

struct crash_record {
	crash_exception_info *exception;
	mcontext_t context; /* copy of the faulting thread's registers */
	uint64_t fault_address; /* instruction pointer of that context */
	uint32_t exception_code;
	pid_t crashed_tid;
	time_t sys_time; /* UTC, for the dump */

	dstr cpu_name;
	dstr module_name; /* fault module path, lower case; empty when none holds the address */
	dstr report;
	dstr module_list;
};

/* Empties a string but keeps its storage (dstr_resize to 0 would release it). */
static inline void crash_dstr_clear(dstr *str)
{
	if (str->array)
		str->array[0] = 0;
	str->len = 0;
}

/* The record of the crash being reported, or null when none is. */
crash_record *crash_current_record(void);

/* Exception code of the design for a signal and its si_code. */
uint32_t crash_exception_code(int signo, int si_code);

/* Returns 0 (hand the signal back to the system) when a debugger is attached or a report
 * is already in progress; otherwise writes the report, calls bcrash and never returns. */
long crash_unhandled_exception_filter(crash_exception_info *exception);

/* Appends one "%016llX-%016llX %s\r\n" line per loaded module to list and stores the
 * lower-case path of the module holding fault_address in fault_module. */
void crash_list_modules(uint64_t fault_address, dstr *list, dstr *fault_module);

/* Lower-case file name of the module holding addr, or "<unknown>" (cut to size). */
void crash_module_file_name(uint64_t addr, char *out, size_t size);

/* Writes the name of the function holding addr as the symbol table has it (at most 256
 * bytes; C++ names stay mangled, as demangling allocates) and the displacement from its
 * start; false when no symbol covers addr. */
bool crash_find_symbol(uint64_t addr, char *name, size_t size, uint64_t *displacement);

/* Appends every thread's section: the crashed thread first, then the others. */
void crash_write_thread_stacks(crash_record *rec);
