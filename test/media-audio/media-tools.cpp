/* ffmpeg and ffprobe runs for the media tests. */
#include "media-tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace media_tools
{

static long long now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

RunResult run(const std::vector<std::string> &args, int timeout_s)
{
	RunResult result;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return result;

	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
	pid_t pid = 0;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	if (rc != 0) {
		close(fds[0]);
		return result;
	}

	const long long deadline = now_ms() + (long long)timeout_s * 1000;
	bool timed_out = false;
	char buf[4096];
	for (;;) {
		long long left = deadline - now_ms();
		if (left <= 0) {
			timed_out = true;
			break;
		}
		struct pollfd pfd = {fds[0], POLLIN, 0};
		if (poll(&pfd, 1, (int)left) <= 0)
			continue;
		ssize_t n = read(fds[0], buf, sizeof(buf));
		if (n <= 0)
			break;
		result.out.append(buf, (size_t)n);
	}
	close(fds[0]);

	if (timed_out)
		kill(pid, SIGKILL);
	int status = 0;
	if (waitpid(pid, &status, 0) == pid && !timed_out && WIFEXITED(status))
		result.status = WEXITSTATUS(status);
	return result;
}

std::string probe(const std::string &path, const std::string &entries,
		  const std::vector<std::string> &extra)
{
	std::vector<std::string> args = {"ffprobe", "-v", "error", "-of", "json"};
	args.insert(args.end(), extra.begin(), extra.end());
	args.insert(args.end(), {"-show_entries", entries, path});
	RunResult r = run(args);
	return r.status == 0 ? r.out : std::string();
}

} // namespace media_tools
