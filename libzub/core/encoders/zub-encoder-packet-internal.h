/* The one allocator of shared packet buffers, for the core's own packet builders. */
#pragma once

#include <cstddef>
#include <cstdint>

/* A new shared packet buffer (reference count 1) with room for size bytes; returns the
 * byte area, which a packet's data pointer takes as it is.  Never null. */
uint8_t *packet_buffer_new(size_t size);
