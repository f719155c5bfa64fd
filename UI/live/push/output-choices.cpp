/* The output handler's choices from the profile's words. */
#include "output-choices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Maps words from the profile and the service URL to encoder, output and container names and
// computes the recording quality; the functions keep no state, and the recording encoder choice
// reuses the stream's mapping for the hardware encoders.
const char *StreamEncoderType(const std::string &choice, bool have_zox_nvenc)
{
	if (choice == "qsv")
		return "zub_qsv11";
	if (choice == "amd")
		return "amd_amf_h264";
	if (choice == "nvenc")
		return have_zox_nvenc ? "zox_nvenc" : "ffmpeg_nvenc";
	return "zub_x264";
}

const char *RecordingEncoderType(const std::string &choice, bool have_zox_nvenc)
{
	if (choice == "x264" || choice == "x264_lowcpu")
		return "zub_x264";
	if (choice == "qsv" || choice == "amd" || choice == "nvenc")
		return StreamEncoderType(choice, have_zox_nvenc);
	return nullptr;
}

const char *OutputTypeForUrl(const char *url)
{
	if (!url || !*url)
		return "rtmp_output";
	if (strncmp(url, "ftl", 3) == 0)
		return "ftl_output";
	if (strncmp(url, "rtmp", 4) == 0)
		return "rtmp_output";
	return "ffmpeg_mpegts_muxer";
}

int RecordingQuality(const std::string &rec_quality, bool low_cpu_x264, unsigned output_cx,
		     unsigned output_cy)
{
	int q = rec_quality == "HQ" ? 16 : 23;
	if (low_cpu_x264)
		q -= 2;
	// Converting to double before multiplying keeps large sizes from wrapping in unsigned
	// arithmetic.
	const double diagonal =
	    std::sqrt(double(output_cx) * output_cx + double(output_cy) * output_cy);
	// Smaller pictures get a lower value: 1280x720 has a diagonal of about 1468.6, so int(2.66)
	// takes 2 off and 23 becomes 21. From a diagonal of 2000 up nothing is taken off.
	q -= int((1.0 - std::min(2000.0, diagonal) / 2000.0) * 10.0);
	return q;
}

std::string RecordingContainer(const std::string &rec_format, bool auto_remux, bool lossless)
{
	if (lossless)
		return "avi";
	if (auto_remux && rec_format == "mp4")
		return "mkv";
	return rec_format;
}
