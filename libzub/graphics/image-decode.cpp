/* Still pictures decoded with FFmpeg into packed 32-bit pixels, and textures made straight
 * from picture files. */
#include "graphics/image-decode-internal.h"
#include "graphics/image-file.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* A decoder that keeps asking for more data (or reports the end) for this many rounds on
 * the single packet of a picture never yields a frame; give up instead of spinning. */
constexpr int kMaxDecodeTries = 16;

/* Point sampling: the scaler only changes the pixel layout, never the size. */
constexpr int kScaleFlags = SWS_POINT;

/* Reads of the picture's file go through a descriptor opened by os_open_regular: a path
 * that names a FIFO or a device is refused before anything waits on it.  FFmpeg still
 * sees the file's name, from which some formats are recognised. */
constexpr int kFileBufferSize = 64 * 1024;

// State of one decode, filled in stages by ffmpeg_image_init and torn down by ffmpeg_image_free
// from whatever stage it reached. The reader in io holds a pointer to fd, so the struct has to
// stay at the same address until it is freed. The file name is only borrowed from the caller.
struct ffmpeg_image {
	const char *file;
	int fd;
	AVIOContext *io;
	AVFormatContext *fmt_ctx;
	AVCodecContext *decoder_ctx;
	// Size and format come from the stream header at first. ffmpeg_image_copy_data replaces them,
	// and format then names the layout of the returned buffer, which can differ from the layout of
	// the decoded frame.
	int cx, cy;
	enum AVPixelFormat format;
};

// The format string needs exactly two %s places: the file name first, then FFmpeg's text for the
// error code.
void warn_av(const char *format, const char *file, int err)
{
	char text[64];
	av_strerror(err, text, sizeof(text));
	blog(LOG_WARNING, format, file, text);
}

bool size_acceptable(const char *file, int cx, int cy)
{
	// The sides are known to be positive before they are cast, and the product is taken in 64 bits
	// because two int sides can exceed an int: 50000 x 50000 is 2,500,000,000.
	if (cx <= 0 || cy <= 0 || cx > GS_IMAGE_MAX_SIDE || cy > GS_IMAGE_MAX_SIDE ||
	    static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy) > GS_IMAGE_MAX_PIXELS) {
		blog(LOG_WARNING, "Image '%s' has an unsupported size (%dx%d)", file, cx, cy);
		return false;
	}
	return true;
}

