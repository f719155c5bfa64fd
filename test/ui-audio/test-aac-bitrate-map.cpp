// The AAC bitrate map with "ffmpeg_aac" and test encoders under the preferred ids: the
// order in which encoders win a bitrate, "mf_aac" left out for surround layouts, the
// profile's sample rate, the nearest bitrate, the log lines and the one-time build.
#include "audio-test.h"

#include "aac-bitrate-map.h"
#include "log-capture.h"

#include <zub-encoder.h>
#include <zub-module.h>
#include <zub-properties.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Checks which encoder each bitrate goes to when the map is built from ffmpeg_aac and eight
// registered test encoders. RegisterEncoders loads the plugin and registers them once per process;
// their property functions offer ranges, lists or types the map cannot use. The CoreAudio_AAC
// properties record the sample rate they are given in seenSampleRate. The AacMap fixture sets the
// profile's rate before each test and puts stereo audio back after it. The nearest-bitrate search
// runs on hand-made maps first, then on the process-wide map from eight threads.
std::atomic<long long> seenSampleRate{0};

struct TestEncoder {
	const char *id;
	const char *codec;
	zub_properties_t *(*properties)(void *);
};

zub_properties_t *IntList(std::initializer_list<long long> values)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *list = zub_properties_add_list(props, "bitrate", "Bitrate",
						       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	for (long long v : values)
		zub_property_list_add_int(list, std::to_string(v).c_str(), v);
	return props;
}

zub_properties_t *MfProperties(void *)
{
	return IntList({96, 128, 160, 192});
}

zub_properties_t *FdkProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	// From 32 to 128 in steps of 32, this offers 32, 64, 96 and 128.
	zub_properties_add_int(props, "bitrate", "Bitrate", 32, 128, 32);
	return props;
}

zub_properties_t *CoreAudioProperties(void *)
{
	zub_properties_t *props = IntList({128, 256, 300, 12000});
	// Index 2 is the 300 entry; being disabled, it must not reach the map, although 12000 after it
	// does.
	zub_property_list_item_disable(zub_properties_get(props, "bitrate"), 2, true);
	zub_property_t *rate = zub_properties_add_list(props, "samplerate", "Sample rate",
						       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// The callback runs when settings are applied to the properties, so it shows which sample rate
	// the building of the map passed in.
	zub_property_set_modified_callback(
	    rate, [](zub_properties_t *, zub_property_t *, zub_data_t *settings) {
		    seenSampleRate = zub_data_get_int(settings, "samplerate");
		    return true;
	    });
	return props;
}

zub_properties_t *OtherProperties(void *)
{
	// 48 goes to this encoder, while 64, which FdkProperties offers too, goes to libfdk_aac.
	return IntList({48, 64});
}

zub_properties_t *TextProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_text(props, "bitrate", "Bitrate", ZUB_TEXT_DEFAULT);
	return props;
}

zub_properties_t *StringListProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *list = zub_properties_add_list(
	    props, "bitrate", "Bitrate", ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// The entries are strings, so there is no integer bitrate to take; the map test expects an
	// error line instead.
	zub_property_list_add_string(list, "128", "128");
	return props;
}

zub_properties_t *OpusProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	// The range starts at 6, so a 6 kbit/s entry in the map would mean that the codec had been
	// ignored.
	zub_properties_add_int(props, "bitrate", "Bitrate", 6, 510, 1);
	return props;
}

