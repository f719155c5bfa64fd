// RTMP replay benchmark: the packets of one 60 s 1080p H.264/AAC FLV, handed out by test
// encoders ("replay_h264", "replay_aac") on the core's real-time clock, through the core
// and "rtmp_output" to nginx-rtmp, with the blocking send loop and with the socket
// thread; beside "ffmpeg -re -i same.flv -c copy -f flv rtmp://..." in the same run.
// Prints CPU seconds per second of stream for each and the ratios to ffmpeg.
//
// The same replay into "null_output" is measured as well: that is what the core's
// pipelines, encoder threads and interleaving cost without any output work, so the
// difference is the RTMP output's own share.  The core's raw pictures are small, as the
// replay encoders never read them.
//
// The FLV is made once by ffmpeg (testsrc2, x264 veryfast 6000 kb/s, AAC 160 kb/s) and
// kept in the build tree.
//
// Usage: bench-rtmp-replay [seconds per run, at most 60 (default 60)]
#include "flv-replay.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "record-session.h"

#include "zub-service.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr int kFileSeconds = 60;

double process_cpu_seconds()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
	       (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

/* The cached FLV, made by ffmpeg on first use (written aside, renamed when complete). */
std::string replay_file()
{
	const std::string dir = REPLAY_CACHE_DIR;
	const std::string path = dir + "/replay-1080p30-60s.flv";
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	mkdir(dir.c_str(), 0755);
	const std::string part = path + ".part";
	fprintf(stderr, "making %s once with ffmpeg...\n", path.c_str());
	const peer::Result r = peer::run({"ffmpeg",
					  "-hide_banner",
					  "-loglevel",
					  "error",
					  "-y",
					  "-f",
					  "lavfi",
					  "-i",
					  "testsrc2=size=1920x1080:rate=30",
					  "-f",
					  "lavfi",
					  "-i",
					  "sine=frequency=440:sample_rate=48000",
					  "-t",
					  std::to_string(kFileSeconds),
					  "-c:v",
					  "libx264",
					  "-preset",
					  "veryfast",
					  "-b:v",
					  "6000k",
					  "-maxrate",
					  "6000k",
					  "-bufsize",
					  "6000k",
					  "-g",
					  "60",
					  "-pix_fmt",
					  "yuv420p",
					  "-c:a",
					  "aac",
					  "-b:a",
					  "160k",
					  "-ac",
					  "2",
					  "-f",
					  "flv",
					  part},
					 900000);
	if (!r.ok() || rename(part.c_str(), path.c_str()) != 0) {
		unlink(part.c_str());
		return "";
	}
	return path;
}

struct Run {
	const char *what;
	const char *output_id;
	bool new_socket_loop;
	double cpu = 0;
	double stream_seconds = 0;
};

/* One replay of seconds through the core into the output; false when it did not run. */
bool run_core(const FlvReplay &replay, const NginxRtmp &nginx, int seconds, Run *run)
{
	RecordSession session;
	if (!session.start("en-US", run_tree_root())) {
		fprintf(stderr, "the core or its modules failed to start\n");
		return false;
	}
	register_replay_encoders(&replay);
	RecordConfig config;
	config.core_video = false;
	config.width = 128;
	config.height = 72;
	config.video_kbps = 6000;
	config.video_encoder_id = "replay_h264";
	config.audio_encoder_id = "replay_aac";
	if (!session.open_media(config)) {
		fprintf(stderr, "the replay encoders could not be made\n");
		return false;
	}

	zub_data_t *settings = zub_data_create();
	zub_data_set_bool(settings, "new_socket_loop_enabled", run->new_socket_loop);
	zub_output_t *output = session.create_output(run->output_id, "replay", settings);
	zub_data_release(settings);
	zub_service_t *service = nullptr;
	if (std::string(run->output_id) == "rtmp_output") {
		zub_data_t *ss = zub_data_create();
		zub_data_set_string(ss, "server", nginx.url().c_str());
		zub_data_set_string(ss, "key", run->new_socket_loop ? "replay-thread" : "replay");
		service = zub_service_create("rtmp_custom", "replay service", ss, nullptr);
		zub_data_release(ss);
		zub_output_set_service(output, service);
	}

	const double before = process_cpu_seconds();
	const char *failed = nullptr;
	if (!zub_output_start(output))
		failed = "start";
	else if (!session.push_frames(seconds * 30))
		failed = "the core's pictures";
	else if (!zub_output_active(output))
		failed = "the stream";
	/* The output sends on until a packet from after the stop time: the pictures go on
	 * until it has ended. */
	int frames = seconds * 30;
	if (!failed) {
		zub_output_stop(output);
		for (int extra = 0; zub_output_active(output) && extra < 300; extra++, frames++)
			if (!session.push_frames(1))
				break;
		if (zub_output_active(output))
			failed = "stop";
	}
	run->cpu = process_cpu_seconds() - before;
	run->stream_seconds = frames / 30.0;
	if (failed)
		fprintf(stderr, "%s: %s failed (stop code %d)\n", run->what, failed,
			session.stop_code());
	session.release_output();
	zub_service_release(service);
	return !failed;
}

} // namespace

