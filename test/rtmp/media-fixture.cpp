/* ffmpeg and ffprobe runs for the RTMP tests, and an FLV tag reader. */
#include "media-fixture.h"

#include "peer-process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace media
{

// Runs ffmpeg and ffprobe as child processes and turns their output into paths, maps and lists for
// the tests. The commands go through run; probe and probe_frames send ffprobe's output to a file
// beside the media, read it back and delete it. make_flv keeps its finished files in dir(), so
// later calls and later runs reuse them. Failures come back as empty results, which callers have
// to check.
std::string dir()
{
	static const std::string d = [] {
		char buf[4096];
		std::string base = getcwd(buf, sizeof(buf)) ? buf : ".";
		std::string p = base + "/rtmp-fixtures";
		mkdir(p.c_str(), 0755);
		return p;
	}();
	return d;
}

bool run(const std::vector<std::string> &args, const std::string &out_file)
{
	peer::Options options;
	options.timeout_ms = 120000;
	options.stdout_path = out_file;
	return peer::run(args, options).ok();
}

std::string make_flv(const std::string &name, int seconds, const std::string &size,
		     const std::vector<std::string> &extra)
{
	std::string path = dir() + "/" + name;
	struct stat st;
	// Only the name is compared: a call with other options but the same name gets the old file, so
	// changed options need a new name.
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	// ffmpeg writes under a temporary name and the file is renamed only on success, so an
	// interrupted run cannot leave a partial file that the check above would accept.
	std::string tmp = path + ".part.flv";
	std::string dur = std::to_string(seconds);
	std::vector<std::string> args = {"ffmpeg",
					 "-nostdin",
					 "-v",
					 "error",
					 "-y",
					 "-f",
					 "lavfi",
					 "-i",
					 "testsrc=duration=" + dur + ":size=" + size + ":rate=25",
					 "-f",
					 "lavfi",
					 "-i",
					 "sine=duration=" + dur,
					 "-c:v",
					 "libx264",
					 "-preset",
					 "veryfast",
					 "-c:a",
					 "aac",
					 "-f",
					 "flv"};
	// ffmpeg applies options to the output that follows them, so extra has to come before the file
	// name.
	args.insert(args.end(), extra.begin(), extra.end());
	args.push_back(tmp);
	if (!run(args) || rename(tmp.c_str(), path.c_str()) != 0) {
		unlink(tmp.c_str());
		return "";
	}
	return path;
}

std::multimap<std::string, std::string> probe(const std::string &file, const std::string &entries)
{
	std::string out = file + ".probe.txt";
	std::multimap<std::string, std::string> result;
	if (!run({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1", file},
		 out))
		return result;
	std::istringstream in(read_file(out));
	unlink(out.c_str());
	std::string line;
	while (std::getline(in, line)) {
		// Splits at the first equals sign, so a value may contain more of them.
		size_t eq = line.find('=');
		if (eq != std::string::npos)
			result.emplace(line.substr(0, eq), line.substr(eq + 1));
	}
	return result;
}

std::vector<std::string> probe_frames(const std::string &file)
{
	std::string out = file + ".frames.txt";
	std::vector<std::string> result;
	if (!run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
		  "stream=codec_name,nb_read_frames", "-of", "csv=p=0", file},
		 out))
		return result;
	std::istringstream in(read_file(out));
	unlink(out.c_str());
	std::string line;
	while (std::getline(in, line)) {
		size_t comma = line.find(',');
		if (comma != std::string::npos)
			result.push_back(line.substr(0, comma) + ":" + line.substr(comma + 1));
	}
	return result;
}

std::string read_file(const std::string &file)
{
	std::ifstream in(file, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<FlvTag> read_flv_tags(const std::string &file)
{
	std::string data = read_file(file);
	std::vector<FlvTag> tags;
	// The smallest file is a 9-byte header plus the 4-byte back-pointer before the first tag.
	if (data.size() < 13 || data.compare(0, 3, "FLV") != 0)
		return tags;
	auto u8 = [&](size_t i) { return (uint32_t)(uint8_t)data[i]; };
	// Bytes 5 to 8 hold the header length, high byte first; a length of 9 puts the first tag at
	// 13.
	size_t pos = (u8(5) << 24 | u8(6) << 16 | u8(7) << 8 | u8(8)) + 4;
	while (pos + 11 <= data.size()) {
		uint32_t size = u8(pos + 1) << 16 | u8(pos + 2) << 8 | u8(pos + 3);
		// A tag whose body runs past the end is dropped, and the tags before it are kept.
		if (pos + 11 + size > data.size())
			break;
		FlvTag t;
		// The low five bits are the type; the upper bits are flags.
		t.type = (uint8_t)(u8(pos) & 0x1f);
		// The byte at offset 7 extends the 24-bit time and becomes its top byte.
		t.timestamp =
		    u8(pos + 7) << 24 | u8(pos + 4) << 16 | u8(pos + 5) << 8 | u8(pos + 6);
		t.body = data.substr(pos + 11, size);
		tags.push_back(std::move(t));
		// Skips the 11-byte tag header, the body and the 4-byte back-pointer.
		pos += 11 + size + 4;
	}
	return tags;
}

} // namespace media
