/* Gain, noise gate and compressor over 10 minutes of 48 kHz stereo, beside libavfilter's
 * volume, agate and acompressor on the same samples in the same run; prints the
 * samples-per-second of each and their ratio. */
#include "audio-filter-common.h"
#include "dynamics-dsp.h"
#include "simple-audio-dsp.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

// Builds ten seconds of test signal per channel and loops it through three audio processors, each
// followed by a comparable libavfilter filter fed the same blocks. run_ours calls a processor in
// place on copied planes, while run_ffmpeg pushes frames through a graph of source, filter and
// sink; both count the copying in their time. The gate's state and the compressor's envelope live
// in main and carry over from block to block. report turns the times into rates, and a ratio above
// 1 means our code is faster.
constexpr int kRate = 48000;
constexpr int kBlock = 1024;
// 28,800,000 frames per channel.
constexpr long kTotalFrames = 10L * 60 * kRate;
constexpr int kSourceFrames = 10 * kRate; /* ten seconds, looped */

/* Speech-like material: a tone whose level moves in and out of the thresholds, with
 * a little noise, so gate and compressor both switch. */
std::vector<float> make_source(int channel)
{
	std::vector<float> s(kSourceFrames);
	// The seed differs per channel, so the noise does too, while tone and envelope are the same on
	// both.
	uint32_t seed = 12345 + channel;
	for (int i = 0; i < kSourceFrames; i++) {
		// Unsigned arithmetic wraps by definition, which keeps the sequence repeatable. The top 24
		// bits fit a float exactly and scale to noise within about 0.005 of zero.
		seed = seed * 1664525u + 1013904223u;
		const float noise = 0.01f * ((float)(seed >> 8) / (float)(1 << 24) - 0.5f);
		// The level swings between 0 and 1 at 0.7 Hz. Ten seconds hold 7 whole swings and 2200
		// whole cycles of the 220 Hz tone, so the loop joins without a jump in phase.
		const float env = 0.5f + 0.5f * std::sin(2.0f * (float)M_PI * 0.7f * i / kRate);
		s[i] = 0.6f * env * std::sin(2.0f * (float)M_PI * 220.0f * i / kRate) + noise;
	}
	return s;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/* Runs process over 10 minutes in blocks copied from the looped source. */
double run_ours(const std::vector<float> src[2],
		const std::function<void(float **, uint32_t)> &process)
{
	std::vector<float> l(kBlock), r(kBlock);
	float *planes[2] = {l.data(), r.data()};
	const auto t0 = std::chrono::steady_clock::now();
	for (long done = 0; done < kTotalFrames; done += kBlock) {
		const int at = (int)(done % kSourceFrames);
		// Keeps the copy inside the source: from 479232 only 768 of the 480000 frames are left, so
		// n is 768 and not 1024.
		const int n = std::min(kBlock, kSourceFrames - at);
		// Processing changes the planes in place, so each block starts from a new copy and the
		// source stays intact for the next run.
		memcpy(l.data(), src[0].data() + at, n * sizeof(float));
		memcpy(r.data(), src[1].data() + at, n * sizeof(float));
		process(planes, (uint32_t)n);
	}
	return seconds_since(t0);
}

/* Runs one libavfilter filter over the same samples; negative on setup failure. */
double run_ffmpeg(const std::vector<float> src[2], const char *filter, const char *args)
{
	AVFilterGraph *graph = avfilter_graph_alloc();
	AVFilterContext *in = nullptr, *out = nullptr, *mid = nullptr;
	char in_args[128];
	// Planar float matches the one-vector-per-channel source. A time base of 1/48000 lets pts
	// count frames, so the second block has pts 1024.
	snprintf(in_args, sizeof(in_args),
		 "sample_rate=%d:sample_fmt=fltp:channel_layout=stereo:time_base=1/%d", kRate,
		 kRate);
	// The chain stops at the first failure, so no link is tried with a missing filter. Freeing the
	// graph also frees the filters already made in it.
	bool ok = avfilter_graph_create_filter(&in, avfilter_get_by_name("abuffer"), "in", in_args,
					       nullptr, graph) >= 0 &&
		  avfilter_graph_create_filter(&mid, avfilter_get_by_name(filter), "f", args,
					       nullptr, graph) >= 0 &&
		  avfilter_graph_create_filter(&out, avfilter_get_by_name("abuffersink"), "out",
					       nullptr, nullptr, graph) >= 0 &&
		  avfilter_link(in, 0, mid, 0) >= 0 && avfilter_link(mid, 0, out, 0) >= 0 &&
		  avfilter_graph_config(graph, nullptr) >= 0;
	if (!ok) {
		avfilter_graph_free(&graph);
		return -1.0;
	}

	AVFrame *frame = av_frame_alloc();
	AVFrame *result = av_frame_alloc();
	const auto t0 = std::chrono::steady_clock::now();
	int64_t pts = 0;
	for (long done = 0; done < kTotalFrames; done += kBlock) {
		const int at = (int)(done % kSourceFrames);
		const int n = std::min(kBlock, kSourceFrames - at);
		// Set anew for every block, because a successful add to the buffer source takes over the
		// frame's reference and resets the frame.
		frame->format = AV_SAMPLE_FMT_FLTP;
		frame->sample_rate = kRate;
		av_channel_layout_default(&frame->ch_layout, 2);
		frame->nb_samples = n;
		frame->pts = pts;
		pts += n;
		av_frame_get_buffer(frame, 0);
		memcpy(frame->data[0], src[0].data() + at, n * sizeof(float));
		memcpy(frame->data[1], src[1].data() + at, n * sizeof(float));
		if (av_buffersrc_add_frame(in, frame) < 0) { /* takes the frame's data */
			ok = false;
			break;
		}
		// One input block may yield no output, one frame or several, so the sink is emptied until
		// it has nothing more to give.
		while (av_buffersink_get_frame(out, result) >= 0)
			av_frame_unref(result);
	}
	// A null frame marks the end of the stream and makes the filter hand over what it still holds,
	// within the measured time.
	if (ok && av_buffersrc_add_frame(in, nullptr) >= 0)
		while (av_buffersink_get_frame(out, result) >= 0)
			av_frame_unref(result);
	// A failed push gives a negative time, which report treats like a failed setup.
	const double t = ok ? seconds_since(t0) : -1.0;
	av_frame_free(&frame);
	av_frame_free(&result);
	avfilter_graph_free(&graph);
	return t;
}

void report(const char *name, double ours, double theirs, const char *peer)
{
	// Frames per channel over seconds: 0.5 s gives 57.6 Msamples/s.
	const double ours_rate = kTotalFrames / ours;
	if (theirs <= 0.0) {
		printf("%-11s ours %8.1f Msamples/s   %s: could not be set up\n", name,
		       ours_rate / 1e6, peer);
		return;
	}
	const double theirs_rate = kTotalFrames / theirs;
	printf("%-11s ours %8.1f Msamples/s   %-11s %8.1f Msamples/s   ratio %.2f\n", name,
	       ours_rate / 1e6, peer, theirs_rate / 1e6, ours_rate / theirs_rate);
}

} // namespace

