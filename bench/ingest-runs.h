/* What the push benchmarks share: one way of pushing run as a program to the local
 * nginx-rtmp ingest, its CPU seconds per stream second, the frames the ingest recorded
 * and, when the program prints them after a label, its dropped frames. */
#pragma once

#include "nginx-rtmp.h"
#include "peer-process.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ingestbench
{

struct Figures {
	bool ran = false;
	double cpu_per_second = 0;
	long frames = -1; /* video frames in the ingest's recording */
	long dropped = -1;
};

inline long number_after(const std::string &text, const std::string &label)
{
	const size_t at = text.rfind(label);
	return at == std::string::npos ? -1 : atol(text.c_str() + at + label.size());
}

inline long recorded_frames(const std::string &path)
{
	const peer::Result r =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
		       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path});
	return r.ok() ? atol(r.output.c_str()) : -1;
}

/* Runs args (pinned to cpus unless empty) pushing for seconds to the ingest under key,
 * waits for its session to end and prints one line of figures. */
inline Figures run_way(NginxRtmp &ingest, int &sessions, const std::string &cpus,
		       const char *name, std::vector<std::string> args, int seconds,
		       const std::string &key, const char *dropped_label)
{
	Figures f;
	if (!cpus.empty())
		args.insert(args.begin(), {"taskset", "-c", cpus});
	const peer::Result r = peer::run(args, (seconds + 120) * 1000);
	if (!r.ok()) {
		fprintf(stderr, "%s failed (exit %d)\n%s\n", name, r.exit_status, r.output.c_str());
		return f;
	}
	ingest.wait_sessions_ended(++sessions, 20000);
	f.ran = true;
	f.cpu_per_second = r.cpu_seconds / seconds;
	f.frames = recorded_frames(ingest.recording(key));
	f.dropped = dropped_label ? number_after(r.output, dropped_label) : 0;
	printf("%-14s %6.3f CPU s/s  ingest frames %5ld  dropped %ld\n", name, f.cpu_per_second,
	       f.frames, f.dropped);
	fflush(stdout);
	return f;
}

} // namespace ingestbench
