/* The media-log tests' stand-in and log capture. */
#include "media-log-fixture.h"

#include "live-endpoints.h"
#include "peer-process.h"

#include "util/base.h"
#include "util/tls-ca.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{

std::mutex lines_mutex;
std::vector<LoggedLine> lines;

void capture(int level, const char *format, va_list args, void *)
{
	// A longer message is cut to 8191 characters plus the terminator.
	char text[8192];
	vsnprintf(text, sizeof(text), format, args);
	std::lock_guard<std::mutex> lock(lines_mutex);
	lines.push_back({level, text});
}

LiveServiceRunner *runner = nullptr;

} // namespace

void MediaLogEnvironment::SetUp()
{
	runner = new LiveServiceRunner();
	ASSERT_TRUE(runner->start());
	runner->export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(runner->ca_path().c_str());
	base_set_log_handler(capture, nullptr);
}

void MediaLogEnvironment::TearDown()
{
	runner->stop();
}

LiveServiceRunner &MediaLogEnvironment::service()
{
	return *runner;
}

std::vector<LoggedLine> LoggedLines()
{
	std::lock_guard<std::mutex> lock(lines_mutex);
	return lines;
}

void ClearLoggedLines()
{
	std::lock_guard<std::mutex> lock(lines_mutex);
	lines.clear();
}

std::vector<LoggedLine> LinesWith(const std::string &part)
{
	std::vector<LoggedLine> found;
	// LoggedLines returns a copy, so the search runs without holding the lock.
	for (const LoggedLine &l : LoggedLines())
		if (l.text.find(part) != std::string::npos)
			found.push_back(l);
	return found;
}

std::string Md5sum(const std::string &bytes)
{
	peer::Options options;
	options.feed_stdin = [&bytes](int fd) {
		size_t done = 0;
		while (done < bytes.size()) {
			const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
			if (n <= 0)
				return;
			done += (size_t)n;
		}
	};
	const peer::Result r = peer::run({"md5sum"}, options);
	// md5sum prints 32 hex digits before the file name; a failed run gives an empty string.
	return r.ok() ? r.output.substr(0, 32) : std::string();
}

// GoogleTest takes ownership and runs SetUp before the first test.
static ::testing::Environment *const media_log_environment =
    ::testing::AddGlobalTestEnvironment(new MediaLogEnvironment);
