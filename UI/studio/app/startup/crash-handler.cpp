/* HandleCrash: the crashed process's part of a crash report.  Nothing here allocates or
 * takes a lock after PrepareCrashReport: the names are formatted into fixed buffers, the
 * files are written with plain system calls and the reporter is started with posix_spawn
 * from a prepared argument vector. */
#include "crash-handler.h"
#include "config-paths.h"
#include "log-handler.h"
#include "startup-hooks.h"

#include <util/bmem.h>
#include <util/crash-handler.h>
#include <util/platform.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

constexpr size_t path_size = 4096;

std::string config_dir;
std::string crashes_dir;
std::string logs_dir;
std::string reporter_program;
std::string reporter_override;

char message[crash_message_size];
char dump_path[path_size];
wchar_t dump_path_wide[path_size];
char report_path[path_size];
char archive_path[path_size];
char log_path[path_size];
char log_copy_path[path_size + 8];
char session_id[1024];
char tavi_id[1024];
char ids[sizeof(session_id) + sizeof(tavi_id) + 2];
char copy_buffer[64 * 1024];

std::string data_dir(const char *relative)
{
	char *path = ProgramDataPathPtr(relative);
	std::string dir = path ? path : "";
	bfree(path);
	return dir;
}

bool write_all(int fd, const char *data, size_t size)
{
	while (size > 0) {
		ssize_t n = write(fd, data, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= (size_t)n;
	}
	return true;
}

void write_report(const char *path, const char *text, size_t size)
{
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	write_all(fd, text, size);
	close(fd);
}

bool copy_file(const char *from, const char *to)
{
	int in = open(from, O_RDONLY | O_CLOEXEC);
	if (in < 0)
		return false;
	int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	bool ok = out >= 0;
	while (ok) {
		ssize_t n = read(in, copy_buffer, sizeof(copy_buffer));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			ok = n == 0;
			break;
		}
		ok = write_all(out, copy_buffer, (size_t)n);
	}
	if (out >= 0)
		close(out);
	close(in);
	return ok;
}

/* Starts the reporter with the ids on its standard input and waits for it.  The ids go
 * into the pipe before the reporter starts: they fit its buffer, and a reporter that
 * ends without reading them (or at once) cannot turn the write into a SIGPIPE that would
 * end this process before its own exit status. */
void run_reporter(char *const argv[])
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return;
	const bool written = write_all(fds[1], ids, strlen(ids));
	close(fds[1]);
	if (!written) {
		close(fds[0]);
		return;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
	pid_t pid = 0;
	int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[0]);
	if (started != 0)
		return;
	while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
}

} // namespace

void PrepareCrashReport()
{
	config_dir = data_dir("tavi");
	crashes_dir = data_dir("tavi/crashes");
	logs_dir = data_dir("tavi/logs");
	char *folder = os_get_executable_path_ptr("");
	reporter_program = std::string(folder ? folder : "") + "tavi-crash-report";
	bfree(folder);
}

void SetCrashReporterProgram(const std::string &path)
{
	reporter_override = path;
}

void HandleCrash(const char *format, va_list args, void *)
{
	vsnprintf(message, sizeof(message), format, args);

	time_t now = time(nullptr);
	struct tm local = {};
	localtime_r(&now, &local);
	char name[64];

	/* A crash before the folders were made still leaves its files. */
	mkdir(config_dir.c_str(), 0700);
	mkdir(crashes_dir.c_str(), 0700);
	FormatDateTimeFileName(name, sizeof(name), local, "dmp", false);
	snprintf(dump_path, sizeof(dump_path), "%s/Crash %s", crashes_dir.c_str(), name);
	if (os_utf8_to_wcs(dump_path, 0, dump_path_wide, path_size) > 0)
		saveDump(dump_path_wide);

	FormatDateTimeFileName(name, sizeof(name), local, "", true);
	snprintf(report_path, sizeof(report_path), "%s/Crash_%stxt", crashes_dir.c_str(), name);
	snprintf(archive_path, sizeof(archive_path), "%s/Crash_%szip", crashes_dir.c_str(), name);
	write_report(report_path, message, strlen(message));

	const char *argv[6] = {};
	int argc = 0;
	argv[argc++] =
	    reporter_override.empty() ? reporter_program.c_str() : reporter_override.c_str();
	argv[argc++] = archive_path;
	argv[argc++] = report_path;
	argv[argc++] = dump_path;
	const std::string &log_name = CurrentLogFileName();
	if (!log_name.empty()) {
		snprintf(log_path, sizeof(log_path), "%s/%s", logs_dir.c_str(), log_name.c_str());
		snprintf(log_copy_path, sizeof(log_copy_path), "%s2.txt", log_path);
		if (copy_file(log_path, log_copy_path))
			argv[argc++] = log_copy_path;
	}

	StartupSessionId(session_id, sizeof(session_id));
	StartupTaviId(tavi_id, sizeof(tavi_id));
	snprintf(ids, sizeof(ids), "%s\n%s\n", session_id, tavi_id);

	run_reporter(const_cast<char *const *>(argv));
	_exit(-1);
}
