/* Walking the NAL units of an Annex-B buffer, and splitting them into three buffers;
 * shared by the H.264 and HEVC helpers. */
#pragma once

#include <cstddef>
#include <cstdint>

struct nal_unit {
	const uint8_t *start_code; /* where its start code was found (four-byte form included) */
	const uint8_t *data;       /* its header byte, just past the start code */
	size_t size;               /* bytes from data up to the next start code or the end */
};

/* Steps through the units of [data, data + size); bytes before the first start code are
 * not part of any unit.  A unit may be empty (two start codes back to back). */
class nal_walker
{
      public:
	nal_walker(const uint8_t *data, size_t size);
	/* The next unit into *unit; false at the end. */
	bool next(nal_unit *unit);

      private:
	const uint8_t *pos;
	const uint8_t *end;
};

/* Which of the three buffers of nal_split a unit goes to. */
enum class nal_part { packet, header, sei };

/* Appends every unit, with its start code, to one of three new buffers (from the core's
 * allocator, freed with bfree) chosen by classify from the unit's header byte; units keep
 * their order.  An empty buffer comes back as null with size 0.  An empty unit has no
 * header byte and goes to the packet buffer. */
void nal_split(const uint8_t *data, size_t size, nal_part (*classify)(uint8_t header),
	       uint8_t **packet, size_t *packet_size, uint8_t **header, size_t *header_size,
	       uint8_t **sei, size_t *sei_size);
