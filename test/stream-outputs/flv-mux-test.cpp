// FLV tag builders: golden bytes of the metadata tags, packet tags and their time stamps,
// the second-track script tags, and the rewrite of duration and size.
#include "stream-outputs-test.h"
#include "flv-mux.h"

#include "util/bmem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using Bytes = std::vector<uint8_t>;

/* An independent writer of the expected bytes. */
struct Expect {
	Bytes b;
	Expect &raw(std::initializer_list<uint8_t> bytes)
	{
		b.insert(b.end(), bytes);
		return *this;
	}
	// Appends the low n bytes of v, highest byte first, and drops whatever does not fit: be(20, 4)
	// gives 00 00 00 14.
	Expect &be(uint64_t v, int n)
	{
		for (int i = n - 1; i >= 0; i--)
			b.push_back((uint8_t)(v >> (8 * i)));
		return *this;
	}
	// An AMF0 key is a two-byte length and the characters, with neither a type marker nor a
	// closing zero. str() puts marker 0x02 before the same bytes to make a string value.
	Expect &name(const char *s)
	{
		be(strlen(s), 2);
		b.insert(b.end(), s, s + strlen(s));
		return *this;
	}
	Expect &str(const char *s)
	{
		b.push_back(0x02);
		return name(s);
	}
	Expect &num(const char *n, double v)
	{
		// The double is copied into an integer of the same size so that be() can shift its bits
		// out big-endian, whatever the byte order of the host.
		uint64_t bits;
		memcpy(&bits, &v, 8);
		name(n).b.push_back(0x00);
		return be(bits, 8);
	}
	Expect &boolean(const char *n, bool v)
	{
		name(n).raw({0x01, (uint8_t)v});
		return *this;
	}
	// An empty key (two zero bytes) and marker 9 close an AMF0 object or array, so each one opened
	// needs its own call.
	Expect &end() { return raw({0, 0, 9}); }
	/* Wraps the bytes so far as tag data behind an 11-byte header. */
	Bytes tag(uint8_t type, uint32_t time) const
	{
		Expect t;
		// The size field counts the data without the header. The time is split: the low 24 bits
		// come first and bits 24-30 follow in a byte of their own, so 0x01234567 is written as 23
		// 45 67 01.
		t.raw({type})
		    .be(b.size(), 3)
		    .be(time & 0xFFFFFF, 3)
		    .raw({(uint8_t)((time >> 24) & 0x7F)});
		t.be(0, 3);
		t.b.insert(t.b.end(), b.begin(), b.end());
		// Unlike the size in the header, the trailing size includes the 11 header bytes: five
		// bytes of data end in 16.
		t.be(b.size() + 11, 4);
		return t.b;
	}
};

// Takes over a buffer made by one of the tag builders: the bytes are copied and the buffer goes
// back through bfree, so data must not be used afterwards.
Bytes take(uint8_t *data, size_t size)
{
	Bytes out(data, data + size);
	bfree(data);
	return out;
}

struct encoder_packet make_packet(enum zub_encoder_type type, const Bytes &bytes, int64_t dts,
				  int64_t pts, uint32_t tb_den, bool keyframe = false)
{
	struct encoder_packet p = {};
	p.type = type;
	// The packet borrows the vector's storage, so the vector must outlive it and must not be
	// resized meanwhile. The const_cast is needed because the packet's field is a plain pointer.
	p.data = const_cast<uint8_t *>(bytes.data());
	p.size = bytes.size();
	p.dts = dts;
	p.pts = pts;
	p.tb_num = 1;
	p.tb_den = tb_den;
	p.keyframe = keyframe;
	return p;
}

// Opens real media at 640x360 and hangs a null_output on it, because the metadata builders read
// their values from an output and not from arguments. The session made the output, and the fixture
// does not release it.
class FlvMetaTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		start_session(session_);
		RecordConfig config;
		config.width = 640;
		config.height = 360;
		// A fatal failure here also keeps the test body from running, so no test sees a null
		// output_.
		ASSERT_TRUE(session_.open_media(config));
		output_ = session_.create_output("null_output", "meta", nullptr);
	}

	RecordSession session_;
	zub_output_t *output_ = nullptr;
};

} // namespace

