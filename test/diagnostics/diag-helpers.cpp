// Helpers of the diagnostics tests.
#include "diag-helpers.h"

#include "util/base.h"
#include "util/profiler.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
std::atomic<bool> fake_enabled{false};
std::atomic<uint64_t> fake_now{0};
} // namespace

// The core library calls its exported clock through the dynamic linker, so this
// definition in the program takes its place; with the fake off it reads the real clock.
extern "C" __attribute__((visibility("default"))) uint64_t os_gettime_ns(void)
{
	if (fake_enabled.load())
		return fake_now.load();
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint64_t(ts.tv_sec) * 1000000000ULL + uint64_t(ts.tv_nsec);
}

namespace fake_clock {
void enable(uint64_t start_ns)
{
	fake_now = start_ns;
	fake_enabled = true;
}
void disable()
{
	fake_enabled = false;
}
void set(uint64_t ns)
{
	fake_now = ns;
}
void advance_us(uint64_t us)
{
	fake_now += us * 1000;
}
bool reaches_library()
{
	// A root of exactly 1234 µs on the fake clock proves the library reads it.
	static const char name[] = "clock probe";
	enable(1000000000ULL);
	profiler_start();
	profile_start(name);
	advance_us(1234);
	profile_end(name);
	disable();

	bool ok = false;
	profiler_snapshot_t *snap = profile_snapshot_create();
	profiler_snapshot_enumerate_roots(
		snap,
		[](void *ctx, profiler_snapshot_entry_t *e) {
			if (profiler_snapshot_entry_name(e) == name)
				*static_cast<bool *>(ctx) = profiler_snapshot_entry_max_time(e) == 1234;
			return true;
		},
		&ok);
	profile_snapshot_free(snap);
	return ok;
}
} // namespace fake_clock

namespace {
void capture_handler(int level, const char *format, va_list args, void *param)
{
	char buf[8192];
	vsnprintf(buf, sizeof(buf), format, args);
	static_cast<LogCapture *>(param)->captured.push_back({level, buf});
}
} // namespace

LogCapture::LogCapture()
{
	base_set_log_handler(capture_handler, this);
}

LogCapture::~LogCapture()
{
	base_set_log_handler(nullptr, nullptr);
}

std::vector<std::string> LogCapture::lines(int level) const
{
	std::vector<std::string> out;
	for (const Line &l : captured)
		if (l.level == level)
			out.push_back(l.text);
	return out;
}

std::vector<std::string> LogCapture::all() const
{
	std::vector<std::string> out;
	for (const Line &l : captured)
		out.push_back(l.text);
	return out;
}

TempDir::TempDir()
{
	char tmpl[] = "/tmp/tavi-diag-XXXXXX";
	dir = mkdtemp(tmpl);
}

TempDir::~TempDir()
{
	std::error_code ec;
	std::filesystem::remove_all(dir, ec);
}

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

bool file_exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}
