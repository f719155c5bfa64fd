/* Media made by the tests with ffmpeg, and facts about it from ffprobe, plus a small
 * FLV tag reader for the files ffmpeg writes. */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace media
{

/* A folder for this test program's fixtures (created once, under the working folder). */
std::string dir();

/* Runs a program with an argument vector (no shell); stdout goes to out_file when given,
 * else to /dev/null.  True when it exits with status 0. */
bool run(const std::vector<std::string> &args, const std::string &out_file = "");

/* An FLV of testsrc video (libx264) and a sine tone (aac), made once per name.  extra is
 * put before the output name (e.g. {"-flvflags", "add_keyframe_index"}).  "" when ffmpeg
 * fails. */
std::string make_flv(const std::string &name, int seconds, const std::string &size,
		     const std::vector<std::string> &extra = {});

/* ffprobe's "key=value" lines for entries (e.g. "format=duration:stream=codec_name").
 * Repeated keys keep every value in order. */
std::multimap<std::string, std::string> probe(const std::string &file, const std::string &entries);

/* Each stream's codec name and decoded frame count ("h264:250"), in stream order. */
std::vector<std::string> probe_frames(const std::string &file);

struct FlvTag {
	uint8_t type;
	uint32_t timestamp;
	std::string body;
};

/* The tags of an FLV file (header and back-pointers checked loosely). */
std::vector<FlvTag> read_flv_tags(const std::string &file);

std::string read_file(const std::string &file);

} // namespace media
