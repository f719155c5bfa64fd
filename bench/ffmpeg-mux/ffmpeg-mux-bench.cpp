// Muxing benchmark: 60 s of 1280x720 H.264 and AAC, made once by ffmpeg as an FLV file,
// are muxed to MP4 by "zub-ffmpeg-mux" fed with packet records through the process pipe
// (as the muxer outputs feed it), and by `ffmpeg -i same.flv -c copy out.mp4`, in the
// same run.  Prints the packet megabytes per second of both (best of several runs) and
// their ratio.
//
// Usage: bench-ffmpeg-mux [seconds] [runs]   (defaults 60 and 5)
#include "ffmpeg-mux.h"
#include "peer-process.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Compares two ways of muxing the same H.264 and AAC packets into MP4. make_flv has ffmpeg encode
// the input once, and load copies its packets into a Source in memory. For each run, run_helper
// writes those packets as records into the muxing program's pipe, then run_ffmpeg remuxes the FLV
// file from disk. main keeps the shortest time of each side and counts the video packets in both
// outputs, so that a file cut short shows in the report.
struct Packet {
	bool video;
	int64_t pts, dts;
	bool key;
	std::vector<uint8_t> bytes;
};

// The codec headers are kept apart from the packets because they are sent ahead of them. bytes
// adds up packet payloads only, without those headers or the record headers.
struct Source {
	std::vector<uint8_t> video_extra, audio_extra;
	int width = 0, height = 0, sample_rate = 0, channels = 0;
	std::vector<Packet> packets;
	uint64_t bytes = 0;
};

bool make_flv(const std::string &path, int seconds)
{
	const std::string t = std::to_string(seconds);
	peer::Options options;
	options.timeout_ms = 600000;
	return peer::run({"ffmpeg",
			  "-hide_banner",
			  "-loglevel",
			  "error",
			  "-y",
			  "-f",
			  "lavfi",
			  "-i",
			  "testsrc2=size=1280x720:rate=30",
			  "-f",
			  "lavfi",
			  "-i",
			  "sine=frequency=440:sample_rate=48000",
			  "-t",
			  t,
			  "-c:v",
			  "libx264",
			  "-preset",
			  "ultrafast",
			  "-b:v",
			  "6M",
			  "-g",
			  "60",
			  "-c:a",
			  "aac",
			  "-b:a",
			  "160k",
			  "-ac",
			  "2",
			  path},
			 options)
	    .ok();
}

/* Reads every packet into memory, timestamps in the muxer's time bases (1/30, 1/rate). */
bool load(const std::string &path, Source &src)
{
	AVFormatContext *ctx = nullptr;
	if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0 ||
	    avformat_find_stream_info(ctx, nullptr) < 0)
		return false;
	AVRational tb[2] = {};
	int vi = -1, ai = -1;
	for (unsigned i = 0; i < ctx->nb_streams; i++) {
		AVCodecParameters *par = ctx->streams[i]->codecpar;
		// A stream without extradata gives an empty vector, which write_record later sends as a
		// header with no payload.
		std::vector<uint8_t> extra(par->extradata, par->extradata + par->extradata_size);
		if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
			vi = (int)i;
			src.video_extra = extra;
			src.width = par->width;
			src.height = par->height;
		} else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
			ai = (int)i;
			src.audio_extra = extra;
			src.sample_rate = par->sample_rate;
			src.channels = par->ch_layout.nb_channels;
		}
	}
	// Both streams are required, since the command line and the first records describe one video
	// and one audio track.
	if (vi < 0 || ai < 0)
		return false;
	// The video base relies on the 30 fps that make_flv asks for; the audio base follows the
	// sample rate found in the file.
	tb[0] = AVRational{1, 30};
	tb[1] = AVRational{1, src.sample_rate};

	AVPacket *pkt = av_packet_alloc();
	while (av_read_frame(ctx, pkt) >= 0) {
		if (pkt->stream_index == vi || pkt->stream_index == ai) {
			const bool video = pkt->stream_index == vi;
			const AVRational from = ctx->streams[pkt->stream_index]->time_base;
			const AVRational to = tb[video ? 0 : 1];
			// FLV timestamps are in milliseconds, so they are rounded to the nearest tick of the
			// new base: 33 ms is 0.99 of a 1/30 s tick and becomes 1, and 21 ms at 48000 Hz
			// becomes 1008. The payload is copied because the packet is unreferenced right after.
			src.packets.push_back(
			    {video, av_rescale_q(pkt->pts, from, to),
			     av_rescale_q(pkt->dts, from, to), (pkt->flags & AV_PKT_FLAG_KEY) != 0,
			     std::vector<uint8_t>(pkt->data, pkt->data + pkt->size)});
			src.bytes += (uint64_t)pkt->size;
		}
		av_packet_unref(pkt);
	}
	av_packet_free(&pkt);
	avformat_close_input(&ctx);
	return true;
}

// A short write counts as a failure, since the reader would lose its place between records.
bool write_all(os_process_pipe_t *pipe, const void *data, size_t size)
{
	return os_process_pipe_write(pipe, static_cast<const uint8_t *>(data), size) == size;
}

// Writes one fixed-size header and then its payload. The header's size field tells where the next
// record starts, so it must match the bytes that follow. An empty payload sends the header alone.
bool write_record(os_process_pipe_t *pipe, int32_t type, int64_t pts, int64_t dts, bool key,
		  const std::vector<uint8_t> &payload)
{
	struct mux_packet_record rec = {};
	rec.pts = pts;
	rec.dts = dts;
	rec.size = (uint32_t)payload.size();
	rec.type = type;
	rec.keyframe = key ? 1 : 0;
	return write_all(pipe, &rec, sizeof(rec)) &&
	       (payload.empty() || write_all(pipe, payload.data(), payload.size()));
}

