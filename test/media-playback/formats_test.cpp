/* Pictures and audio as the engine delivers them: conversion targets and video formats,
 * colour spaces, ranges and transfers, sample formats and speaker layouts, each checked
 * on the mapping tables and on real decoded media. */
#include "fixture.h"
#include "mp-formats.h"

#include "media-io/video-matrices.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

namespace
{

struct TargetCase {
	enum AVPixelFormat decoded;
	enum AVPixelFormat target;
	enum video_format format;
};

void PrintTo(const TargetCase &c, std::ostream *os)
{
	*os << av_get_pix_fmt_name(c.decoded);
}

class ConversionTarget : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(ConversionTarget, MapsDecodedFormatToDeliveredFormat)
{
	const TargetCase &c = GetParam();
	EXPECT_EQ(mp_conversion_target(c.decoded), c.target) << av_get_pix_fmt_name(c.decoded);
	EXPECT_EQ(mp_video_format(mp_conversion_target(c.decoded)), c.format)
	    << av_get_pix_fmt_name(c.decoded);
}

const TargetCase target_cases[] = {
    {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420},
    {AV_PIX_FMT_YUV410P, AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420},
    {AV_PIX_FMT_YUV411P, AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420},
    {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420},
    {AV_PIX_FMT_UYYVYY411, AV_PIX_FMT_YUV420P, VIDEO_FORMAT_I420},
    {AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUYV422, VIDEO_FORMAT_YUY2},
    {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P, VIDEO_FORMAT_I422},
    {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444},
    {AV_PIX_FMT_YUV444P16BE, AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444},
    {AV_PIX_FMT_YUV444P9LE, AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444},
    {AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444},
    {AV_PIX_FMT_YUV444P12BE, AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444},
    {AV_PIX_FMT_YUV444P14LE, AV_PIX_FMT_YUV444P, VIDEO_FORMAT_I444},
    {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
    {AV_PIX_FMT_UYVY422, AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
    {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
    {AV_PIX_FMT_YUV422P16BE, AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
    {AV_PIX_FMT_YVYU422, AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
    {AV_PIX_FMT_YUV422P14BE, AV_PIX_FMT_UYVY422, VIDEO_FORMAT_UYVY},
    {AV_PIX_FMT_NV12, AV_PIX_FMT_NV12, VIDEO_FORMAT_NV12},
    {AV_PIX_FMT_NV21, AV_PIX_FMT_NV12, VIDEO_FORMAT_NV12},
    {AV_PIX_FMT_RGBA, AV_PIX_FMT_RGBA, VIDEO_FORMAT_RGBA},
    {AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
    {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR0, VIDEO_FORMAT_BGRX},
    {AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUVA420P, VIDEO_FORMAT_I40A},
    {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010},
    {AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010},
    {AV_PIX_FMT_YUV420P9LE, AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010},
    {AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010},
    {AV_PIX_FMT_YUV420P16BE, AV_PIX_FMT_YUV420P10LE, VIDEO_FORMAT_I010},
    {AV_PIX_FMT_YUVA422P, AV_PIX_FMT_YUVA422P, VIDEO_FORMAT_I42A},
    {AV_PIX_FMT_YUVA444P, AV_PIX_FMT_YUVA444P, VIDEO_FORMAT_YUVA},
    {AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_YUVA444P, VIDEO_FORMAT_YUVA},
    {AV_PIX_FMT_YUVA444P16BE, AV_PIX_FMT_YUVA444P, VIDEO_FORMAT_YUVA},
    {AV_PIX_FMT_P010LE, AV_PIX_FMT_P010LE, VIDEO_FORMAT_P010},
    /* Formats without a counterpart become BGRA. */
    {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
    {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
    {AV_PIX_FMT_GRAY8, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
    {AV_PIX_FMT_PAL8, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
    {AV_PIX_FMT_ARGB, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
    {AV_PIX_FMT_P010BE, AV_PIX_FMT_BGRA, VIDEO_FORMAT_BGRA},
};

INSTANTIATE_TEST_SUITE_P(Table, ConversionTarget, ::testing::ValuesIn(target_cases),
			 [](const auto &info) {
				 return std::string(av_get_pix_fmt_name(info.param.decoded));
			 });

/* Decoded pictures of each kind of file reach the owner in the format the table names,
 * with the planes that format has and the picture content intact. */
struct DecodedCase {
	const char *name;
	const char *pix_fmt; /* what ffmpeg writes into the file */
	const char *codec;
	enum video_format format;
	int planes;
};

void PrintTo(const DecodedCase &c, std::ostream *os)
{
	*os << c.name;
}

class DecodedFormat : public ::testing::TestWithParam<DecodedCase>
{
};

TEST_P(DecodedFormat, PreloadedPictureHasTargetFormat)
{
	const DecodedCase &c = GetParam();
	std::string file = fixture::make(std::string("fmt-") + c.name + ".nut",
					 {"-f", "lavfi", "-i", fixture::counter_video("64x48", 0.3),
					  "-pix_fmt", c.pix_fmt, "-c:v", c.codec});
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	ASSERT_TRUE(p.wait([&] { return !p.preload.empty(); }));
	SeenFrame f = p.preload[0];
	EXPECT_EQ(f.format, c.format);
	EXPECT_EQ(f.planes, c.planes);
	EXPECT_EQ(f.width, 64u);
	EXPECT_EQ(f.height, 48u);
	EXPECT_FALSE(f.flip);
	/* The first frame's luma is 10 in studio range; RGB results expand it to 0. */
	if (f.format == VIDEO_FORMAT_BGRA)
		EXPECT_LE(f.luma, 4);
	else
		EXPECT_NEAR(f.luma, 10, 2);
}

const DecodedCase decoded_cases[] = {
    {"yuv420p", "yuv420p", "rawvideo", VIDEO_FORMAT_I420, 3},
    {"yuv411p", "yuv411p", "rawvideo", VIDEO_FORMAT_I420, 3},
    {"yuyv422", "yuyv422", "rawvideo", VIDEO_FORMAT_YUY2, 1},
    {"yuv422p", "yuv422p", "rawvideo", VIDEO_FORMAT_I422, 3},
    {"yuv444p", "yuv444p", "rawvideo", VIDEO_FORMAT_I444, 3},
    {"yuv444p12le", "yuv444p12le", "rawvideo", VIDEO_FORMAT_I444, 3},
    {"yuv422p10le", "yuv422p10le", "rawvideo", VIDEO_FORMAT_UYVY, 1},
    {"uyvy422", "uyvy422", "rawvideo", VIDEO_FORMAT_UYVY, 1},
    {"nv12", "nv12", "rawvideo", VIDEO_FORMAT_NV12, 2},
    {"nv21", "nv21", "rawvideo", VIDEO_FORMAT_NV12, 2},
    {"bgra", "bgra", "rawvideo", VIDEO_FORMAT_BGRA, 1},
    {"yuva420p", "yuva420p", "rawvideo", VIDEO_FORMAT_I40A, 4},
    {"yuv420p10le", "yuv420p10le", "rawvideo", VIDEO_FORMAT_I010, 3},
    {"yuv420p12le", "yuv420p12le", "rawvideo", VIDEO_FORMAT_I010, 3},
    {"yuva444p", "yuva444p", "rawvideo", VIDEO_FORMAT_YUVA, 4},
    {"rgb24", "rgb24", "rawvideo", VIDEO_FORMAT_BGRA, 1},
    {"gray", "gray", "rawvideo", VIDEO_FORMAT_BGRA, 1},
    {"h264_10bit", "yuv420p10le", "libx264", VIDEO_FORMAT_I010, 3},
};

INSTANTIATE_TEST_SUITE_P(Files, DecodedFormat, ::testing::ValuesIn(decoded_cases),
			 [](const auto &info) { return std::string(info.param.name); });

/* Colour space, range and transfer of delivered pictures. */
TEST(ColourMapping, SpaceFromMatrixAndTransfer)
{
	struct {
		enum AVColorSpace space;
		enum AVColorTransferCharacteristic trc;
		enum video_colorspace expected;
	} cases[] = {
	    {AVCOL_SPC_BT709, AVCOL_TRC_BT709, VIDEO_CS_709},
	    {AVCOL_SPC_BT709, AVCOL_TRC_IEC61966_2_1, VIDEO_CS_SRGB},
	    {AVCOL_SPC_FCC, AVCOL_TRC_UNSPECIFIED, VIDEO_CS_601},
	    {AVCOL_SPC_BT470BG, AVCOL_TRC_GAMMA28, VIDEO_CS_601},
	    {AVCOL_SPC_SMPTE170M, AVCOL_TRC_SMPTE170M, VIDEO_CS_601},
	    {AVCOL_SPC_SMPTE240M, AVCOL_TRC_SMPTE240M, VIDEO_CS_601},
	    {AVCOL_SPC_BT2020_NCL, AVCOL_TRC_SMPTE2084, VIDEO_CS_2100_PQ},
	    {AVCOL_SPC_BT2020_NCL, AVCOL_TRC_ARIB_STD_B67, VIDEO_CS_2100_HLG},
	    {AVCOL_SPC_BT2020_NCL, AVCOL_TRC_UNSPECIFIED, VIDEO_CS_2100_PQ},
	    {AVCOL_SPC_BT2020_CL, AVCOL_TRC_SMPTE2084, VIDEO_CS_DEFAULT},
	    {AVCOL_SPC_UNSPECIFIED, AVCOL_TRC_IEC61966_2_1, VIDEO_CS_DEFAULT},
	    {AVCOL_SPC_RGB, AVCOL_TRC_UNSPECIFIED, VIDEO_CS_DEFAULT},
	};
	for (const auto &c : cases)
		EXPECT_EQ(mp_color_space(c.space, c.trc), c.expected)
		    << av_color_space_name(c.space) << " " << av_color_transfer_name(c.trc);
}

TEST(ColourMapping, TransferOfPicture)
{
	struct {
		enum AVColorTransferCharacteristic trc;
		uint8_t expected;
	} cases[] = {
	    {AVCOL_TRC_BT709, MP_TRC_SRGB},        {AVCOL_TRC_GAMMA22, MP_TRC_SRGB},
	    {AVCOL_TRC_GAMMA28, MP_TRC_SRGB},      {AVCOL_TRC_SMPTE170M, MP_TRC_SRGB},
	    {AVCOL_TRC_SMPTE240M, MP_TRC_SRGB},    {AVCOL_TRC_IEC61966_2_1, MP_TRC_SRGB},
	    {AVCOL_TRC_SMPTE2084, MP_TRC_PQ},      {AVCOL_TRC_ARIB_STD_B67, MP_TRC_HLG},
	    {AVCOL_TRC_LINEAR, MP_TRC_DEFAULT},    {AVCOL_TRC_UNSPECIFIED, MP_TRC_DEFAULT},
	    {AVCOL_TRC_BT2020_10, MP_TRC_DEFAULT},
	};
	for (const auto &c : cases)
		EXPECT_EQ(mp_transfer_of(c.trc), c.expected) << av_color_transfer_name(c.trc);
}

/* Files tagged with a matrix, transfer and range: the delivered picture carries the
 * transfer code, the range flag and the matrix of the mapped colour space. */
struct TaggedCase {
	const char *name;
	const char *colorspace, *trc, *range;
	enum video_range_type force_range;
	bool linear_alpha;
	enum video_colorspace space;
	uint8_t transfer;
	bool full;
};

void PrintTo(const TaggedCase &c, std::ostream *os)
{
	*os << c.name;
}

class TaggedColour : public ::testing::TestWithParam<TaggedCase>
{
};

TEST_P(TaggedColour, PictureCarriesMappedColour)
{
	const TaggedCase &c = GetParam();
	std::string file =
	    fixture::make(std::string("colour-") + c.name + ".mkv",
			  {"-f", "lavfi", "-i", fixture::counter_video("64x48", 0.3), "-pix_fmt",
			   "yuv420p", "-c:v", "libx264", "-colorspace", c.colorspace, "-color_trc",
			   c.trc, "-color_range", c.range});
	ASSERT_FALSE(file.empty());

	Player p;
	p.options.force_range = c.force_range;
	p.options.is_linear_alpha = c.linear_alpha;
	ASSERT_TRUE(p.open(file));
	ASSERT_TRUE(p.wait([&] { return !p.preload.empty(); }));
	SeenFrame f = p.preload[0];
	EXPECT_EQ(f.format, VIDEO_FORMAT_I420);
	EXPECT_EQ(f.trc, c.transfer);
	EXPECT_EQ(f.full_range, c.full);
	EXPECT_EQ(f.flags, c.linear_alpha ? 1 : 0);

	float matrix[16], min[3], max[3];
	ASSERT_TRUE(video_format_get_parameters_for_format(
	    c.space, c.full ? VIDEO_RANGE_FULL : c.force_range, VIDEO_FORMAT_I420, matrix, min,
	    max));
	for (int i = 0; i < 16; i++)
		EXPECT_FLOAT_EQ(f.color_matrix[i], matrix[i]) << "matrix " << i;
	for (int i = 0; i < 3; i++) {
		EXPECT_FLOAT_EQ(f.range_min[i], min[i]);
		EXPECT_FLOAT_EQ(f.range_max[i], max[i]);
	}
}

const TaggedCase tagged_cases[] = {
    {"bt709", "bt709", "bt709", "tv", VIDEO_RANGE_DEFAULT, false, VIDEO_CS_709, MP_TRC_SRGB, false},
    {"srgb_full", "bt709", "iec61966-2-1", "pc", VIDEO_RANGE_DEFAULT, false, VIDEO_CS_SRGB,
     MP_TRC_SRGB, true},
    {"smpte170m", "smpte170m", "smpte170m", "tv", VIDEO_RANGE_DEFAULT, false, VIDEO_CS_601,
     MP_TRC_SRGB, false},
    {"pq", "bt2020nc", "smpte2084", "tv", VIDEO_RANGE_DEFAULT, false, VIDEO_CS_2100_PQ, MP_TRC_PQ,
     false},
    {"hlg", "bt2020nc", "arib-std-b67", "tv", VIDEO_RANGE_DEFAULT, false, VIDEO_CS_2100_HLG,
     MP_TRC_HLG, false},
    {"forced_full", "bt709", "bt709", "tv", VIDEO_RANGE_FULL, false, VIDEO_CS_709, MP_TRC_SRGB,
     true},
    {"forced_partial", "bt709", "bt709", "pc", VIDEO_RANGE_PARTIAL, true, VIDEO_CS_709, MP_TRC_SRGB,
     false},
};

INSTANTIATE_TEST_SUITE_P(Files, TaggedColour, ::testing::ValuesIn(tagged_cases),
			 [](const auto &info) { return std::string(info.param.name); });

TEST(AudioMapping, SampleFormatsAndLayouts)
{
	struct {
		enum AVSampleFormat in;
		enum audio_format out;
	} formats[] = {
	    {AV_SAMPLE_FMT_U8, AUDIO_FORMAT_U8BIT},
	    {AV_SAMPLE_FMT_S16, AUDIO_FORMAT_16BIT},
	    {AV_SAMPLE_FMT_S32, AUDIO_FORMAT_32BIT},
	    {AV_SAMPLE_FMT_FLT, AUDIO_FORMAT_FLOAT},
	    {AV_SAMPLE_FMT_U8P, AUDIO_FORMAT_U8BIT_PLANAR},
	    {AV_SAMPLE_FMT_S16P, AUDIO_FORMAT_16BIT_PLANAR},
	    {AV_SAMPLE_FMT_S32P, AUDIO_FORMAT_32BIT_PLANAR},
	    {AV_SAMPLE_FMT_FLTP, AUDIO_FORMAT_FLOAT_PLANAR},
	    {AV_SAMPLE_FMT_DBL, AUDIO_FORMAT_UNKNOWN},
	    {AV_SAMPLE_FMT_DBLP, AUDIO_FORMAT_UNKNOWN},
	    {AV_SAMPLE_FMT_S64, AUDIO_FORMAT_UNKNOWN},
	    {AV_SAMPLE_FMT_S64P, AUDIO_FORMAT_UNKNOWN},
	};
	for (const auto &c : formats)
		EXPECT_EQ(mp_audio_format(c.in), c.out) << av_get_sample_fmt_name(c.in);

	const enum speaker_layout layouts[] = {
	    SPEAKERS_UNKNOWN, SPEAKERS_MONO,    SPEAKERS_STEREO,  SPEAKERS_2POINT1,
	    SPEAKERS_4POINT0, SPEAKERS_4POINT1, SPEAKERS_5POINT1, SPEAKERS_UNKNOWN,
	    SPEAKERS_7POINT1, SPEAKERS_UNKNOWN,
	};
	for (int channels = 0; channels < 10; channels++)
		EXPECT_EQ(mp_speaker_layout(channels), layouts[channels]) << channels;
}

/* Audio files of each sample format play to their end; double-precision audio has no
 * counterpart in the core and is dropped without stopping playback. */
struct AudioCase {
	const char *codec;
	int channels;
	enum audio_format format; /* AUDIO_FORMAT_UNKNOWN: nothing delivered */
	enum speaker_layout speakers;
};

void PrintTo(const AudioCase &c, std::ostream *os)
{
	*os << c.codec << " x" << c.channels;
}

class DecodedAudio : public ::testing::TestWithParam<AudioCase>
{
};

TEST_P(DecodedAudio, DeliveredInCoreFormatOrDropped)
{
	const AudioCase &c = GetParam();
	std::string name =
	    std::string("audio-") + c.codec + "-" + std::to_string(c.channels) + ".nut";
	std::string file = fixture::make(
	    name, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.3", "-ac",
		   std::to_string(c.channels), "-c:a", c.codec});
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));
	std::vector<SeenAudio> audio = p.audios();
	if (c.format == AUDIO_FORMAT_UNKNOWN) {
		EXPECT_TRUE(audio.empty());
		return;
	}
	ASSERT_FALSE(audio.empty());
	uint64_t frames = 0;
	for (const SeenAudio &a : audio) {
		EXPECT_EQ(a.format, c.format);
		EXPECT_EQ(a.speakers, c.speakers);
		EXPECT_EQ(a.samples_per_sec, 8000u);
		frames += a.frames;
	}
	EXPECT_EQ(frames, 2400u);
}

const AudioCase audio_cases[] = {
    {"pcm_u8", 1, AUDIO_FORMAT_U8BIT, SPEAKERS_MONO},
    {"pcm_s16le", 2, AUDIO_FORMAT_16BIT, SPEAKERS_STEREO},
    {"pcm_s32le", 6, AUDIO_FORMAT_32BIT, SPEAKERS_5POINT1},
    {"pcm_f32le", 8, AUDIO_FORMAT_FLOAT, SPEAKERS_7POINT1},
    {"pcm_f64le", 2, AUDIO_FORMAT_UNKNOWN, SPEAKERS_STEREO},
    {"pcm_s64le", 1, AUDIO_FORMAT_UNKNOWN, SPEAKERS_MONO},
};

INSTANTIATE_TEST_SUITE_P(Files, DecodedAudio, ::testing::ValuesIn(audio_cases),
			 [](const auto &info) {
				 return std::string(info.param.codec) + "_" +
					std::to_string(info.param.channels);
			 });

/* VP9 with an alpha channel keeps it: the stream's alpha_mode selects the decoder that
 * reads the alpha side data. */
TEST(AlphaVideo, Vp9AlphaModeKeepsAlphaPlane)
{
	if (!fixture::has_encoder("libvpx-vp9"))
		GTEST_SKIP() << "ffmpeg has no libvpx-vp9 encoder";
	std::string file = fixture::make(
	    "alpha-vp9.webm", {"-f", "lavfi", "-i", fixture::counter_video("64x48", 0.3),
			       "-pix_fmt", "yuva420p", "-c:v", "libvpx-vp9", "-auto-alt-ref", "0"});
	ASSERT_FALSE(file.empty());

	Player p;
	ASSERT_TRUE(p.open(file));
	ASSERT_TRUE(p.wait([&] { return !p.preload.empty(); }));
	EXPECT_EQ(p.preload[0].format, VIDEO_FORMAT_I40A);
	EXPECT_EQ(p.preload[0].planes, 4);
}

} // namespace

namespace
{

/* Asking for hardware decoding where no device of the supported types can be created
 * falls back to software decoding: the pictures still arrive. */
TEST(HardwareDecoding, FallsBackToSoftwareWithoutDevice)
{
	std::string file = fixture::make("hw-fallback.mp4",
					 {"-f", "lavfi", "-i", fixture::counter_video("64x48", 0.3),
					  "-pix_fmt", "yuv420p", "-c:v", "libx264"});
	ASSERT_FALSE(file.empty());

	Player p;
	p.options.hardware_decoding = true;
	ASSERT_TRUE(p.open(file));
	mp_media_play(&p.media, false, false);
	ASSERT_TRUE(p.wait([&] { return p.stops > 0; }));
	std::vector<SeenFrame> video = p.videos();
	ASSERT_EQ(video.size(), 3u);
	/* The engine thread is idle after the end of the media. */
	if (!p.media.video.hw) {
		EXPECT_EQ(video[0].format, VIDEO_FORMAT_I420);
	}
	EXPECT_EQ(frame_numbers(video), (std::vector<int>{0, 1, 2}));
}

} // namespace
