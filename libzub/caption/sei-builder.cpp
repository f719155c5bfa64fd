/* SEI payload lists, caption payloads from code words and grids, and the SEI NAL unit. */
#include "caption/sei-builder.h"
#include "caption/cc608.h"

#include <cstdlib>
#include <cstring>

namespace
{

/* Room for any caption record. */
constexpr size_t CAPTION_PAYLOAD_ROOM = 255;

void push_control(sei_builder *list, cc_record *record, uint16_t command)
{
	sei_builder_push_608(list, record, cc608_control(command, 0));
}

/* Writes type or size bytes: 0xFF for every full 255, then the remainder. */
template <typename Put> void put_ff_coded(size_t value, Put put)
{
	for (; value >= 255; value -= 255)
		put(0xFF);
	put(static_cast<uint8_t>(value));
}

/* Appends bytes to a NAL unit's body, inserting 0x03 wherever two zero bytes would be
 * followed by a byte 0x00-0x03, so no start code can appear inside the unit. */
struct escaped_writer {
	uint8_t *out;
	int zeros = 0;

	void put(uint8_t byte)
	{
		if (zeros >= 2 && byte <= 3) {
			*out++ = 3;
			zeros = 0;
		}
		*out++ = byte;
		zeros = byte == 0 ? zeros + 1 : 0;
	}
};

/* Bytes of a payload's type, size and data before emulation prevention. */
size_t payload_body_size(const sei_payload *payload)
{
	return static_cast<size_t>(payload->type) / 255 + 1 + payload->size / 255 + 1 +
	       payload->size;
}

} // namespace

void sei_builder_reset(struct sei_builder *list)
{
	list->head = nullptr;
	list->tail = nullptr;
}

void sei_builder_clear(struct sei_builder *list)
{
	sei_payload *payload = list->head;
	while (payload) {
		sei_payload *next = payload->next;
		free(payload);
		payload = next;
	}
	sei_builder_reset(list);
}

struct sei_payload *sei_payload_new(int type, const uint8_t *bytes, size_t size)
{
	if (type < 0)
		return nullptr;
	/* The bytes follow the record in the same block. */
	sei_payload *payload = static_cast<sei_payload *>(malloc(sizeof(sei_payload) + size));
	if (!payload)
		return nullptr;
	payload->size = size;
	payload->type = type;
	payload->data = reinterpret_cast<uint8_t *>(payload + 1);
	payload->next = nullptr;
	if (bytes)
		memcpy(payload->data, bytes, size);
	else
		memset(payload->data, 0, size);
	return payload;
}

void sei_builder_add(struct sei_builder *list, struct sei_payload *payload)
{
	if (!payload)
		return;
	payload->next = nullptr;
	if (list->tail)
		list->tail->next = payload;
	else
		list->head = payload;
	list->tail = payload;
}

void sei_builder_flush_record(struct sei_builder *list, struct cc_record *record)
{
	sei_payload *payload =
	    sei_payload_new(SEI_TYPE_USER_DATA_REGISTERED_ITU_T_T35, nullptr, CAPTION_PAYLOAD_ROOM);
	if (payload) {
		payload->size = cc_record_write(record, payload->data);
		sei_builder_add(list, payload);
	}
	cc_record_reset(record);
}

void sei_builder_push_608(struct sei_builder *list, struct cc_record *record, uint16_t code)
{
	if (code == 0) {
		push_control(list, record, CC608_END_OF_CAPTION);
		push_control(list, record, CC608_END_OF_CAPTION);
		sei_builder_flush_record(list, record);
		return;
	}
	if (record->cc_count >= CC_RECORD_MAX_ENTRIES)
		sei_builder_flush_record(list, record);
	if (record->cc_count == 0) {
		uint16_t resume = cc608_control(CC608_RESUME_CAPTION_LOADING, 0);
		cc_record_push(record, true, 0, resume);
		cc_record_push(record, true, 0, resume);
	}
	cc_record_push(record, true, 0, code);
}