TEST_F(FlvMetaTest, MetadataTagWithFileHeaderHasTwentyEntriesByteForByte)
{
	uint8_t *data;
	size_t size;
	flv_build_meta_tag(output_, &data, &size, true);
	const Bytes tag = take(data, size);

	Expect script;
	// Marker 0x08 opens an AMF0 array with a four-byte count. The 20 is made of 12 numbers, 7
	// flags and the encoder string, so a new entry changes the count here and in the tests that
	// expect 20 entries.
	script.str("@setDataFrame").str("onMetaData").raw({0x08}).be(20, 4);
	script.num("duration", 0).num("fileSize", 0).num("width", 640).num("height", 360);
	script.num("videocodecid", 7).num("videodatarate", 2500).num("framerate", 30);
	script.num("audiocodecid", 10).num("audiodatarate", 160).num("audiosamplerate", 48000);
	script.num("audiosamplesize", 16).num("audiochannels", 2);
	script.boolean("stereo", true).boolean("2.1", false).boolean("3.1", false);
	script.boolean("4.0", false).boolean("4.1", false).boolean("5.1", false);
	script.boolean("7.1", false);
	script.name("encoder").str("zub-output module (libzub version 0.0.1.1)").end();

	// Signature, version 1, flags 5 for audio plus video, and the header length 9. The last four
	// zeros are the size of the tag before the first one, which makes 13 bytes in all.
	Bytes expected = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
	const Bytes body = script.tag(18, 0);
	expected.insert(expected.end(), body.begin(), body.end());
	EXPECT_EQ(tag, expected);

	flv_build_meta_tag(output_, &data, &size, false);
	EXPECT_EQ(take(data, size), body) << "without the file header only the tag remains";
}

// Swaps the audio behind the session's encoder once per layout and reads the flags back from a
// freshly built tag. Each flag is checked in both directions, so one that is set without being
// listed fails as well.
TEST_F(FlvMetaTest, ChannelFlagsFollowTheAudioLayout)
{
	struct Case {
		enum speaker_layout layout;
		std::vector<std::string> set;
	};
	const Case cases[] = {
	    {SPEAKERS_MONO, {}},         {SPEAKERS_STEREO, {"stereo"}},
	    {SPEAKERS_2POINT1, {"2.1"}}, {SPEAKERS_4POINT0, {"3.1", "4.0"}},
	    {SPEAKERS_4POINT1, {"4.1"}}, {SPEAKERS_5POINT1, {"5.1"}},
	    {SPEAKERS_7POINT1, {"7.1"}},
	};
	const char *flags[] = {"stereo", "2.1", "3.1", "4.0", "4.1", "5.1", "7.1"};

	for (const Case &c : cases) {
		struct audio_output_info info = {};
		info.name = "layout";
		info.samples_per_sec = 48000;
		info.format = AUDIO_FORMAT_FLOAT_PLANAR;
		info.speakers = c.layout;
		// The callback delivers nothing and just returns true: the test needs the channel layout
		// of this audio output, not its samples.
		info.input_callback = [](void *, uint64_t, uint64_t, uint64_t *, uint32_t,
					 struct audio_mix_data *) { return true; };
		audio_t *audio = nullptr;
		ASSERT_EQ(audio_output_open(&audio, &info), AUDIO_OUTPUT_SUCCESS);
		zub_encoder_set_audio(session_.audio_encoder(), audio);

		uint8_t *data;
		size_t size;
		flv_build_meta_tag(output_, &data, &size, false);
		// The tag was built without the file header, so 13 zero bytes take its place and give
		// parse_tags the layout of a whole file.
		Bytes file(13, 0);
		const Bytes tag = take(data, size);
		file.insert(file.end(), tag.begin(), tag.end());
		const auto tags = parse_tags(file);
		ASSERT_EQ(tags.size(), 1u);
		const auto entries = meta_entries(tags[0].data);
		ASSERT_EQ(entries.size(), 20u);
		for (const char *flag : flags) {
			const bool expected =
			    std::find(c.set.begin(), c.set.end(), flag) != c.set.end();
			const auto it =
			    std::find_if(entries.begin(), entries.end(),
					 [&](const auto &e) { return e.first == flag; });
			ASSERT_NE(it, entries.end());
			EXPECT_EQ(it->second, expected ? 1.0 : 0.0)
			    << "layout " << c.layout << " flag " << flag;
		}
		const auto channels =
		    std::find_if(entries.begin(), entries.end(),
				 [](const auto &e) { return e.first == "audiochannels"; });
		EXPECT_EQ(channels->second, (double)get_audio_channels(c.layout));

		// The encoder has to get the session's own audio back before this one is closed, or it
		// would be left pointing at a closed output.
		zub_encoder_set_audio(session_.audio_encoder(), session_.audio());
		audio_output_close(audio);
	}
}

