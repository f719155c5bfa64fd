/* The packet queue shared by the stream outputs: a circular buffer of encoder_packet
 * records, oldest first.  The caller holds the queue's mutex around every call. */
#pragma once

#include "zub-encoder-packet.h"
#include "util/circlebuf.h"

/* Releases every queued video packet whose drop priority is below highest_priority,
 * keeping audio and the order of the rest; returns how many were released. */
int packet_queue_drop_video(struct circular_buffer *queue, int highest_priority);

/* Releases every queued packet; returns how many there were. */
int packet_queue_free(struct circular_buffer *queue);

static inline size_t packet_queue_count(const struct circular_buffer *queue)
{
	return queue->size / sizeof(struct encoder_packet);
}

/* A packet's decode time in microseconds. */
static inline int64_t packet_dts_usec(const struct encoder_packet *packet)
{
	return packet->dts * 1000000 * (int64_t)packet->tb_num / (int64_t)packet->tb_den;
}
