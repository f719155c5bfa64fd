/* Format tables of the FFmpeg output. */
#include "ffmpeg-output-formats.h"
#include "ffmpeg-video-common.h"
#include "mp-formats.h"

#include "util/enum-bits.h"

struct ffmpeg_output_colour ffmpeg_output_colour_of(enum video_colorspace space,
						    enum video_format format)
{
	struct ffmpeg_output_colour colour = {};
	/* The space comes from the video settings as a number: checked before it is used. */
	const long long value = enum_bits(&space);
	const bool known = value >= VIDEO_CS_DEFAULT && value <= VIDEO_CS_2100_HLG;
	if (!known || !ffmpeg_colour_description(space, &colour.primaries, &colour.transfer,
						 &colour.matrix))
		colour.matrix = video_format_is_yuv(format) ? AVCOL_SPC_BT709 : AVCOL_SPC_RGB;
	return colour;
}

enum AVColorRange ffmpeg_output_range(enum video_range_type range)
{
	return range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

enum audio_format ffmpeg_output_audio_format(enum AVSampleFormat format)
{
	const enum audio_format known = mp_audio_format(format);
	return known == AUDIO_FORMAT_UNKNOWN ? AUDIO_FORMAT_16BIT : known;
}
