/* The magic cookie parser: ES descriptor (3), decoder config (4), decoder specific info
 * (5).  The cookie comes from outside the program, so nothing is read past its end. */
#include "ca-cookie.h"

namespace
{

constexpr uint8_t es_descriptor_tag = 3;
constexpr uint8_t decoder_config_tag = 4;
constexpr uint8_t decoder_specific_tag = 5;

struct reader {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool skip(size_t n)
	{
		if (n > size - pos)
			return false;
		pos += n;
		return true;
	}

	/* A tag and its length: up to four bytes of seven bits, the high bit saying that
	 * another follows. */
	bool descriptor(uint8_t *tag, size_t *length)
	{
		if (pos >= size)
			return false;
		*tag = data[pos++];
		*length = 0;
		for (int i = 0; i < 4; i++) {
			if (pos >= size)
				return false;
			const uint8_t b = data[pos++];
			*length = (*length << 7) | (b & 0x7f);
			if (!(b & 0x80))
				return true;
		}
		return false;
	}
};

} // namespace

bool ca_cookie_specific_info(const uint8_t *data, size_t size, std::vector<uint8_t> &asc)
{
	asc.clear();
	if (!data)
		return false;
	reader r{data, size};
	uint8_t tag;
	size_t length;
	if (!r.descriptor(&tag, &length) || !r.skip(2))
		return false;
	if (tag == es_descriptor_tag && !r.skip(1))
		return false;
	if (!r.descriptor(&tag, &length))
		return false;
	/* object type, stream type, buffer size (3), maximum and average bitrate (4 each) */
	if (tag == decoder_config_tag && !r.skip(1 + 1 + 3 + 4 + 4))
		return false;
	if (!r.descriptor(&tag, &length) || tag != decoder_specific_tag)
		return false;
	if (length > size - r.pos)
		return false;
	asc.assign(data + r.pos, data + r.pos + length);
	return !asc.empty();
}
