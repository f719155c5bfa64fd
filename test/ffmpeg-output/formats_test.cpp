// The FFmpeg output's tables: pipeline pixel formats, colour description, range and the
// core sample format each encoder sample format asks for.
#include "ffmpeg-output-formats.h"

#include <gtest/gtest.h>

// Checks the output's lookup functions row by row, with no core or fixture, since each result
// depends on the arguments alone. The pixel format test covers both the formats that have a
// counterpart and those refused with AV_PIX_FMT_NONE. The colour test does the same for primaries,
// transfer, matrix and range, and the last test for sample formats. Rows share no state and use
// EXPECT, so one wrong entry does not hide the others.
TEST(OutputFormats, PipelineFormatsMapToFfmpegsAndTheRestAreRefused)
{
	/* Held as numbers: a value outside the enumeration must not be loaded as one. */
	const struct {
		int format;
		enum AVPixelFormat expected;
	} cases[] = {
	    {VIDEO_FORMAT_I420, AV_PIX_FMT_YUV420P},     {VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12},
	    {VIDEO_FORMAT_YUY2, AV_PIX_FMT_YUYV422},     {VIDEO_FORMAT_UYVY, AV_PIX_FMT_UYVY422},
	    {VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA},        {VIDEO_FORMAT_BGRA, AV_PIX_FMT_BGRA},
	    {VIDEO_FORMAT_BGRX, AV_PIX_FMT_BGRA},        {VIDEO_FORMAT_Y800, AV_PIX_FMT_GRAY8},
	    {VIDEO_FORMAT_I444, AV_PIX_FMT_YUV444P},     {VIDEO_FORMAT_BGR3, AV_PIX_FMT_BGR24},
	    {VIDEO_FORMAT_I422, AV_PIX_FMT_YUV422P},     {VIDEO_FORMAT_I40A, AV_PIX_FMT_YUVA420P},
	    {VIDEO_FORMAT_I42A, AV_PIX_FMT_YUVA422P},    {VIDEO_FORMAT_YUVA, AV_PIX_FMT_YUVA444P},
	    {VIDEO_FORMAT_I010, AV_PIX_FMT_YUV420P10LE}, {VIDEO_FORMAT_P010, AV_PIX_FMT_P010LE},
	    {VIDEO_FORMAT_YVYU, AV_PIX_FMT_NONE},        {VIDEO_FORMAT_AYUV, AV_PIX_FMT_NONE},
	    {VIDEO_FORMAT_NONE, AV_PIX_FMT_NONE},        {99, AV_PIX_FMT_NONE},
	};
	// The mapping is not one to one: BGRX and BGRA both give AV_PIX_FMT_BGRA, so it cannot be
	// turned round to find the pipeline format.
	for (const auto &c : cases)
		EXPECT_EQ(video_format_to_av((enum video_format)c.format), c.expected) << c.format;
}

// A space outside the known ones leaves primaries and transfer at 0, and only the matrix looks at
// the pixel format: space 17 gives matrix 1 with I420 but 0 with BGRA. Y800 counts as not YUV here
// and gets 0.
TEST(OutputFormats, ColourSpacesGiveTheirCodePointsAndUnknownOnesDependOnYuv)
{
	const struct {
		int space;
		enum video_format format;
		// Plain integers in FFmpeg's numbering: the PQ row's transfer 16 is AVCOL_TRC_SMPTE2084
		// and the HLG row's 18 is AVCOL_TRC_ARIB_STD_B67.
		int primaries, transfer, matrix;
	} cases[] = {
	    {VIDEO_CS_601, VIDEO_FORMAT_NV12, 6, 6, 6},
	    {VIDEO_CS_DEFAULT, VIDEO_FORMAT_NV12, 1, 1, 1},
	    {VIDEO_CS_709, VIDEO_FORMAT_BGRA, 1, 1, 1},
	    {VIDEO_CS_SRGB, VIDEO_FORMAT_RGBA, 1, 13, 1},
	    {VIDEO_CS_2100_PQ, VIDEO_FORMAT_P010, 9, 16, 9},
	    {VIDEO_CS_2100_HLG, VIDEO_FORMAT_I010, 9, 18, 9},
	    {17, VIDEO_FORMAT_I420, 0, 0, 1},
	    {17, VIDEO_FORMAT_YVYU, 0, 0, 1},
	    {17, VIDEO_FORMAT_AYUV, 0, 0, 1},
	    {17, VIDEO_FORMAT_BGRA, 0, 0, 0},
	    {-1, VIDEO_FORMAT_Y800, 0, 0, 0},
	};
	for (const auto &c : cases) {
		const struct ffmpeg_output_colour colour =
		    ffmpeg_output_colour_of((enum video_colorspace)c.space, c.format);
		EXPECT_EQ(colour.primaries, c.primaries) << c.space << "/" << c.format;
		EXPECT_EQ(colour.transfer, c.transfer) << c.space << "/" << c.format;
		EXPECT_EQ(colour.matrix, c.matrix) << c.space << "/" << c.format;
	}
	EXPECT_EQ(ffmpeg_output_range(VIDEO_RANGE_FULL), AVCOL_RANGE_JPEG);
	EXPECT_EQ(ffmpeg_output_range(VIDEO_RANGE_PARTIAL), AVCOL_RANGE_MPEG);
	// An unspecified range counts as partial, so only an explicit full range gives JPEG levels.
	EXPECT_EQ(ffmpeg_output_range(VIDEO_RANGE_DEFAULT), AVCOL_RANGE_MPEG);
}

// Formats without a counterpart fall back to interleaved 16-bit. That holds for planar ones too:
// S64P gives AUDIO_FORMAT_16BIT, not its planar form.
TEST(OutputFormats, EncoderSampleFormatsAskForTheirCoreCounterpart)
{
	const struct {
		enum AVSampleFormat format;
		enum audio_format expected;
	} cases[] = {
	    {AV_SAMPLE_FMT_U8, AUDIO_FORMAT_U8BIT},
	    {AV_SAMPLE_FMT_S16, AUDIO_FORMAT_16BIT},
	    {AV_SAMPLE_FMT_S32, AUDIO_FORMAT_32BIT},
	    {AV_SAMPLE_FMT_FLT, AUDIO_FORMAT_FLOAT},
	    {AV_SAMPLE_FMT_U8P, AUDIO_FORMAT_U8BIT_PLANAR},
	    {AV_SAMPLE_FMT_S16P, AUDIO_FORMAT_16BIT_PLANAR},
	    {AV_SAMPLE_FMT_S32P, AUDIO_FORMAT_32BIT_PLANAR},
	    {AV_SAMPLE_FMT_FLTP, AUDIO_FORMAT_FLOAT_PLANAR},
	    {AV_SAMPLE_FMT_DBL, AUDIO_FORMAT_16BIT},
	    {AV_SAMPLE_FMT_S64P, AUDIO_FORMAT_16BIT},
	};
	for (const auto &c : cases)
		EXPECT_EQ(ffmpeg_output_audio_format(c.format), c.expected)
		    << av_get_sample_fmt_name(c.format);
}
