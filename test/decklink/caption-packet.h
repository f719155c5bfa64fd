/* A caption distribution packet as a card's ancillary data carries it (the payload of the
 * DID 0x61 / SDID 0x01 packet): header, optional time code, the caption triplets and the
 * footer.  Header-only; the DeckLink tests and the captions dialog's stream test use it. */
#pragma once

#include <cstdint>
#include <vector>

/* A packet with these triplets; claimed >= 0 makes cc_count claim another number (and
 * leaves the footer out). */
inline std::vector<uint8_t> caption_packet(const std::vector<uint8_t> &triplets, bool time_code,
					   bool active, int claimed = -1)
{
	const int count = claimed >= 0 ? claimed : (int)(triplets.size() / 3);
	std::vector<uint8_t> p = {
	    0x96,
	    0x69,
	    0,
	    0x7f,
	    (uint8_t)((time_code ? 0x80 : 0) | 0x40 | (active ? 0x02 : 0) | 0x01),
	    0x12,
	    0x34};
	if (time_code)
		p.insert(p.end(), {0x71, 0xc1, 0x85, 0x9a, 0x27});
	p.push_back(0x72);
	p.push_back((uint8_t)(0xe0 | count));
	p.insert(p.end(), triplets.begin(), triplets.end());
	if (claimed < 0)
		p.insert(p.end(), {0x74, 0x12, 0x34, 0x00});
	p[2] = (uint8_t)p.size();
	return p;
}