TEST_F(FlvMetaTest, AdditionalMediaAnnouncementByteForByte)
{
	uint8_t *data;
	size_t size;
	flv_build_additional_meta_tag(output_, &data, &size);

	Expect script;
	script.str("@setDataFrame").str("onExpectAdditionalMedia").raw({0x03});
	script.name("processingIntents").raw({0x0A}).be(1, 4).str("ArchiveProgramNarrationAudio");
	script.name("additionalMedia").raw({0x03}).name("stream0").raw({0x03});
	script.num("type", 8.0).name("mediaLabels").raw({0x03});
	// The three ends close mediaLabels, stream0 and additionalMedia, in that order.
	script.name("contentType").str("PNAR").end().end().end();
	script.name("defaultMedia").raw({0x03}).name("audio").raw({0x03});
	script.name("mediaLabels").raw({0x03}).name("contentType").str("PRM");
	// The four ends close mediaLabels, audio, defaultMedia and the outermost object.
	script.end().end().end().end();

	const Bytes tag = take(data, size);
	EXPECT_EQ(tag, script.tag(18, 0));
	const Bytes four_ends = {0, 0, 9, 0, 0, 9, 0, 0, 9, 0, 0, 9};
	// Keeps the iterator below inside the tag: the four ends take 12 bytes and stand just before
	// the four-byte trailing size, so the comparison starts 16 bytes from the end.
	ASSERT_GT(tag.size(), 4 + four_ends.size());
	EXPECT_TRUE(std::equal(four_ends.begin(), four_ends.end(), tag.end() - 4 - 12));
}

