/* H.264 Annex-B helpers for outputs: keyframe test, splitting parameter sets and SEI out
 * of a packet, the decoder configuration record, and conversion to length-prefixed NAL
 * units.  Pure functions over byte ranges; any thread.
 *
 * NAL header byte: type = byte & 0x1F, nal_ref_idc = byte >> 5.  Types used: 1 non-IDR
 * slice, 5 IDR slice, 6 SEI, 7 SPS, 8 PPS. */
#pragma once

#include "util/c99defs.h"
#include "zub-encoder-packet.h"

ZUB_EXTERN_C_BEGIN

/* zub_nal_find_startcode under its H.264 name. */
EXPORT const uint8_t *zub_avc_find_startcode(const uint8_t *start, const uint8_t *end);

/* Whether the first slice unit (type 1 or 5) of the buffer is an IDR slice; false when
 * the buffer has no slice. */
EXPORT bool zub_avc_keyframe(const uint8_t *data, size_t size);

/* Splits a packet's units, each kept with its start code and in order, into three new
 * buffers: SPS and PPS into the header buffer, SEI into the SEI buffer, everything else
 * into the packet buffer.  Each buffer is the caller's, freed with bfree; an empty one
 * comes back as null with size 0.  All six outputs must be valid pointers. */
EXPORT void zub_extract_avc_headers(const uint8_t *packet, size_t size, uint8_t **new_packet_data,
				    size_t *new_packet_size, uint8_t **header_data,
				    size_t *header_size, uint8_t **sei_data, size_t *sei_size);

/* Makes the decoder configuration record (ISO/IEC 14496-15, 4-byte lengths, one SPS and
 * one PPS) from the last SPS and last PPS of an Annex-B buffer, into a new buffer at
 * *header (the caller's, freed with bfree).  Data that does not begin with a start code
 * is taken to be a configuration record already and copied.  Returns the record's size,
 * or 0 with *header untouched when size is below 7, SPS or PPS is missing, the SPS is
 * shorter than 4 bytes, or either does not fit its 16-bit length field. */
EXPORT size_t zub_parse_avc_header(uint8_t **header, const uint8_t *data, size_t size);

/* Makes *avc_packet a copy of *src whose data is a new shared packet buffer holding src's
 * units as 32-bit big-endian length plus bytes (start codes removed).  The last slice
 * unit sets keyframe (IDR or not) and priority (its nal_ref_idc); without slices src's
 * values stay.  drop_level = priority.  The caller releases the new packet with
 * zub_encoder_packet_release; src is not changed. */
EXPORT void zub_parse_avc_packet(struct encoder_packet *avc_packet,
				 const struct encoder_packet *src);

ZUB_EXTERN_C_END
