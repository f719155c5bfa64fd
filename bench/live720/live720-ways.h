/* The two ways of bench-live720, shared with bench-studio-live720: the live show
 * (tavi-live-show) and the ffmpeg command line doing the same work (the show's picture or a
 * clip, its text and tone, x264 veryfast CBR 2500 kb/s with a keyframe a second, AAC
 * 160 kb/s), each pushed in real time to the local ingest and recorded, run pinned through
 * taskset, with its figures, the CPU of the software rasteriser's threads among them.
 * Needs LIVE_SHOW, SHOW_PICTURE and SHOW_TONE defined. */
#pragma once

#include "nginx-rtmp.h"
#include "peer-process.h"
#include "thread-cpu.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace live720
{

constexpr int kRuns = 3;

struct Figures {
	bool ran = false;
	double cpu_per_second = 0;
	double rasteriser_per_second = 0; /* the part of it in the rasteriser's threads */
	double peak_mib = 0;
	double received = -1; /* video frames in the ingest's recording */
	double dropped = -1;
	double lagged = -1;
	double first_picture_s = -1; /* from start to the first picture at the ingest */
};

struct Setup {
	int seconds = 20;
	std::string cpus = "0,1";
	std::string scene = "still";
	std::string size = "1280x720";
	std::string clip; /* the motion scene's clip */
	std::string dir;  /* this run's own folder */
};

inline std::string read_file(const std::string &path)
{
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The number after the last `label` in text; -1 when it is not there. */
inline long number_after(const std::string &text, const std::string &label)
{
	const size_t at = text.rfind(label);
	if (at == std::string::npos)
		return -1;
	return strtol(text.c_str() + at + label.size(), nullptr, 10);
}

/* Video frames of a recording, counted by ffprobe. */
inline long recorded_frames(const std::string &path)
{
	const peer::Result probe =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
		       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path},
		      60000);
	return probe.ok() ? strtol(probe.output.c_str(), nullptr, 10) : -1;
}

/* True once the FLV file at path holds a whole video tag that is a picture (not the
 * decoder's set-up record). */
inline bool has_picture(const std::string &path)
{
	const std::string flv = read_file(path);
	size_t at = 13; /* the file header and the first tag size */
	while (at + 11 <= flv.size()) {
		const auto byte = [&](size_t i) { return (size_t)(uint8_t)flv[at + i]; };
		const size_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
		if (at + 11 + size > flv.size())
			return false;
		/* a video tag, AVC, packet type 1 */
		if (byte(0) == 9 && size >= 2 && (byte(11) & 0x0F) == 7 && byte(12) == 1)
			return true;
		at += 11 + size + 4;
	}
	return false;
}

/* args run under taskset when cpus is not empty, standard error into err_path; the time
 * from its start until the ingest's recording `watch` holds a picture goes to *first_s
 * (-1 when none came). */
