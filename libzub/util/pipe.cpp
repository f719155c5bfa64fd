// Process pipes over posix_spawn: command-line splitting, the two pipes and a bounded wait.
#include "pipe.h"
#include "bmem.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

struct os_process_pipe {
	bool read_pipe;
	int pipe_fd; /* our end of the child's standard input or output */
	int err_fd;  /* our (read) end of the child's standard error */
	pid_t pid;
};

/* Splits a command line by the rule documented in pipe.h. */
static std::vector<std::string> split_command_line(const char *cmd)
{
	std::vector<std::string> args;
	const char *p = cmd;
	for (;;) {
		while (*p == ' ' || *p == '\t')
			p++;
		if (!*p)
			break;

		std::string arg;
		bool quoted = false;
		while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
			if (*p == '\\') {
				size_t n = 0;
				while (*p == '\\') {
					n++;
					p++;
				}
				if (*p == '"') {
					arg.append(n / 2, '\\');
					if (n % 2) {
						arg += '"';
						p++;
					}
				} else {
					arg.append(n, '\\');
				}
			} else if (*p == '"') {
				quoted = !quoted;
				p++;
			} else {
				arg += *p++;
			}
		}
		args.push_back(arg);
	}
	return args;
}

static void close_fd(int *fd)
{
	if (*fd >= 0) {
		close(*fd);
		*fd = -1;
	}
}

os_process_pipe_t *os_process_pipe_create(const char *cmd_line, const char *type)
{
	if (!cmd_line || !type || (*type != 'r' && *type != 'w'))
		return nullptr;
	bool read_pipe = *type == 'r';

	std::vector<std::string> args = split_command_line(cmd_line);
	if (args.empty() || args[0].empty())
		return nullptr;
	std::vector<char *> argv;
	for (std::string &arg : args)
		argv.push_back(&arg[0]);
	argv.push_back(nullptr);

	/* Every descriptor is close-on-exec; the child gets its ends only through dup2,
	 * so no other pipe or file of this process leaks into it. */
	int main_pipe[2] = {-1, -1};
	int err_pipe[2] = {-1, -1};
	if (pipe2(main_pipe, O_CLOEXEC) != 0)
		return nullptr;
	if (pipe2(err_pipe, O_CLOEXEC) != 0) {
		close_fd(&main_pipe[0]);
		close_fd(&main_pipe[1]);
		return nullptr;
	}
	int child_end = read_pipe ? main_pipe[1] : main_pipe[0];
	int our_end = read_pipe ? main_pipe[0] : main_pipe[1];

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attr;
	posix_spawn_file_actions_init(&actions);
	posix_spawnattr_init(&attr);

	if (read_pipe) {
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_adddup2(&actions, child_end, STDOUT_FILENO);
	} else {
		posix_spawn_file_actions_adddup2(&actions, child_end, STDIN_FILENO);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
	}
	posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

	/* The child starts with default signal handling and nothing blocked, whatever this
	 * process ignores or blocks (a child ignoring SIGPIPE could spin on a closed pipe). */
	sigset_t all, none;
	sigfillset(&all);
	sigemptyset(&none);
	posix_spawnattr_setsigdefault(&attr, &all);
	posix_spawnattr_setsigmask(&attr, &none);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

	pid_t pid = -1;
	int ret;
	if (args[0].find('/') == std::string::npos)
		ret = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
	else
		ret = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);

	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);

	/* Our copies of the child's ends go in every case, so that the end of the child's
	 * output is seen once it exits. */
	if (read_pipe)
		close_fd(&main_pipe[1]);
	else
		close_fd(&main_pipe[0]);
	close_fd(&err_pipe[1]);

	if (ret != 0) {
		close(our_end);
		close_fd(&err_pipe[0]);
		return nullptr;
	}

	os_process_pipe_t *pp = (os_process_pipe_t *)bzalloc(sizeof(*pp));
	pp->read_pipe = read_pipe;
	pp->pipe_fd = our_end;
	pp->err_fd = err_pipe[0];
	pp->pid = pid;
	return pp;
}

