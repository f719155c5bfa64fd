/* HEVC Annex-B helpers for outputs: keyframe test and splitting parameter sets and SEI out
 * of a packet.  Pure functions over byte ranges; any thread.
 *
 * NAL type = (first header byte & 0x7E) >> 1.  Types used: 0-23 coded slices, of which
 * 16-23 are random-access pictures; 32 VPS, 33 SPS, 34 PPS, 39 prefix SEI, 40 suffix SEI. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Whether the first coded slice unit (type 0-23) of the buffer is a random-access picture
 * (type 16-23); false when the buffer has no slice. */
EXPORT bool zub_hevc_keyframe(const uint8_t *data, size_t size);

/* Splits a packet's units, each kept with its start code and in order, into three new
 * buffers: VPS, SPS and PPS into the header buffer, prefix and suffix SEI into the SEI
 * buffer, everything else into the packet buffer.  Each buffer is the caller's, freed
 * with bfree; an empty one comes back as null with size 0.  All six outputs must be valid
 * pointers. */
EXPORT void zub_extract_hevc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data,
				     size_t *new_packet_size, uint8_t **header_data,
				     size_t *header_size, uint8_t **sei_data, size_t *sei_size);

ZUB_EXTERN_C_END