// Read callback for the AVIO reader. A read interrupted by a signal is repeated, and other
// failures go back as negative FFmpeg codes.
int file_read(void *opaque, uint8_t *buf, int size)
{
	const int fd = *static_cast<int *>(opaque);
	ssize_t got;
	do {
		got = read(fd, buf, static_cast<size_t>(size));
	} while (got < 0 && errno == EINTR);
	if (got < 0)
		return AVERROR(errno);
	// End of file has to be reported as AVERROR_EOF, since read's own 0 is not how FFmpeg expects
	// a callback to signal the end.
	return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t file_seek(void *opaque, int64_t offset, int whence)
{
	const int fd = *static_cast<int *>(opaque);
	// With AVSEEK_SIZE FFmpeg asks for the file's length, and the read position must not move.
	if (whence & AVSEEK_SIZE) {
		struct stat st;
		return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
	}
	// AVSEEK_FORCE is a hint from FFmpeg that lseek does not know, so it is masked out and plain
	// SEEK_SET, SEEK_CUR or SEEK_END remains.
	off_t pos = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
	return pos < 0 ? AVERROR(errno) : static_cast<int64_t>(pos);
}

/* Opens the file and the reader FFmpeg takes it through.  False (logged) when the file
 * cannot be opened or is no regular file. */
bool open_file_io(ffmpeg_image *info)
{
	info->fd = os_open_regular(info->file);
	if (info->fd < 0) {
		if (errno == EINVAL)
			blog(LOG_WARNING, "Image '%s' is not a regular file", info->file);
		else
			blog(LOG_WARNING, "Failed to open file '%s': %s", info->file,
			     strerror(errno));
		return false;
	}
	auto *buffer = static_cast<uint8_t *>(av_malloc(kFileBufferSize));
	if (buffer)
		info->io = avio_alloc_context(buffer, kFileBufferSize, 0, &info->fd, file_read,
					      nullptr, file_seek);
	// Covers both a failed buffer and a failed context. The buffer belongs to no context yet, so
	// it is freed here, while the open descriptor is left to the caller's ffmpeg_image_free.
	if (!info->io) {
		av_free(buffer);
		blog(LOG_WARNING, "Failed to open file '%s': out of memory", info->file);
		return false;
	}
	return true;
}

// Works on a partly built struct, because each pointer is null and fd is -1 until its stage
// succeeds. The decoder and the format context go first, as the format context still refers to the
// reader.
void ffmpeg_image_free(ffmpeg_image *info)
{
	avcodec_free_context(&info->decoder_ctx);
	avformat_close_input(&info->fmt_ctx);
	// FFmpeg may have swapped the buffer for another one, so it is freed through the context and
	// not through the pointer first allocated. avio_context_free does not release it.
	if (info->io)
		av_freep(&info->io->buffer);
	avio_context_free(&info->io);
	if (info->fd >= 0)
		close(info->fd);
	info->fd = -1;
}

// Picks the video stream, checks the announced size and opens a decoder for it. On false nothing
// is released here; ffmpeg_image_init does that.
bool ffmpeg_image_open_decoder_context(ffmpeg_image *info)
{
	AVFormatContext *const fmt_ctx = info->fmt_ctx;
	int ret = av_find_best_stream(fmt_ctx, AVMEDIA_TYPE_VIDEO, -1, 1, nullptr, 0);
	if (ret < 0) {
		warn_av("Couldn't find video stream in file '%s': %s", info->file, ret);
		return false;
	}

	AVCodecParameters *const params = fmt_ctx->streams[ret]->codecpar;
	const AVCodec *const codec = avcodec_find_decoder(params->codec_id);
	if (!codec) {
		blog(LOG_WARNING, "Failed to find decoder for file '%s'", info->file);
		return false;
	}

	AVCodecContext *const decoder_ctx = avcodec_alloc_context3(codec);
	if (!decoder_ctx)
		return false;
	// Stored at once so that the early returns below leave the context where ffmpeg_image_free
	// finds it.
	info->decoder_ctx = decoder_ctx;
	if (avcodec_parameters_to_context(decoder_ctx, params) < 0)
		return false;

	info->cx = params->width;
	info->cy = params->height;
	info->format = static_cast<AVPixelFormat>(params->format);

	/* Refuse a picture that announces an absurd size before the decoder allocates for it;
	 * an unknown (zero) size is checked on the decoded frame instead. */
	if ((info->cx != 0 || info->cy != 0) && !size_acceptable(info->file, info->cx, info->cy))
		return false;

	// The header's size is only an announcement. This makes the decoder itself refuse a larger
	// picture found in the data, and it has to be set before the decoder starts work.
	decoder_ctx->max_pixels = static_cast<int64_t>(GS_IMAGE_MAX_PIXELS);
	ret = avcodec_open2(decoder_ctx, codec, nullptr);
	if (ret < 0) {
		warn_av("Failed to open video codec for file '%s': %s", info->file, ret);
		return false;
	}
	return true;
}

// Runs the stages in order: reader, format context, stream probing, decoder. A failure in one
// frees what the earlier ones made, so the caller calls ffmpeg_image_free only after true.
bool ffmpeg_image_init(ffmpeg_image *info, const char *file)
{
	memset(info, 0, sizeof(*info));
	info->file = file;
	// Zero is a valid descriptor, so the cleared value would make ffmpeg_image_free close a file
	// that is not ours.
	info->fd = -1;
	if (!open_file_io(info)) {
		ffmpeg_image_free(info);
		return false;
	}

	/* avformat_open_input frees a context it fails on, but never the caller's reader. */
	info->fmt_ctx = avformat_alloc_context();
	if (!info->fmt_ctx) {
		ffmpeg_image_free(info);
		return false;
	}
	// The reader must be in place before the open call. The custom I/O flag keeps
	// avformat_close_input from closing it, which leaves that to ffmpeg_image_free.
	info->fmt_ctx->pb = info->io;
	info->fmt_ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
	int ret = avformat_open_input(&info->fmt_ctx, file, nullptr, nullptr);
	if (ret < 0) {
		warn_av("Failed to open file '%s': %s", info->file, ret);
		ffmpeg_image_free(info);
		return false;
	}

	/* Probing decodes too: hold those decoders to the same size cap. */
	const unsigned streams = info->fmt_ctx->nb_streams;
	// avformat_find_stream_info takes one dictionary per stream. The stream count was saved
	// beforehand because probing may discover more streams, and the loops must stay within this
	// array.
	AVDictionary **options =
		static_cast<AVDictionary **>(av_calloc(streams ? streams : 1, sizeof(AVDictionary *)));
	for (unsigned i = 0; options && i < streams; i++)
		av_dict_set_int(&options[i], "max_pixels", static_cast<int64_t>(GS_IMAGE_MAX_PIXELS), 0);
	ret = avformat_find_stream_info(info->fmt_ctx, options);
	// Probing leaves the options it did not use in the dictionaries, so they are freed before its
	// result is looked at.
	for (unsigned i = 0; options && i < streams; i++)
		av_dict_free(&options[i]);
	av_free(options);
	if (ret < 0) {
		warn_av("Could not find stream info for file '%s': %s", info->file, ret);
		ffmpeg_image_free(info);
		return false;
	}

	if (!ffmpeg_image_open_decoder_context(info)) {
		ffmpeg_image_free(info);
		return false;
	}
	return true;
}

/* Packs rows of `row_bytes` from a frame plane with stride `linesize` (>= row_bytes). */
void copy_rows(uint8_t *dst, const uint8_t *src, size_t row_bytes, size_t rows, int linesize)
{
	// Without padding the rows lie back to back and one copy does. Otherwise the padding is
	// skipped row by row: 5 pixels of 4 bytes in a stride of 32 copy 20 bytes and step over 12.
	if (static_cast<size_t>(linesize) == row_bytes) {
		memcpy(dst, src, row_bytes * rows);
		return;
	}
	for (size_t y = 0; y < rows; y++) {
		memcpy(dst, src, row_bytes);
		dst += row_bytes;
		src += linesize;
	}
}

// Reduces four big-endian 16-bit channels to RGBA bytes. Premultiplying happens on the 16-bit
// values, before rounding, so the byte tables are not used. The caller has checked that a row
// holds at least cx * 8 bytes.
uint8_t *convert_rgba64be(const AVFrame *frame, size_t cx, size_t cy, gs_image_alpha_mode mode)
{
	uint8_t *const data = static_cast<uint8_t *>(bmalloc(cx * cy * 4));
	uint8_t *dst = data;
	for (size_t y = 0; y < cy; y++) {
		const uint8_t *src = frame->data[0] + y * static_cast<size_t>(frame->linesize[0]);
		for (size_t x = 0; x < cx; x++, src += 8, dst += 4) {
			// The high byte comes first: 0x80 0x00 gives 32768 / 65535, about 0.5, which becomes
			// byte 128 when it is not premultiplied.
			float channels[4];
			for (int c = 0; c < 4; c++)
				channels[c] = static_cast<float>((src[c * 2] << 8) | src[c * 2 + 1]) / 65535.0f;
			for (int c = 0; c < 3; c++)
				dst[c] = image_float_to_byte(image_premultiplied_value(channels[c], channels[3], mode));
			dst[3] = image_float_to_byte(channels[3]);
		}
	}
	return data;
}

// General path for frames that cannot be copied directly. The result is tightly packed BGRA from
// bmalloc, or null after a logged failure.
uint8_t *convert_with_scaler(const ffmpeg_image *info, const AVFrame *frame, int cx, int cy,
			     gs_image_alpha_mode mode)
{
	SwsContext *const sws = sws_getContext(cx, cy, static_cast<AVPixelFormat>(frame->format), cx,
					       cy, AV_PIX_FMT_BGRA, kScaleFlags, nullptr, nullptr,
					       nullptr);
	if (!sws) {
		blog(LOG_WARNING, "Failed to create scale context for '%s'", info->file);
		return nullptr;
	}

	uint8_t *pointers[4];
	int linesizes[4];
	// Rows are aligned to 32 bytes here, so they may carry padding. This memory belongs to
	// FFmpeg's allocator, while callers release pixels with bfree, hence the second buffer and the
	// copy_rows call below.
	int ret = av_image_alloc(pointers, linesizes, cx, cy, AV_PIX_FMT_BGRA, 32);
	if (ret < 0) {
		warn_av("av_image_alloc failed for '%s': %s", info->file, ret);
		sws_freeContext(sws);
		return nullptr;
	}

	ret = sws_scale(sws, frame->data, frame->linesize, 0, cy, pointers, linesizes);
	sws_freeContext(sws);
	if (ret < 0) {
		warn_av("sws_scale failed for '%s': %s", info->file, ret);
		av_freep(&pointers[0]);
		return nullptr;
	}

	const size_t row_bytes = static_cast<size_t>(cx) * 4;
	uint8_t *const data = static_cast<uint8_t *>(bmalloc(row_bytes * cy));
	copy_rows(data, pointers[0], row_bytes, static_cast<size_t>(cy), linesizes[0]);
	av_freep(&pointers[0]);
	image_premultiply(data, static_cast<size_t>(cx) * cy, mode);
	return data;
}

// Chooses between a plain copy, the 16-bit conversion and the scaler, and records in info the size
// and layout of the bytes it returns.
uint8_t *ffmpeg_image_copy_data(ffmpeg_image *info, const AVFrame *frame, gs_image_alpha_mode mode)
{
	/* The frame, not the stream header, says how its pixels are laid out. */
	const int cx = frame->width;
	const int cy = frame->height;
	if (!size_acceptable(info->file, cx, cy))
		return nullptr;
	info->cx = cx;
	info->cy = cy;

	const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
	const size_t row_bytes = static_cast<size_t>(cx) * 4;
	const int linesize = frame->linesize[0];
	const bool packed32 = format == AV_PIX_FMT_BGR0 || format == AV_PIX_FMT_RGBA ||
			      format == AV_PIX_FMT_BGRA;

	// A frame stored bottom-up has a negative stride, which must be ruled out before the cast to
	// size_t. Such frames go on to the scaler.
	if (packed32 && linesize >= 0 && static_cast<size_t>(linesize) >= row_bytes) {
		uint8_t *const data = static_cast<uint8_t *>(bmalloc(row_bytes * cy));
		copy_rows(data, frame->data[0], row_bytes, static_cast<size_t>(cy), linesize);
		// The fourth byte of BGR0 is padding and not alpha, so multiplying by it would spoil the
		// colours.
		if (format != AV_PIX_FMT_BGR0)
			image_premultiply(data, static_cast<size_t>(cx) * cy, mode);
		info->format = format;
		return data;
	}
	if (format == AV_PIX_FMT_RGBA64BE && linesize >= 0 &&
	    static_cast<size_t>(linesize) >= static_cast<size_t>(cx) * 8) {
		info->format = AV_PIX_FMT_RGBA;
		return convert_rgba64be(frame, static_cast<size_t>(cx), static_cast<size_t>(cy), mode);
	}

	uint8_t *const data = convert_with_scaler(info, frame, cx, cy, mode);
	if (data)
		info->format = AV_PIX_FMT_BGRA;
	return data;
}

/* Sends the picture's packet and takes the frame out, within a bounded number of rounds. */
int decode_packet(AVCodecContext *ctx, const AVPacket *packet, AVFrame *frame)
{
	int ret = AVERROR(EAGAIN);
	for (int tries = 0; tries < kMaxDecodeTries; tries++) {
		// EAGAIN from the send means that output must be taken out first, so the receive is tried
		// then as well. Success or a real error ends the loop; if the rounds run out, the last
		// code is still negative and the caller reports failure.
		ret = avcodec_send_packet(ctx, packet);
		if (ret == 0 || ret == AVERROR(EAGAIN))
			ret = avcodec_receive_frame(ctx, frame);
		if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
			break;
	}
	return ret;
}

// Decodes the first packet read from the file. The pixels are copied out of the frame before it is
// freed, and the caller owns the returned buffer; null means a failure that was logged.
uint8_t *ffmpeg_image_decode(ffmpeg_image *info, gs_image_alpha_mode mode)
{
	AVFrame *frame = av_frame_alloc();
	if (!frame) {
		blog(LOG_WARNING, "Failed to create frame data for '%s'", info->file);
		return nullptr;
	}
	AVPacket *packet = av_packet_alloc();
	if (!packet) {
		blog(LOG_WARNING, "Failed to create frame data for '%s'", info->file);
		av_frame_free(&frame);
		return nullptr;
	}

	uint8_t *data = nullptr;
	int ret = av_read_frame(info->fmt_ctx, packet);
	if (ret < 0) {
		warn_av("Failed to read image frame from '%s': %s", info->file, ret);
	} else {
		ret = decode_packet(info->decoder_ctx, packet, frame);
		if (ret < 0)
			warn_av("Failed to decode frame for '%s': %s", info->file, ret);
		else
			data = ffmpeg_image_copy_data(info, frame, mode);
	}

	av_packet_free(&packet);
	av_frame_free(&frame);
	return data;
}

// After a successful decode the format is RGBA, BGR0 or BGRA, so the default case stands for BGRA.
gs_color_format convert_format(AVPixelFormat format)
{
	switch (format) {
	case AV_PIX_FMT_RGBA:
		return GS_RGBA;
	case AV_PIX_FMT_BGR0:
		return GS_BGRX;
	default:
		return GS_BGRA;
	}
}

/* Result of premultiplying one colour value; built once for every (alpha, colour) byte pair
 * of the two premultiplying modes. */
struct PremultiplyTables {
	uint8_t srgb[256][256];
	uint8_t plain[256][256];
	PremultiplyTables()
	{
		// The first index is alpha, the second the colour. For example, plain[128][200] is 200 *
		// 128 / 255 = 100.4, stored as 100.
		for (int a = 0; a < 256; a++) {
			for (int c = 0; c < 256; c++) {
				const float fc = static_cast<float>(c) / 255.0f;
				const float fa = static_cast<float>(a) / 255.0f;
				srgb[a][c] = image_float_to_byte(
					image_premultiplied_value(fc, fa, GS_IMAGE_ALPHA_PREMULTIPLY_SRGB));
				plain[a][c] = image_float_to_byte(
					image_premultiplied_value(fc, fa, GS_IMAGE_ALPHA_PREMULTIPLY));
			}
		}
	}
};

const PremultiplyTables &premultiply_tables()
{
	// Built on the first call that needs it; C++ guarantees that concurrent first calls still
	// construct it once.
	static const PremultiplyTables tables;
	return tables;
}

} // namespace

