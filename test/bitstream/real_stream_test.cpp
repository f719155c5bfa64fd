/* The helpers on streams made by libx264 and libx265 through ffmpeg, checked against
 * ffprobe and against ffmpeg's own MP4 configuration record, and on damaged copies. */
#include "bitstream/annexb-fixtures.h"
#include "zub-avc.h"
#include "zub-hevc.h"
#include "zub-nal.h"
#include "util/bmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <unistd.h>

using annexb::bytes;

namespace
{

struct split_parts {
	bytes packet, header, sei;
};

split_parts extract(const bytes &au, bool hevc)
{
	uint8_t *p, *h, *s;
	size_t ps, hs, ss;
	if (hevc)
		zub_extract_hevc_headers(au.data(), au.size(), &p, &ps, &h, &hs, &s, &ss);
	else
		zub_extract_avc_headers(au.data(), au.size(), &p, &ps, &h, &hs, &s, &ss);
	split_parts parts{bytes(p, p + ps), bytes(h, h + hs), bytes(s, s + ss)};
	bfree(p);
	bfree(h);
	bfree(s);
	return parts;
}

int unit_type(uint8_t header, bool hevc)
{
	return hevc ? (header & 0x7E) >> 1 : header & 0x1F;
}

std::vector<int> types_of(const bytes &b, bool hevc)
{
	std::vector<int> types;
	for (const annexb::unit &u : annexb::scan_units(b))
		types.push_back(unit_type(b[u.header], hevc));
	return types;
}

/* The contents of the first box of the given type in an MP4 file. */
bytes box_contents(const bytes &file, const char *type)
{
	for (size_t i = 4; i + 4 <= file.size(); i++) {
		if (memcmp(&file[i], type, 4) != 0)
			continue;
		size_t size = size_t(file[i - 4]) << 24 | size_t(file[i - 3]) << 16 |
			      size_t(file[i - 2]) << 8 | file[i - 1];
		if (size < 8 || i - 4 + size > file.size())
			continue;
		return bytes(file.begin() + long(i + 4), file.begin() + long(i - 4 + size));
	}
	return {};
}

class RealStream : public ::testing::TestWithParam<const char *>
{
      protected:
	void SetUp() override
	{
		codec = GetParam();
		hevc = codec == "hevc";
		if (!annexb::have_encoder(hevc ? "libx265" : "libx264"))
			GTEST_SKIP() << "ffmpeg has no encoder for " << codec;
		path = annexb::make_stream(codec);
		ASSERT_FALSE(path.empty()) << "ffmpeg could not make the " << codec << " stream";
		stream = annexb::read_file(path);
		aus = annexb::split_access_units(stream, hevc);
		ASSERT_GE(aus.size(), 12u);
	}

	bool keyframe(const bytes &b) const
	{
		return hevc ? zub_hevc_keyframe(b.data(), b.size())
			    : zub_avc_keyframe(b.data(), b.size());
	}

	std::string codec, path;
	bool hevc = false;
	bytes stream;
	std::vector<bytes> aus;
};

} // namespace

TEST_P(RealStream, KeyframesMatchFfprobe)
{
	std::vector<bool> probed = annexb::probe_keyframes(path, codec);
	ASSERT_EQ(aus.size(), probed.size());
	std::vector<bool> ours;
	for (const bytes &au : aus)
		ours.push_back(keyframe(au));
	EXPECT_EQ(probed, ours);
	EXPECT_EQ(3, std::count(ours.begin(), ours.end(), true)); /* frames 0, 4, 8 */
}

TEST_P(RealStream, HeaderSplitKeepsEveryUnitInItsPart)
{
	const std::vector<int> header_types =
	    hevc ? std::vector<int>{32, 33, 34} : std::vector<int>{7, 8};
	const std::vector<int> sei_types = hevc ? std::vector<int>{39, 40} : std::vector<int>{6};
	auto in = [](int t, const std::vector<int> &set) {
		return std::find(set.begin(), set.end(), t) != set.end();
	};

	for (size_t i = 0; i < aus.size(); i++) {
		SCOPED_TRACE("access unit " + std::to_string(i));
		const bytes &au = aus[i];
		split_parts parts = extract(au, hevc);
		EXPECT_EQ(au.size(), parts.packet.size() + parts.header.size() + parts.sei.size());

		/* Each part holds exactly the units of its kinds, in stream order. */
		std::vector<int> all = types_of(au, hevc), want_packet, want_header, want_sei;
		for (int t : all) {
			if (in(t, header_types))
				want_header.push_back(t);
			else if (in(t, sei_types))
				want_sei.push_back(t);
			else
				want_packet.push_back(t);
		}
		EXPECT_EQ(want_packet, types_of(parts.packet, hevc));
		EXPECT_EQ(want_header, types_of(parts.header, hevc));
		EXPECT_EQ(want_sei, types_of(parts.sei, hevc));

		/* The slices alone still tell the keyframe. */
		EXPECT_EQ(keyframe(au), keyframe(parts.packet));
	}
	/* The encoder sends its parameter sets with the first picture. */
	EXPECT_FALSE(extract(aus[0], hevc).header.empty());
}

