/* The capture-card encoder device over scripted cards: which encoders are listed, how the
 * card's graph is built and where it fails, the five settings blocks in order, and the
 * frames sent paired first in, first out with the packets the card encodes and delivers
 * a few frames late. */
#include "dshow-test.h"

#include <chrono>
#include <thread>

using namespace dshow_test;

namespace
{

// Name and path are built from the model, so two cards in one script need different models to stay
// apart. delay is the number of frames the card holds back before its packets come, and analog
// false leaves out the analog input that the C985's crossbar needs.
dshow_script::Card Card(const std::wstring &model, int delay = 0, bool analog = true)
{
	dshow_script::Card card;
	card.model = model;
	card.name = L"AVerMedia " + model;
	card.path = L"\\\\?\\pci#ven_1af2&dev_a001#" + model;
	card.analog_in = analog;
	card.delay = delay;
	return card;
}

// Replaces the whole script. The devices in more come before the cards, so a test can see that an
// unrelated device at the front of the list is passed over.
void Script(const std::vector<dshow_script::Card> &cards,
	    std::vector<dshow_script::Device> more = {})
{
	dshow_script::Script script;
	script.devices = std::move(more);
	for (const auto &card : cards)
		dshow_script::add_card(script, card);
	dshow_script::set(script);
}

// The name and path have to match those under which the scripted card shows its encoder, or
// SetConfig finds no device.
DShow::VideoEncoderConfig Config(const dshow_script::Card &card, int fpsNum = 30,
				 int fpsDen = 1)
{
	DShow::VideoEncoderConfig config;
	config.name = card.name + L" Encoder";
	config.path = card.path + L"\\encoder";
	config.fpsNumerator = fpsNum;
	config.fpsDenominator = fpsDen;
	config.bitrate = 1000;
	config.keyframeInterval = 60;
	config.width = 1280;
	config.height = 720;
	return config;
}

/* A YV12 picture of the card's size whose brightness moves with n. */
struct Frame {
	// The brightness is cut to a byte and wraps: n = 79 gives 253, n = 80 gives 256, stored as 0.
	// A chroma plane has a quarter of the luma's pixels, and 128 is neutral grey.
	explicit Frame(int n) : luma(1280 * 720, (uint8_t)(16 + n * 3)), chroma(640 * 360, 128) {}
	std::vector<uint8_t> luma, chroma;
	unsigned char *planes[8] = {};
	size_t sizes[8] = {};
	// The pointers go into this object's own vectors, so Fill is called on the final object, which
	// must outlive the Encode call. Both chroma planes share one buffer.
	void Fill()
	{
		planes[0] = luma.data();
		planes[1] = planes[2] = chroma.data();
		sizes[0] = luma.size();
		sizes[1] = sizes[2] = chroma.size();
	}
};

class VideoEncoderTest : public DShowTest
{
};

} // namespace

TEST_F(VideoEncoderTest, ListsOnlyTheCardEncoders)
{
	dshow_script::Device other = VideoDevice(L"Other Encoder", L"other", {});
	// The same category as the card encoders, so it is not the category that keeps this device off
	// the list. The stale entry below must go too: the enumeration replaces the vector's contents.
	other.category = KSCATEGORY_ENCODER;
	Script({Card(L"C985"), Card(L"C353")}, {other});
	std::vector<DShow::DeviceId> encoders = {{L"stale", L""}};
	ASSERT_TRUE(DShow::VideoEncoder::EnumEncoders(encoders));
	ASSERT_EQ(encoders.size(), 2u);
	EXPECT_EQ(encoders[0].name, L"AVerMedia C985 Encoder");
	EXPECT_EQ(encoders[1].name, L"AVerMedia C353 Encoder");
	EXPECT_EQ(encoders[1].path, Card(L"C353").path + L"\\encoder");
}

