/* HEVC Annex-B helpers: keyframes and the header split. */
#include "zub-hevc.h"
#include "zub-nal-internal.h"

namespace
{

// Sorts HEVC units by the six-bit type in their first header byte. The keyframe test takes its
// answer from the first unit of type 23 or lower, while the header split passes classify_hevc to
// nal_split, which calls it for each non-empty unit.
constexpr int HEVC_LAST_VCL = 23;
constexpr int HEVC_FIRST_IRAP = 16;
constexpr int HEVC_VPS = 32;
constexpr int HEVC_SPS = 33;
constexpr int HEVC_PPS = 34;
constexpr int HEVC_PREFIX_SEI = 39;
constexpr int HEVC_SUFFIX_SEI = 40;

inline int hevc_type(uint8_t header)
{
	// Bits 1 to 6 hold the type: 0x40 gives 32, a VPS, and 0x26 gives 19.
	return (header & 0x7E) >> 1;
}

nal_part classify_hevc(uint8_t header)
{
	int type = hevc_type(header);
	if (type == HEVC_VPS || type == HEVC_SPS || type == HEVC_PPS)
		return nal_part::header;
	if (type == HEVC_PREFIX_SEI || type == HEVC_SUFFIX_SEI)
		return nal_part::sei;
	return nal_part::packet;
}

} // namespace

bool zub_hevc_keyframe(const uint8_t *data, size_t size)
{
	nal_walker walker(data, size);
	nal_unit unit;
	while (walker.next(&unit)) {
		if (!unit.size)
			continue;
		int type = hevc_type(unit.data[0]);
		// Parameter sets and SEI (32 and up) are passed over; the first slice decides, so type 19
		// returns true and type 1 returns false.
		if (type <= HEVC_LAST_VCL)
			return type >= HEVC_FIRST_IRAP;
	}
	return false;
}

void zub_extract_hevc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data,
			      size_t *new_packet_size, uint8_t **header_data, size_t *header_size,
			      uint8_t **sei_data, size_t *sei_size)
{
	nal_split(packet, size, classify_hevc, new_packet_data, new_packet_size, header_data,
		  header_size, sei_data, sei_size);
}
