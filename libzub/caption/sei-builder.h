/* SEI NAL units for H.264: an ordered list of SEI payloads, caption payloads made from
 * CEA-608 code words or a caption grid, and the NAL unit's byte form with emulation
 * prevention.
 *
 * Payloads and the buffer a NAL unit is written into come from the C heap (malloc/free),
 * not the core's counted allocator.  A list belongs to one thread (the sending output's). */
#pragma once

#include "util/c99defs.h"
#include "caption/caption-grid.h"
#include "caption/cc-record.h"

ZUB_EXTERN_C_BEGIN

/* SEI payload type of ITU-T T.35 registered user data (caption user data). */
#define SEI_TYPE_USER_DATA_REGISTERED_ITU_T_T35 4

struct sei_payload {
	size_t size; /* bytes in use at data */
	int type;    /* SEI payload type */
	uint8_t *data;
	struct sei_payload *next;
};

struct sei_builder {
	struct sei_payload *head;
	struct sei_payload *tail;
};

/* Empties the list without freeing anything (for a new, uninitialised list). */
EXPORT void sei_builder_reset(struct sei_builder *list);

/* Frees every payload and empties the list. */
EXPORT void sei_builder_clear(struct sei_builder *list);

/* A new payload of the given type holding a copy of size bytes (zero-filled when bytes is
 * null), not yet in any list; null for a negative type or when memory runs out. */
EXPORT struct sei_payload *sei_payload_new(int type, const uint8_t *bytes, size_t size);

/* Appends a payload at the tail; the list owns it from then on.  Null is ignored. */
EXPORT void sei_builder_add(struct sei_builder *list, struct sei_payload *payload);

/* Adds one code word to the caption record, appending the record to the list as a payload
 * whenever it is full.  A record that starts empty first gets resume caption loading
 * twice.  Code 0 finishes: end of caption twice, then the record is appended. */
EXPORT void sei_builder_push_608(struct sei_builder *list, struct cc_record *record, uint16_t code);

/* Appends the record as a caption payload (type 4) and resets it. */
EXPORT void sei_builder_flush_record(struct sei_builder *list, struct cc_record *record);

/* Appends the caption payloads that load the grid's displayed text for pop-on display:
 * erase, resume loading, then per row a preamble and the row's characters up to its first
 * empty cell, then end of caption. */
EXPORT void sei_builder_from_grid(struct sei_builder *list, const struct caption_grid *grid);

/* Bytes that sei_builder_write may need for the list: room for every payload with the
 * most emulation prevention bytes the list could take.  0 for an empty list. */
EXPORT size_t sei_builder_size_bound(const struct sei_builder *list);

/* Writes the list as one SEI NAL unit (header byte 0x06, each payload's type and size
 * bytes and bytes, stop bit 0x80; emulation prevention over everything after the header
 * byte) to out, which has room for sei_builder_size_bound bytes.  Returns the bytes
 * written; 0, with nothing written, for an empty list or one holding an empty payload.
 * The start code is not written. */
EXPORT size_t sei_builder_write(const struct sei_builder *list, uint8_t *out);

ZUB_EXTERN_C_END
