// Shared pieces of the stream-outputs tests: temporary files and FLV readers.
#include "stream-outputs-test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

// Gives the stream-output tests their file handling and their view of a recording. TempPath
// reserves a unique name and removes the file afterwards, read_file loads it whole, parse_tags
// cuts those bytes into tags, and meta_entries decodes the data of one script tag. The pieces
// share no state, so each result depends on its argument and the file behind it.
TempPath::TempPath(const char *suffix)
{
	std::string pattern = std::string("/tmp/tavi-flv-XXXXXX") + suffix;
	std::vector<char> buf(pattern.begin(), pattern.end());
	buf.push_back('\0');
	const int fd = mkstemps(buf.data(), (int)strlen(suffix));
	if (fd >= 0)
		close(fd);
	path_ = buf.data();
}

TempPath::~TempPath()
{
	unlink(path_.c_str());
}

std::vector<uint8_t> read_file(const char *path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<FlvTag> parse_tags(const std::vector<uint8_t> &file)
{
	std::vector<FlvTag> tags;
	size_t pos = 13;
	while (pos + 11 <= file.size()) {
		const uint32_t size =
		    (uint32_t)file[pos + 1] << 16 | (uint32_t)file[pos + 2] << 8 | file[pos + 3];
		// Header, payload and the 4 bytes after it must all fit: a payload of 5 needs 20 bytes
		// from pos, otherwise assign would read past the end.
		if (pos + 11 + size + 4 > file.size())
			break;
		uint32_t time = (uint32_t)file[pos + 4] << 16 | (uint32_t)file[pos + 5] << 8 |
				file[pos + 6] | (uint32_t)file[pos + 7] << 24;
		// Bit 30 is copied into bit 31, so 0x7FFFFFFF becomes 0xFFFFFFFF and reads as -1.
		if (time & 0x40000000)
			time |= 0x80000000;
		FlvTag tag;
		tag.type = file[pos];
		tag.time = (int32_t)time;
		tag.data.assign(file.begin() + (long)pos + 11,
				file.begin() + (long)(pos + 11 + size));
		tags.push_back(std::move(tag));
		pos += 11 + size + 4;
	}
	return tags;
}

std::vector<std::pair<std::string, double>> meta_entries(const std::vector<uint8_t> &data)
{
	std::vector<std::pair<std::string, double>> entries;
	/* "@setDataFrame" (16 bytes), "onMetaData" (13), marker and count (5). */
	const size_t start = 16 + 13 + 5;
	// The size test must come first, because index 29 (16 + 13) exists only in long enough data.
	if (data.size() < start || data[29] != AMF_ECMA_ARRAY)
		return entries;
	AMFObj obj = {};
	const int used = AMF_DecodeObject(&obj, (const char *)data.data() + start,
					  (int)(data.size() - start), true);
	if (used >= 0) {
		for (int i = 0; i < obj.count; i++) {
			const AMFProp &p = obj.props[i];
			const double value = p.type == AMF_STRING ? NAN : p.u.number;
			entries.emplace_back(std::string(p.name.ptr, (size_t)p.name.len), value);
		}
	}
	AMF_Clear(&obj);
	return entries;
}
