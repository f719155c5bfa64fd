/* ATSC A/53 caption user data: up to 31 CEA-708 cc_data entries behind the "GA94" header,
 * as carried in an ITU-T T.35 registered user-data SEI message.  A record belongs to one
 * thread. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

#define CC_RECORD_MAX_ENTRIES 31
/* The most bytes cc_record_write puts out: 10 header bytes, 3 per entry, 1 marker. */
#define CC_RECORD_MAX_BYTES 104

struct cc_entry {
	uint8_t marker_bits : 5; /* all ones */
	uint8_t valid : 1;
	uint8_t type : 2; /* 0: CEA-608 field 1 */
	uint16_t data;    /* the code word, first byte high */
};

struct cc_record {
	int country_code;            /* 181 */
	int provider_code;           /* 49 */
	uint32_t user_identifier;    /* 0x47413934, "GA94" */
	uint8_t user_data_type_code; /* 3 */
	uint8_t process_em_data : 1; /* 0 */
	uint8_t process_cc_data : 1; /* 1 */
	uint8_t additional_data : 1; /* 0 */
	uint8_t cc_count : 5;
	uint8_t em_data; /* 0xFF */
	struct cc_entry cc_data[CC_RECORD_MAX_ENTRIES];
};

/* Sets the fixed header values and empties the entry list. */
EXPORT void cc_record_reset(struct cc_record *record);

/* Appends one entry; false (nothing changed) when the record holds 31 already. */
EXPORT bool cc_record_push(struct cc_record *record, bool valid, uint8_t type, uint16_t data);

/* Writes the record's bytes to out (room for CC_RECORD_MAX_BYTES) and returns how many. */
EXPORT size_t cc_record_write(const struct cc_record *record, uint8_t *out);

ZUB_EXTERN_C_END
