/* The media source's still picture: demux and decode one video frame of a file, convert it
 * to BGR and write it as a BMP through a temporary file. */
#include "ffmpeg-source-picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

/* The demuxer, decoder and frames of one grab, freed on every path. */
struct Grab {
	AVFormatContext *fmt = nullptr;
	AVCodecContext *dec = nullptr;
	AVPacket *packet = nullptr;
	AVFrame *frame = nullptr;
	AVFrame *kept = nullptr;
	int stream = -1;

	~Grab()
	{
		av_frame_free(&kept);
		av_frame_free(&frame);
		av_packet_free(&packet);
		avcodec_free_context(&dec);
		avformat_close_input(&fmt);
	}
};

bool size_fits(int width, int height)
{
	return width > 0 && height > 0 && width <= FFMPEG_PICTURE_MAX_SIDE &&
	       height <= FFMPEG_PICTURE_MAX_SIDE;
}

bool output_allowed(const char *output)
{
	namespace fs = std::filesystem;
	const size_t len = strlen(output);
	if (len <= 4 || strcmp(output + len - 4, ".bmp") != 0)
		return false;
	std::error_code ec;
	const fs::path folder = fs::path(output).parent_path();
	return folder.empty() || fs::is_directory(folder, ec);
}

int64_t duration_ms(const Grab &g)
{
	if (g.fmt->duration != AV_NOPTS_VALUE && g.fmt->duration > 0)
		return av_rescale(g.fmt->duration, 1000, AV_TIME_BASE);
	const AVStream *st = g.fmt->streams[g.stream];
	if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
		return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
	return 0;
}

bool open_video(Grab &g, const char *input)
{
	if (avformat_open_input(&g.fmt, input, nullptr, nullptr) < 0)
		return false;
	if (avformat_find_stream_info(g.fmt, nullptr) < 0)
		return false;
	const AVCodec *codec = nullptr;
	g.stream = av_find_best_stream(g.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
	if (g.stream < 0 || !codec)
		return false;
	/* Cover art is a video stream of one attached picture, not a video. */
	const AVStream *st = g.fmt->streams[g.stream];
	if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
		return false;
	if (!size_fits(st->codecpar->width, st->codecpar->height))
		return false;

	g.dec = avcodec_alloc_context3(codec);
	if (!g.dec || avcodec_parameters_to_context(g.dec, st->codecpar) < 0)
		return false;
	if (avcodec_open2(g.dec, codec, nullptr) < 0)
		return false;
	g.packet = av_packet_alloc();
	g.frame = av_frame_alloc();
	g.kept = av_frame_alloc();
	return g.packet && g.frame && g.kept;
}

/* Takes every frame the decoder has ready; true once one at or after target (stream time
 * base) is kept.  Earlier frames are kept too, so a file ending before target still gives
 * its last picture. */
bool take_frames(Grab &g, int64_t target, bool *have)
{
	while (avcodec_receive_frame(g.dec, g.frame) == 0) {
		av_frame_unref(g.kept);
		av_frame_move_ref(g.kept, g.frame);
		*have = true;
		const int64_t pts = g.kept->best_effort_timestamp;
		if (pts == AV_NOPTS_VALUE || pts >= target)
			return true;
	}
	return false;
}

bool decode_at(Grab &g, int64_t start_ms)
{
	const AVStream *st = g.fmt->streams[g.stream];
	int64_t target = av_rescale_q(start_ms, AVRational{1, 1000}, st->time_base);
	if (st->start_time != AV_NOPTS_VALUE)
		target += st->start_time;
	if (start_ms > 0)
		av_seek_frame(g.fmt, g.stream, target, AVSEEK_FLAG_BACKWARD);

	bool have = false;
	while (av_read_frame(g.fmt, g.packet) >= 0) {
		const bool ours = g.packet->stream_index == g.stream;
		const bool sent = ours && avcodec_send_packet(g.dec, g.packet) == 0;
		av_packet_unref(g.packet);
		if (sent && take_frames(g, target, &have))
			return true;
	}
	avcodec_send_packet(g.dec, nullptr);
	take_frames(g, target, &have);
	return have;
}

void put_le(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out.push_back(uint8_t(value >> (8 * i)));
}

/* The picture as a BMP file image: headers, then rows bottom-up, each padded to four
 * bytes. */
bool encode_bmp(const AVFrame *frame, std::vector<uint8_t> &out)
{
	const int w = frame->width, h = frame->height;
	SwsContext *sws = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGR24,
					 SWS_BILINEAR, nullptr, nullptr, nullptr);
	if (!sws)
		return false;

	const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
	const uint32_t pixels = row * uint32_t(h);
	const uint32_t header = 14 + 40;
	out.reserve(header + pixels);
	out.push_back('B');
	out.push_back('M');
	put_le(out, header + pixels, 4);
	put_le(out, 0, 4);
	put_le(out, header, 4);
	put_le(out, 40, 4);
	put_le(out, uint32_t(w), 4);
	put_le(out, uint32_t(h), 4);
	put_le(out, 1, 2);
	put_le(out, 24, 2);
	put_le(out, 0, 4);
	put_le(out, pixels, 4);
	put_le(out, 2835, 4);
	put_le(out, 2835, 4);
	put_le(out, 0, 4);
	put_le(out, 0, 4);
	out.resize(header + pixels, 0);

	/* Converting into the last row with a negative stride writes the rows bottom-up. */
	uint8_t *dst[4] = {out.data() + header + size_t(row) * (h - 1)};
	int dst_stride[4] = {-int(row)};
	const int done = sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dst_stride);
	sws_freeContext(sws);
	return done == h;
}

bool write_synced(const std::string &output, const std::vector<uint8_t> &bytes)
{
	std::string temp = output + ".XXXXXX";
	const int fd = mkstemp(temp.data());
	if (fd < 0)
		return false;
	fchmod(fd, 0644);
	size_t written = 0;
	while (written < bytes.size()) {
		const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		written += size_t(n);
	}
	const bool ok = written == bytes.size() && fsync(fd) == 0;
	if (close(fd) != 0 || !ok || rename(temp.c_str(), output.c_str()) != 0) {
		unlink(temp.c_str());
		return false;
	}
	return true;
}

} // namespace

ffmpeg_picture_result ffmpeg_grab_picture(const char *input, const char *output, int64_t start_ms)
{
	ffmpeg_picture_result result;
	if (!input || !*input || !output || !output_allowed(output))
		return result;

	Grab g;
	if (!open_video(g, input) || !decode_at(g, start_ms < 0 ? 0 : start_ms))
		return result;
	if (!size_fits(g.kept->width, g.kept->height))
		return result;

	std::vector<uint8_t> bytes;
	if (!encode_bmp(g.kept, bytes) || !write_synced(output, bytes))
		return result;

	result.ok = true;
	result.width = g.kept->width;
	result.height = g.kept->height;
	result.duration_ms = duration_ms(g);
	return result;
}
