/* The system probes over sysfs, os_get_proc_resident_size, getrusage and CLOCK_REALTIME. */
#include "system-probes.h"

#include "text-helpers.h"

#include "util/platform.h"

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace
{

// Reads host figures on demand: battery facts from small sysfs text files, memory and CPU time of
// the process, plus a standalone percent-encoder. The battery probes look the battery folder up
// afresh on each call and then read one more file in it. The CPU probe works on differences
// instead, so it keeps the previous sample and needs one before it can give a share. Two separate
// mutexes guard the replaceable battery root and the CPU sample with its clock.
std::mutex power_root_mutex;
std::string power_root = "/sys/class/power_supply";

// A file that cannot be opened gives an empty string, just like an empty first line.
std::string read_first_line(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	return line;
}

/* The folder of the first power supply of type "Battery", in name order so the answer
 * does not depend on the directory's listing order; empty without one. */
std::string battery_folder()
{
	std::string root;
	{
		std::lock_guard<std::mutex> lock(power_root_mutex);
		root = power_root;
	}
	struct dirent **names = nullptr;
	const int n = scandir(root.c_str(), &names, nullptr, alphasort);
	std::string found;
	// A failed scan returns -1 and skips the loop. After a match the loop still runs on, because
	// each entry has to be freed.
	for (int i = 0; i < n; i++) {
		const std::string folder = root + "/" + names[i]->d_name;
		if (found.empty() && names[i]->d_name[0] != '.' &&
		    read_first_line(folder + "/type") == "Battery")
			found = folder;
		free(names[i]);
	}
	free(names);
	return found;
}

int64_t system_wall_time()
{
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return (int64_t)ts.tv_sec * 10000000 + ts.tv_nsec / 100;
}

bool system_process_time(int64_t *out)
{
	struct rusage usage;
	if (getrusage(RUSAGE_SELF, &usage) != 0)
		return false;
	const int64_t us = ((int64_t)usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
			   usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
	*out = us * 10;
	return true;
}

long system_processors()
{
	return sysconf(_SC_NPROCESSORS_ONLN);
}

const CpuProbeClock system_clock = {system_wall_time, system_process_time, system_processors};

/* The CPU probe's kept sample: the three values of the whole process, under one lock so
 * that concurrent callers never pair one caller's time with another's. */
struct CpuSample {
	std::mutex mutex;
	CpuProbeClock clock = system_clock;
	long processors = 0;
	int64_t last_process_time = 0;
	int64_t last_wall_time = 0;
};

CpuSample &cpu_sample()
{
	static CpuSample sample;
	return sample;
}

} // namespace

extern "C" const char *getSystemBatteryFlag(void)
{
	const std::string folder = battery_folder();
	if (folder.empty())
		return "unknow";
	const std::string status = read_first_line(folder + "/status");
	if (status.empty())
		return "unknow";
	return status == "Charging" ? "charging" : "full";
}

extern "C" int32_t getSystemBatteryLifePercent(void)
{
	const std::string folder = battery_folder();
	const std::string capacity = folder.empty() ? "" : read_first_line(folder + "/capacity");
	char *end = nullptr;
	const long percent = strtol(capacity.c_str(), &end, 10);
	// A trailing character fails the whole reading: "85" gives 8500, but "85%" gives 25500.
	if (capacity.empty() || *end != '\0' || percent < 0 || percent > 100)
		return 25500;
	return (int32_t)(percent * 100);
}

extern "C" int32_t get_process_mem_usage(void)
{
	return (int32_t)(uint32_t)(os_get_proc_resident_size() / 1000000);
}

extern "C" int32_t get_system_cpu_usage(void)
{
	CpuSample &s = cpu_sample();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.processors <= 0) {
		s.processors = s.clock.processors();
		if (s.processors <= 0)
			s.processors = 1;
	}
	const int64_t wall = s.clock.wall_time();
	int64_t process = 0;
	if (!s.clock.process_time(&process))
		return -1;
	// Spread over the processors, so that full use of all of them comes out as 100.
	process /= s.processors;

	if (s.last_process_time != 0 && s.last_wall_time != 0) {
		const int64_t elapsed = wall - s.last_wall_time;
		if (elapsed == 0)
			return -1;
		// Adding half the divisor rounds to nearest: 2000000 units used in 30000000 elapsed give
		// (200000000 + 15000000) / 30000000 = 7.
		const int64_t usage =
		    ((process - s.last_process_time) * 100 + elapsed / 2) / elapsed;
		s.last_process_time = process;
		s.last_wall_time = wall;
		return (int32_t)usage;
	}
	s.last_process_time = process;
	s.last_wall_time = wall;
	return -1;
}

extern "C" char *url_encode(const char *text, int32_t length, int32_t *out_length)
{
	if (length < 0 || (length > 0 && !text))
		return nullptr;
	const std::string encoded = UrlEncodeBytes(text, (size_t)length);
	// Worst case: each byte becomes three characters, plus the terminator.
	char *out = (char *)malloc((size_t)length * 3 + 1);
	if (!out)
		return nullptr;
	memcpy(out, encoded.data(), encoded.size());
	out[encoded.size()] = '\0';
	if (out_length)
		*out_length = (int32_t)encoded.size();
	return out;
}

void SetPowerSupplyRoot(const char *folder)
{
	std::lock_guard<std::mutex> lock(power_root_mutex);
	power_root = folder && *folder ? folder : "/sys/class/power_supply";
}

void SetCpuProbeClock(const CpuProbeClock *clock)
{
	CpuSample &s = cpu_sample();
	std::lock_guard<std::mutex> lock(s.mutex);
	s.clock = clock ? *clock : system_clock;
	// Zero marks the count as not yet asked and the times as no sample, so the next call asks the
	// new clock and returns -1.
	s.processors = 0;
	s.last_process_time = 0;
	s.last_wall_time = 0;
}