void sei_builder_from_grid(struct sei_builder *list, const struct caption_grid *grid)
{
	cc_record record;
	cc_record_reset(&record);
	cc_record_push(&record, true, 0, cc608_control(CC608_ERASE_NON_DISPLAYED, 0));
	cc_record_push(&record, true, 0, cc608_control(CC608_RESUME_CAPTION_LOADING, 0));

	const uint16_t space = cc608_from_char(" ", 0);

	for (int row = 0; row < CAPTION_GRID_ROWS; row++) {
		const caption_cell *cells = grid->displayed[row];
		int c = 0;
		while (c < CAPTION_GRID_COLUMNS && !cells[c].ch[0])
			c++;
		if (c == CAPTION_GRID_COLUMNS)
			continue;

		int style;
		bool underline;
		if (c > 0 || (cells[c].style == CC608_STYLE_WHITE && !cells[c].underline)) {
			sei_builder_push_608(list, &record, cc608_pac_column(row, c, 0, false));
			if (c % 4)
				push_control(list, &record, CC608_TAB_OFFSET_1 + c % 4 - 1);
			style = CC608_STYLE_WHITE;
			underline = false;
		} else {
			style = cells[c].style;
			underline = cells[c].underline;
			sei_builder_push_608(list, &record,
					     cc608_pac_style(row, 0, style, underline));
		}

		/* A basic character waits here for a second one to share its word. */
		uint16_t held = 0;
		for (; c < CAPTION_GRID_COLUMNS && cells[c].ch[0]; c++) {
			const caption_cell &cell = cells[c];
			uint16_t code = cc608_from_char(cell.ch, 0);

			if (cell.style != style || cell.underline != underline) {
				/* The held character belongs before the style change. */
				if (held) {
					sei_builder_push_608(list, &record, held);
					held = 0;
				}
				style = cell.style;
				underline = cell.underline;
				sei_builder_push_608(list, &record,
						     cc608_midrow(0, style, underline));
			}
			if (!code)
				continue;

			if (held) {
				if (cc608_is_basic(code)) {
					sei_builder_push_608(list, &record,
							     cc608_pair_basic(held, code));
				} else if (cc608_is_extended(code)) {
					sei_builder_push_608(list, &record,
							     cc608_pair_basic(held, space));
					sei_builder_push_608(list, &record, code);
				} else {
					sei_builder_push_608(list, &record, held);
					sei_builder_push_608(list, &record, code);
				}
				held = 0;
			} else if (cc608_is_extended(code)) {
				/* An extended character replaces the one before it on screen. */
				sei_builder_push_608(list, &record, space);
				sei_builder_push_608(list, &record, code);
			} else if (cc608_is_basic(code)) {
				held = code;
			} else {
				sei_builder_push_608(list, &record, code);
			}

			/* Decoders drop a control-like pair sent twice in a row. */
			if (cc608_is_special(code))
				push_control(list, &record, CC608_RESUME_CAPTION_LOADING);
		}
		if (held)
			sei_builder_push_608(list, &record, held);
	}

	sei_builder_push_608(list, &record, 0);
}

size_t sei_builder_size_bound(const struct sei_builder *list)
{
	if (!list->head)
		return 0;
	/* Emulation prevention adds at most one byte per two bytes it passes (an all-zero
	 * payload gets 00 00 03 00 00 03 ...), so allow half as much again. */
	size_t body = 0;
	for (const sei_payload *p = list->head; p; p = p->next)
		body += payload_body_size(p);
	return 2 + body + body / 2;
}

size_t sei_builder_write(const struct sei_builder *list, uint8_t *out)
{
	if (!list->head)
		return 0;
	for (const sei_payload *p = list->head; p; p = p->next) {
		if (p->size == 0)
			return 0;
	}

	out[0] = 0x06;
	escaped_writer writer{out + 1};
	auto put = [&writer](uint8_t byte) { writer.put(byte); };
	for (const sei_payload *p = list->head; p; p = p->next) {
		put_ff_coded(static_cast<size_t>(p->type), put);
		put_ff_coded(p->size, put);
		for (size_t i = 0; i < p->size; i++)
			writer.put(p->data[i]);
	}
	*writer.out++ = 0x80;
	return static_cast<size_t>(writer.out - out);
}
