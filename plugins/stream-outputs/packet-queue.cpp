/* The stream outputs' packet queue helpers. */
#include "packet-queue.h"

// Sorts packets by popping each one, either releasing it or moving it to a second buffer that
// replaces the queue; the other function releases everything.
int packet_queue_drop_video(struct circular_buffer *queue, int highest_priority)
{
	struct circular_buffer kept = {};
	int dropped = 0;
	while (queue->size) {
		struct encoder_packet packet;
		circular_buffer_pop_front(queue, &packet, sizeof(packet));
		// With highest_priority 2, video at levels 0 and 1 goes and level 2 stays.
		if (packet.type == ZUB_ENCODER_AUDIO ||
		    (int)packet.drop_level >= highest_priority) {
			circular_buffer_push_back(&kept, &packet, sizeof(packet));
		} else {
			zub_encoder_packet_release(&packet);
			dropped++;
		}
	}
	circular_buffer_free(queue);
	*queue = kept;
	return dropped;
}

int packet_queue_free(struct circular_buffer *queue)
{
	int count = 0;
	while (queue->size) {
		struct encoder_packet packet;
		circular_buffer_pop_front(queue, &packet, sizeof(packet));
		zub_encoder_packet_release(&packet);
		count++;
	}
	return count;
}
