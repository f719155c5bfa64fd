/* H.264 helpers on hand-made access units: keyframes, the header split, the decoder
 * configuration record and length-prefixed packets. */
#include "bitstream/annexb-fixtures.h"
#include "zub-avc.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

using annexb::bytes;
using annexb::concat;
using annexb::nal;

namespace
{

// Checks the H.264 helpers against access units assembled from the few hand-made NAL units below,
// so each expected byte can be worked out by hand. The tests go from keyframe detection and the
// header split to the configuration record and the length-prefixed packet. Buffers returned by the
// helpers belong to the test: take() copies and frees plain ones, and packets are released by
// reference count. Slice order matters throughout, because keyframe detection goes by the first
// slice and packet conversion by the last.
const bytes aud = nal({0x09, 0xF0});
const bytes sps = nal({0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40});
const bytes pps = nal({0x68, 0xEE, 0x3C, 0x80});
const bytes sei = nal({0x06, 0x05, 0x01, 0xAA, 0x80});
const bytes idr = nal({0x65, 0x88, 0x84, 0x21});
// This unit and the next are both type 1 slices. They differ in the two reference bits above the
// type: 0x41 carries 2 and 0x01 carries 0, while the IDR byte 0x65 carries 3.
const bytes non_idr = nal({0x41, 0x9A, 0x02});
const bytes non_ref = nal({0x01, 0x9E, 0x04});

bytes take(uint8_t *data, size_t size)
{
	// Takes over the buffer: after the copy it is freed, so the caller must not use the pointer
	// again.
	bytes b(data, data + size);
	bfree(data);
	return b;
}

encoder_packet packet_of(const bytes &b)
{
	encoder_packet p = {};
	// The packet only points into `b`, which has to outlive it. The pts of 7 and dts of 5 are
	// arbitrary but distinct, so that a test can see them carried over.
	p.data = const_cast<uint8_t *>(b.data());
	p.size = b.size();
	p.type = ZUB_ENCODER_VIDEO;
	p.pts = 7;
	p.dts = 5;
	return p;
}

/* The units of a length-prefixed buffer; fails the test when the lengths do not add up. */
std::vector<bytes> length_prefixed_units(const uint8_t *data, size_t size)
{
	std::vector<bytes> units;
	size_t pos = 0;
	while (pos + 4 <= size) {
		// Lengths are four bytes, most significant first. Widening to size_t before the shift
		// keeps a high first byte out of the sign bit of an int.
		size_t len = size_t(data[pos]) << 24 | size_t(data[pos + 1]) << 16 |
			     size_t(data[pos + 2]) << 8 | data[pos + 3];
		pos += 4;
		// Comparing with the remaining size avoids a sum that could overflow; pos never exceeds
		// size here.
		if (len > size - pos) {
			ADD_FAILURE() << "unit length " << len << " runs past the packet";
			return units;
		}
		units.emplace_back(data + pos, data + pos + len);
		pos += len;
	}
	// One to three bytes left over cannot form a length and are reported here.
	EXPECT_EQ(pos, size);
	return units;
}

} // namespace

