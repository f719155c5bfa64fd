/* H.264 Annex-B helpers: keyframes, header split, configuration record, length-prefixed
 * packets. */
#include "zub-avc.h"
#include "zub-nal.h"
#include "zub-nal-internal.h"
#include "zub-encoder-packet-internal.h"
#include "util/bmem.h"

#include <cstring>

namespace
{

// Turns H.264 data with start codes into the length-prefixed form and sorts NAL units by the type
// in their first byte. Splitting is left to nal_walker and nal_split, with the type rules supplied
// here. The configuration record and the packet rewrite both work out the exact output size first,
// then fill a new buffer through a moving pointer.
constexpr int AVC_SLICE = 1;
constexpr int AVC_SLICE_IDR = 5;
constexpr int AVC_SEI = 6;
constexpr int AVC_SPS = 7;
constexpr int AVC_PPS = 8;

inline int avc_type(uint8_t header)
{
	// The low five bits hold the type: 0x65 gives 5, 0x67 gives 7 and 0x41 gives 1.
	return header & 0x1F;
}

inline bool is_slice(int type)
{
	return type == AVC_SLICE || type == AVC_SLICE_IDR;
}

nal_part classify_avc(uint8_t header)
{
	int type = avc_type(header);
	if (type == AVC_SPS || type == AVC_PPS)
		return nal_part::header;
	if (type == AVC_SEI)
		return nal_part::sei;
	// Anything not named above, slices and delimiters alike, stays with the packet.
	return nal_part::packet;
}

inline uint8_t *put_be16(uint8_t *out, size_t value)
{
	// Higher bits are dropped silently, so the caller must keep the value within 0xFFFF.
	out[0] = static_cast<uint8_t>(value >> 8);
	out[1] = static_cast<uint8_t>(value);
	return out + 2;
}

inline uint8_t *put_be32(uint8_t *out, size_t value)
{
	out[0] = static_cast<uint8_t>(value >> 24);
	out[1] = static_cast<uint8_t>(value >> 16);
	out[2] = static_cast<uint8_t>(value >> 8);
	out[3] = static_cast<uint8_t>(value);
	return out + 4;
}

bool has_start_code_prefix(const uint8_t *data, size_t size)
{
	if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1)
		return true;
	return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

} // namespace

const uint8_t *zub_avc_find_startcode(const uint8_t *start, const uint8_t *end)
{
	return zub_nal_find_startcode(start, end);
}

bool zub_avc_keyframe(const uint8_t *data, size_t size)
{
	nal_walker walker(data, size);
	nal_unit unit;
	while (walker.next(&unit)) {
		if (!unit.size)
			continue;
		int type = avc_type(unit.data[0]);
		// The first slice decides; parameter sets and SEI units ahead of it are skipped.
		if (is_slice(type))
			return type == AVC_SLICE_IDR;
	}
	return false;
}

void zub_extract_avc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data,
			     size_t *new_packet_size, uint8_t **header_data, size_t *header_size,
			     uint8_t **sei_data, size_t *sei_size)
{
	nal_split(packet, size, classify_avc, new_packet_data, new_packet_size, header_data,
		  header_size, sei_data, sei_size);
}

size_t zub_parse_avc_header(uint8_t **header, const uint8_t *data, size_t size)
{
	// On a return of 0, *header is left untouched, so callers must go by the size.
	if (size < 7)
		return 0;

	// Data without a start code is passed on as a plain copy, so the caller owns a new buffer in
	// both cases.
	if (!has_start_code_prefix(data, size)) {
		*header = static_cast<uint8_t *>(bmemdup(data, size));
		return size;
	}

	nal_unit sps = {}, pps = {};
	nal_walker walker(data, size);
	nal_unit unit;
	while (walker.next(&unit)) {
		if (!unit.size)
			continue;
		int type = avc_type(unit.data[0]);
		// If a set occurs more than once, the last one is used. The units still point into data.
		if (type == AVC_SPS)
			sps = unit;
		else if (type == AVC_PPS)
			pps = unit;
	}

	/* Lengths above 16 bits would be cut in the record's length fields, leaving a
	 * record that points past its own end. */
	if (!sps.data || !pps.data || sps.size < 4 || sps.size > 0xFFFF || pps.size > 0xFFFF)
		return 0;

	// An SPS of 25 bytes and a PPS of 4 make 6 + 2 + 25 + 1 + 2 + 4 = 40.
	size_t record_size = 6 + 2 + sps.size + 1 + 2 + pps.size;
	uint8_t *out = static_cast<uint8_t *>(bmalloc(record_size));
	uint8_t *p = out;
	*p++ = 0x01;
	memcpy(p, sps.data + 1, 3); /* profile, compatibility flags, level */
	p += 3;
	*p++ = 0xFF; /* 4-byte length fields */
	*p++ = 0xE1; /* one SPS */
	p = put_be16(p, sps.size);
	memcpy(p, sps.data, sps.size);
	p += sps.size;
	*p++ = 0x01; /* one PPS */
	p = put_be16(p, pps.size);
	memcpy(p, pps.data, pps.size);

	*header = out;
	return record_size;
}

void zub_parse_avc_packet(struct encoder_packet *avc_packet, const struct encoder_packet *src)
{
	*avc_packet = *src;

	// This pass must count just what the second one writes, including 4 bytes for an empty unit,
	// or the buffer would not fit.
	size_t total = 0;
	nal_walker sizing(src->data, src->size);
	nal_unit unit;
	while (sizing.next(&unit))
		total += 4 + unit.size;

	uint8_t *data = packet_buffer_new(total);
	uint8_t *p = data;
	nal_walker walker(src->data, src->size);
	while (walker.next(&unit)) {
		p = put_be32(p, unit.size);
		if (unit.size) {
			memcpy(p, unit.data, unit.size);
			p += unit.size;
			int type = avc_type(unit.data[0]);
			if (is_slice(type)) {
				// With several slices the last one sets both fields; with none, the values copied
				// from src remain.
				avc_packet->keyframe = type == AVC_SLICE_IDR;
				// The bits above the type give the priority: 0x65 gives 3 and 0x41 gives 2.
				avc_packet->priority = unit.data[0] >> 5;
			}
		}
	}

	avc_packet->data = data;
	avc_packet->size = total;
	avc_packet->drop_level = avc_packet->priority;
}
