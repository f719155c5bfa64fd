/* The five probes the push statistics records describe the host with: battery state and
 * charge, the process's resident memory, the process's CPU share since the previous call,
 * and the percent-encoding of a push URL.  Tavicast64 exports them under these names (C
 * linkage, default visibility); everything else of the program stays hidden.
 *
 * Battery facts come from the power-supply folders of sysfs (the first entry of type
 * "Battery"); tests point the probes at a folder of their own. */
#pragma once

#include <cstdint>

#define TAVI_PROBE_EXPORT __attribute__((visibility("default")))

extern "C" {

/* "unknow" without a battery (or when its status cannot be read), "charging" while it
 * charges, "full" otherwise (also for a discharging battery).  A static text.  Any
 * thread. */
TAVI_PROBE_EXPORT const char *getSystemBatteryFlag(void);

/* The battery's charge in hundredths of a percent ("capacity" × 100); 25500 when there is
 * no battery or its capacity cannot be read.  Any thread. */
TAVI_PROBE_EXPORT int32_t getSystemBatteryLifePercent(void);

/* The process's resident memory in units of 1000000 bytes (integer quotient, low 32
 * bits); 0 when it cannot be read.  Any thread. */
TAVI_PROBE_EXPORT int32_t get_process_mem_usage(void);

/* The share of all online processors this process used since the previous call, in
 * percent rounded to the nearest integer; -1 on the first call, when no wall time has
 * passed since the kept sample (which is then kept), or when the process times cannot be
 * read.  The kept sample is shared by every caller and guarded by one lock.  Any thread. */
TAVI_PROBE_EXPORT int32_t get_system_cpu_usage(void);

/* A new zero-terminated copy of exactly `length` bytes of text (zero bytes included) with
 * A-Z a-z 0-9 "-" "." "_" kept, a blank turned into "+" and every other byte written as
 * "%" and two upper-case hexadecimal digits.  The output's length (without the
 * terminator) goes to *out_length when it is given.  The caller frees the result with
 * free().  Null (and *out_length untouched) when the memory cannot be had or length is
 * negative.  Any thread. */
TAVI_PROBE_EXPORT char *url_encode(const char *text, int32_t length, int32_t *out_length);
}

/* Test seams, not exported. */

/* The folder the battery probes read instead of "/sys/class/power_supply" (empty: that
 * one again). */
void SetPowerSupplyRoot(const char *folder);

/* The wall time (100 ns units) and the process's CPU time (kernel plus user, 100 ns units;
 * false when it cannot be read) that the CPU probe reads; null restores the system's.
 * Also forgets the kept sample and the processor count. */
struct CpuProbeClock {
	int64_t (*wall_time)();
	bool (*process_time)(int64_t *out);
	long (*processors)();
};
void SetCpuProbeClock(const CpuProbeClock *clock);
