// Helpers of the diagnostics tests: a controllable clock and log capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// While enabled, os_gettime_ns (interposed by this test program) returns the set time.
namespace fake_clock {
void enable(uint64_t start_ns);
void disable();
void set(uint64_t ns);
void advance_us(uint64_t us);
// True when the core library's own calls reach the interposed clock.
bool reaches_library();
} // namespace fake_clock

// Captures log lines (level, text) while alive; the default handler returns afterwards.
class LogCapture {
public:
	LogCapture();
	~LogCapture();
	std::vector<std::string> lines(int level) const;
	std::vector<std::string> all() const;

	struct Line {
		int level;
		std::string text;
	};
	std::vector<Line> captured;
};

// Temporary folder removed with its files at the end of the test.
class TempDir {
public:
	TempDir();
	~TempDir();
	std::string path(const std::string &name) const { return dir + "/" + name; }
	std::string dir;
};

std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