static size_t read_fd(int fd, uint8_t *data, size_t len)
{
	for (;;) {
		ssize_t n = read(fd, data, len);
		if (n >= 0)
			return (size_t)n;
		if (errno != EINTR)
			return 0;
	}
}

size_t os_process_pipe_read(os_process_pipe_t *pp, uint8_t *data, size_t len)
{
	if (!pp || !pp->read_pipe || !data || !len)
		return 0;
	return read_fd(pp->pipe_fd, data, len);
}

size_t os_process_pipe_read_err(os_process_pipe_t *pp, uint8_t *data, size_t len)
{
	if (!pp || !data || !len)
		return 0;
	return read_fd(pp->err_fd, data, len);
}

size_t os_process_pipe_write(os_process_pipe_t *pp, const uint8_t *data, size_t len)
{
	if (!pp || pp->read_pipe || !data || !len)
		return 0;

	/* A child that exited makes the write fail with EPIPE; the SIGPIPE that comes with
	 * it would end the whole process.  Block it on this thread for the write and take
	 * back a SIGPIPE that the write raised (one that was pending before stays). */
	sigset_t pipe_set, old_set, pending;
	sigemptyset(&pipe_set);
	sigaddset(&pipe_set, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
	sigpending(&pending);
	bool was_pending = sigismember(&pending, SIGPIPE);

	size_t written = 0;
	bool broken = false;
	while (written < len) {
		ssize_t n = write(pp->pipe_fd, data + written, len - written);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			broken = errno == EPIPE;
			break;
		}
		written += (size_t)n;
	}

	if (broken && !was_pending) {
		struct timespec zero = {0, 0};
		while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR)
			;
	}
	pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
	return written;
}

static int exit_code(int status)
{
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return 0;
}

enum wait_result { CHILD_ENDED, CHILD_RUNNING, CHILD_GONE };

/* Waits up to timeout_ms for the child.  CHILD_GONE: it cannot be waited for (already
 * reaped elsewhere); its pid must not be signalled then, it may belong to another process. */
static enum wait_result wait_child(pid_t pid, uint32_t timeout_ms, int *status)
{
	struct timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	long delay_us = 100;
	for (;;) {
		pid_t ret = waitpid(pid, status, WNOHANG);
		if (ret == pid)
			return CHILD_ENDED;
		if (ret < 0 && errno != EINTR)
			return CHILD_GONE;

		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		int64_t elapsed_ms = (int64_t)(now.tv_sec - start.tv_sec) * 1000 +
				     (now.tv_nsec - start.tv_nsec) / 1000000;
		if (elapsed_ms >= (int64_t)timeout_ms)
			return CHILD_RUNNING;

		usleep((useconds_t)delay_us);
		if (delay_us < 20000)
			delay_us *= 2;
	}
}

int os_process_pipe_destroy_timeout(os_process_pipe_t *pp, uint32_t timeout_ms)
{
	if (!pp)
		return 0;

	close_fd(&pp->pipe_fd);
	close_fd(&pp->err_fd);

	int status = 0;
	int code = 0;
	enum wait_result res = wait_child(pp->pid, timeout_ms, &status);
	if (res == CHILD_RUNNING) {
		kill(pp->pid, SIGTERM);
		res = wait_child(pp->pid, 1000, &status);
		if (res == CHILD_RUNNING) {
			kill(pp->pid, SIGKILL);
			while (waitpid(pp->pid, &status, 0) < 0 && errno == EINTR)
				;
			res = CHILD_ENDED;
		}
	}
	if (res == CHILD_ENDED)
		code = exit_code(status);

	bfree(pp);
	return code;
}

int os_process_pipe_destroy(os_process_pipe_t *pp)
{
	return os_process_pipe_destroy_timeout(pp, 60000);
}