TEST(FlvPacketTag, TagsCarryTypeFlagsAndTimes)
{
	const Bytes payload = {0xDE, 0xAD, 0xBE};
	struct Case {
		const char *what;
		struct encoder_packet packet;
		int32_t offset;
		bool header;
		Bytes expected;
	};
	// First bytes: 0xAF is AAC audio, 0x17 an AVC keyframe and 0x27 an AVC inter frame; the second
	// byte is 0 for a header and 1 for data. In the inter frame case dts 30 at 30 per second is
	// 1000 ms, and pts is two ticks later, 66.67 ms, cut to 66 or 0x42 in the three-byte
	// composition offset.
	const Case cases[] = {
	    {"audio header keeps time 0 whatever the offset",
	     make_packet(ZUB_ENCODER_AUDIO, payload, 0, 0, 1), 500, true,
	     Expect().raw({0xAF, 0x00, 0xDE, 0xAD, 0xBE}).tag(8, 0)},
	    {"audio frame: 96000 samples at 48 kHz is 2000 ms, less the offset",
	     make_packet(ZUB_ENCODER_AUDIO, payload, 96000, 96000, 48000), 500, false,
	     Expect().raw({0xAF, 0x01, 0xDE, 0xAD, 0xBE}).tag(8, 1500)},
	    {"video header: AVC type 0, keyframe, time 0",
	     make_packet(ZUB_ENCODER_VIDEO, payload, 0, 0, 1, true), 700, true,
	     Expect().raw({0x17, 0x00, 0, 0, 0, 0xDE, 0xAD, 0xBE}).tag(9, 0)},
	    {"video inter frame with a composition offset of two frames",
	     make_packet(ZUB_ENCODER_VIDEO, payload, 30, 32, 30), 0, false,
	     Expect().raw({0x27, 0x01, 0x00, 0x00, 0x42, 0xDE, 0xAD, 0xBE}).tag(9, 1000)},
	    {"decode time before the offset: low 24 bits and extension 0x7F",
	     make_packet(ZUB_ENCODER_AUDIO, payload, 0, 0, 48000), 5, false,
	     Expect().raw({0xAF, 0x01, 0xDE, 0xAD, 0xBE}).tag(8, (uint32_t)-5)},
	    {"time past 24 bits puts bits 24-30 in the extension byte",
	     make_packet(ZUB_ENCODER_AUDIO, payload, 0x01234567, 0x01234567, 1000), 0, false,
	     Expect().raw({0xAF, 0x01, 0xDE, 0xAD, 0xBE}).tag(8, 0x01234567)},
	};
	for (const Case &c : cases) {
		uint8_t *data;
		size_t size;
		flv_build_packet_tag(&c.packet, c.offset, &data, &size, c.header);
		EXPECT_EQ(take(data, size), c.expected) << c.what;
	}

	// Checks the expected-byte writer itself, so that a slip in its time split cannot pass unseen.
	// Bytes 4 to 7 follow the type and the three-byte size: -5 is 0xFFFFFFFB, giving FF FF FB and
	// then FF masked to 7F.
	const Bytes negative = Expect().raw({0xAF, 0x01, 0xDE, 0xAD, 0xBE}).tag(8, (uint32_t)-5);
	EXPECT_EQ(Bytes(negative.begin() + 4, negative.begin() + 8),
		  (Bytes{0xFF, 0xFF, 0xFB, 0x7F}));
}

TEST(FlvPacketTag, PacketsWithoutDataGiveNothing)
{
	const Bytes none;
	const Bytes one = {1};
	struct encoder_packet empty = make_packet(ZUB_ENCODER_AUDIO, none, 0, 0, 1);
	struct encoder_packet null_data = make_packet(ZUB_ENCODER_VIDEO, one, 0, 0, 1);
	null_data.data = nullptr;
	struct encoder_packet video = make_packet(ZUB_ENCODER_VIDEO, one, 0, 0, 1);

	// Both start out non-zero so that the first call has to clear them; a builder that returned
	// without touching them would fail.
	uint8_t *data = (uint8_t *)1;
	size_t size = 1;
	for (const struct encoder_packet *p : {&empty, &null_data}) {
		flv_build_packet_tag(p, 0, &data, &size, false);
		EXPECT_EQ(data, nullptr);
		EXPECT_EQ(size, 0u);
		flv_build_additional_packet_tag(p, 0, &data, &size, false, 1);
		EXPECT_EQ(size, 0u);
	}
	// This packet has data, so its type is the one reason left for the empty result.
	flv_build_additional_packet_tag(&video, 0, &data, &size, false, 1);
	EXPECT_EQ(size, 0u) << "a further track carries audio only";
}