void RegisterEncoders()
{
	static std::once_flag once;
	std::call_once(once, [] {
		const std::string module =
		    std::string(TAVI_RUNDIR) + "/zub-plugins/64bit/ffmpeg-media.so";
		const std::string data =
		    std::string(TAVI_RUNDIR) + "/data/zub-plugins/ffmpeg-media";
		zub_module_t *handle = nullptr;
		// A failed assertion returns from this lambda normally, so call_once counts it as done and
		// does not try again.
		ASSERT_EQ(zub_open_module(&handle, module.c_str(), data.c_str()), 0);
		ASSERT_TRUE(zub_init_module(handle));

		// The codec is spelled both "AAC" and "aac", and encoders of either spelling must get into
		// the map.
		static const TestEncoder encoders[] = {
		    {"mf_aac", "AAC", MfProperties},
		    {"libfdk_aac", "aac", FdkProperties},
		    {"CoreAudio_AAC", "AAC", CoreAudioProperties},
		    {"tavi_other_aac", "AAC", OtherProperties},
		    {"tavi_text_aac", "AAC", TextProperties},
		    {"tavi_strings_aac", "AAC", StringListProperties},
		    {"tavi_bare_aac", "AAC", nullptr},
		    {"tavi_opus", "opus", OpusProperties},
		};
		static std::vector<zub_encoder_info> infos;
		for (const TestEncoder &e : encoders) {
			zub_encoder_info info = {};
			info.id = e.id;
			info.type = ZUB_ENCODER_AUDIO;
			info.codec = e.codec;
			info.get_name = [](void *type_data) {
				return static_cast<const char *>(type_data);
			};
			// The id doubles as the display name, which is why the expected log lines show it
			// twice.
			info.type_data = (void *)e.id;
			info.create = [](zub_data_t *, zub_encoder_t *) -> void * {
				return nullptr;
			};
			info.destroy = [](void *) {};
			info.encode = [](void *, encoder_frame *, encoder_packet *, bool *) {
				return false;
			};
			info.get_frame_size = [](void *) -> size_t { return 1024; };
			info.get_properties = e.properties;
			infos.push_back(info);
		}
		// Registration starts only when the vector is full, so no info moves after its address has
		// been passed on.
		for (const zub_encoder_info &info : infos)
			zub_register_encoder(&info);
	});
}

class AacMap : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		RegisterEncoders();
		// 44100 differs from the 48000 given to zub_reset_audio in these tests, so seeing it in
		// seenSampleRate shows that the profile's value was used.
		config_set_uint(harnesstest::Harness().GetProfileConfig(), "Audio", "SampleRate",
				44100);
	}
	void TearDown() override
	{
		// Two tests switch to 5.1, a layout in which mf_aac is left out; stereo has to be back
		// before the next map is built.
		struct zub_audio_info stereo = {48000, SPEAKERS_STEREO};
		zub_reset_audio(&stereo);
	}
};

} // namespace

TEST_F(AacMap, PreferredEncodersWinTheirBitrates)
{
	LogCapture log;
	const AacBitrateMapping map = BuildAacBitrateMap();
	// A null id means the bitrate must be absent. 128 is offered by mf_aac, libfdk_aac and
	// CoreAudio_AAC, and the last wins; 96 is offered by the first two, and libfdk_aac wins. 160
	// goes to mf_aac here but to ffmpeg_aac in the surround test, so mf_aac ranks above
	// ffmpeg_aac.
	struct Case {
		int bitrate;
		const char *id;
	} cases[] = {{32, "libfdk_aac"},  {48, "tavi_other_aac"}, {64, "libfdk_aac"},
		     {96, "libfdk_aac"},  {128, "CoreAudio_AAC"}, {160, "mf_aac"},
		     {192, "mf_aac"},     {224, "ffmpeg_aac"},    {256, "CoreAudio_AAC"},
		     {288, "ffmpeg_aac"}, {1024, "ffmpeg_aac"},   {12000, "CoreAudio_AAC"},
		     {300, nullptr},      {6, nullptr},           {1056, nullptr}};
	for (const Case &c : cases) {
		auto it = map.find(c.bitrate);
		if (!c.id)
			EXPECT_EQ(it, map.end()) << c.bitrate;
		else
			EXPECT_TRUE(it != map.end() && it->second == c.id) << c.bitrate;
	}
	EXPECT_EQ(seenSampleRate, 44100);

	EXPECT_TRUE(log.has(LOG_ERROR, "Encoder 'tavi_text_aac' (tavi_text_aac) returned bitrate "
				       "property of unhandled type 4"));
	EXPECT_TRUE(log.has(LOG_ERROR, "Encoder 'tavi_strings_aac' (tavi_strings_aac) returned "
				       "bitrate ZUB_PROPERTY_LIST property of unhandled format 3"));
	EXPECT_TRUE(log.has(
	    LOG_ERROR, "Failed to get properties for encoder 'tavi_bare_aac' (tavi_bare_aac)"));
	bool mapping = false;
	// rfind from position 0 matches only at the start of the line. Bitrates are padded to four
	// places, hence the space before 32 and none before 1024.
	for (const LogCapture::Line &line : log.lines())
		if (line.first == LOG_DEBUG &&
		    line.second.rfind(
			"AAC encoder bitrate mapping:\n\t 32 kbit/s: 'libfdk_aac' "
			"(libfdk_aac)\n\t 48 kbit/s: 'tavi_other_aac' (tavi_other_aac)",
			0) == 0)
			mapping = line.second.find("\n\t1024 kbit/s: '") != std::string::npos;
	EXPECT_TRUE(mapping);
}

