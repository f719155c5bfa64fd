/* The studio SEI unit and its provider. */
#include "studio-sei.h"

#include "text-helpers.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{

const char kStudioSeiId[] = "tavia9a427d1tzub";
constexpr size_t kStudioSeiIdSize = 16;
/* The identifier and the 16-bit text length in front of the text. */
constexpr size_t kPayloadOverhead = kStudioSeiIdSize + 2;

const StudioSeiState kState;
uint8_t unit_buffer[4096];

} // namespace

std::string StudioSeiText(const StudioSeiState &state, int64_t time_ms)
{
	char text[2048];
	snprintf(text, sizeof(text),
		 "{\"mid\":\"%u\",\"ts\":\"%" PRId64 "\",\"w\":\"%d\",\"h\":\"%d\" }", state.mid,
		 time_ms, state.width, state.height);
	return text;
}

size_t BuildStudioSeiUnit(const std::string &text, uint8_t *out, size_t capacity)
{
	memset(out, 0, capacity);
	const size_t length = text.size();
	const size_t payload = length + kPayloadOverhead;
	/* Start code, header, type, size bytes, payload and at most two trailing bytes. */
	if (length > 0xFFFF || 4 + 2 + payload / 255 + 1 + payload + 2 > capacity)
		return 0;

	size_t n = 0;
	const uint8_t head[] = {0x00, 0x00, 0x00, 0x01, 0x06, 0x05};
	memcpy(out, head, sizeof(head));
	n += sizeof(head);
	size_t rest = payload;
	for (; rest >= 255; rest -= 255)
		out[n++] = 0xFF;
	out[n++] = static_cast<uint8_t>(rest);
	memcpy(out + n, kStudioSeiId, kStudioSeiIdSize);
	n += kStudioSeiIdSize;
	out[n++] = static_cast<uint8_t>(length >> 8);
	out[n++] = static_cast<uint8_t>(length & 0xFF);
	memcpy(out + n, text.data(), length);
	n += length;

	/* From the header byte on, the unit keeps an even length. */
	const size_t written = n - 4;
	if (written % 2 == 0)
		out[n++] = 0x00;
	out[n++] = 0x80;
	return n;
}

int GetStudioSeiData(uint8_t **data, uint32_t *size)
{
	*size = 0;
	const size_t n = BuildStudioSeiUnit(StudioSeiText(kState, GetLocalTimeMs()), unit_buffer,
					    sizeof(unit_buffer));
	*data = unit_buffer;
	*size = static_cast<uint32_t>(n);
	return 0;
}
