/* Start code search and the NAL unit walk of Annex-B buffers. */
#include "zub-nal.h"
#include "zub-nal-internal.h"
#include "util/darray.h"

#include <cstring>

namespace
{

/* 00 00 01 at p with one more byte after it; the caller makes sure p + 3 < end. */
inline bool start_code_at(const uint8_t *p)
{
	return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

inline const uint8_t *with_leading_zero(const uint8_t *found, const uint8_t *start)
{
	return (found > start && found[-1] == 0) ? found - 1 : found;
}

} // namespace

const uint8_t *zub_nal_find_startcode(const uint8_t *start, const uint8_t *end)
{
	if (!start || end - start < 4)
		return end;

	/* Every place a start code may begin needs three bytes of code and one after it. */
	const uint8_t *last = end - 4;
	const uint8_t *p = start;

	while (p <= last && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
		if (start_code_at(p))
			return with_leading_zero(p, start);
		p++;
	}

	/* Whole words while all four places in the word have their bytes in range; a word
	 * without a zero byte cannot hold the first byte of a start code. */
	while (p + 3 <= last) {
		uint32_t word;
		memcpy(&word, p, sizeof(word));
		if (((word - 0x01010101u) & ~word & 0x80808080u) != 0) {
			for (int i = 0; i < 4; i++) {
				if (start_code_at(p + i))
					return with_leading_zero(p + i, start);
			}
		}
		p += 4;
	}

	for (; p <= last; p++) {
		if (start_code_at(p))
			return with_leading_zero(p, start);
	}
	return end;
}

nal_walker::nal_walker(const uint8_t *data, size_t size)
    : pos(zub_nal_find_startcode(data, data + size)), end(data + size)
{
}

bool nal_walker::next(nal_unit *unit)
{
	if (pos >= end)
		return false;
	const uint8_t *p = pos;
	while (p < end && *p == 0)
		p++;
	if (p >= end) {
		pos = end;
		return false;
	}
	p++; /* the 01 */
	const uint8_t *next = zub_nal_find_startcode(p, end);
	unit->start_code = pos;
	unit->data = p;
	unit->size = static_cast<size_t>(next - p);
	pos = next;
	return true;
}

void nal_split(const uint8_t *data, size_t size, nal_part (*classify)(uint8_t header),
	       uint8_t **packet, size_t *packet_size, uint8_t **header, size_t *header_size,
	       uint8_t **sei, size_t *sei_size)
{
	DARRAY(uint8_t) parts[3];
	for (auto &part : parts)
		da_init(part);

	nal_walker walker(data, size);
	nal_unit unit;
	while (walker.next(&unit)) {
		nal_part which = unit.size ? classify(unit.data[0]) : nal_part::packet;
		const uint8_t *unit_end = unit.data + unit.size;
		da_push_back_array(parts[static_cast<int>(which)], unit.start_code,
				   static_cast<size_t>(unit_end - unit.start_code));
	}

	uint8_t **outs[3] = {packet, header, sei};
	size_t *sizes[3] = {packet_size, header_size, sei_size};
	for (int i = 0; i < 3; i++) {
		*outs[i] = parts[i].num ? parts[i].array : nullptr;
		*sizes[i] = parts[i].num;
		if (!parts[i].num)
			da_free(parts[i]);
	}
}