TEST_F(VideoEncoderTest, SetupFailuresEndWithTheirWarnings)
{
	const dshow_script::Card c985 = Card(L"C985"), bare = Card(L"C985", 0, false);
	DShow::VideoEncoderConfig unnamed = Config(c985);
	unnamed.name.clear();
	unnamed.path.clear();
	DShow::VideoEncoderConfig unknown = Config(c985);
	unknown.name = L"Nobody";
	unknown.path = L"nowhere";
	// The warnings are compared whole and in order. The missing analog input gives two, first from
	// the pin lookup and then from the crossbar step that needed it.
	struct {
		const char *what;
		dshow_script::Card card;
		DShow::VideoEncoderConfig config;
		std::vector<std::wstring> warnings;
	} cases[] = {
	    {"no name or path", c985, unnamed, {L"No video encoder name or path specified"}},
	    {"unknown", c985, unknown, {L"Video encoder 'Nobody': nowhere not found"}},
	    {"C985 without analog input",
	     bare,
	     Config(bare),
	     {L"Failed to get Analog Video In pin", L"Failed to set up crossbar"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		Script({c.card});
		log->clear();
		DShow::VideoEncoder encoder;
		EXPECT_FALSE(encoder.SetConfig(c.config));
		std::vector<std::wstring> warnings;
		for (const LogLine &line : log->lines())
			if (line.type == DShow::LogType::Warning)
				warnings.push_back(line.text);
		EXPECT_EQ(warnings, c.warnings);
		DShow::EncoderPacket packet;
		bool got = true;
		Frame frame(0);
		frame.Fill();
		EXPECT_FALSE(encoder.Encode(frame.planes, frame.sizes, 0, 1, packet, got));
		EXPECT_FALSE(got);
	}
}

TEST_F(VideoEncoderTest, CrossbarOnlyInFrontOfTheC985)
{
	for (const wchar_t *model : {L"C985", L"C353"}) {
		SCOPED_TRACE(std::string(model, model + 4));
		const dshow_script::Card card = Card(model);
		Script({card});
		log->clear();
		DShow::VideoEncoder encoder;
		DShow::VideoEncoderConfig config = Config(card);
		ASSERT_TRUE(encoder.SetConfig(config));
		const bool c985 = std::wstring(model) == L"C985";
		EXPECT_EQ(log->has(DShow::LogType::Debug, L"\tCrossbar Filter"), c985);
		EXPECT_TRUE(log->has(DShow::LogType::Debug, L"\tDevice Filter"));
		EXPECT_TRUE(log->has(DShow::LogType::Debug, L"\tEncoder Filter"));
	}
}

TEST_F(VideoEncoderTest, SettingsBlocksInOrderAndEachFailureEndsThem)
{
	const dshow_script::Card card = Card(L"C353");
	Script({card});
	{
		DShow::VideoEncoder encoder;
		// 30000 / 1001 is 29.97, and the card is given whole frames a second, so the first block
		// carries 29.
		DShow::VideoEncoderConfig config = Config(card, 30000, 1001);
		config.bitrate = 4500;
		ASSERT_TRUE(encoder.SetConfig(config));
	}
	// Each block is four 32-bit words, 16 bytes: its number, then one or two values padded with
	// zeros. The two resolution blocks carry the same size here.
	const std::vector<std::vector<uint32_t>> blocks = {
	    {0, 29, 0, 0}, {1, 4500, 0, 0}, {2, 1280, 720, 0}, {3, 1280, 720, 0}, {4, 60, 0, 0}};
	std::vector<dshow_script::PropertySet> sets = dshow_script::property_sets();
	ASSERT_EQ(sets.size(), blocks.size());
	for (size_t i = 0; i < sets.size(); i++) {
		EXPECT_EQ(sets[i].set, dshow_script::card_property_set);
		EXPECT_EQ(sets[i].id, 0u);
		std::vector<uint32_t> words(4);
		ASSERT_EQ(sets[i].data.size(), 16u);
		memcpy(words.data(), sets[i].data.data(), 16);
		EXPECT_EQ(words, blocks[i]) << i;
		EXPECT_EQ(sets[i].instance, sets[i].data);
	}

	const wchar_t *failures[] = {L"Failed to set Avermedia encoder FPS",
				     L"Failed to set Avermedia encoder bitrate",
				     L"Failed to set Avermedia encoder current res",
				     L"Failed to set Avermedia encoder res",
				     L"Failed to set Avermedia encoder GOP"};
	for (int n = 1; n <= 5; n++) {
		SCOPED_TRACE(n);
		dshow_script::clear_failures();
		// The nth property call fails, and the call count shows that nothing follows it: with n =
		// 3 the FPS and bitrate blocks go out, the current resolution fails and the last two are
		// not tried.
		dshow_script::fail("PropertySet", E_FAIL, n);
		log->clear();
		DShow::VideoEncoder encoder;
		DShow::VideoEncoderConfig config = Config(card);
		EXPECT_FALSE(encoder.SetConfig(config));
		EXPECT_EQ(dshow_script::calls("PropertySet"), n);
		std::vector<LogLine> lines = log->lines();
		bool found = false;
		for (const LogLine &line : lines)
			found = found || (line.type == DShow::LogType::Warning &&
					  line.text.rfind(failures[n - 1], 0) == 0);
		EXPECT_TRUE(found);
		EXPECT_TRUE(log->has(DShow::LogType::Warning,
				     L"Failed to set Avermedia encoder settings"));
	}
	dshow_script::clear_failures();
}

TEST_F(VideoEncoderTest, PacketsComeBackLateAndCarryTheirFramesTimes)
{
	const dshow_script::Card card = Card(L"C985", 3);
	Script({card});
	DShow::VideoEncoder encoder;
	DShow::VideoEncoderConfig config = Config(card);
	ASSERT_TRUE(encoder.SetConfig(config));

	const long long interval = 333333;
	std::vector<long long> times;
	std::vector<std::vector<uint8_t>> packets;
	// The number of sends needed varies with the card's timing; the limit of 200 ends the loop if
	// packets stop coming.
	for (int n = 0; n < 200 && packets.size() < 12; n++) {
		Frame frame(n);
		frame.Fill();
		DShow::EncoderPacket packet;
		bool got = false;
		ASSERT_TRUE(encoder.Encode(frame.planes, frame.sizes, n * interval,
					   (n + 1) * interval, packet, got));
		if (n < 3)
			EXPECT_FALSE(got) << "the card holds three frames";
		if (got) {
			times.push_back(packet.pts);
			EXPECT_EQ(packet.dts, packet.pts);
			packets.emplace_back(packet.data, packet.data + packet.size);
		}
		/* The card delivers on its own thread: give it a moment now and then. */
		if (n >= 3)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	ASSERT_GE(packets.size(), 12u);
	// Packet i has to carry the time of frame i, however late it arrives: the first packet comes
	// with the fourth frame at the earliest and still has time 0.
	for (size_t i = 0; i < times.size(); i++)
		EXPECT_EQ(times[i], (long long)i * interval) << i;
	/* The first packet starts with the headers, then the picture. */
	ASSERT_GT(packets[0].size(), 5u);
	// After a four-byte start code comes the NAL header, whose low five bits are the type; 7 is a
	// sequence parameter set.
	EXPECT_EQ(packets[0][4] & 0x1F, 7);

	/* A failed configuration leaves nothing behind for the next one either. */
	{
		DShow::VideoEncoder other;
		dshow_script::fail("PropertySet", E_FAIL, 1);
		EXPECT_FALSE(other.SetConfig(config));
		dshow_script::clear_failures();
		log->clear();
		ASSERT_TRUE(other.SetConfig(config));
		int devices = 0;
		for (const LogLine &line : log->lines())
			devices += line.text == L"\tDevice Filter";
		EXPECT_EQ(devices, 1) << "the failed attempt's filters stayed in the graph";
	}

	/* A second configuration replaces the running graph: nothing of the first stays. */
	const long live = com_live_objects();
	// The live objects were counted while the first graph was still up, so an equal count means
	// that the new graph took its place and nothing piled up.
	ASSERT_TRUE(encoder.SetConfig(config));
	EXPECT_EQ(com_live_objects(), live);
	Frame frame(0);
	frame.Fill();
	DShow::EncoderPacket packet;
	bool got = true;
	EXPECT_TRUE(encoder.Encode(frame.planes, frame.sizes, 0, interval, packet, got));
	// The new graph has been given one frame and the card holds three, so a packet here would be
	// one left from before.
	EXPECT_FALSE(got);
}
