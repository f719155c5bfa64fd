/* The capture-card H.264 encoder types over scripted cards, driven through their
 * registration records in a started core with a raw video output of its own: which types
 * a device list registers, the raw format asked of the core, the settings the card gets
 * and the log line that tells them, and the packets with the header split off the first. */
#include "dshow-encoder.h"
#include "dshow-script.h"
#include "log-capture.h"

#include "core/encoders/zub-encoder-internal.h"
#include "media-io/video-io.h"
#include "zub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The returned text is the lookup key itself, so the display name and property label compared
// below are keys such as "Encoder.C985" and "Bitrate", whatever the locale.
extern "C" const char *zub_module_text(const char *key)
{
	return key;
}

namespace
{

// The path is what tells two cards of the same model apart in the tables below. A delay of 0 is
// used wherever the packets don't matter.
dshow_script::Card Card(const std::wstring &model, const std::wstring &path, int delay = 0)
{
	dshow_script::Card card;
	card.model = model;
	card.name = L"AVerMedia " + model;
	card.path = path;
	card.delay = delay;
	return card;
}

// Each call installs a whole new script rather than adding to the last one. An empty list still
// installs a script, one without cards.
void Script(const std::vector<dshow_script::Card> &cards)
{
	dshow_script::Script script;
	for (const auto &card : cards)
		dshow_script::add_card(script, card);
	dshow_script::set(script);
}

// The ids come back in the order the core enumerates them, and the tests compare whole vectors, so
// the order of registration counts as well as the set.
std::vector<std::string> EncoderTypes()
{
	std::vector<std::string> ids;
	const char *id = nullptr;
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		ids.push_back(id);
	return ids;
}

/* The units types (low five bits of the byte after each start code) of an Annex B buffer. */
std::vector<int> UnitTypes(const uint8_t *data, size_t size)
{
	// The bound i + 3 < size guarantees a byte after the start code, so one at the very end is
	// ignored. A four-byte start code is found from its second zero: in 0 0 0 1 0x67 the match is
	// at i = 1 and gives 0x67 & 0x1F = 7. Adding 3, plus the loop's own step, resumes after the
	// type byte.
	std::vector<int> types;
	for (size_t i = 0; i + 3 < size; i++)
		if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
			types.push_back(data[i + 3] & 0x1F);
			i += 3;
		}
	return types;
}

class CardEncoderTest : public ::testing::Test
{
      protected:
	// The script and the injected failures are cleared before the core starts, so nothing set by
	// an earlier test reaches this one.
	void SetUp() override
	{
		dshow_script::clear();
		dshow_script::clear_failures();
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	}
	// Things go in the reverse order of Make: the instance made for the encoder first, then the
	// encoder that reads from the raw output, then the output, and the core last. A test that
	// never calls Make gets here with the pointers still null.
	void TearDown() override
	{
		if (instance)
			dshow_c985_encoder_info.destroy(instance);
		zub_encoder_release(encoder);
		if (video)
			video_output_close(video);
		zub_shutdown();
		dshow_script::clear();
		dshow_script::clear_failures();
	}

	/* A core encoder of the C985 type on a raw output of width x height at num/den,
	 * and the type's instance made for it by the record. */
	void Make(uint32_t width, uint32_t height, uint32_t num, uint32_t den, int keyintSec = 0)
	{
		struct video_output_info voi = {};
		voi.name = "card test";
		voi.format = VIDEO_FORMAT_I420;
		voi.fps_num = num;
		voi.fps_den = den;
		voi.width = width;
		voi.height = height;
		voi.cache_size = 4;
		ASSERT_EQ(video_output_open(&video, &voi), VIDEO_OUTPUT_SUCCESS);
		zub_register_encoder_s(&dshow_c985_encoder_info, sizeof(dshow_c985_encoder_info));
		settings = zub_data_create();
		// The defaults are filled in first and only the keyframe setting is then replaced, so the
		// bitrate stays at the default 1000 that the settings test expects in block 1.
		dshow_c985_encoder_info.get_defaults(settings);
		zub_data_set_int(settings, "keyint_sec", keyintSec);
		encoder = zub_video_encoder_create("dshow_c985_h264", "card", settings, nullptr);
		ASSERT_NE(encoder, nullptr);
		zub_encoder_set_video(encoder, video);
		// The record's create is called directly, so the tests hold the instance itself and can
		// read its fields and call the record's functions on it.
		instance = static_cast<CaptureCardEncoder *>(
		    dshow_c985_encoder_info.create(settings, encoder));
		zub_data_release(settings);
		ASSERT_NE(instance, nullptr);
	}

