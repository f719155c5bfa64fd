/* A PNG that decodes to a huge picture but is small on disk and quick to make: side x side
 * pixels of one grey, RGB, 8 bits a sample, never held whole.  A 16384 x 16384 one is
 * about 0.8 MB and decodes to 1 GiB.  Link zlib. */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace huge_png
{

inline void Be32(std::string &out, uint32_t v)
{
	for (int shift : {24, 16, 8, 0})
		out += (char)(v >> shift);
}

inline void Chunk(std::string &png, const char *type, const std::string &data)
{
	Be32(png, (uint32_t)data.size());
	const std::string body = std::string(type, 4) + data;
	png += body;
	Be32(png, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

/* The PNG file's bytes for a side that is a multiple of 256 (empty otherwise, or when
 * zlib fails).  One band of 256 rows is deflated once, ending in a full flush so that it
 * refers to nothing before it, and repeated: the picture costs what one band costs. */
inline std::string Make(uint32_t side)
{
	const uint32_t band = 256;
	if (side == 0 || side % band)
		return std::string();
	std::string ihdr;
	Be32(ihdr, side);
	Be32(ihdr, side);
	ihdr += std::string("\x08\x02\x00\x00\x00", 5);

	std::vector<unsigned char> rows;
	for (uint32_t y = 0; y < band; ++y) {
		rows.push_back(0); /* filter: none */
		rows.insert(rows.end(), size_t(side) * 3, 0x80);
	}
	z_stream z{};
	if (deflateInit(&z, 9) != Z_OK)
		return std::string();
	std::vector<unsigned char> out(deflateBound(&z, (uLong)rows.size()) + 64);
	z.next_in = rows.data();
	z.avail_in = (uInt)rows.size();
	z.next_out = out.data();
	z.avail_out = (uInt)out.size();
	const int rc = deflate(&z, Z_FULL_FLUSH);
	const size_t made = out.size() - z.avail_out;
	deflateEnd(&z);
	if (rc != Z_OK || z.avail_in != 0 || made < 2)
		return std::string();

	/* The zlib header, the band's blocks once per band, an empty final block, and the
	 * checksum of all the rows. */
	const std::string blocks((const char *)out.data() + 2, made - 2);
	std::string idat((const char *)out.data(), 2);
	const uLong bandSum = adler32(adler32(0, nullptr, 0), rows.data(), (uInt)rows.size());
	uLong sum = adler32(0, nullptr, 0);
	for (uint32_t b = 0; b < side / band; ++b) {
		idat += blocks;
		sum = adler32_combine(sum, bandSum, (z_off_t)rows.size());
	}
	idat += std::string("\x03\x00", 2);
	Be32(idat, (uint32_t)sum);

	std::string png("\x89PNG\r\n\x1a\n", 8);
	Chunk(png, "IHDR", ihdr);
	Chunk(png, "IDAT", idat);
	Chunk(png, "IEND", std::string());
	return png;
}

} // namespace huge_png
