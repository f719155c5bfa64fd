/* CPU cost of real-time playback by the engine against `ffmpeg -re` on the same file.
 *
 * Usage: bench-media-playback [seconds]
 * Makes a 1080p60 H.264 file of <seconds> (default 20) once with ffmpeg in the working
 * folder, then plays it in real time with the engine while `ffmpeg -re -i file -f null -`
 * plays it beside, and prints for each the CPU seconds spent per second of stream and the
 * ratio of the two. */
#include "media-playback.h"

#include "util/base.h"
#include "util/platform.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

// Starts a program found through PATH without waiting for it. Returns its pid, which finish() must
// reap, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	// The pointers borrow the strings of args, which outlive the spawn call; the list must end
	// with a null.
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Standard input comes from /dev/null, so a child can't take input from the terminal.
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	pid_t pid = -1;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// posix_spawnp returns the error number itself, so 0 means success.
	return rc == 0 ? pid : -1;
}

/* Waits for pid; its CPU seconds (user + system) into cpu.  True on exit status 0. */
bool finish(pid_t pid, double *cpu)
{
	int status = 0;
	struct rusage usage = {};
	// A signal can interrupt the wait, which is then repeated. The usage filled in belongs to this
	// child, not to the benchmark.
	while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
	}
	*cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
	       usage.ru_stime.tv_usec / 1e6;
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// User and system time of all threads of this process, so work on engine threads counts; children
// such as ffmpeg do not.
double self_cpu()
{
	struct rusage usage = {};
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
	       usage.ru_stime.tv_usec / 1e6;
}

// Returns the path of the test file, or an empty string on failure. The length is in the name, so
// a later run with the same seconds reuses the file and skips the encode.
std::string make_file(int seconds)
{
	std::string path = "bench-1080p60-" + std::to_string(seconds) + "s.mp4";
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	// ffmpeg writes under another name and the rename comes last, so an interrupted encode is not
	// taken for a finished file next time.
	std::string tmp = "part-" + path;
	fprintf(stderr, "making %s with ffmpeg...\n", path.c_str());
	double cpu;
	pid_t pid = spawn({"ffmpeg",
			   "-nostdin",
			   "-v",
			   "error",
			   "-y",
			   "-f",
			   "lavfi",
			   "-i",
			   "testsrc2=size=1920x1080:rate=60:duration=" + std::to_string(seconds),
			   "-pix_fmt",
			   "yuv420p",
			   "-c:v",
			   "libx264",
			   "-preset",
			   "veryfast",
			   "-b:v",
			   "8M",
			   "-g",
			   "120",
			   "-f",
			   "mp4",
			   tmp});
	if (pid < 0 || !finish(pid, &cpu) || rename(tmp.c_str(), path.c_str()) != 0) {
		unlink(tmp.c_str());
		return "";
	}
	return path;
}

// Shared by main and the engine's callbacks through opaque: lock guards stopped, while frames is
// atomic because on_video counts without the lock.
struct Playback {
	std::mutex lock;
	std::condition_variable done;
	bool stopped = false;
	std::atomic<uint64_t> frames{0};
};

void on_video(void *opaque, struct zub_source_frame *)
{
	((Playback *)opaque)->frames++;
}

void on_stop(void *opaque)
{
	Playback *p = (Playback *)opaque;
	std::lock_guard<std::mutex> l(p->lock);
	p->stopped = true;
	p->done.notify_all();
}

void quiet_log(int, const char *, va_list, void *) {}

} // namespace

int main(int argc, char **argv)
{
	int seconds = argc > 1 ? atoi(argv[1]) : 20;
	if (seconds <= 0) {
		fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
		return 2;
	}
	std::string file = make_file(seconds);
	if (file.empty()) {
		fprintf(stderr, "ffmpeg could not make the file\n");
		return 1;
	}
	base_set_log_handler(quiet_log, nullptr);

	Playback playback;
	struct mp_media_options options = {};
	options.opaque = &playback;
	options.video_cb = on_video;
	options.stop_cb = on_stop;
	options.path = file.c_str();
	options.speed = 100;
	options.is_local_file = true;
	struct mp_media media = {};

	// Read before the open, so the engine's start-up is counted, as ffmpeg's is in its own total.
	double cpu_before = self_cpu();
	uint64_t start = os_gettime_ns();
	if (!mp_media_open(&media, &options))
		return 1;
	pid_t peer =
	    spawn({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", file, "-f", "null", "-"});
	mp_media_play(&media, false, false);
	{
		std::unique_lock<std::mutex> l(playback.lock);
		// The predicate also covers a stop that arrived before this wait began.
		playback.done.wait(l, [&] { return playback.stopped; });
	}
	double ours_wall = (os_gettime_ns() - start) / 1e9;
	// Read before the close, which stays out of the figure. With 20 seconds of stream, 3 CPU
	// seconds print as 0.150.
	double ours_cpu = self_cpu() - cpu_before;
	mp_media_close(&media);

	double peer_cpu = 0;
	// A child that ended earlier still keeps its CPU times until it is reaped here; a failed spawn
	// (-1) skips the wait.
	bool peer_ok = peer > 0 && finish(peer, &peer_cpu);
	double peer_wall = (os_gettime_ns() - start) / 1e9;
	if (!peer_ok) {
		fprintf(stderr, "ffmpeg -re failed\n");
		return 1;
	}

	printf("stream: %d s of 1080p60 H.264 (%llu frames delivered)\n", seconds,
	       (unsigned long long)playback.frames.load());
	printf("engine:    %.2f s wall, %.3f CPU s per stream s\n", ours_wall, ours_cpu / seconds);
	printf("ffmpeg -re: %.2f s wall, %.3f CPU s per stream s\n", peer_wall, peer_cpu / seconds);
	printf("ratio (engine / ffmpeg): %.2f\n", peer_cpu > 0 ? ours_cpu / peer_cpu : 0.0);
	return 0;
}
