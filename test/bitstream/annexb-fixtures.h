/* Annex-B test streams made with the ffmpeg command line, the programs' output read back,
 * and a plain scan of NAL units that does not use the code under test.  Files go to
 * annexb-fixtures/ under the test's working folder and are reused by later test processes
 * (written under a temporary name, then renamed). */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace annexb
{

using bytes = std::vector<uint8_t>;

/* Folder of the made files (created on first use). */
std::string dir();

/* Runs a program found on PATH with an argument vector (no shell, bounded in time); its
 * standard output goes to *out when given, else is dropped.  True when it exits with
 * status 0. */
bool run(const std::vector<std::string> &args, std::string *out = nullptr);

/* Whether ffmpeg lists the encoder (e.g. "libx265"). */
bool have_encoder(const std::string &name);

/* A stream of `frames` frames of ffmpeg's test picture (160x90, keyframe every 4 frames,
 * B-frames, an access unit delimiter in front of every access unit) in raw Annex-B form:
 * codec "h264" (libx264) or "hevc" (libx265).  Returns the path, or "" when ffmpeg
 * could not make it. */
std::string make_stream(const std::string &codec, int frames = 12);

bytes read_file(const std::string &path);
bool write_file(const std::string &path, const bytes &data);

/* ffprobe's keyframe flag of every packet of a raw stream in the given format. */
std::vector<bool> probe_keyframes(const std::string &path, const std::string &format);

/* One NAL unit found by a byte-by-byte scan: the offset of its start code (the four-byte
 * form included), of its header byte, and its end (the next start code or the end). */
struct unit {
	size_t start_code;
	size_t header;
	size_t end;
};
std::vector<unit> scan_units(const bytes &data);

/* The access units of a stream that has a delimiter in front of each: pieces that begin at
 * the start code of a unit whose header byte says delimiter. */
std::vector<bytes> split_access_units(const bytes &stream, bool hevc);

/* Start code 00 00 00 01 followed by the given bytes. */
bytes nal(std::initializer_list<uint8_t> unit_bytes);
/* The pieces one after the other. */
bytes concat(std::initializer_list<bytes> pieces);

} // namespace annexb