TEST(FlvPacketTag, FurtherTrackWrapsAudioInAnAmf3ByteArray)
{
	struct Case {
		size_t payload_size;
		bool header;
		Bytes length; /* AMF3 variable-length integer of (n + 2) * 2 + 1 */
	};
	// The 2 in the formula stands for the two audio tag bytes before the payload, and the low bit
	// set marks inline data. For 100 bytes the value is 205, or 1 * 128 + 77, giving 81 4D. The
	// first bytes carry seven bits each, but a fourth byte carries eight: 2200005 ends in C5 =
	// 197, and the 8593 left over splits into 0, 67 and 17.
	const Case cases[] = {
	    {2, true, {0x09}},
	    {100, false, {0x81, 0x4D}},
	    {10000, false, {0x81, 0x9C, 0x25}},         /* 20005 */
	    {1100000, false, {0x80, 0xC3, 0x91, 0xC5}}, /* 2200005 */
	};
	for (const Case &c : cases) {
		Bytes payload(c.payload_size);
		for (size_t i = 0; i < payload.size(); i++)
			payload[i] = (uint8_t)i;
		struct encoder_packet p =
		    make_packet(ZUB_ENCODER_AUDIO, payload, 4800, 4800, 48000);

		Expect script;
		// Track index 1 is written as "stream0". Further down, 0x11 switches from AMF0 to AMF3 and
		// 0x0C announces a byte array.
		script.str("additionalMedia").raw({0x03}).name("id").str("stream0").name("media");
		script.raw({0x11, 0x0C});
		script.b.insert(script.b.end(), c.length.begin(), c.length.end());
		script.raw({0xAF, (uint8_t)(c.header ? 0 : 1)});
		script.b.insert(script.b.end(), payload.begin(), payload.end());
		script.end();

		uint8_t *data;
		size_t size;
		flv_build_additional_packet_tag(&p, 40, &data, &size, c.header, 1);
		// 4800 samples at 48 kHz are 100 ms, less the offset of 40 gives 60; a header stays at
		// time 0.
		EXPECT_EQ(take(data, size), script.tag(18, c.header ? 0 : 60))
		    << c.payload_size << " bytes";
	}
}

TEST_F(FlvMetaTest, RewriteChangesOnlyDurationAndSize)
{
	TempPath path(".flv");
	uint8_t *data;
	size_t size;
	flv_build_meta_tag(output_, &data, &size, true);
	Bytes original = take(data, size);
	// The filler also shows whether the rewrite spills over or cuts the file, as it has to come
	// back unchanged.
	original.insert(original.end(), 300, 0x5A); /* stands for the tags that follow */

	FILE *file = fopen(path.c_str(), "w+b");
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(fwrite(original.data(), 1, original.size(), file), original.size());
	// The duration goes in as milliseconds and is stored in seconds, hence 12.345 below.
	ASSERT_TRUE(flv_write_file_info(file, 12345, (int64_t)original.size()));
	fclose(file);

	const Bytes rewritten = read_file(path.c_str());
	ASSERT_EQ(rewritten.size(), original.size());
	const auto before = meta_entries(parse_tags(original)[0].data);
	const auto after = meta_entries(parse_tags(rewritten)[0].data);
	ASSERT_EQ(after.size(), 20u);
	for (size_t i = 0; i < after.size(); i++) {
		EXPECT_EQ(after[i].first, before[i].first);
		// Keys must keep their order as well as their names. NaN entries are left out of the value
		// check because NaN is not equal even to itself; the byte comparisons below cover them.
		if (after[i].first == "duration")
			EXPECT_DOUBLE_EQ(after[i].second, 12.345);
		else if (after[i].first == "fileSize")
			EXPECT_DOUBLE_EQ(after[i].second, (double)original.size());
		else if (!std::isnan(after[i].second))
			EXPECT_EQ(after[i].second, before[i].second) << after[i].first;
	}
	/* The two numbers sit at 58 + 2 + 8 + 1 and 58 + 19 + 2 + 8 + 1. */
	EXPECT_TRUE(std::equal(rewritten.begin() + 58 + 19 * 2, rewritten.end(),
			       original.begin() + 58 + 19 * 2));
	// The first entry starts at 58: 13 bytes of file header, 11 of tag header, 16 and 13 for the
	// two strings, 5 for the array marker and count. Both rewritten entries have eight-letter keys
	// and take 2 + 8 + 1 + 8 = 19 bytes.
	EXPECT_TRUE(std::equal(rewritten.begin(), rewritten.begin() + 58, original.begin()));
}