TEST_F(AacMap, SurroundLeavesOutMediaFoundation)
{
	struct zub_audio_info surround = {48000, SPEAKERS_5POINT1};
	ASSERT_TRUE(zub_reset_audio(&surround));
	const AacBitrateMapping map = BuildAacBitrateMap();
	EXPECT_EQ(map.at(160), "ffmpeg_aac");
	EXPECT_EQ(map.at(192), "ffmpeg_aac");
	EXPECT_EQ(map.at(128), "CoreAudio_AAC");
	for (const auto &entry : map)
		EXPECT_NE(entry.second, "mf_aac") << entry.first;
}

TEST(AacNearest, TableOfRequests)
{
	const AacBitrateMapping map = {{64, "a"}, {96, "a"}, {128, "a"}, {160, "a"}};
	struct Case {
		int request, answer;
	} cases[] = {{128, 128}, {100, 128}, {200, 160}, {32, 64}, {64, 64}, {161, 160}};
	for (const Case &c : cases)
		EXPECT_EQ(FindNearestAacBitrateIn(map, c.request), c.answer) << c.request;

	// 192 is the answer when no entry can be used. Entries from 10000 up are passed over, so a map
	// holding only those counts as empty, and the map below answers 96 even to 30000.
	EXPECT_EQ(FindNearestAacBitrateIn({}, 128), 192);
	EXPECT_EQ(FindNearestAacBitrateIn({{10000, "a"}, {12000, "a"}}, 10000), 192);
	const AacBitrateMapping high = {{96, "a"}, {10000, "a"}, {20000, "a"}};
	EXPECT_EQ(FindNearestAacBitrateIn(high, 10000), 96);
	EXPECT_EQ(FindNearestAacBitrateIn(high, 5000), 96);
	EXPECT_EQ(FindNearestAacBitrateIn(high, 30000), 96);
}

TEST_F(AacMap, ProcessMapIsBuiltOnceForConcurrentCallers)
{
	// The other tests call BuildAacBitrateMap directly, so the process-wide map is first built
	// here, with the capture already running; had it been built earlier, the count below would be
	// 0.
	LogCapture log;
	std::vector<std::thread> callers;
	std::atomic<int> answers{0};
	for (int i = 0; i < 8; i++)
		callers.emplace_back([&answers] {
			if (FindNearestAacBitrate(100) == 128 &&
			    AacEncoderForBitrate(128) != nullptr)
				answers++;
		});
	for (std::thread &t : callers)
		t.join();
	EXPECT_EQ(answers, 8);
	EXPECT_STREQ(AacEncoderForBitrate(128), "CoreAudio_AAC");
	// The encoder lookup needs an exact bitrate, unlike the nearest search, which turns 100 into
	// 128.
	EXPECT_EQ(AacEncoderForBitrate(100), nullptr);
	EXPECT_EQ(FindNearestAacBitrate(20000), 1024);
	int builds = 0;
	for (const LogCapture::Line &line : log.lines())
		builds += line.second.rfind("AAC encoder bitrate mapping:", 0) == 0;
	EXPECT_EQ(builds, 1);
	/* Never rebuilt, even for another layout. */
	struct zub_audio_info surround = {48000, SPEAKERS_5POINT1};
	ASSERT_TRUE(zub_reset_audio(&surround));
	// A map built for surround would name ffmpeg_aac at 160, so mf_aac shows that the stereo map
	// is still in use.
	EXPECT_STREQ(AacEncoderForBitrate(160), "mf_aac");
}
