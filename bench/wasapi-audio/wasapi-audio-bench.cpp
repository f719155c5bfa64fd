// Capture-to-mix latency and CPU of one output capture source over PulseAudio, beside
// parec recording the same sink monitor in the same run.  Bursts are played into the
// null sink; the latency of each consumer is the time from writing a burst to the first
// loud sample reaching it (the core's mix output, or parec's standard output).
#include "zub.h"
#include "media-io/audio-io.h"
#include "pulse-daemon.h"
#include "util/platform.h"

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace
{

// Bursts are written at 0.5 and the gaps at 0.0, so a threshold of 0.1 tells them apart without
// needing an exact sample value.
constexpr float loud = 0.1f;

/* Arrival times of loud samples after each burst was written (0: not yet). */
struct Arrivals {
	std::mutex mutex;
	uint64_t armed_at = 0; /* the burst's write time; 0 while nothing is awaited */
	std::vector<double> latency_ms;

	// Only the first loud block after arm() counts. Clearing armed_at makes the later blocks of
	// the same 100 ms burst return early. Times are in nanoseconds, so a difference of 25,000,000
	// is stored as 25 ms.
	void seen(uint64_t now)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!armed_at)
			return;
		latency_ms.push_back((double)(now - armed_at) / 1e6);
		armed_at = 0;
	}
	// Arming again overwrites a burst that was never seen and records nothing for it, so
	// latency_ms can hold fewer entries than bursts were played.
	void arm(uint64_t t)
	{
		std::lock_guard<std::mutex> lock(mutex);
		armed_at = t;
	}
};

Arrivals ours;
Arrivals theirs;

// The burst fills both channels, so scanning the first plane is enough. The time taken is that of
// the callback, not the loud sample's position inside the block.
void on_mix(void *, size_t, struct audio_data *data)
{
	const float *left = reinterpret_cast<const float *>(data->data[0]);
	for (uint32_t i = 0; i < data->frames; i++) {
		if (fabsf(left[i]) > loud) {
			ours.seen(os_gettime_ns());
			return;
		}
	}
}

