// Processor and memory facts, the process's CPU usage and keeping the machine awake.
#include "platform.h"
#include "bmem.h"
#include "win-compat.h"

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// Answers questions about cores, memory and CPU load from sysconf, /proc, /sys and the process
// clocks, and switches the execution state for the sleep inhibitor. CPU usage needs a start call
// first; a query measures from the previous sample and replaces it, so callers sharing one record
// shorten each other's intervals. Core counts are computed once and shared, and a usage record
// keeps its own copy of the logical count.
struct os_cpu_usage_info {
	int64_t last_wall; /* 100 ns units, as the design keeps them */
	int64_t last_cpu;  /* kernel + user time of the process, 100 ns units */
	int cores;
};

static int64_t to_100ns(const struct timespec &ts)
{
	// 1.5 s becomes 15000000; anything below 100 ns is cut off.
	return (int64_t)ts.tv_sec * 10000000 + ts.tv_nsec / 100;
}

static void sample(int64_t *wall, int64_t *cpu)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	*wall = to_100ns(ts);
	// This clock adds up the time of all threads, so it can advance faster than the wall clock.
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	*cpu = to_100ns(ts);
}

os_cpu_usage_info_t *os_cpu_usage_info_start(void)
{
	os_cpu_usage_info_t *info = (os_cpu_usage_info_t *)bzalloc(sizeof(*info));
	sample(&info->last_wall, &info->last_cpu);
	info->cores = os_get_logical_cores();
	return info;
}

double os_cpu_usage_info_query(os_cpu_usage_info_t *info)
{
	if (!info)
		return 0.0;
	int64_t wall, cpu;
	sample(&wall, &cpu);
	int64_t wall_delta = wall - info->last_wall;
	int64_t cpu_delta = cpu - info->last_cpu;
	info->last_wall = wall;
	info->last_cpu = cpu;

	/* Two samples inside one clock tick would divide by zero. */
	if (wall_delta <= 0 || info->cores <= 0)
		return 0.0;
	// 2 s of CPU time within 1 s of wall time on 8 cores gives 2 / 1 / 8 * 100 = 25 percent.
	return (double)cpu_delta / (double)wall_delta / (double)info->cores * 100.0;
}

void os_cpu_usage_info_destroy(os_cpu_usage_info_t *info)
{
	bfree(info);
}

static std::once_flag cores_once;
static int logical_cores = 0;
static int physical_cores = 0;

static bool read_int_file(const std::string &path, int *value)
{
	FILE *f = fopen(path.c_str(), "re");
	if (!f)
		return false;
	bool ok = fscanf(f, "%d", value) == 1;
	fclose(f);
	return ok;
}

/* Physical cores are the distinct (package, core) pairs of the online processors. */
static void count_cores(void)
{
	long online = sysconf(_SC_NPROCESSORS_ONLN);
	// call_once does not run this function again after a normal return, so both counts then stay
	// 0.
	if (online <= 0)
		return;
	std::set<std::pair<int, int>> cores;
	long conf = sysconf(_SC_NPROCESSORS_CONF);
	for (long cpu = 0; cpu < conf; cpu++) {
		std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
		// A processor may have no "online" file, as is common for cpu0; the failed read leaves the
		// 1 in place and it still counts.
		int is_online = 1;
		read_int_file(base + "/online", &is_online);
		int package, core;
		if (!is_online ||
		    !read_int_file(base + "/topology/physical_package_id", &package) ||
		    !read_int_file(base + "/topology/core_id", &core))
			continue;
		// Hardware threads of one core give the same pair, and the set keeps it once: 8 processors
		// at 2 per core leave 4 pairs.
		cores.emplace(package, core);
	}
	logical_cores = (int)online;
	// Without readable topology files the set is empty, and each online processor is taken as a
	// core.
	physical_cores = cores.empty() ? (int)online : (int)cores.size();
}

int os_get_logical_cores(void)
{
	std::call_once(cores_once, count_cores);
	return logical_cores;
}

int os_get_physical_cores(void)
{
	std::call_once(cores_once, count_cores);
	return physical_cores;
}

uint64_t os_get_sys_free_size(void)
{
	/* MemAvailable counts reclaimable caches, as the design's available memory does. */
	std::ifstream in("/proc/meminfo");
	std::string key;
	uint64_t kib;
	std::string unit;
	while (in >> key >> kib) {
		// Drops the rest of the line, so lines with and without a unit both leave the stream at
		// the next key.
		std::getline(in, unit);
		if (key == "MemAvailable:")
			return kib * 1024;
	}
	struct sysinfo info;
	if (sysinfo(&info) != 0)
		return 0;
	// freeram is counted in units of mem_unit bytes and leaves out reclaimable caches, unlike
	// MemAvailable.
	return (uint64_t)info.freeram * info.mem_unit;
}

/* Pages of /proc/self/statm: resident (field 2) and data + stack (field 6). */
static bool read_statm(uint64_t *resident, uint64_t *data)
{
	FILE *f = fopen("/proc/self/statm", "re");
	if (!f)
		return false;
	// The fields are known only by position, so the unused ones are read too in order to reach the
	// sixth.
	unsigned long long size, res, shared, text, lib, dat;
	bool ok = fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &res, &shared, &text, &lib,
			 &dat) == 6;
	fclose(f);
	if (!ok)
		return false;
	uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
	*resident = res * page;
	*data = dat * page;
	return true;
}

bool os_get_proc_memory_usage(os_proc_memory_usage_t *usage)
{
	if (!usage)
		return false;
	// virtual_size receives data plus stack, not the whole address space that field 1 gives.
	return read_statm(&usage->resident_size, &usage->virtual_size);
}

uint64_t os_get_proc_resident_size(void)
{
	uint64_t resident, data;
	return read_statm(&resident, &data) ? resident : 0;
}

uint64_t os_get_proc_virtual_size(void)
{
	uint64_t resident, data;
	return read_statm(&resident, &data) ? data : 0;
}

struct os_inhibit_info {
	bool active;
};

// The continuous flag makes the other requests last until the next call that carries it; passed
// alone, it clears them.
static const uint32_t awake_state = WIN_COMPAT_ES_CONTINUOUS | WIN_COMPAT_ES_SYSTEM_REQUIRED |
				    WIN_COMPAT_ES_DISPLAY_REQUIRED |
				    WIN_COMPAT_ES_AWAYMODE_REQUIRED;

os_inhibit_t *os_inhibit_sleep_create(void)
{
	return (os_inhibit_t *)bzalloc(sizeof(os_inhibit_t));
}

bool os_inhibit_sleep_set_active(os_inhibit_t *info, bool active)
{
	if (!info || info->active == active)
		return false;
	win_compat_set_thread_execution_state(active ? awake_state : WIN_COMPAT_ES_CONTINUOUS);
	info->active = active;
	return true;
}

void os_inhibit_sleep_destroy(os_inhibit_t *info)
{
	if (!info)
		return;
	// The state belongs to a thread, so this must run on the thread that activated the inhibitor.
	if (info->active)
		win_compat_set_thread_execution_state(WIN_COMPAT_ES_CONTINUOUS);
	bfree(info);
}
