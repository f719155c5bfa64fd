// Closed captions of an output: caption text and CEA-608 caption bytes queued by the host
// or a source, and their insertion into video packets as SEI NAL units on the way out.
#include "zub-output-internal.h"
#include "zub-encoder-packet-internal.h"
#include "zub-nal-internal.h"
#include "zub-source-frame.h"
#include "caption/sei-builder.h"

#include <cstring>
#include <memory>

namespace
{

bool odd_parity(uint8_t byte)
{
	return __builtin_parity(byte) == 1;
}

/* A triplet carries a usable CEA-608 pair: field 1 data (low two bits 0), neither padding
 * nor empty, both bytes with odd parity. */
bool usable_triplet(const uint8_t triplet[3])
{
	if (triplet[0] & 0x3)
		return false;
	const uint16_t pair = (uint16_t)(triplet[1] << 8 | triplet[2]);
	return pair != 0x8080 && pair != 0 && odd_parity(triplet[1]) && odd_parity(triplet[2]);
}

/* Takes triplets from the buffer until the record is full; what is left waits for the
 * next video packet. */
void fill_record_from_data(zub_output_t *output, struct cc_record *record)
{
	cc_record_reset(record);
	while (output->caption_data.size >= 3 && record->cc_count < CC_RECORD_MAX_ENTRIES) {
		uint8_t triplet[3];
		circular_buffer_pop_front(&output->caption_data, triplet, sizeof(triplet));
		if (usable_triplet(triplet))
			cc_record_push(record, true, triplet[0] & 0x3,
				       (uint16_t)(triplet[1] << 8 | triplet[2]));
	}
}

/* Where the SEI goes: in front of the first slice, since an SEI unit behind the picture's
 * slices belongs to no picture (decoders drop it or give it to the next frame).  Without
 * a slice, at the end. */
size_t sei_insert_offset(const uint8_t *data, size_t size)
{
	nal_walker walker(data, size);
	nal_unit unit;
	while (walker.next(&unit)) {
		const uint8_t type = unit.size ? (unit.data[0] & 0x1f) : 0;
		if (type >= 1 && type <= 5)
			return (size_t)(unit.start_code - data);
	}
	return size;
}

void pop_caption_text(zub_output_t *output)
{
	struct caption_text *head = output->caption_head;
	output->caption_head = head->next;
	if (!output->caption_head)
		output->caption_tail = nullptr;
	bfree(head);
}

} // namespace

bool output_embed_captions(zub_output_t *output, struct encoder_packet *packet)
{
	/* Captions ride only on frames that nothing else refers to much. */
	if (packet->priority > 1)
		return false;

	struct sei_builder list;
	sei_builder_reset(&list);

	if (output->caption_data.size >= 3) {
		struct cc_record record;
		fill_record_from_data(output, &record);
		uint8_t bytes[CC_RECORD_MAX_BYTES];
		const size_t size = cc_record_write(&record, bytes);
		sei_builder_add(
		    &list, sei_payload_new(SEI_TYPE_USER_DATA_REGISTERED_ITU_T_T35, bytes, size));
	} else if (output->caption_head) {
		auto grid = std::make_unique<struct caption_grid>();
		caption_grid_reset(grid.get());
		caption_grid_fill_text(grid.get(), output->caption_head->text);
		sei_builder_from_grid(&list, grid.get());
		pop_caption_text(output);
	}

	const size_t bound = sei_builder_size_bound(&list);
	uint8_t *sei = bound ? static_cast<uint8_t *>(bmalloc(bound)) : nullptr;
	const size_t written = bound ? sei_builder_write(&list, sei) : 0;
	sei_builder_clear(&list);
	/* A bare start code with nothing behind it would break the packet. */
	if (!written) {
		bfree(sei);
		return false;
	}

	static const uint8_t start_code[4] = {0, 0, 0, 1};
	const size_t at = sei_insert_offset(packet->data, packet->size);
	const size_t size = packet->size + sizeof(start_code) + written;
	uint8_t *data = packet_buffer_new(size);
	uint8_t *out = data;
	memcpy(out, packet->data, at);
	out += at;
	memcpy(out, start_code, sizeof(start_code));
	out += sizeof(start_code);
	memcpy(out, sei, written);
	out += written;
	memcpy(out, packet->data + at, packet->size - at);
	bfree(sei);

	struct encoder_packet old = *packet;
	packet->data = data;
	packet->size = size;
	zub_encoder_packet_release(&old);
	return true;
}

void output_caption_on_video(zub_output_t *output, struct encoder_packet *packet)
{
	const double t = (double)packet->pts * packet->tb_num / packet->tb_den;
	bool took_data = false;

	if (output->caption_head && output->caption_timestamp <= t) {
		blog(LOG_DEBUG, "Sending caption: %f \"%s\"", t, output->caption_head->text);
		const double duration = output->caption_head->display_duration;
		const bool had_data = output->caption_data.size >= 3;
		if (output_embed_captions(output, packet)) {
			output->caption_timestamp = t + duration;
			took_data = had_data;
		}
	}

	/* One record per packet: pairs past its capacity wait for the next one. */
	if (took_data) {
		output->last_caption_data_ts = t;
	} else if (output->caption_data.size >= 3 && t > output->last_caption_data_ts) {
		output->last_caption_data_ts = t;
		output_embed_captions(output, packet);
	}
}

void output_free_caption_texts(zub_output_t *output)
{
	pthread_mutex_lock(&output->caption_mutex);
	while (output->caption_head)
		pop_caption_text(output);
	pthread_mutex_unlock(&output->caption_mutex);
}

/* ---------------------------------------------------------------------------------------
 * Interfaces */

void zub_output_caption(zub_output_t *output, const struct zub_source_cea708 *captions)
{
	if (!zub_output_valid(output, "zub_output_caption") || !captions || !captions->data)
		return;
	pthread_mutex_lock(&output->caption_mutex);
	circular_buffer_push_back(&output->caption_data, captions->data,
				  (size_t)captions->packets * 3);
	pthread_mutex_unlock(&output->caption_mutex);
}

void zub_output_output_caption_text2(zub_output_t *output, const char *text,
				     double display_duration)
{
	if (!zub_output_valid(output, "zub_output_output_caption_text2") || !text)
		return;
	if (!__atomic_load_n(&output->active, __ATOMIC_ACQUIRE))
		return;

	blog(LOG_DEBUG, "Caption text: %s", text);

	struct caption_text *caption =
	    static_cast<struct caption_text *>(bzalloc(sizeof(struct caption_text)));
	strncpy(caption->text, text, sizeof(caption->text) - 1);
	caption->display_duration = display_duration;

	pthread_mutex_lock(&output->caption_mutex);
	if (output->caption_tail)
		output->caption_tail->next = caption;
	else
		output->caption_head = caption;
	output->caption_tail = caption;
	pthread_mutex_unlock(&output->caption_mutex);
}

void zub_output_output_caption_text1(zub_output_t *output, const char *text)
{
	zub_output_output_caption_text2(output, text, 2.0);
}
