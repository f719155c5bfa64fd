/* Peer program runs: posix_spawnp with an argument vector, output read through poll so the
 * time limit holds even when the program hangs without writing. */
#include "peer-process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// Runs other programs in two ways that share spawn(): run() takes one program from start to
// reaping and returns its output and resource use, while Process keeps a server's pid between
// calls. Both take their time limits from the monotonic clock in now_ms(). The port functions
// build addresses with loopback(), and wait_accepting() polls accepts() until the server answers.
// Process::ended() clears pid_ once a child is reaped, and only then can start() launch another.
extern char **environ;

namespace peer
{

static long long now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// Whole milliseconds: 2 s and 345678901 ns give 2345.
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Starts args (args[0] looked up on PATH) with the file actions, which it destroys; the
 * child's id, or -1 when it could not be started.  own_group puts the child in a process
 * group of its own, so that a terminal's Ctrl+C reaches only its parent, which ends it. */
static pid_t spawn(const std::vector<std::string> &args, posix_spawn_file_actions_t *actions,
		   bool own_group = false)
{
	std::vector<char *> argv;
	// These pointers borrow the strings in args, which must stay unchanged until posix_spawnp
	// returns.
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	if (own_group) {
		posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
		posix_spawnattr_setpgroup(&attributes, 0);
	}
	pid_t pid = 0;
	const int rc = posix_spawnp(&pid, argv[0], actions, &attributes, argv.data(), environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(actions);
	// posix_spawnp returns the error number itself, so pid counts only when rc is 0.
	return rc == 0 ? pid : -1;
}

Result run(const std::vector<std::string> &args, const Options &options)
{
	Result result;
	if (args.empty())
		return result;
	int out_fds[2];
	// Close-on-exec leaves the child only its dup2 copies. Without it, a program spawned meanwhile
	// by another thread could inherit the write end and delay end of file here.
	if (pipe2(out_fds, O_CLOEXEC) != 0)
		return result;
	int in_fds[2] = {-1, -1};
	const bool feeding = options.stdin_path.empty() && options.feed_stdin;
	if (feeding && pipe2(in_fds, O_CLOEXEC) != 0) {
		close(out_fds[0]);
		close(out_fds[1]);
		return result;
	}

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (feeding)
		posix_spawn_file_actions_adddup2(&actions, in_fds[0], 0);
	else
		posix_spawn_file_actions_addopen(
		    &actions, 0,
		    options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY,
		    0);
	if (options.stdout_path.empty())
		posix_spawn_file_actions_adddup2(&actions, out_fds[1], 1);
	else
		posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(),
						 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	const pid_t pid = spawn(args, &actions);
	// The parent's write end must go, or read() below would never report end of file.
	close(out_fds[1]);
	if (feeding)
		close(in_fds[0]);
	if (pid < 0) {
		close(out_fds[0]);
		if (feeding)
			close(in_fds[1]);
		return result;
	}
	result.started = true;

	std::thread feeder;
	// Ignoring SIGPIPE affects the whole process and stays in force after run() returns.
	if (feeding) {
		/* A program that stops reading must not kill the test with SIGPIPE. */
		signal(SIGPIPE, SIG_IGN);
		const int fd = in_fds[1];
		// Capturing options by reference works because the thread is joined before run() returns.
		feeder = std::thread([&options, fd] {
			options.feed_stdin(fd);
			close(fd);
		});
	}

	const long long deadline = now_ms() + options.timeout_ms;
	int status = 0;
	struct rusage usage = {};
	pid_t waited = 0;
	/* Output to a file leaves nothing to read: watch for the end instead. */
	while (!options.stdout_path.empty()) {
		// wait4 gives 0 while the program runs. Once it gives the pid, the child is reaped and the
		// blocking wait further down is skipped.
		waited = wait4(pid, &status, WNOHANG, &usage);
		if (waited != 0 && !(waited < 0 && errno == EINTR))
			break;
		if (now_ms() >= deadline) {
			result.timed_out = true;
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	char buf[65536];
	while (options.stdout_path.empty()) {
		// Recomputed on each pass, so steady output cannot stretch the limit: with 60000 ms
		// allowed and 45000 gone, poll waits at most 15000.
		const long long left = deadline - now_ms();
		if (left <= 0) {
			result.timed_out = true;
			break;
		}
		struct pollfd pfd = {out_fds[0], POLLIN, 0};
		const int ready = poll(&pfd, 1, (int)left);
		if (ready < 0 && errno != EINTR)
			break;
		if (ready <= 0)
			continue;
		const ssize_t n = read(out_fds[0], buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		result.output.append(buf, (size_t)n);
	}
	close(out_fds[0]);

	if (result.timed_out)
		kill(pid, SIGKILL);
	while (waited != pid && (waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
	}
	// Joined only after the child is reaped: a feeder blocked on a full pipe gets EPIPE once the
	// last read end is closed.
	if (feeder.joinable())
		feeder.join();
	if (waited == pid) {
		// User time of 1.5 s plus system time of 0.25 s gives 1.75.
		result.cpu_seconds = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
				     (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
		result.peak_rss_kb = usage.ru_maxrss;
		// After a timeout the status stays -1, so ok() is false even if the program exited just
		// before the kill.
		if (!result.timed_out && WIFEXITED(status))
			result.exit_status = WEXITSTATUS(status);
	}
	return result;
}

Result run(const std::vector<std::string> &args, int timeout_ms)
{
	Options options;
	options.timeout_ms = timeout_ms;
	return run(args, options);
}

std::string probe_json(const std::string &path, const std::string &entries,
		       const std::vector<std::string> &extra)
{
	std::vector<std::string> args = {"ffprobe", "-v", "error", "-of", "json"};
	args.insert(args.end(), extra.begin(), extra.end());
	args.insert(args.end(), {"-show_entries", entries, path});
	// Output from a failed ffprobe is dropped, so callers never get partial JSON.
	const Result r = run(args);
	return r.ok() ? r.output : std::string();
}

struct sockaddr_in loopback(int port)
{
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return addr;
}

int free_port()
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return 0;
	// Binding to port 0 lets the system choose; getsockname then reads the choice back. A result
	// of 0 means failure.
	struct sockaddr_in addr = loopback(0);
	socklen_t len = sizeof(addr);
	int port = 0;
	if (bind(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0 &&
	    getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
		port = ntohs(addr.sin_port);
	close(fd);
	return port;
}

int listen_loopback(int fd, int port)
{
	struct sockaddr_in addr = loopback(port);
	socklen_t len = sizeof(addr);
	if (bind(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0 || listen(fd, 4) != 0 ||
	    getsockname(fd, (struct sockaddr *)&addr, &len) != 0)
		return 0;
	return ntohs(addr.sin_port);
}

bool accepts(int port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	struct sockaddr_in addr = loopback(port);
	// The server sees this probe as a real client that connects and leaves at once.
	const bool ok = connect(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0;
	close(fd);
	return ok;
}

bool Process::start(const std::vector<std::string> &args, const std::string &log_path)
{
	// pid_ also stays set for a program that has ended but is not yet reaped; running() or stop()
	// clears it.
	if (args.empty() || pid_ > 0)
		return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (log_path.empty())
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	else
		posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(),
						 O_WRONLY | O_CREAT | O_APPEND, 0600);
	// File actions run in order, so descriptor 1 must already point at the log when 2 is copied
	// from it.
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	pid_ = spawn(args, &actions, true);
	exit_status_ = -1;
	return pid_ > 0;
}

void Process::ended(int status)
{
	// Exit code 3 is kept as 3; death by SIGKILL gives -1.
	exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	pid_ = -1;
}

bool Process::running()
{
	if (pid_ <= 0)
		return false;
	int status;
	if (waitpid(pid_, &status, WNOHANG) == pid_) {
		ended(status);
		return false;
	}
	return true;
}

bool Process::wait_accepting(int port, int timeout_ms)
{
	const long long deadline = now_ms() + timeout_ms;
	// Checking running() first ends the wait early when the server dies during startup. The port
	// is probed before the deadline is checked, so even a zero timeout gets one try.
	while (running()) {
		if (accepts(port))
			return true;
		if (now_ms() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void Process::stop(int sig, int timeout_ms)
{
	if (pid_ <= 0)
		return;
	kill(pid_, sig);
	const long long deadline = now_ms() + timeout_ms;
	int status = 0;
	while (waitpid(pid_, &status, WNOHANG) != pid_) {
		if (now_ms() >= deadline) {
			kill(pid_, SIGKILL);
			// SIGKILL cannot be caught or ignored, so this wait has no time limit of its own.
			waitpid(pid_, &status, 0);
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ended(status);
}

} // namespace peer
