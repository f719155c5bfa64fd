/* Caption user-data records: header, entries and their byte form. */
#include "caption/cc-record.h"

#include <cstring>

// Builds a caption record in memory and turns it into bytes. Reset comes first, since push appends
// at cc_count and write emits the header fields and that many entries as they stand.
void cc_record_reset(struct cc_record *record)
{
	memset(record, 0, sizeof(*record));
	record->country_code = 181;
	record->provider_code = 49;
	record->user_identifier = 0x47413934;
	record->user_data_type_code = 3;
	record->process_em_data = 0;
	record->process_cc_data = 1;
	record->additional_data = 0;
	record->cc_count = 0;
	record->em_data = 0xFF;
}

bool cc_record_push(struct cc_record *record, bool valid, uint8_t type, uint16_t data)
{
	// cc_count has five bits, so 31 is its largest value; one more increment would wrap it to 0
	// and lose the list.
	if (record->cc_count >= CC_RECORD_MAX_ENTRIES)
		return false;
	cc_entry &entry = record->cc_data[record->cc_count++];
	entry.marker_bits = 0x1F;
	entry.valid = valid ? 1 : 0;
	entry.type = type & 3;
	entry.data = data;
	return true;
}

size_t cc_record_write(const struct cc_record *record, uint8_t *out)
{
	uint8_t *p = out;
	*p++ = static_cast<uint8_t>(record->country_code);
	*p++ = static_cast<uint8_t>(record->provider_code >> 8);
	*p++ = static_cast<uint8_t>(record->provider_code);
	// Shifting puts the high byte first on any host: 47 41 39 34.
	for (int shift = 24; shift >= 0; shift -= 8)
		*p++ = static_cast<uint8_t>(record->user_identifier >> shift);
	*p++ = record->user_data_type_code;
	*p++ = static_cast<uint8_t>(record->process_em_data << 7 | record->process_cc_data << 6 |
				    record->additional_data << 5 | record->cc_count);
	*p++ = record->em_data;
	for (unsigned i = 0; i < record->cc_count; i++) {
		// A valid entry of type 0 starts with 0xF8 | 4 = 0xFC, an invalid one with 0xF8.
		const cc_entry &entry = record->cc_data[i];
		*p++ = static_cast<uint8_t>(entry.marker_bits << 3 | entry.valid << 2 | entry.type);
		*p++ = static_cast<uint8_t>(entry.data >> 8);
		*p++ = static_cast<uint8_t>(entry.data);
	}
	*p++ = 0xFF;
	return static_cast<size_t>(p - out);
}