double cpu_self()
{
	struct rusage u;
	getrusage(RUSAGE_SELF, &u);
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

/* CPU seconds of this process's threads whose names start with one of the prefixes. */
double cpu_threads(const std::vector<std::string> &prefixes)
{
	double total = 0;
	// The directory lists live threads only, so the time of a thread that has ended is lost. main
	// therefore calls this before it releases the source.
	DIR *dir = opendir("/proc/self/task");
	if (!dir)
		return 0;
	long ticks = sysconf(_SC_CLK_TCK);
	while (struct dirent *e = readdir(dir)) {
		if (e->d_name[0] == '.')
			continue;
		std::string base = std::string("/proc/self/task/") + e->d_name;
		char name[64] = "";
		// Linux keeps at most 15 characters of a thread name, so a longer prefix could never
		// match. The newline fgets leaves at the end does not disturb a prefix comparison.
		FILE *f = fopen((base + "/comm").c_str(), "r");
		if (!f)
			continue;
		if (!fgets(name, sizeof(name), f))
			name[0] = 0;
		fclose(f);
		bool match = false;
		for (const std::string &p : prefixes)
			match |= strncmp(name, p.c_str(), p.size()) == 0;
		if (!match)
			continue;
		f = fopen((base + "/stat").c_str(), "r");
		if (!f)
			continue;
		char line[1024] = "";
		if (fgets(line, sizeof(line), f)) {
			/* Fields 14 and 15 (utime, stime) follow the name in parentheses. */
			const char *rest = strrchr(line, ')');
			// A thread name may itself contain spaces or parentheses, hence the search for the
			// last one. rest + 2 lands on field 3, and the eleven skipped conversions cover fields
			// 3 to 13.
			unsigned long utime = 0, stime = 0;
			if (rest &&
			    sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
				   &utime, &stime) == 2)
				total += (double)(utime + stime) / (double)ticks;
		}
		fclose(f);
	}
	closedir(dir);
	return total;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: with 20 entries, the 11th smallest. An empty list gives NAN, which carries into the
// printed ratio.
double median(std::vector<double> v)
{
	if (v.empty())
		return NAN;
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

} // namespace

int main()
{
	PulseDaemon daemon;
	if (!daemon.start()) {
		fprintf(stderr, "PulseAudio did not start\n");
		return 1;
	}

	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	zub_reset_audio(&ai);
	zub_module_t *module = nullptr;
	if (zub_open_module(&module, WASAPI_MODULE, WASAPI_DATA) != 0 || !zub_init_module(module))
		return 1;

	int out_pipe[2];
	if (pipe(out_pipe) != 0)
		return 1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
	posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
	// Raw 48 kHz stereo floats carry no header, so the reader can treat the pipe's bytes directly
	// as samples and apply the same threshold as on_mix.
	const char *argv[] = {"parec",
			      "--device=tavi_sink.monitor",
			      "--format=float32le",
			      "--rate=48000",
			      "--channels=2",
			      "--latency-msec=10",
			      "--raw",
			      nullptr};
	pid_t parec = 0;
	double self_before = cpu_self();
	if (posix_spawnp(&parec, "parec", &actions, nullptr, const_cast<char **>(argv), environ)) {
		fprintf(stderr, "parec did not start\n");
		return 1;
	}
	posix_spawn_file_actions_destroy(&actions);
	// The parent must drop its write end, otherwise the reader would never get end of file once
	// parec exits and reader.join() would hang.
	close(out_pipe[1]);
	std::thread reader([fd = out_pipe[0]] {
		// 960 floats are 480 stereo frames, so one read returns at most 10 ms of sound.
		std::vector<float> buf(960);
		for (;;) {
			ssize_t n = read(fd, buf.data(), buf.size() * sizeof(float));
			if (n <= 0)
				return;
			for (ssize_t i = 0; i < n / (ssize_t)sizeof(float); i++) {
				if (fabsf(buf[i]) > loud) {
					theirs.seen(os_gettime_ns());
					break;
				}
			}
		}
	});

	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "device_id", "default");
	zub_source_t *source =
	    zub_source_create("wasapi_output_capture", "desktop", settings, nullptr);
	zub_data_release(settings);
	zub_set_output_source(0, source);
	audio_output_connect(zub_get_audio(), 0, nullptr, on_mix, nullptr);

	pa_sample_spec spec = {PA_SAMPLE_FLOAT32LE, 48000, 2};
	// The target length is 48000 * 8 / 50 = 7680 bytes, or 960 frames of 8 bytes: 20 ms. Writes
	// block while that buffer is full, which paces the burst loop at about real time.
	pa_buffer_attr attr = {(uint32_t)-1, 48000 * 8 / 50, (uint32_t)-1, (uint32_t)-1,
			       (uint32_t)-1};
	int err = 0;
	pa_simple *player = pa_simple_new(nullptr, "bench", PA_STREAM_PLAYBACK, "tavi_sink",
					  "bursts", &spec, nullptr, &attr, &err);
	if (!player)
		return 1;

	std::vector<float> silence(4800 * 2, 0.0f); /* 100 ms */
	std::vector<float> burst(4800 * 2, 0.5f);
	for (int i = 0; i < 10; i++)
		pa_simple_write(player, silence.data(), silence.size() * sizeof(float), &err);

	const int bursts = 20;
	uint64_t start = os_gettime_ns();
	for (int b = 0; b < bursts; b++) {
		uint64_t now = os_gettime_ns();
		// Both consumers are armed with one timestamp before the write, so neither can hear the
		// burst unarmed and both latencies include the same playback buffering.
		ours.arm(now);
		theirs.arm(now);
		pa_simple_write(player, burst.data(), burst.size() * sizeof(float), &err);
		for (int i = 0; i < 4; i++)
			pa_simple_write(player, silence.data(), silence.size() * sizeof(float),
					&err);
	}
	pa_simple_drain(player, &err);
	/* The mix runs behind real time; give the last burst time to arrive. */
	for (int i = 0; i < 200; i++) {
		std::lock_guard<std::mutex> lock(ours.mutex);
		if (!ours.armed_at)
			break;
		usleep(10000);
	}
	double wall = (double)(os_gettime_ns() - start) / 1e9;
	double self_cpu = cpu_self() - self_before;
	/* The capture path alone: the capture thread and the stand-in's record thread. */
	double capture_cpu = cpu_threads({"wasapi-audio: c", "wasapi stand-in"});

	kill(parec, SIGTERM);
	struct rusage child = {};
	int status = 0;
	// wait4 reaps parec and returns the usage of that child alone, from its start to its exit.
	wait4(parec, &status, 0, &child);
	reader.join();
	// Closed only after the join, because the reader uses this descriptor until it sees end of
	// file.
	close(out_pipe[0]);
	double parec_cpu = (double)child.ru_utime.tv_sec + child.ru_utime.tv_usec / 1e6 +
			   (double)child.ru_stime.tv_sec + child.ru_stime.tv_usec / 1e6;

	audio_output_disconnect(zub_get_audio(), 0, on_mix, nullptr);
	zub_set_output_source(0, nullptr);
	zub_source_release(source);
	pa_simple_free(player);
	zub_shutdown();
	daemon.stop();

	double ours_ms = median(ours.latency_ms);
	double theirs_ms = median(theirs.latency_ms);
	printf("bursts: %d over %.2f s\n", bursts, wall);
	printf("latency (median, write to arrival): tavicast capture-to-mix %.1f ms (%zu bursts), "
	       "parec %.1f ms (%zu bursts), ratio %.2f\n",
	       ours_ms, ours.latency_ms.size(), theirs_ms, theirs.latency_ms.size(),
	       ours_ms / theirs_ms);
	printf("cpu: tavicast capture threads %.3f s, parec %.3f s, ratio %.2f\n", capture_cpu,
	       parec_cpu, capture_cpu / parec_cpu);
	printf("cpu: tavicast whole process (capture, mixing, burst player) %.3f s, ratio %.2f\n",
	       self_cpu, self_cpu / parec_cpu);
	return 0;
}