inline peer::Result run_pinned(const std::string &cpus, std::vector<std::string> args,
			       const std::string &err_path, int timeout_ms,
			       const std::string &watch, double *first_s)
{
	if (!cpus.empty())
		args.insert(args.begin(), {"taskset", "-c", cpus});
	/* exec keeps one process, so its usage is the program's own. */
	std::vector<std::string> full = {"sh", "-c", "exec \"$@\" 2>\"$0\"", err_path};
	full.insert(full.end(), args.begin(), args.end());

	*first_s = -1;
	std::atomic<bool> done{false};
	const auto start = std::chrono::steady_clock::now();
	std::thread watcher([&] {
		while (!done) {
			if (has_picture(watch)) {
				*first_s = std::chrono::duration<double>(
					       std::chrono::steady_clock::now() - start)
					       .count();
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	});
	peer::Result result = peer::run(full, timeout_ms);
	done = true;
	watcher.join();
	return result;
}

inline Figures run_live_show(NginxRtmp &ingest, const Setup &setup, int sessions_before, int run_no)
{
	Figures figures;
	const std::string key = "studio-" + std::to_string(run_no);
	std::vector<std::string> args = {
	    LIVE_SHOW, "--seconds", std::to_string(setup.seconds),  "--url",  ingest.url(), "--key",
	    key,       "--record",  setup.dir + "/" + key + ".flv", "--size", setup.size};
	if (!setup.clip.empty())
		args.insert(args.end(), {"--clip", setup.clip});
	ThreadWatch threads("tavi-live-show");
	const peer::Result run = run_pinned(setup.cpus, args, setup.dir + "/" + key + ".log",
					    (setup.seconds + 120) * 1000, ingest.recording(key),
					    &figures.first_picture_s);
	threads.stop();
	if (!run.ok()) {
		fprintf(stderr, "the live show failed:\n%s\n", run.output.c_str());
		return figures;
	}
	ingest.wait_sessions_ended(sessions_before + 1, 20000);
	figures.ran = true;
	figures.cpu_per_second = run.cpu_seconds / setup.seconds;
	figures.rasteriser_per_second = cpu_between({}, threads.seen()).rasteriser / setup.seconds;
	figures.peak_mib = run.peak_rss_kb / 1024.0;
	figures.received = recorded_frames(ingest.recording(key));
	figures.dropped = number_after(run.output, "dropped ");
	figures.lagged = number_after(run.output, "lagged ");
	return figures;
}

inline Figures run_ffmpeg(NginxRtmp &ingest, const Setup &setup, int sessions_before, int run_no)
{
	Figures figures;
	const std::string key = "ffmpeg-" + std::to_string(run_no);
	const bool clip = !setup.clip.empty();
	const std::string graph =
	    std::string(clip ? "[0:v][1:v]overlay=320:120,"
			     : "[0:v][1:v]overlay=320:120:shortest=1,") +
	    "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
	    "text='Tavicast live show':fontsize=48:fontcolor=white:x=320:y=560,"
	    "format=yuv420p[v]";
	const std::string tee =
	    "[f=flv]" + ingest.url() + "/" + key + "|[f=flv]" + setup.dir + "/" + key + ".flv";
	const std::string err = setup.dir + "/" + key + ".log";
	std::vector<std::string> args = {
	    "ffmpeg", "-nostdin", "-hide_banner",
	    "-y",     "-re",      "-f",
	    "lavfi",  "-i",       "color=c=0x1E3A5A:s=" + setup.size + ":r=30"};
	if (clip)
		args.insert(args.end(), {"-re", "-stream_loop", "-1", "-i", setup.clip});
	else
		args.insert(args.end(),
			    {"-re", "-loop", "1", "-framerate", "30", "-i", SHOW_PICTURE});
	/* x264 keeps its own minimum keyframe interval and scene-cut detection, as the show's
	 * encoder does: the two encoders' settings, which each writes into its stream, are the
	 * same. */
	// clang-format off
	args.insert(args.end(), {
	    "-re", "-stream_loop", "-1", "-i", SHOW_TONE,
	    "-filter_complex", graph, "-map", "[v]", "-map", "2:a", "-t", std::to_string(setup.seconds),
	    "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2500k", "-minrate", "2500k",
	    "-maxrate", "2500k", "-bufsize", "2500k", "-g", "30",
	    "-x264-params", "filler=1",
	    "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2",
	    "-flags", "+global_header", "-f", "tee", tee});
	// clang-format on
	ThreadWatch threads("ffmpeg");
	const peer::Result run = run_pinned(setup.cpus, args, err, (setup.seconds + 120) * 1000,
					    ingest.recording(key), &figures.first_picture_s);
	threads.stop();
	const std::string log = read_file(err);
	if (!run.ok()) {
		fprintf(stderr, "ffmpeg failed:\n%s\n", log.c_str());
		return figures;
	}
	ingest.wait_sessions_ended(sessions_before + 1, 20000);
	figures.ran = true;
	figures.cpu_per_second = run.cpu_seconds / setup.seconds;
	figures.rasteriser_per_second = cpu_between({}, threads.seen()).rasteriser / setup.seconds;
	figures.peak_mib = run.peak_rss_kb / 1024.0;
	figures.received = recorded_frames(ingest.recording(key));
	/* Its progress line names drop= and dup= only once they are not 0.  It has no lag
	 * count: a picture it repeats because the next came late is the nearest it reports. */
	figures.dropped = std::max(0L, number_after(log, "drop="));
	figures.lagged = std::max(0L, number_after(log, "dup="));
	return figures;
}

} // namespace live720