TEST_P(RealStream, DamagedCopiesNeverReadOutside)
{
	/* Every cut of the first two access units, each in a buffer of exactly its size. */
	bytes head = aus[0];
	head.insert(head.end(), aus[1].begin(), aus[1].end());
	for (size_t cut = 0; cut <= head.size(); cut++) {
		bytes piece(head.begin(), head.begin() + long(cut));
		keyframe(piece);
		split_parts parts = extract(piece, hevc);
		EXPECT_LE(parts.packet.size() + parts.header.size() + parts.sei.size(), cut);
		if (!hevc) {
			uint8_t *header = nullptr;
			size_t size = zub_parse_avc_header(&header, piece.data(), piece.size());
			EXPECT_TRUE(size == 0 || header);
			bfree(header);
			encoder_packet src = {}, out;
			src.data = piece.data();
			src.size = piece.size();
			zub_parse_avc_packet(&out, &src);
			size_t expected = 0;
			for (const annexb::unit &u : annexb::scan_units(piece))
				expected += 4 + u.end - u.header;
			EXPECT_EQ(expected, out.size);
			zub_encoder_packet_release(&out);
		}
	}

	/* A keyframe cut inside its slice is still a keyframe; one cut right after the slice's
	 * start code has no slice left. */
	const bytes &key = aus[0];
	std::vector<annexb::unit> units = annexb::scan_units(key);
	auto slice = std::find_if(units.begin(), units.end(), [&](const annexb::unit &u) {
		int t = unit_type(key[u.header], hevc);
		return hevc ? t <= 23 : (t == 1 || t == 5);
	});
	ASSERT_NE(slice, units.end());
	bytes into_slice(key.begin(), key.begin() + long(slice->header + 3));
	EXPECT_TRUE(keyframe(into_slice));
	bytes at_start_code(key.begin(), key.begin() + long(slice->header));
	EXPECT_FALSE(keyframe(at_start_code));

	/* Start codes removed: nothing is found. */
	bytes bare;
	for (const annexb::unit &u : annexb::scan_units(key))
		bare.insert(bare.end(), key.begin() + long(u.header), key.begin() + long(u.end));
	EXPECT_FALSE(keyframe(bare));
	split_parts parts = extract(bare, hevc);
	EXPECT_TRUE(parts.packet.empty() && parts.header.empty() && parts.sei.empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RealStream, ::testing::Values("h264", "hevc"),
			 [](const ::testing::TestParamInfo<const char *> &info) {
				 return std::string(info.param);
			 });

/* Our configuration record is the start of the one ffmpeg writes into an MP4 file for the
 * same stream (ffmpeg adds chroma and bit-depth fields for High profile after it). */
TEST(RealAvcStream, ConfigurationRecordMatchesFfmpegMp4)
{
	if (!annexb::have_encoder("libx264"))
		GTEST_SKIP() << "ffmpeg has no libx264";
	std::string path = annexb::make_stream("h264");
	ASSERT_FALSE(path.empty());
	std::string mp4 = annexb::dir() + "/avcc-" + std::to_string(getpid()) + ".mp4";
	ASSERT_TRUE(annexb::run(
	    {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-c", "copy", mp4}));
	bytes avcc = box_contents(annexb::read_file(mp4), "avcC");
	unlink(mp4.c_str());
	ASSERT_GT(avcc.size(), 11u);

	bytes stream = annexb::read_file(path);
	bytes first = annexb::split_access_units(stream, false).at(0);
	uint8_t *header = nullptr;
	size_t size = zub_parse_avc_header(&header, first.data(), first.size());
	ASSERT_GT(size, 0u);
	bytes ours(header, header + size);
	bfree(header);
	ASSERT_LE(ours.size(), avcc.size());
	EXPECT_EQ(ours, bytes(avcc.begin(), avcc.begin() + long(ours.size())));
}

/* Length-prefixed packets from the real stream: the units come back whole, the keyframe
 * flag follows ffprobe and the priority is the last slice's nal_ref_idc. */
TEST(RealAvcStream, LengthPrefixedPacketsKeepUnitsAndFlags)
{
	if (!annexb::have_encoder("libx264"))
		GTEST_SKIP() << "ffmpeg has no libx264";
	std::string path = annexb::make_stream("h264");
	ASSERT_FALSE(path.empty());
	bytes stream = annexb::read_file(path);
	std::vector<bytes> aus = annexb::split_access_units(stream, false);
	std::vector<bool> probed = annexb::probe_keyframes(path, "h264");
	ASSERT_EQ(aus.size(), probed.size());

	std::set<uint32_t> priorities;
	for (size_t i = 0; i < aus.size(); i++) {
		SCOPED_TRACE("access unit " + std::to_string(i));
		const bytes &au = aus[i];
		encoder_packet src = {}, out;
		src.data = const_cast<uint8_t *>(au.data());
		src.size = au.size();
		zub_parse_avc_packet(&out, &src);
		EXPECT_EQ(probed[i], out.keyframe);

		int last_ref_idc = -1;
		bytes expected;
		for (const annexb::unit &u : annexb::scan_units(au)) {
			size_t len = u.end - u.header;
			for (int shift = 24; shift >= 0; shift -= 8)
				expected.push_back(uint8_t(len >> shift));
			expected.insert(expected.end(), au.begin() + long(u.header),
					au.begin() + long(u.end));
			int t = au[u.header] & 0x1F;
			if (t == 1 || t == 5)
				last_ref_idc = au[u.header] >> 5;
		}
		EXPECT_EQ(expected, bytes(out.data, out.data + out.size));
		EXPECT_EQ(last_ref_idc, int(out.priority));
		EXPECT_EQ(out.priority, out.drop_level);
		priorities.insert(out.priority);
		zub_encoder_packet_release(&out);
	}
	/* B-frames that nothing refers to carry 0, keyframes 3. */
	EXPECT_TRUE(priorities.count(0) && priorities.count(3));
}