TEST(AvcKeyframe, FirstSliceDecides)
{
	// Units that are not slices are passed over, so a delimiter or parameter set in front changes
	// nothing. The two mixed cases show the order rule: IDR first gives true, IDR second gives
	// false.
	struct {
		const char *name;
		bytes au;
		bool keyframe;
	} cases[] = {
	    {"AUD SPS PPS SEI IDR", concat({aud, sps, pps, sei, idr}), true},
	    {"three-byte start codes", {0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x65, 0x88}, true},
	    {"non-IDR slice", concat({aud, non_idr}), false},
	    {"non-IDR before IDR", concat({non_idr, idr}), false},
	    {"IDR before non-IDR", concat({idr, non_idr}), true},
	    {"parameter sets only", concat({sps, pps}), false},
	    {"empty", {}, false},
	    {"slice without start code", {0x65, 0x88, 0x84}, false},
	    {"IDR header cut off by the end", {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1}, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.keyframe, zub_avc_keyframe(c.au.data(), c.au.size())) << c.name;
}

TEST(AvcExtractHeaders, SplitsParameterSetsSeiAndTheRestInOrder)
{
	// Parameter sets go to the header, SEI to its own part and everything else, the delimiter
	// included, to the packet. Each unit keeps its start code in the length it was found with, and
	// bytes without a start code land in no part.
	struct {
		const char *name;
		bytes au, packet, header, sei_part;
	} cases[] = {
	    {"keyframe access unit", concat({aud, sps, pps, sei, idr}), concat({aud, idr}),
	     concat({sps, pps}), sei},
	    {"interleaved units keep their order", concat({sps, idr, pps, sei, non_idr, sei}),
	     concat({idr, non_idr}), concat({sps, pps}), concat({sei, sei})},
	    {"three-byte start code kept as found",
	     {0, 0, 1, 0x67, 0x42, 0x00, 0x1E, 0, 0, 1, 0x41, 0x9A},
	     {0, 0, 1, 0x41, 0x9A},
	     {0, 0, 1, 0x67, 0x42, 0x00, 0x1E},
	     {}},
	    {"no start code", {0x65, 0x88, 0x84, 0x21}, {}, {}, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		uint8_t *p = nullptr, *h = nullptr, *s = nullptr;
		// The sizes start at 99 so that an empty part passes only if the call really writes 0.
		size_t ps = 99, hs = 99, ss = 99;
		zub_extract_avc_headers(c.au.data(), c.au.size(), &p, &ps, &h, &hs, &s, &ss);
		/* Empty parts are null with size 0. */
		EXPECT_EQ(c.packet.empty(), p == nullptr);
		EXPECT_EQ(c.header.empty(), h == nullptr);
		EXPECT_EQ(c.sei_part.empty(), s == nullptr);
		EXPECT_EQ(c.packet, take(p, ps));
		EXPECT_EQ(c.header, take(h, hs));
		EXPECT_EQ(c.sei_part, take(s, ss));
	}
}

TEST(AvcParseHeader, BuildsTheConfigurationRecordOrRefuses)
{
	// Byte by byte: version 1, then 64 00 1F copied from the SPS after its header byte, FF for
	// four-byte lengths, and E1 for one SPS. Then come 00 07 and the seven SPS bytes, 01 for one
	// PPS, and 00 04 with its four bytes.
	const bytes record_of_sps_pps = {0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0x00, 0x07,
					 0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40, 0x01,
					 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};
	const bytes other_sps = nal({0x67, 0x42, 0xC0, 0x0D, 0x99});
	const bytes other_pps = nal({0x68, 0xCE});
	// One byte too few: the record copies the three bytes after the SPS header, so an SPS needs at
	// least four.
	const bytes short_sps = nal({0x67, 0x42, 0xC0});
	struct {
		const char *name;
		bytes data;
		bytes expected; /* empty: refused (0) */
	} cases[] = {
	    {"SPS and PPS", concat({aud, sps, pps, idr}), record_of_sps_pps},
	    {"last SPS and last PPS win", concat({other_sps, other_pps, sps, pps}),
	     record_of_sps_pps},
	    {"already a configuration record", record_of_sps_pps, record_of_sps_pps},
	    {"three-byte SPS", concat({short_sps, pps}), {}},
	    {"no PPS", concat({sps, idr}), {}},
	    {"no SPS", concat({pps, idr}), {}},
	    {"shorter than 7 bytes", {0, 0, 0, 1, 0x67, 0x64}, {}},
	    {"three-byte start codes",
	     {0, 0, 1, 0x67, 0x42, 0xC0, 0x0D, 0x99, 0, 0, 1, 0x68, 0xCE},
	     {0x01, 0x42, 0xC0, 0x0D, 0xFF, 0xE1, 0x00, 0x05, 0x67, 0x42, 0xC0, 0x0D, 0x99, 0x01,
	      0x00, 0x02, 0x68, 0xCE}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		uint8_t *header = nullptr;
		size_t size = zub_parse_avc_header(&header, c.data.data(), c.data.size());
		if (c.expected.empty()) {
			EXPECT_EQ(0u, size);
			EXPECT_EQ(nullptr, header);
			continue;
		}
		ASSERT_NE(nullptr, header);
		// take() frees the result, so even when the input already is a record the function must
		// return a separate buffer.
		EXPECT_EQ(c.expected, take(header, size));
	}
}

/* A parameter set longer than its 16-bit length field is refused rather than written with
 * a cut length. */
TEST(AvcParseHeader, RefusesParameterSetsTooLongForTheRecord)
{
	for (bool long_sps : {true, false}) {
		bytes big = {0, 0, 0, 1, uint8_t(long_sps ? 0x67 : 0x68), 0x64, 0x00, 0x1F};
		// Four bytes are start code, so the unit is 0x10001 = 65537 bytes long, above the 65535
		// that two length bytes can express.
		big.resize(4 + 0x10000 + 1, 0x5A);
		bytes data = long_sps ? concat({big, pps}) : concat({sps, big});
		uint8_t *header = nullptr;
		EXPECT_EQ(0u, zub_parse_avc_header(&header, data.data(), data.size()))
		    << (long_sps ? "SPS" : "PPS");
		EXPECT_EQ(nullptr, header);
	}
	/* The largest length that fits is still taken. */
	bytes big = {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x1F};
	big.resize(4 + 0xFFFF, 0x5A);
	bytes data = concat({big, pps});
	uint8_t *header = nullptr;
	size_t size = zub_parse_avc_header(&header, data.data(), data.size());
	// Six fixed bytes, two for the SPS length, 65535 of SPS, one PPS count, two for the PPS length
	// and four of PPS make 65550. Bytes 6 and 7 are the SPS length, hence FF FF.
	ASSERT_EQ(6u + 2 + 0xFFFF + 1 + 2 + 4, size);
	EXPECT_EQ(0xFF, header[6]);
	EXPECT_EQ(0xFF, header[7]);
	bfree(header);
}

TEST(AvcParsePacket, LengthPrefixesUnitsAndTakesFlagsFromTheLastSlice)
{
	// The source flags are mostly set opposite to the expected ones, so a value merely copied over
	// would show. Priority comes from the reference bits of the last slice: 0x65 gives 3, 0x41
	// gives 2, 0x01 gives 0.
	struct {
		const char *name;
		bytes au;
		bool src_keyframe;
		uint32_t src_priority;
		bool keyframe;
		uint32_t priority;
	} cases[] = {
	    {"IDR slice 0x65", concat({aud, sps, pps, sei, idr}), false, 0, true, 3},
	    {"reference slice 0x41", concat({aud, non_idr}), true, 0, false, 2},
	    {"non-reference slice 0x01", concat({aud, non_ref}), true, 3, false, 0},
	    {"last slice decides", concat({idr, non_idr}), false, 0, false, 2},
	    {"no slice keeps the source's flags", concat({sps, pps}), true, 1, true, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		encoder_packet src = packet_of(c.au);
		src.keyframe = c.src_keyframe;
		src.priority = c.src_priority;
		// A value that no case expects: the output's drop level must be set from its priority,
		// even when no slice is found.
		src.drop_level = 9;
		encoder_packet out;
		zub_parse_avc_packet(&out, &src);

		EXPECT_EQ(c.keyframe, out.keyframe);
		EXPECT_EQ(c.priority, out.priority);
		EXPECT_EQ(c.priority, out.drop_level);
		EXPECT_EQ(7, out.pts);
		EXPECT_EQ(5, out.dts);
		/* The source is left as it was. */
		EXPECT_EQ(c.au.data(), src.data);
		EXPECT_EQ(9u, src.drop_level);

		std::vector<bytes> expected;
		// The expected units run from header byte to end, without start codes, and come from the
		// independent scan.
		for (const annexb::unit &u : annexb::scan_units(c.au))
			expected.emplace_back(c.au.begin() + long(u.header),
					      c.au.begin() + long(u.end));
		EXPECT_EQ(expected, length_prefixed_units(out.data, out.size));

		/* A shared buffer of its own: one more reference outlives this one. */
		encoder_packet extra;
		zub_encoder_packet_ref(&extra, &out);
		// Releasing the first reference before reading through the second shows that the data is
		// counted and not tied to `out`.
		zub_encoder_packet_release(&out);
		EXPECT_EQ(expected, length_prefixed_units(extra.data, extra.size));
		zub_encoder_packet_release(&extra);
	}
}

TEST(AvcParsePacket, BufferWithoutUnitsGivesAnEmptyPacket)
{
	bytes junk = {0x65, 0x88, 0x84};
	encoder_packet src = packet_of(junk);
	src.keyframe = true;
	src.priority = 2;
	encoder_packet out;
	zub_parse_avc_packet(&out, &src);
	// With no start code the bytes are dropped, not wrapped as one unit. The keyframe flag and
	// priority come from the source, and the drop level follows that priority of 2.
	EXPECT_EQ(0u, out.size);
	EXPECT_TRUE(out.keyframe);
	EXPECT_EQ(2u, out.drop_level);
	zub_encoder_packet_release(&out);
}