float image_premultiplied_value(float c, float a, gs_image_alpha_mode mode)
{
	switch (mode) {
	case GS_IMAGE_ALPHA_PREMULTIPLY:
		return c * a;
	case GS_IMAGE_ALPHA_PREMULTIPLY_SRGB: {
		// The sRGB value is made linear, scaled by alpha and encoded again. With c and a both 0.5
		// the linear value 0.214 becomes 0.107 and encodes to about 0.36, where the plain mode
		// gives 0.25.
		float linear = c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
		linear *= a;
		return linear <= 0.0031308f ? 12.92f * linear
					    : 1.055f * powf(linear, 0.41666666f) - 0.055f;
	}
	default:
		return c;
	}
}

uint8_t image_float_to_byte(float value)
{
	const float scaled = value * 255.0f + 0.5f;
	// Written as a negated comparison so that NaN also ends up as 0. Both limits are tested before
	// the cast, because converting an out-of-range float to a byte is undefined.
	if (!(scaled > 0.0f))
		return 0;
	if (scaled >= 255.0f)
		return 255;
	return static_cast<uint8_t>(scaled);
}

void image_premultiply(uint8_t *data, size_t pixels, gs_image_alpha_mode mode)
{
	if (mode != GS_IMAGE_ALPHA_PREMULTIPLY && mode != GS_IMAGE_ALPHA_PREMULTIPLY_SRGB)
		return;
	const PremultiplyTables &tables = premultiply_tables();
	const auto &table = mode == GS_IMAGE_ALPHA_PREMULTIPLY ? tables.plain : tables.srgb;
	for (size_t i = 0; i < pixels; i++, data += 4) {
		// One table row serves the whole pixel, as its three colours share the same alpha.
		const uint8_t *row = table[data[3]];
		data[0] = row[data[0]];
		data[1] = row[data[1]];
		data[2] = row[data[2]];
	}
}

