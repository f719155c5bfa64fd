/* tavi-studio-demo: the main job.  Prepares a world around the main program (see
 * demo-world.h), runs Tavicast64 signed in with the host's steps played on its real
 * buttons by the tavi-ui-drive plug-in, and checks what the show left behind (see
 * demo-checks.h).  With --interactive the same world opens Tavicast64 on the user's display
 * without the driver and ends when the program exits.
 *
 * SIGINT or SIGTERM, or a run longer than N + 60 s, ends Tavicast64, nginx, the stand-in,
 * PulseAudio and Xvfb by their own pids, in that order, with a non-zero status. */
#include "demo-checks.h"
#include "demo-world.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace
{
volatile sig_atomic_t g_signal = 0;

void OnSignal(int sig)
{
	g_signal = sig;
}

struct Options {
	int seconds = 20;
	bool keep = false;
	bool interactive = false;
	bool windows = false;
	bool readbackFault = false;
	bool stalledIngest = false;
	int idle = 0;
	std::string dir; /* empty: the run tree's studio-demo/ */
};

const char *const kUsage =
    "usage: tavi-studio-demo [--seconds N] [--keep] [--interactive] [--windows]\n"
    "                        [--readback-fault] [--stalled-ingest] [--idle S] [--dir DIR]\n"
    "  --seconds N       length of the show (default 20)\n"
    "  --keep            keep the stand-in's and the ingest's folders and the configuration\n"
    "                    root in build/rundir/studio-demo/\n"
    "  --interactive     open Tavicast64 signed in on this display without the driver\n"
    "  --windows         before the show, open the private messages (a web view) and hide\n"
    "                    them, then open the media settings and close them\n"
    "  --readback-fault  make the GPU read-backs fail from a little after half the show on\n"
    "                    (the driver's seam in the core's graphics): the viewers keep the\n"
    "                    last good picture and the host is told\n"
    "  --stalled-ingest  stop the ingest (SIGSTOP) once the stream reached it: it keeps the\n"
    "                    connection and reads nothing while the host ends the show and\n"
    "                    quits; Tavicast64 must exit within 10 s of the quit\n"
    "  --idle S          leave the signed-in window idle for S seconds before going live\n"
    "  --dir DIR         the run's folder instead of build/rundir/studio-demo/ (removed\n"
    "                    first only when empty or made by an earlier run)\n";

bool ParseOptions(int argc, char **argv, Options &options)
{
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if (arg == "--seconds" && i + 1 < argc) {
			char *end = nullptr;
			const long n = strtol(argv[++i], &end, 10);
			if (*end || n < 4 || n > 3600)
				return false;
			options.seconds = (int)n;
		} else if (arg == "--keep") {
			options.keep = true;
		} else if (arg == "--interactive") {
			options.interactive = true;
		} else if (arg == "--windows") {
			options.windows = true;
		} else if (arg == "--readback-fault") {
			options.readbackFault = true;
		} else if (arg == "--stalled-ingest") {
			options.stalledIngest = true;
		} else if (arg == "--dir" && i + 1 < argc && argv[i + 1][0]) {
			options.dir = argv[++i];
			/* The program and its driver run elsewhere: the folder by its full path. */
			char cwd[4096];
			if (options.dir[0] != '/' && getcwd(cwd, sizeof(cwd)))
				options.dir = std::string(cwd) + "/" + options.dir;
		} else if (arg == "--idle" && i + 1 < argc) {
			char *end = nullptr;
			const long n = strtol(argv[++i], &end, 10);
			if (*end || n < 0 || n > 3600)
				return false;
			options.idle = (int)n;
		} else {
			return false;
		}
	}
	return true;
}

/* The run tree: the folder two levels above this program (bin/64bit). */
std::string RunRoot()
{
	char self[4096];
	const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	std::string path(self, n > 0 ? (size_t)n : 0);
	for (int up = 0; up < 3; up++)
		path = path.substr(0, path.rfind('/'));
	return path;
}

