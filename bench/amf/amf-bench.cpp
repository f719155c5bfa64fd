/* Decodes the onMetaData tag of an FLV with a large keyframe index, and has libavformat's
 * FLV demuxer open the same file bytes from memory (header, metadata, first packet), in
 * the same run.  Prints the time per operation of each and their ratio.
 *
 * Usage: bench-amf [seconds-of-media (default 600)] [iterations (default 2000)] */
#include "amf.h"
#include "rtmp-log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "peer-process.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Has ffmpeg write a short FLV, loads it whole into one string and deletes it, then times two
// readers over those bytes. The start of the file is parsed by hand to cut out the body of the
// first tag, which AMF_DecodeObject decodes on its own, while libavformat demuxes the complete
// file through read and seek callbacks over a MemReader cursor. Each path is run once and checked
// before the clock starts, because the timed loops ignore results.
struct MemReader {
	const std::string *data;
	size_t pos;
};

// Near the end this returns a short count, and AVERROR_EOF only once nothing is left. With 40000
// bytes and requests of 32768 the results are 32768, 7232, then end of file.
int mem_read(void *opaque, uint8_t *buf, int size)
{
	MemReader *r = (MemReader *)opaque;
	size_t left = r->data->size() - r->pos;
	if (left == 0)
		return AVERROR_EOF;
	size_t n = (size_t)size < left ? (size_t)size : left;
	memcpy(buf, r->data->data() + r->pos, n);
	r->pos += n;
	return (int)n;
}

int64_t mem_seek(void *opaque, int64_t offset, int whence)
{
	MemReader *r = (MemReader *)opaque;
	// AVSEEK_SIZE is a question, not a move, so it is answered before whence is treated as an
	// origin and pos stays put.
	if (whence == AVSEEK_SIZE)
		return (int64_t)r->data->size();
	whence &= ~AVSEEK_FORCE;
	int64_t base = whence == SEEK_CUR   ? (int64_t)r->pos
		       : whence == SEEK_END ? (int64_t)r->data->size()
					    : 0;
	int64_t pos = base + offset;
	// A position equal to the size is accepted, and the next read then reports end of file. A
	// refused seek leaves pos unchanged.
	if (pos < 0 || pos > (int64_t)r->data->size())
		return -1;
	r->pos = (size_t)pos;
	return pos;
}

bool demux_once(const std::string &file)
{
	MemReader reader{&file, 0};
	const int buf_size = 32768;
	uint8_t *buf = (uint8_t *)av_malloc(buf_size);
	AVIOContext *io =
	    avio_alloc_context(buf, buf_size, 0, &reader, mem_read, nullptr, mem_seek);
	AVFormatContext *fmt = avformat_alloc_context();
	fmt->pb = io;
	// On failure avformat_open_input frees the context itself, so only the success branch closes
	// it. A caller-supplied pb is left alone either way, hence the release of io below.
	bool ok = avformat_open_input(&fmt, nullptr, av_find_input_format("flv"), nullptr) == 0;
	if (ok) {
		AVPacket *pkt = av_packet_alloc();
		ok = av_read_frame(fmt, pkt) == 0;
		av_packet_free(&pkt);
		avformat_close_input(&fmt);
	}
	// Freed through io->buffer and not buf, since libavformat may have swapped the buffer for
	// another; avio_context_free does not release it.
	av_freep(&io->buffer);
	avio_context_free(&io);
	return ok;
}

template <typename F> double ns_per_op(int iterations, F fn)
{
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < iterations; i++)
		fn();
	std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - start;
	return d.count() / iterations;
}

void quiet(int, const char *, va_list) {}

} // namespace

int main(int argc, char **argv)
{
	int seconds = argc > 1 ? atoi(argv[1]) : 600;
	int iterations = argc > 2 ? atoi(argv[2]) : 2000;

	char dir_template[] = "/tmp/bench-amf-XXXXXX";
	if (!mkdtemp(dir_template))
		return 1;
	std::string path = std::string(dir_template) + "/index.flv";
	std::string dur = std::to_string(seconds);
	/* A keyframe every frame at 5 fps: 5 index entries per second of media. */
	if (!peer::run({"ffmpeg",
			"-nostdin",
			"-v",
			"error",
			"-y",
			"-f",
			"lavfi",
			"-i",
			"color=c=gray:size=64x64:rate=5:duration=" + dur,
			"-c:v",
			"libx264",
			"-g",
			"1",
			"-preset",
			"ultrafast",
			"-flvflags",
			"add_keyframe_index",
			"-f",
			"flv",
			path},
		       600000)
		 .ok()) {
		fprintf(stderr, "ffmpeg failed\n");
		return 1;
	}
	std::ifstream in(path, std::ios::binary);
	std::string file((std::istreambuf_iterator<char>(in)), {});
	unlink(path.c_str());
	rmdir(dir_template);

	// An FLV header of 9 bytes and a 4-byte previous-tag size put the first tag at 13. Its own
	// header takes 11 bytes, and type 18 in the low five bits means script data.
	size_t pos = 13;
	if (file.size() < pos + 11 || (file[pos] & 0x1f) != 18) {
		fprintf(stderr, "no script tag first\n");
		return 1;
	}
	// The body size is 24 bits, big-endian: bytes 01 02 03 give 66051. The uint8_t casts keep
	// bytes above 127 from being sign-extended.
	size_t size = ((size_t)(uint8_t)file[pos + 1] << 16) |
		      ((size_t)(uint8_t)file[pos + 2] << 8) | (uint8_t)file[pos + 3];
	std::string tag = file.substr(pos + 11, size);

	RTMP_SetLogCallback(quiet);
	av_log_set_level(AV_LOG_QUIET);

	AMFObj obj;
	if (AMF_DecodeObject(&obj, tag.data(), (int)tag.size(), false) != (int)tag.size()) {
		fprintf(stderr, "decode failed\n");
		return 1;
	}
	AMF_Clear(&obj);
	if (!demux_once(file)) {
		fprintf(stderr, "libavformat could not open the file\n");
		return 1;
	}

	// Clearing is part of the timed operation, just as demux_once includes its allocations and
	// teardown.
	double ours = ns_per_op(iterations, [&] {
		AMFObj o;
		AMF_DecodeObject(&o, tag.data(), (int)tag.size(), false);
		AMF_Clear(&o);
	});
	double theirs = ns_per_op(iterations, [&] { demux_once(file); });

	printf("onMetaData tag: %zu bytes (%d s of media, keyframe index)\n", tag.size(), seconds);
	printf("AMF_DecodeObject:            %10.0f ns/op\n", ours);
	printf("libavformat flv open + read: %10.0f ns/op\n", theirs);
	printf("ratio (libavformat / ours):  %10.2f\n", theirs / ours);
	return 0;
}