int main()
{
	const std::vector<float> src[2] = {make_source(0), make_source(1)};
	printf("10 minutes of 48 kHz stereo in %d-frame blocks (samples per channel)\n", kBlock);

	// 6 dB is a factor of about 1.995, the same gain the volume filter is given.
	const float mult = decibels_to_gain(6.0f);
	double ours = run_ours(src, [&](float **p, uint32_t n) { gain_apply(p, 2, n, mult); });
	report("gain", ours, run_ffmpeg(src, "volume", "volume=6dB:precision=float"), "volume");

	noise_gate_state gate = {};
	noise_gate_configure(&gate, (float)kRate, 2, -26.0f, -32.0f, 25, 200, 150);
	ours = run_ours(src, [&](float **p, uint32_t n) { noise_gate_process(&gate, p, n); });
	// agate takes its threshold as a linear level: 0.0501 is -26 dB, the upper of the two levels
	// given to our gate.
	report("noise gate", ours,
	       run_ffmpeg(src, "agate",
			  "threshold=0.0501:range=0:attack=25:release=150:detection=peak"),
	       "agate");

	std::vector<float> env(kBlock);
	// Holds the envelope between blocks; a fresh zero per block would restart the level detection
	// every 1024 frames.
	float carried = 0.0f;
	const float attack = dynamics_time_gain(6.0f, (float)kRate);
	const float release = dynamics_time_gain(60.0f, (float)kRate);
	ours = run_ours(src, [&](float **p, uint32_t n) {
		// The envelope has to be taken from the unprocessed samples, so it is computed before the
		// gain overwrites them. env has room for kBlock values, the largest n.
		dynamics_envelope(env.data(), p, 2, n, attack, release, &carried);
		// A slope of 0.9 is 1 - 1/10, matching ratio=10 below: 10 dB over the threshold is cut by
		// 9 dB. The peer's linear 0.1259 is the same -18 dB.
		dynamics_apply_gain(env.data(), p, 2, n, -18.0f, 0.9f, 1.0f);
	});
	report("compressor", ours,
	       run_ffmpeg(src, "acompressor",
			  "threshold=0.1259:ratio=10:attack=6:release=60:detection=peak"),
	       "acompressor");
	return 0;
}
