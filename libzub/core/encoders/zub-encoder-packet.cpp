/* Shared packet buffers: reference counting, release and duplication of packets. */
#include "zub-encoder-packet.h"
#include "zub-encoder-packet-internal.h"
#include "util/bmem.h"

#include <cstring>

namespace
{

/* The count sits directly in front of the bytes. */
int32_t *count_of(uint8_t *data)
{
	return reinterpret_cast<int32_t *>(data - sizeof(int32_t));
}

} // namespace

uint8_t *packet_buffer_new(size_t size)
{
	// The count and the bytes are one block, so freeing must start at the count, not at data.
	uint8_t *block = static_cast<uint8_t *>(bmalloc(sizeof(int32_t) + size));
	const int32_t one = 1;
	memcpy(block, &one, sizeof(one));
	return block + sizeof(int32_t);
}

// Both packets then share one buffer and each needs its own release.
void zub_encoder_packet_ref(struct encoder_packet *dst, struct encoder_packet *src)
{
	if (!src)
		return;
	if (src->data)
		__atomic_add_fetch(count_of(src->data), 1, __ATOMIC_RELAXED);
	*dst = *src;
}

void zub_encoder_packet_release(struct encoder_packet *packet)
{
	if (!packet)
		return;
	if (packet->data) {
		int32_t *count = count_of(packet->data);
		// Only the release that takes the count from 1 to 0 frees the block.
		if (__atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL) == 0)
			bfree(count);
	}
	// Zeroing clears data, so a second release of the same packet does nothing.
	memset(packet, 0, sizeof(*packet));
}

void zub_free_encoder_packet(struct encoder_packet *packet)
{
	zub_encoder_packet_release(packet);
}

void zub_duplicate_encoder_packet(struct encoder_packet *dst, const struct encoder_packet *src)
{
	*dst = *src;
	// The new buffer has count 1, even for size 0, so dst needs its own release.
	dst->data = packet_buffer_new(src->size);
	if (src->size)
		memcpy(dst->data, src->data, src->size);
}