	/* The words of the recorded settings block with that index (the last one set). */
	static std::vector<uint32_t> Block(uint32_t index)
	{
		// The first of the four 32-bit words is the block's index. Later matches overwrite earlier
		// ones, and the result is empty if no such block was set, which then fails the comparison.
		// Each recorded set must hold at least 16 bytes.
		std::vector<uint32_t> words;
		for (const auto &set : dshow_script::property_sets()) {
			std::vector<uint32_t> w(4);
			memcpy(w.data(), set.data.data(), 16);
			if (w[0] == index)
				words = w;
		}
		return words;
	}

	video_t *video = nullptr;
	// Valid only inside Make, which drops this reference before it returns.
	zub_data_t *settings = nullptr;
	zub_encoder_t *encoder = nullptr;
	// Made by the record's create, so it is freed by the record's destroy and not by delete.
	CaptureCardEncoder *instance = nullptr;
};

} // namespace

TEST_F(CardEncoderTest, RegistersATypePerCardFound)
{
	struct {
		const char *what;
		std::vector<dshow_script::Card> cards;
		std::vector<std::string> types;
		// Concerns only the core's warning about a second "dshow_c353_h264"; it is false for two
		// C985 cards, which must still give a single type.
		bool duplicate;
	} cases[] = {
	    {"none", {}, {}, false},
	    {"one C985", {Card(L"C985", L"a")}, {"dshow_c985_h264"}, false},
	    {"C985 and C353",
	     {Card(L"C985", L"a"), Card(L"C353", L"b")},
	     {"dshow_c985_h264", "dshow_c353_h264"},
	     false},
	    {"two C353", {Card(L"C353", L"a"), Card(L"C353", L"b")}, {"dshow_c353_h264"}, true},
	    {"two C985", {Card(L"C985", L"a"), Card(L"C985", L"b")}, {"dshow_c985_h264"}, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Restarting the core drops the types registered for the previous row; otherwise they
		// would show up in this row's list.
		zub_shutdown();
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		Script(c.cards);
		LogCapture log;
		RegisterCaptureCardEncoders();
		EXPECT_EQ(EncoderTypes(), c.types);
		EXPECT_EQ(log.has(LOG_WARNING, "zub_register_encoder: Encoder id 'dshow_c353_h264' "
					       "already exists!  Duplicate library?"),
			  c.duplicate);
		// rfind with position 0 matches only at the start of the line, so this is a prefix test.
		if (c.cards.empty()) {
			/* The stand-in's own line at its first use is the platform's, not ours. */
			for (const auto &line : log.lines())
				EXPECT_EQ(line.second.rfind("dshow stand-in:", 0), 0u)
				    << "nothing is logged without a card: " << line.second;
		}
	}
	// These checks use the type left registered by the last row, so that row must include a C985.
	EXPECT_STREQ(zub_get_encoder_codec("dshow_c985_h264"), "h264");
	EXPECT_EQ(zub_get_encoder_type("dshow_c985_h264"), ZUB_ENCODER_VIDEO);
	EXPECT_STREQ(zub_encoder_get_display_name("dshow_c985_h264"), "Encoder.C985");
	zub_data_t *defaults = zub_encoder_defaults("dshow_c985_h264");
	EXPECT_EQ(zub_data_get_int(defaults, "bitrate"), 1000);
	zub_data_release(defaults);
	zub_properties_t *props = zub_get_encoder_properties("dshow_c985_h264");
	zub_property_t *bitrate = zub_properties_get(props, "bitrate");
	ASSERT_NE(bitrate, nullptr);
	EXPECT_EQ(zub_property_int_min(bitrate), 1000);
	EXPECT_EQ(zub_property_int_max(bitrate), 60000);
	EXPECT_EQ(zub_property_int_step(bitrate), 1);
	EXPECT_STREQ(zub_property_description(bitrate), "Bitrate");
	zub_properties_destroy(props);
}

TEST_F(CardEncoderTest, AsksTheCoreForI420AtTheCardsSize)
{
	Script({Card(L"C985", L"a")});
	Make(1280, 720, 30, 1);
	// The wanted size follows the size passed in, not the one given to Make: 1440x1080 and
	// 1600x1200 are both 4:3 and become 1024x768, while 1920x1080 is 16:9 and becomes 1280x720.
	struct {
		enum video_format format;
		uint32_t width, height;
		uint32_t wantWidth, wantHeight;
		// True only if both the format and the size already fit. The row with NV12 at 1280x720 has
		// the right size but still counts as changed.
		bool unchanged;
	} cases[] = {
	    {VIDEO_FORMAT_NV12, 1920, 1080, 1280, 720, false},
	    {VIDEO_FORMAT_I420, 1440, 1080, 1024, 768, false},
	    {VIDEO_FORMAT_I420, 1600, 1200, 1024, 768, false},
	    {VIDEO_FORMAT_NV12, 1280, 720, 1280, 720, false},
	    {VIDEO_FORMAT_I420, 1280, 720, 1280, 720, true},
	    {VIDEO_FORMAT_I420, 1024, 768, 1024, 768, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		// Full range and 709 differ from the default values, so the checks can tell whether the
		// record left these two fields alone or reset them.
		struct video_scale_info info = {c.format, c.width, c.height, VIDEO_RANGE_FULL,
						VIDEO_CS_709};
		dshow_c985_encoder_info.get_video_info(instance, &info);
		EXPECT_EQ(info.format, VIDEO_FORMAT_I420);
		EXPECT_EQ(info.width, c.wantWidth);
		EXPECT_EQ(info.height, c.wantHeight);
		EXPECT_EQ(info.range, c.unchanged ? VIDEO_RANGE_FULL : VIDEO_RANGE_DEFAULT);
		EXPECT_EQ(info.colorspace, c.unchanged ? VIDEO_CS_709 : VIDEO_CS_DEFAULT);
	}
	EXPECT_EQ(instance->format, VIDEO_FORMAT_I420);
}

TEST_F(CardEncoderTest, SettingsGiveTheCardItsSizeRateAndPictureGroup)
{
	Script({Card(L"C985", L"a")});
	// The interval is in units of 100 ns, rounded down: 10000000 * 1001 / 30000 = 333666. The rate
	// is cut to a whole number, 29.97 to 29. With keyintSec 0 the group lasts two seconds, taken
	// from the exact fraction: 2 * 30000 / 1001 = 59.94 gives 59, where twice the rounded 29 would
	// give 58. With 3 seconds at 60 it is 180.
	struct {
		uint32_t width, height, num, den;
		int keyintSec;
		int cardWidth, cardHeight;
		long long interval;
		uint32_t fps, gop;
	} cases[] = {
	    {1920, 1080, 30000, 1001, 0, 1280, 720, 333666, 29, 59},
	    {1920, 1080, 30, 1, 0, 1280, 720, 333333, 30, 60},
	    {1440, 1080, 60, 1, 3, 1024, 768, 166666, 60, 180},
	    {1600, 1200, 25, 1, 1, 1024, 768, 400000, 25, 25},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
		// Each row needs a fresh core and instance. The first pass only shuts down the core the
		// framework started; later passes also free what the previous row's Make created, and Make
		// then assigns the pointers anew.
		TearDown();
		SetUp();
		// SetUp has just cleared the script, so the card must be set again before Make.
		Script({Card(L"C985", L"a")});
		LogCapture log;
		Make(c.width, c.height, c.num, c.den, c.keyintSec);
		EXPECT_EQ(instance->frameInterval, c.interval);
		EXPECT_EQ(instance->config.keyframeInterval, (int)c.gop);
		EXPECT_EQ(Block(0), (std::vector<uint32_t>{0, c.fps, 0, 0}));
		EXPECT_EQ(Block(1), (std::vector<uint32_t>{1, 1000, 0, 0}));
		EXPECT_EQ(Block(3), (std::vector<uint32_t>{3, (uint32_t)c.cardWidth,
							    (uint32_t)c.cardHeight, 0}));
		EXPECT_EQ(Block(4), (std::vector<uint32_t>{4, c.gop, 0, 0}));
		// The log gives the card's size, not the source's, and the rate as the original fraction,
		// so 30000/1001 appears in full although block 0 holds 29.
		const std::string line = "directshow-capture-encoder:\n"
					 "\tencoder: AVerMedia C985 Encoder\n"
					 "\twidth:   " + std::to_string(c.cardWidth) + "\n"
					 "\theight:  " + std::to_string(c.cardHeight) + "\n"
					 "\tfps_num: " + std::to_string(c.num) + "\n"
					 "\tfps_den: " + std::to_string(c.den);
		EXPECT_TRUE(log.has(LOG_DEBUG, line)) << line;
	}
}

TEST_F(CardEncoderTest, FirstPacketLosesItsHeaderToTheExtraData)
{
	Script({Card(L"C985", L"a", 3)});
	Make(1280, 720, 30, 1);
	struct video_scale_info info = {VIDEO_FORMAT_I420, 1280, 720, VIDEO_RANGE_DEFAULT,
					VIDEO_CS_DEFAULT};
	dshow_c985_encoder_info.get_video_info(instance, &info);

	// I420 has one chroma sample for every 2x2 luma samples, so each chroma plane is 640x360 for a
	// 1280x720 picture.
	std::vector<uint8_t> luma(1280 * 720), u(640 * 360, 90), v(640 * 360, 160);
	uint8_t *extra = nullptr;
	size_t extraSize = 0;
	EXPECT_FALSE(dshow_c985_encoder_info.get_extra_data(instance, &extra, &extraSize));

	std::vector<struct encoder_packet> packets;
	std::vector<std::vector<uint8_t>> bytes;
	// The card's packets lag behind the frames, so a call may succeed without returning one. The
	// limit of 200 frames ends the loop if the card never delivers eight.
	for (int n = 0; n < 200 && packets.size() < 8; n++) {
		// A vertical gradient that moves by one row per frame, so successive pictures differ. The
		// value wraps at 256: row 300 of frame 5 gives 305 - 256 = 49.
		for (size_t i = 0; i < luma.size(); i++)
			luma[i] = (uint8_t)(i / 1280 + n);
		struct encoder_frame frame = {};
		frame.data[0] = luma.data();
		frame.data[1] = u.data();
		frame.data[2] = v.data();
		frame.linesize[0] = 1280;
		frame.linesize[1] = frame.linesize[2] = 640;
		frame.frames = 1;
		frame.pts = n;
		struct encoder_packet packet = {};
		bool received = false;
		ASSERT_TRUE(dshow_c985_encoder_info.encode(instance, &frame, &packet, &received));
		if (!received) {
			if (packets.empty())
				EXPECT_FALSE(dshow_c985_encoder_info.get_extra_data(instance, &extra,
										    &extraSize));
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
			continue;
		}
		packets.push_back(packet);
		// The packet struct holds only a pointer to its payload, so the bytes are copied before
		// the next encode call.
		bytes.emplace_back(packet.data, packet.data + packet.size);
	}
	ASSERT_GE(packets.size(), 8u);
	// Timestamps count packets from 0, so the card's delay leaves no gap at the start. Equal pts
	// and dts mean that no pictures are reordered.
	for (size_t i = 0; i < packets.size(); i++) {
		EXPECT_EQ(packets[i].pts, (int64_t)i);
		EXPECT_EQ(packets[i].dts, (int64_t)i);
		EXPECT_EQ(packets[i].type, ZUB_ENCODER_VIDEO);
	}
	EXPECT_TRUE(packets[0].keyframe);
	EXPECT_FALSE(packets[1].keyframe);

	ASSERT_TRUE(dshow_c985_encoder_info.get_extra_data(instance, &extra, &extraSize));
	EXPECT_EQ(UnitTypes(extra, extraSize), (std::vector<int>{7, 8}));
	// In H.264, type 7 is a sequence parameter set, 8 a picture parameter set and 5 a slice of an
	// IDR picture. The picture may be cut into several slices, hence at least one 5.
	const std::vector<int> first = UnitTypes(bytes[0].data(), bytes[0].size());
	EXPECT_EQ(std::count(first.begin(), first.end(), 7), 0);
	EXPECT_EQ(std::count(first.begin(), first.end(), 8), 0);
	EXPECT_GE(std::count(first.begin(), first.end(), 5), 1);
	EXPECT_EQ(first.back(), 5);

	/* While the encoder runs, an update is accepted and changes nothing on the card. */
	const size_t sets = dshow_script::property_sets().size();
	zub_data_t *changed = zub_data_create();
	zub_data_set_int(changed, "bitrate", 9000);
	// Setting the flag by hand makes the encoder count as running without an output. The same
	// settings are passed both times, so only the flag decides the result.
	encoder->active = true;
	EXPECT_TRUE(dshow_c985_encoder_info.update(instance, changed));
	encoder->active = false;
	EXPECT_EQ(dshow_script::property_sets().size(), sets);
	EXPECT_EQ(instance->config.bitrate, 1000);
	/* Stopped, the update configures the card again and restarts the header split. */
	EXPECT_TRUE(dshow_c985_encoder_info.update(instance, changed));
	zub_data_release(changed);
	EXPECT_EQ(Block(1), (std::vector<uint32_t>{1, 9000, 0, 0}));
	EXPECT_FALSE(dshow_c985_encoder_info.get_extra_data(instance, &extra, &extraSize));
}

TEST_F(CardEncoderTest, HeaderSplitTable)
{
	// Without a card the instance must still be created, and splitting a packet needs only its
	// bytes.
	Script({});
	Make(1280, 720, 30, 1);
	// Units of type 7 and 8 go to the header with their start codes as they came, three or four
	// bytes long; others stay in the rest in their order. In the third row 0x06 is type 6, so it
	// stays although it lies between the two sets. In the last row the two 9s precede any start
	// code and end up in neither part.
	struct {
		const char *what;
		std::vector<uint8_t> packet;
		std::vector<uint8_t> header, rest;
	} cases[] = {
	    {"SPS, PPS, IDR",
	     {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 3},
	     {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2},
	     {0, 0, 1, 0x65, 3}},
	    {"no parameter sets", {0, 0, 0, 1, 0x41, 9, 9}, {}, {0, 0, 0, 1, 0x41, 9, 9}},
	    {"SEI between", {0, 0, 1, 0x67, 0, 0, 1, 0x06, 5, 0, 0, 1, 0x68, 0, 0, 1, 0x65},
	     {0, 0, 1, 0x67, 0, 0, 1, 0x68},
	     {0, 0, 1, 0x06, 5, 0, 0, 1, 0x65}},
	    {"bytes before the first start code", {9, 9, 0, 0, 1, 0x68, 1}, {0, 0, 1, 0x68, 1}, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// One instance serves all rows, so the previous row's result is emptied before the next
		// split.
		instance->header.clear();
		instance->firstPacketBytes.clear();
		instance->SplitHeader(c.packet.data(), c.packet.size());
		EXPECT_EQ(instance->header, c.header);
		EXPECT_EQ(instance->firstPacketBytes, c.rest);
		uint8_t *extra = nullptr;
		size_t size = 0;
		// Extra data is reported only when the split found a parameter set, so the second row must
		// return false.
		EXPECT_EQ(dshow_c985_encoder_info.get_extra_data(instance, &extra, &size),
			  !c.header.empty());
	}
}
