/* The closing summary of the live show: ffprobe's report of a finished FLV file. */
#include "live-show-report.h"

#include "peer-process.h"
#include "zub-data.h"

#include <cstdio>
#include <cstdlib>

// Turns ffprobe's JSON into a MediaSummary, and that into one line of text. An empty or unparsable
// report leaves the defaults, with readable false, which describe checks before anything else.
// Video and audio streams are joined in the report's order; with several video streams, frames
// keeps the last one's count.
MediaSummary probe_media(const std::string &path)
{
	MediaSummary summary;
	const std::string json = peer::probe_json(
	    path,
	    "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
	    "nb_read_packets:format=size,duration",
	    {"-count_packets"});
	zub_data_t *report = json.empty() ? nullptr : zub_data_create_from_json(json.c_str());
	if (!report)
		return summary;
	summary.readable = true;

	zub_data_array_t *streams = zub_data_get_array(report, "streams");
	for (size_t i = 0; i < zub_data_array_count(streams); i++) {
		zub_data_t *stream = zub_data_array_item(streams, i);
		const std::string type = zub_data_get_string(stream, "codec_type");
		char text[160];
		if (type == "video") {
			summary.has_video = true;
			// ffprobe writes packet counts, sizes, durations and sample rates as JSON strings, so
			// they are read as strings and converted where a number is needed; width, height and
			// channels are JSON numbers.
			summary.frames = atoll(zub_data_get_string(stream, "nb_read_packets"));
			snprintf(text, sizeof(text), "%s %lldx%lld %s",
				 zub_data_get_string(stream, "codec_name"),
				 zub_data_get_int(stream, "width"),
				 zub_data_get_int(stream, "height"),
				 zub_data_get_string(stream, "r_frame_rate"));
		} else if (type == "audio") {
			summary.has_audio = true;
			snprintf(text, sizeof(text), "%s %s Hz %lld ch",
				 zub_data_get_string(stream, "codec_name"),
				 zub_data_get_string(stream, "sample_rate"),
				 zub_data_get_int(stream, "channels"));
		} else {
			// Other stream types add nothing to the text, but their item still has to be released
			// before moving on.
			zub_data_release(stream);
			continue;
		}
		if (!summary.streams.empty())
			summary.streams += ", ";
		summary.streams += text;
		zub_data_release(stream);
	}
	zub_data_array_release(streams);

	zub_data_t *format = zub_data_get_obj(report, "format");
	if (format) {
		summary.size = atoll(zub_data_get_string(format, "size"));
		summary.duration = atof(zub_data_get_string(format, "duration"));
		zub_data_release(format);
	}
	zub_data_release(report);
	return summary;
}

std::string describe(const std::string &label, const MediaSummary &summary)
{
	if (!summary.readable)
		return label + ": not readable";
	char text[512];
	// A line longer than 511 characters is cut by snprintf, not refused.
	snprintf(text, sizeof(text), "%s: %s, %lld bytes, %.1f s, %lld frames", label.c_str(),
		 summary.streams.empty() ? "no streams" : summary.streams.c_str(), summary.size,
		 summary.duration, summary.frames);
	return text;
}
