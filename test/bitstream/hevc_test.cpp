/* HEVC helpers on hand-made access units. */
#include "bitstream/annexb-fixtures.h"
#include "zub-hevc.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

using annexb::bytes;
using annexb::concat;
using annexb::nal;

namespace
{

/* A unit of the given type: two header bytes and a little payload. */
bytes unit_of_type(int type)
{
	// The type fills bits 1 to 6 of the first header byte, so type 19 is written as 0x26. The
	// second byte, 0x01, holds a layer id of 0 and a temporal id plus one of 1.
	return nal({uint8_t(type << 1), 0x01, 0xAF, 0x10});
}

// Takes over a buffer returned by the split: the bytes are copied out and the buffer freed, so
// pass each pointer only once.
bytes take(uint8_t *data, size_t size)
{
	bytes b(data, data + size);
	bfree(data);
	return b;
}

const bytes aud = unit_of_type(35);
const bytes vps = unit_of_type(32);
const bytes sps = unit_of_type(33);
const bytes pps = unit_of_type(34);
const bytes prefix_sei = unit_of_type(39);
const bytes suffix_sei = unit_of_type(40);

} // namespace

// Units before the first slice are skipped, then its type alone answers: 16 to 23 mean a keyframe.
// A 9 ahead of a 19 therefore gives false.
TEST(HevcKeyframe, FirstCodedSliceDecides)
{
	struct {
		const char *name;
		bytes au;
		bool keyframe;
	} cases[] = {
	    {"IDR_W_RADL (19)", concat({aud, vps, sps, pps, prefix_sei, unit_of_type(19)}), true},
	    {"TRAIL_R (1)", concat({aud, unit_of_type(1)}), false},
	    {"TRAIL_N (0)", concat({aud, unit_of_type(0)}), false},
	    {"BLA_W_LP (16), first random-access type", unit_of_type(16), true},
	    {"CRA (21)", unit_of_type(21), true},
	    {"RSV_IRAP_VCL23 (23)", unit_of_type(23), true},
	    {"RASL_R (9) before an IDR", concat({unit_of_type(9), unit_of_type(19)}), false},
	    {"non-VCL types only", concat({vps, sps, pps, suffix_sei, unit_of_type(24)}), false},
	    {"empty", {}, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.keyframe, zub_hevc_keyframe(c.au.data(), c.au.size())) << c.name;
}

TEST(HevcExtractHeaders, SplitsParameterSetsAndBothSeiKinds)
{
	bytes idr = unit_of_type(19);
	bytes trail = unit_of_type(1);
	// The suffix SEI sits between two slices, so the packet part must close the gap and keep
	// stream order. The delimiter is neither a parameter set nor SEI and stays with the slices.
	bytes au = concat({aud, vps, sps, pps, prefix_sei, idr, suffix_sei, trail});
	uint8_t *p, *h, *s;
	size_t ps, hs, ss;
	zub_extract_hevc_headers(au.data(), au.size(), &p, &ps, &h, &hs, &s, &ss);
	EXPECT_EQ(concat({aud, idr, trail}), take(p, ps));
	EXPECT_EQ(concat({vps, sps, pps}), take(h, hs));
	EXPECT_EQ(concat({prefix_sei, suffix_sei}), take(s, ss));

	// A kind with no units comes back as null and size 0, so only the packet part has a buffer to
	// free.
	bytes slices_only = concat({idr, trail});
	zub_extract_hevc_headers(slices_only.data(), slices_only.size(), &p, &ps, &h, &hs, &s, &ss);
	EXPECT_EQ(slices_only, take(p, ps));
	EXPECT_EQ(nullptr, h);
	EXPECT_EQ(0u, hs);
	EXPECT_EQ(nullptr, s);
	EXPECT_EQ(0u, ss);
}