int main(int argc, char **argv)
{
	signal(SIGPIPE, SIG_IGN);
	int seconds = argc > 1 ? atoi(argv[1]) : kFileSeconds;
	if (seconds <= 0 || seconds > kFileSeconds)
		seconds = kFileSeconds;

	const std::string flv = replay_file();
	FlvReplay replay;
	if (flv.empty() || !load_flv_replay(flv, &replay)) {
		fprintf(stderr, "the replay FLV could not be made or read\n");
		return 1;
	}
	NginxRtmp nginx;
	if (!nginx.start()) {
		fprintf(stderr, "nginx with its RTMP module did not start\n");
		return 1;
	}

	Run runs[] = {
	    {"core + replay into null_output", "null_output", false},
	    {"core + replay into rtmp_output, blocking sends", "rtmp_output", false},
	    {"core + replay into rtmp_output, socket thread", "rtmp_output", true},
	};
	for (Run &run : runs)
		if (!run_core(replay, nginx, seconds, &run))
			return 1;

	const peer::Result ff =
	    peer::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-i", flv, "-t",
		       std::to_string(seconds), "-c", "copy", "-f", "flv", nginx.url() + "/ffmpeg"},
		      (seconds + 60) * 1000);
	if (!ff.ok()) {
		fprintf(stderr, "ffmpeg did not run through\n");
		return 1;
	}
	const double ffmpeg_rate = ff.cpu_seconds / seconds;
	const double base_rate = runs[0].cpu / runs[0].stream_seconds;

	nginx.stop();
	printf("stream: %d s of %s (%zu video, %zu audio packets in the file)\n", seconds,
	       flv.c_str(), replay.video.size(), replay.audio.size());
	for (const char *name : {"replay", "replay-thread", "ffmpeg"}) {
		struct stat st = {};
		stat(nginx.recording(name).c_str(), &st);
		printf("nginx recorded %-14s %lld bytes\n", name, (long long)st.st_size);
	}
	printf("%-50s %.4f CPU s per stream s\n", "ffmpeg -re -c copy -f flv", ffmpeg_rate);
	for (const Run &run : runs) {
		const double rate = run.cpu / run.stream_seconds;
		printf("%-50s %.4f CPU s per stream s (ratio to ffmpeg %.2f)\n", run.what, rate,
		       rate / ffmpeg_rate);
	}
	for (size_t i = 1; i < 3; i++) {
		const double own = runs[i].cpu / runs[i].stream_seconds - base_rate;
		printf("rtmp_output's own share, %-25s %.4f CPU s per stream s (ratio to ffmpeg "
		       "%.2f)\n",
		       runs[i].new_socket_loop ? "socket thread:" : "blocking sends:", own,
		       own / ffmpeg_rate);
	}
	return 0;
}