/* Seconds the muxing program took for the whole file, or a negative value. */
double run_helper(const Source &src, const std::string &out)
{
	// The arguments are positional, so their order must not change. Size, sample rate and channel
	// count come from the loaded file, while the rest are fixed text.
	struct dstr cmd = {};
	char *program = os_get_executable_path_ptr("zub-ffmpeg-mux");
	mux_quote_token(&cmd, program);
	bfree(program);
	dstr_cat(&cmd, " ");
	mux_quote_token(&cmd, out.c_str());
	dstr_catf(&cmd,
		  " 1 1 h264 6000 %d %d 1 1 1 1 0 30 1 aac \"bench\" 160 %d 1024 %d \"\" \"\"",
		  src.width, src.height, src.sample_rate, src.channels);

	// The clock starts before the process does and stops after it has exited, so start-up and
	// finishing the MP4 file count, as they do for ffmpeg.
	const auto start = std::chrono::steady_clock::now();
	os_process_pipe_t *pipe = os_process_pipe_create(cmd.array, "w");
	dstr_free(&cmd);
	if (!pipe)
		return -1;
	// The stream opens with four zero bytes, then the video and audio headers as records, and only
	// then the packets. The chain of && stops at the first failed write.
	const uint32_t no_key = 0;
	bool ok = write_all(pipe, &no_key, sizeof(no_key)) &&
		  write_record(pipe, MUX_PACKET_VIDEO, 0, 0, false, src.video_extra) &&
		  write_record(pipe, MUX_PACKET_AUDIO, 0, 0, false, src.audio_extra);
	for (size_t i = 0; ok && i < src.packets.size(); i++) {
		const Packet &p = src.packets[i];
		ok = write_record(pipe, p.video ? MUX_PACKET_VIDEO : MUX_PACKET_AUDIO, p.pts, p.dts,
				  p.key, p.bytes);
	}
	// Runs even after a failed write, so the pipe is closed and the process is waited for. A
	// result counts only if every write succeeded and the program exited with 0.
	const int code = os_process_pipe_destroy_timeout(pipe, 600000);
	const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
	return ok && code == 0 ? took.count() : -1;
}

// Starts from the FLV file, so its time includes reading and demuxing, which the helper's side did
// beforehand in load(). -y lets each run overwrite the last output.
double run_ffmpeg(const std::string &flv, const std::string &out)
{
	const auto start = std::chrono::steady_clock::now();
	const peer::Result r = peer::run(
	    {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", flv, "-c", "copy", out},
	    600000);
	const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
	return r.ok() ? took.count() : -1;
}

// ffprobe counts packets without decoding them. If it prints no number, atoi makes the result 0.
int frames_of(const std::string &file)
{
	const peer::Result r =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
		       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file});
	return atoi(r.output.c_str());
}

} // namespace

int main(int argc, char **argv)
{
	// If the muxing program exits early, writing to its pipe would otherwise kill this process
	// with SIGPIPE. Ignored, the write fails instead and run_helper returns -1.
	signal(SIGPIPE, SIG_IGN);
	const int seconds = argc > 1 ? atoi(argv[1]) : 60;
	const int runs = argc > 2 ? atoi(argv[2]) : 5;

	char tmpl[] = "/tmp/tavi-bench-mux-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	const std::string dir = tmpl;
	const std::string flv = dir + "/same.flv";
	const std::string ours = dir + "/helper.mp4";
	const std::string theirs = dir + "/ffmpeg.mp4";

	Source src;
	if (!make_flv(flv, seconds) || !load(flv, src)) {
		fprintf(stderr, "could not make or read %s\n", flv.c_str());
		return 1;
	}

	// The start value is far above a real run time, so the first successful run replaces it.
	// Taking the minimum keeps runs slowed by other load out of the result.
	double best_ours = 1e9, best_theirs = 1e9;
	for (int i = 0; i < runs; i++) {
		const double a = run_helper(src, ours);
		const double b = run_ffmpeg(flv, theirs);
		if (a < 0 || b < 0) {
			fprintf(stderr, "a muxing run failed\n");
			return 1;
		}
		best_ours = a < best_ours ? a : best_ours;
		best_theirs = b < best_theirs ? b : best_theirs;
	}

	const double mb = (double)src.bytes / 1e6;
	printf("%d s of 1280x720 H.264 + AAC: %zu packets, %.1f MB, best of %d runs\n", seconds,
	       src.packets.size(), mb, runs);
	printf("zub-ffmpeg-mux (pipe records -> MP4): %.3f s, %.1f MB/s, %d video frames\n",
	       best_ours, mb / best_ours, frames_of(ours));
	printf("ffmpeg -i same.flv -c copy out.mp4:   %.3f s, %.1f MB/s, %d video frames\n",
	       best_theirs, mb / best_theirs, frames_of(theirs));
	// Both rates divide the same megabytes, so their ratio reduces to the times turned round: 2 s
	// for ffmpeg and 1 s for the helper gives 2.00. Above 1 the helper is faster.
	printf("ratio (zub-ffmpeg-mux MB/s / ffmpeg MB/s): %.2f\n", best_theirs / best_ours);

	// The files go first, as rmdir fails on a directory that still has entries.
	for (const std::string &f : {flv, ours, theirs})
		unlink(f.c_str());
	rmdir(dir.c_str());
	return 0;
}