/* Tavicast64 as a child in a process group of its own, its output in a file. */
struct Program {
	pid_t pid = 0;
	int status = -1;
	struct rusage usage = {};

	bool Start(const std::string &path, const std::string &output)
	{
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
						 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
		posix_spawnattr_t attr;
		posix_spawnattr_init(&attr);
		posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
		posix_spawnattr_setpgroup(&attr, 0);
		char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
		const int started = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
		posix_spawnattr_destroy(&attr);
		posix_spawn_file_actions_destroy(&actions);
		if (started != 0)
			pid = 0;
		return pid != 0;
	}

	/* True once it ended (status set: its exit code, or 128 + the signal). */
	bool Ended()
	{
		if (!pid)
			return true;
		int st = 0;
		if (wait4(pid, &st, WNOHANG, &usage) != pid)
			return false;
		status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
		pid = 0;
		return true;
	}

	/* SIGTERM, then SIGKILL after 10 s. */
	void End()
	{
		if (Ended())
			return;
		kill(pid, SIGTERM);
		for (int i = 0; i < 100 && !Ended(); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		if (!Ended()) {
			/* Its group: the helper processes it started go with it. */
			kill(-pid, SIGKILL);
			int st = 0;
			wait4(pid, &st, 0, &usage);
			status = 128 + SIGKILL;
			pid = 0;
		}
	}
};

int Summarise(const DemoReport &report)
{
	printf("\n==== tavi-studio-demo summary ====\n");
	for (const auto &line : report.summary)
		printf("  %-24s %s\n", (line.first + ":").c_str(), line.second.c_str());
	if (report.failures.empty()) {
		printf("  all checks passed\n");
		return 0;
	}
	for (const std::string &failure : report.failures)
		printf("  FAILED: %s\n", failure.c_str());
	return 1;
}
} // namespace

