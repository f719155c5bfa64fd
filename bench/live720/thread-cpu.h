/* Where a running program's CPU goes: its threads' times read from /proc/<pid>/task/<tid>/
 * stat (user plus system ticks) and comm (the thread's name), split into the software
 * rasteriser's threads (Mesa's llvmpipe names its workers "llvmpipe-N") and the rest.  A
 * watch follows one program by name from its start to its end on a thread of its own, so
 * that the times of threads that end before the program are kept. */
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace live720
{

/* CPU seconds, the rasteriser's part of them, over some stretch. */
struct CpuSplit {
	double total = 0;
	double rasteriser = 0;
	double rest() const { return total - rasteriser; }
};

/* One thread's name and CPU seconds so far. */
struct ThreadTime {
	std::string name;
	double seconds = 0;
};
using ThreadTimes = std::map<int, ThreadTime>; /* by thread id */

inline bool is_rasteriser(const std::string &name)
{
	return name.compare(0, 9, "llvmpipe-") == 0;
}

inline std::string read_line(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	return line;
}

/* The times of every thread of pid now; empty when it is gone. */
inline ThreadTimes read_threads(int pid)
{
	ThreadTimes times;
	const std::string task = "/proc/" + std::to_string(pid) + "/task";
	DIR *dir = opendir(task.c_str());
	if (!dir)
		return times;
	static const double tick = (double)sysconf(_SC_CLK_TCK);
	while (dirent *e = readdir(dir)) {
		const int tid = atoi(e->d_name);
		if (tid <= 0)
			continue;
		const std::string base = task + "/" + e->d_name;
		/* The name in the stat line may hold spaces and brackets: fields count from the
		 * last ')'; utime and stime are fields 14 and 15. */
		const std::string stat = read_line(base + "/stat");
		const size_t close = stat.rfind(')');
		if (close == std::string::npos)
			continue;
		unsigned long long utime = 0, stime = 0;
		if (sscanf(stat.c_str() + close + 1,
			   " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
			   &stime) != 2)
			continue;
		times[tid] = {read_line(base + "/comm"), (double)(utime + stime) / tick};
	}
	closedir(dir);
	return times;
}

/* What the threads used from a to b; a thread not in a counts from its start. */
inline CpuSplit cpu_between(const ThreadTimes &a, const ThreadTimes &b)
{
	CpuSplit split;
	for (const auto &entry : b) {
		const auto before = a.find(entry.first);
		const double used =
		    entry.second.seconds - (before == a.end() ? 0 : before->second.seconds);
		split.total += used;
		if (is_rasteriser(entry.second.name))
			split.rasteriser += used;
	}
	return split;
}

/* The parent of pid; 0 when unknown. */
inline int parent_of(int pid)
{
	const std::string stat = read_line("/proc/" + std::to_string(pid) + "/stat");
	const size_t close = stat.rfind(')');
	int parent = 0;
	if (close == std::string::npos || sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1)
		return 0;
	return parent;
}

/* A process named name (its comm) that descends from this one; 0 when none runs. */
inline int find_descendant(const std::string &name)
{
	const int self = getpid();
	DIR *dir = opendir("/proc");
	if (!dir)
		return 0;
	int found = 0;
	while (!found) {
		dirent *e = readdir(dir);
		if (!e)
			break;
		const int pid = atoi(e->d_name);
		if (pid <= 0 || read_line("/proc/" + std::string(e->d_name) + "/comm") != name)
			continue;
		for (int up = parent_of(pid), hops = 0; up > 1 && hops < 16;
		     up = parent_of(up), hops++)
			if (up == self) {
				found = pid;
				break;
			}
	}
	closedir(dir);
	return found;
}

/* Follows the program named name, started after the watch, every 100 ms until stop():
 * keeps the last times seen of every thread, and calls on_sample (on the watch's thread)
 * with the pid and those times after each reading, so that a thread that ended between
 * two samples still counts with what it used. */
class ThreadWatch
{
      public:
	using Sample = std::function<void(int pid, const ThreadTimes &seen)>;

	explicit ThreadWatch(std::string name, Sample on_sample = {})
	    : name_(std::move(name)), on_sample_(std::move(on_sample)), thread_([this] { Run(); })
	{
	}
	~ThreadWatch() { stop(); }

	void stop()
	{
		running_ = false;
		if (thread_.joinable())
			thread_.join();
	}

	/* Every thread's last times seen over the program's life. */
	ThreadTimes seen() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return seen_;
	}

      private:
	void Run()
	{
		int pid = 0;
		while (running_) {
			if (!pid)
				pid = find_descendant(name_);
			if (pid) {
				const ThreadTimes now = read_threads(pid);
				ThreadTimes seen;
				{
					std::lock_guard<std::mutex> lock(mutex_);
					for (const auto &entry : now)
						seen_[entry.first] = entry.second;
					seen = seen_;
				}
				if (on_sample_ && !now.empty())
					on_sample_(pid, seen);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
	}

	const std::string name_;
	const Sample on_sample_;
	mutable std::mutex mutex_;
	ThreadTimes seen_;
	std::atomic<bool> running_{true};
	std::thread thread_;
};

} // namespace live720
