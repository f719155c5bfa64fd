/* Annex-B test streams: ffmpeg and ffprobe run as peer programs with an argument vector. */
#include "bitstream/annexb-fixtures.h"
#include "fixture-dir.h"
#include "peer-process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace annexb
{

// Makes small H.264 and HEVC streams with ffmpeg and takes them apart again, so bitstream tests
// have real input and an independent answer to compare with. make_stream goes through run() and
// leaves its files in the folder returned here, which is set up once per process; probe_keyframes
// asks ffprobe about such a file. scan_units works on bytes in memory, and split_access_units
// builds on its offsets.
std::string dir()
{
	static const std::string d = fixture_dir("annexb-fixtures");
	return d;
}

bool run(const std::vector<std::string> &args, std::string *out)
{
	const peer::Result r = peer::run(args);
	// The output is handed over even when the program failed, so callers have to check the return
	// value first.
	if (out)
		*out = r.output;
	return r.ok();
}

bool have_encoder(const std::string &name)
{
	std::string list;
	if (!run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-encoders"}, &list))
		return false;
	// The spaces on both sides demand a whole name: "libx264" does not match a line that lists
	// only "libx264rgb".
	return list.find(" " + name + " ") != std::string::npos;
}

std::string make_stream(const std::string &codec, int frames)
{
	const bool hevc = codec == "hevc";
	std::string name = codec + "-" + std::to_string(frames) + "." + codec;
	std::string path = dir() + "/" + name;
	struct stat st;
	// The name carries codec and frame count, as in "h264-12.h264", so an existing file is taken
	// as the finished result. Changing the encoder options below does not remake files already
	// there.
	if (stat(path.c_str(), &st) == 0)
		return path;

	// The process id keeps test processes running at once from writing to the same temporary file.
	// The odd ending tells ffmpeg nothing about the format, hence the explicit -f in both
	// branches.
	std::string tmp = path + ".tmp" + std::to_string(getpid());
	std::vector<std::string> args = {"ffmpeg",
					 "-hide_banner",
					 "-loglevel",
					 "error",
					 "-y",
					 "-f",
					 "lavfi",
					 "-i",
					 "testsrc=size=160x90:rate=10",
					 "-frames:v",
					 std::to_string(frames),
					 "-pix_fmt",
					 "yuv420p"};
	if (hevc) {
		args.insert(args.end(),
			    {"-c:v", "libx265", "-x265-params",
			     "keyint=4:min-keyint=4:scenecut=0:bframes=2:log-level=error", "-bsf:v",
			     "hevc_metadata=aud=insert", "-f", "hevc"});
	} else {
		args.insert(args.end(), {"-c:v", "libx264", "-x264-params",
					 "keyint=4:min-keyint=4:scenecut=0:bframes=2", "-bsf:v",
					 "h264_metadata=aud=insert", "-f", "h264"});
	}
	args.push_back(tmp);
	if (!run(args)) {
		unlink(tmp.c_str());
		return "";
	}
	// Renaming within one folder shows other processes either no file or a whole one, which the
	// early return above relies on.
	rename(tmp.c_str(), path.c_str());
	return path;
}

bytes read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return bytes(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string &path, const bytes &data)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char *>(data.data()),
		  static_cast<std::streamsize>(data.size()));
	return static_cast<bool>(out);
}

std::vector<bool> probe_keyframes(const std::string &path, const std::string &format)
{
	std::string text;
	std::vector<bool> keys;
	if (!run({"ffprobe", "-v", "error", "-f", format, "-show_entries", "packet=flags", "-of",
		  "csv=p=0", path},
		 &text))
		return keys;
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line)) {
		// ffprobe prints one line of flags per packet, and a keyframe's line starts with K.
		if (!line.empty())
			keys.push_back(line[0] == 'K');
	}
	return keys;
}

std::vector<unit> scan_units(const bytes &data)
{
	std::vector<size_t> codes; /* offsets of 00 00 01 with a byte after it */
	// Written as i + 3 < size so that a buffer shorter than four bytes cannot wrap the unsigned
	// size. A start code at the very end, with no header byte after it, is not counted.
	for (size_t i = 0; i + 3 < data.size(); i++) {
		if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
			codes.push_back(i);
	}
	std::vector<unit> units;
	for (size_t k = 0; k < codes.size(); k++) {
		size_t sc = codes[k];
		// A zero in front makes it the four-byte form, unless that byte belongs to the previous
		// start code. For 00 00 00 01 65 the match is at 1, the start moves to 0 and the header is
		// at 4.
		if (sc > 0 && data[sc - 1] == 0 && (k == 0 || sc - 1 > codes[k - 1] + 2))
			sc--;
		// The end is provisional: the next unit, if there is one, pulls it back to its own start
		// code.
		units.push_back({sc, codes[k] + 3, data.size()});
		if (k > 0) {
			unit &prev = units[k - 1];
			prev.end = sc;
		}
	}
	return units;
}

std::vector<bytes> split_access_units(const bytes &stream, bool hevc)
{
	std::vector<bytes> aus;
	std::vector<size_t> starts;
	for (const unit &u : scan_units(stream)) {
		uint8_t h = stream[u.header];
		// HEVC keeps the type in the six bits above the lowest one, H.264 in the low five. So 0x46
		// gives 35 and 0x09 gives 9, the two delimiter types. Bytes before the first delimiter end
		// up in no piece.
		int type = hevc ? (h & 0x7E) >> 1 : h & 0x1F;
		if (type == (hevc ? 35 : 9))
			starts.push_back(u.start_code);
	}
	for (size_t i = 0; i < starts.size(); i++) {
		size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
		aus.emplace_back(stream.begin() + static_cast<long>(starts[i]),
				 stream.begin() + static_cast<long>(end));
	}
	return aus;
}

bytes nal(std::initializer_list<uint8_t> unit_bytes)
{
	// The bytes go in exactly as given, without emulation prevention, so a caller's 00 00 01
	// inside would read as a new unit.
	bytes b;
	b.reserve(4 + unit_bytes.size());
	for (uint8_t x : {0, 0, 0, 1})
		b.push_back(x);
	for (uint8_t x : unit_bytes)
		b.push_back(x);
	return b;
}

bytes concat(std::initializer_list<bytes> pieces)
{
	bytes all;
	for (const bytes &p : pieces)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

} // namespace annexb