extern "C" {

uint8_t *gs_create_texture_file_data2(const char *file, enum gs_image_alpha_mode alpha_mode,
				      enum gs_color_format *format, uint32_t *cx, uint32_t *cy)
{
	if (!file || !*file)
		return nullptr;

	ffmpeg_image image;
	if (!ffmpeg_image_init(&image, file))
		return nullptr;

	uint8_t *data = ffmpeg_image_decode(&image, alpha_mode);
	// The outputs are written only on success, so callers can rely on their own starting values
	// after a null return. The buffer is to be released with bfree.
	if (data) {
		*format = convert_format(image.format);
		*cx = static_cast<uint32_t>(image.cx);
		*cy = static_cast<uint32_t>(image.cy);
	}
	ffmpeg_image_free(&image);
	return data;
}

uint8_t *gs_create_texture_file_data(const char *file, enum gs_color_format *format, uint32_t *cx,
				     uint32_t *cy)
{
	return gs_create_texture_file_data2(file, GS_IMAGE_ALPHA_STRAIGHT, format, cx, cy);
}

gs_texture_t *gs_texture_create_from_file(const char *file)
{
	enum gs_color_format format = GS_UNKNOWN;
	uint32_t cx = 0;
	uint32_t cy = 0;
	uint8_t *data = gs_create_texture_file_data(file, &format, &cx, &cy);
	if (!data)
		return nullptr;

	/* One level and no flags: the mipmap rules never apply, and outside a context this
	 * logs the context line naming gs_texture_create. */
	const uint8_t *levels[1] = {data};
	gs_texture_t *tex = gs_texture_create(cx, cy, format, 1, levels, 0);
	bfree(data);
	return tex;
}

} // extern "C"