int main(int argc, char **argv)
{
	Options options;
	if (!ParseOptions(argc, argv, options)) {
		fputs(kUsage, stderr);
		return 2;
	}
	setvbuf(stdout, nullptr, _IOLBF, 0);
	struct sigaction action = {};
	action.sa_handler = OnSignal;
	sigaction(SIGINT, &action, nullptr);
	sigaction(SIGTERM, &action, nullptr);

	if (options.interactive && !getenv("DISPLAY")) {
		fputs("tavi-studio-demo: --interactive needs a display (DISPLAY is unset)\n",
		      stderr);
		return 2;
	}

	const std::string root = RunRoot();
	DemoWorld world(root, options.dir.empty() ? root + "/studio-demo" : options.dir,
			options.dir.empty());
	std::string error;
	using Step = bool (DemoWorld::*)(std::string &);
	const std::vector<std::pair<const char *, Step>> steps = {
	    {"fresh folder", &DemoWorld::MakeFolder},
	    {"display", &DemoWorld::StartDisplay},
	    {"PulseAudio", &DemoWorld::StartAudio},
	    {"live-service stand-in", &DemoWorld::StartService},
	    {"nginx-rtmp ingest", &DemoWorld::StartIngest},
	    {"configuration root", &DemoWorld::WriteConfiguration},
	};
	for (const auto &step : steps) {
		if (g_signal)
			return 128 + g_signal;
		if (!(world.*step.second)(error)) {
			fprintf(stderr, "tavi-studio-demo: %s: %s\n", step.first, error.c_str());
			return 1;
		}
		printf("tavi-studio-demo: %s ready\n", step.first);
	}
	printf("tavi-studio-demo: folder %s, display %s\n", world.folder().c_str(),
	       world.display().c_str());

	std::string driverFields;
	if (options.windows)
		driverFields += ":windows=1";
	if (options.readbackFault)
		driverFields += ":fault=readback";
	if (options.idle > 0)
		driverFields += ":idle=" + std::to_string(options.idle);
	world.ExportProgramEnvironment(!options.interactive, options.seconds, driverFields);
	Program program;
	const std::string output = world.folder() + "/program.out";
	if (!program.Start(root + "/bin/64bit/Tavicast64", output)) {
		fprintf(stderr, "tavi-studio-demo: Tavicast64 did not start\n");
		return 1;
	}
	printf("tavi-studio-demo: Tavicast64 (pid %d) %s\n", (int)program.pid,
	       options.interactive ? "is open: press \"开始直播\" to go live"
				   : "goes live through its own buttons");

	const auto deadline = std::chrono::steady_clock::now() +
			      std::chrono::seconds(options.seconds + options.idle + 60);
	bool late = false;
	bool stalled = false;
	while (!program.Ended() && !g_signal) {
		if (!options.interactive && std::chrono::steady_clock::now() > deadline) {
			late = true;
			break;
		}
		if (options.stalledIngest && !stalled && world.IngestReceiving()) {
			world.StallIngest(true);
			stalled = true;
			printf("tavi-studio-demo: the ingest stalls (SIGSTOP) from here on\n");
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	/* The wall clock of the exit, against the driver's note of the quit. */
	const long long endedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
					std::chrono::system_clock::now().time_since_epoch())
					.count();
	if (stalled)
		world.StallIngest(false);
	if (g_signal || late) {
		fprintf(stderr, "tavi-studio-demo: %s; ending everything\n",
			late ? "the run did not finish in time" : "stopped by a signal");
		program.End();
		world.End();
		return g_signal ? 128 + g_signal : 1;
	}

	DemoReport report;
	report.Add("Tavicast64 exit", std::to_string(program.status));
	const double cpu = program.usage.ru_utime.tv_sec + program.usage.ru_stime.tv_sec +
			   (program.usage.ru_utime.tv_usec + program.usage.ru_stime.tv_usec) / 1e6;
	char figure[64];
	snprintf(figure, sizeof(figure), "%.2f s", cpu);
	report.Add("Tavicast64 CPU", figure);
	snprintf(figure, sizeof(figure), "%.1f MiB", program.usage.ru_maxrss / 1024.0);
	report.Add("Tavicast64 peak memory", figure);
	if (program.status != 0)
		report.Fail("Tavicast64 ended with " + std::to_string(program.status) +
			    " (output " + output + ")");

	DemoSecrets secrets;
	const DemoAccount &account = world.account();
	secrets.values = {account.access_token, account.session_id, account.token};
	const std::vector<StandInRequest> journal = world.service()->journal();
	if (options.interactive)
		report.Add("journal", std::to_string(journal.size()) + " requests");
	else
		CheckJournal(journal, world.service()->media_log(), report, secrets);
	world.KeepResults();
	if (options.keep)
		world.KeepFolders();
	world.End();
	if (options.interactive) {
		/* A person drove the show: there is nothing of it to hold them to. */
		report.Add("log folder", world.configRoot() + "/tavi/logs");
		return Summarise(report);
	}
	CheckQuit(world.folder(), endedAtMs, report);
	if (options.stalledIngest) {
		/* The ingest recorded only up to its stall: the run is about the quit. */
		if (!stalled)
			report.Fail("the ingest never received the stream, so it never stalled");
		CheckStallShown(world.folder(), report);
		CheckLog(world.configRoot(), secrets, report);
		return Summarise(report);
	}
	CheckRecording(world.recording(), options.seconds, world.folder(), report);
	CheckScreenshot(world.folder(), world.recording(), options.seconds, report);
	CheckLog(world.configRoot(), secrets, report);
	CheckLanguage(world.folder(), world.configRoot(), report);
	const std::string dataDir = root + "/data/tavi";
	CheckSceneFrames(world.recording(), dataDir, world.folder(),
			 {options.seconds / 2.0}, "half-way", report);
	if (options.readbackFault) {
		/* From a little after the fault (at 6/10 of the show, counted from the status
		 * line's first bitrate, which comes up to two seconds after the recording's
		 * start) to the end, the viewers see the last good picture. */
		CheckSceneFrames(world.recording(), dataDir, world.folder(),
				 {options.seconds * 0.6 + 3.0, -0.5}, "after the fault", report);
		CheckReadbackFault(world.folder(), world.configRoot(), report);
	}
	return Summarise(report);
}
