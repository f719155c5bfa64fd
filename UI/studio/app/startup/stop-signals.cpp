/* The stop signals: a handler that writes into a pipe, a watcher thread that hands the
 * first stop to the program and ends the process when the stop takes too long. */
#include "stop-signals.h"

#include <util/base.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
/* The close takes the saves and at most its 3 s of service calls; the rest is the core's
 * teardown after it, which a machine at a load of 60 on 8 CPUs stretches to about 3.5 s.
 * The bound leaves that teardown more than twice the time, so that a run that saved
 * everything and ends by itself is not cut short with a failure status. */
constexpr int kDefaultBoundMs = 15000;
/* Written by UninstallStopSignals: the watcher ends. */
constexpr unsigned char kQuit = 0;

std::atomic<int> g_signals{0};
int g_pipe[2] = {-1, -1};

std::mutex g_requestMutex;
std::function<void()> g_request;

std::thread *g_watcher = nullptr;

void OnStopSignal(int signo)
{
	/* Only async-signal-safe calls here. */
	if (g_signals.fetch_add(1) > 0)
		_exit(128 + signo);
	const int saved = errno;
	const unsigned char byte = (unsigned char)signo;
	ssize_t written = write(g_pipe[1], &byte, 1);
	(void)written;
	errno = saved;
}

/* The next byte of the pipe; -1 when timeout_ms (-1: none) passed first or the pipe
 * failed. */
int ReadByte(int fd, int timeout_ms)
{
	using Clock = std::chrono::steady_clock;
	const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
	for (;;) {
		int wait = -1;
		if (timeout_ms >= 0) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			    end - Clock::now());
			wait = left.count() > 0 ? (int)left.count() : 0;
		}
		pollfd entry = {fd, POLLIN, 0};
		const int ready = poll(&entry, 1, wait);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return -1;
		unsigned char byte = 0;
		const ssize_t got = read(fd, &byte, 1);
		if (got == 1)
			return byte;
		if (got < 0 && (errno == EINTR || errno == EAGAIN))
			continue;
		return -1;
	}
}

void Watch(int fd, int bound_ms)
{
	const int signo = ReadByte(fd, -1);
	if (signo <= 0)
		return;
	std::function<void()> request;
	{
		std::lock_guard<std::mutex> lock(g_requestMutex);
		request = g_request;
	}
	if (!request) {
		blog(LOG_WARNING, "Stop signal %d before the program runs: ending now", signo);
		_exit(128 + signo);
	}
	blog(LOG_INFO, "Stop signal %d: the window closes as when the host closes it", signo);
	request();
	if (ReadByte(fd, bound_ms) == kQuit)
		return;
	blog(LOG_ERROR, "Stop signal %d: the run did not end within %d ms, ending now", signo,
	     bound_ms);
	_exit(128 + signo);
}

} // namespace

int StopSignalBoundMs()
{
	const char *text = getenv("TAVI_STOP_SIGNAL_BOUND_MS");
	if (!text || !*text)
		return kDefaultBoundMs;
	char *end = nullptr;
	errno = 0;
	const long value = strtol(text, &end, 10);
	if (errno != 0 || *end != '\0' || value <= 0 || value > 24L * 3600 * 1000)
		return kDefaultBoundMs;
	return (int)value;
}

bool InstallStopSignals(int bound_ms)
{
	if (g_watcher)
		return true;
	if (pipe2(g_pipe, O_CLOEXEC) != 0)
		return false;
	/* The handler never blocks on a full pipe. */
	fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
	try {
		g_watcher = new std::thread(Watch, g_pipe[0], bound_ms);
	} catch (const std::exception &) {
		close(g_pipe[0]);
		close(g_pipe[1]);
		g_pipe[0] = g_pipe[1] = -1;
		return false;
	}
	struct sigaction action = {};
	action.sa_handler = OnStopSignal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	for (int signo : kStopSignals)
		sigaction(signo, &action, nullptr);
	return true;
}

void UninstallStopSignals()
{
	if (!g_watcher)
		return;
	struct sigaction action = {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	for (int signo : kStopSignals)
		sigaction(signo, &action, nullptr);
	const unsigned char quit = kQuit;
	ssize_t written = write(g_pipe[1], &quit, 1);
	(void)written;
	g_watcher->join();
	delete g_watcher;
	g_watcher = nullptr;
	close(g_pipe[0]);
	close(g_pipe[1]);
	g_pipe[0] = g_pipe[1] = -1;
}

void SetStopSignalRequest(std::function<void()> request)
{
	std::lock_guard<std::mutex> lock(g_requestMutex);
	g_request = std::move(request);
}
