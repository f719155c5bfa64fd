/* The device-specific rules: transport-stream cards built into crossbar, device,
 * demultiplexer and sink with their packet ids; the IT9910 stream switch and its waits;
 * every warning of the encoded setup; HDMI InfoFrames; tonemappers; the separate audio
 * device's vendors, names and search order. */
#include "device-script.h"

#include "device-vendor.hpp"
#include "encoded-device.hpp"
#include "hdevice.hpp"
#include "separate-audio.hpp"

#include <cstring>

using namespace dshow_test;
using DShow::ComPtr;
using DShow::LogType;

namespace
{

// The set the first of the two tonemapper writes is expected to carry. The JSON test also uses it
// as a set its card does not know.
const GUID averMediaSet = {
    0x8A80D56F, 0xFAC5, 0x4692, {0xA4, 0x16, 0xCF, 0x20, 0xD4, 0xA1, 0x8F, 0x47}};
// The set of the second tonemapper write. VendorKeysOfTheJSONScript spells the same value as text
// in its vendor_sets, so the two have to change together.
const GUID elgatoSet = {
    0xD1E5209F, 0x68FD, 0x4529, {0xBE, 0xE0, 0x5E, 0x7A, 0x1F, 0x47, 0x92, 0x26}};
// Given to the scripted encoder as a set it knows, and compared with the set that each recorded
// switch was written to.
const GUID it9910Set = {
    0x99100000, 0xA330, 0x11E1, {0xA3, 0x80, 0x99, 0x10, 0x68, 0x64, 0x00, 0x00}};

// Several tests here replace the wait procedure, which belongs to the library and not to a device,
// so the fixture has to undo that between tests.
class DeviceRules : public DShowTest
{
      protected:
	void TearDown() override
	{
		// A test's procedure may write into that test's own vectors. It is taken out before the
		// base class tears down, so that the next test does not start with it.
		DShow::SetWaitProc(nullptr);
		DShowTest::TearDown();
	}
};

/* The first media type of the output pin called name of filter. */
DShow::MediaType PinType(IBaseFilter *filter, const wchar_t *name)
{
	// Returned as constructed when the pin is missing, the enumeration fails or no type is
	// offered. The helper reports nothing itself, and the caller's comparison of the subtype shows
	// the failure.
	DShow::MediaType mt;
	ComPtr<IPin> pin;
	ComPtr<IEnumMediaTypes> types;
	AM_MEDIA_TYPE *type = nullptr;
	// The order matters because each step uses the pointer filled by the one before. Next is
	// compared with S_OK itself, since S_FALSE at the end of the list would also pass SUCCEEDED.
	// The count may be null because one type is asked for.
	if (SUCCEEDED(filter->FindPin(name, pin.Assign())) &&
	    SUCCEEDED(pin->EnumMediaTypes(types.Assign())) &&
	    types->Next(1, &type, nullptr) == S_OK) {
		// The enumerator hands over an allocated type that the caller must free, so its contents
		// go into mt before it is deleted.
		mt = *type;
		DShow::DeleteMediaType(type);
	}
	return mt;
}

// Lays 32-bit words out in the machine's byte order to compare them with recorded property data.
// Words({0x38384001, 0}) gives the eight bytes 01 40 38 38 00 00 00 00 on a little-endian machine.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
	// Sized in advance so that memcpy writes into existing elements. An empty list gives an empty
	// vector and no copy.
	std::vector<uint8_t> bytes(words.size() * 4);
	size_t i = 0;
	for (uint32_t w : words)
		memcpy(&bytes[4 * i++], &w, 4);
	return bytes;
}

} // namespace

// The first four rows are told apart by the device name, all with the same pin name. The last two
// share a device name, so their output pin has to decide: 656 and TS Out give the same video
// packet id but different audio ones.
TEST_F(DeviceRules, TransportStreamCardsGetTheirRecords)
{
	// The audio subtypes are built from the same numbers as the tag column, 0x2000 for ac3 and
	// 0x00FF for aac, so a row's subtype and tag have to agree.
	const GUID ac3 = DSHOW_FOURCC_GUID(0x2000), aac = DSHOW_FOURCC_GUID(0x00FF);
	const GUID h264 = DSHOW_FOURCC_GUID(DSHOW_FOURCC('H', '2', '6', '4'));
	struct {
		const wchar_t *name;
		const wchar_t *pin;
		ULONG videoPid, audioPid;
		DShow::AudioFormat audio;
		GUID audioSubtype;
		WORD tag;
	} cases[] = {
	    {L"Hauppauge HD PVR Capture", L"MPEG2 TS", 0x1011, 0x1100, DShow::AudioFormat::AC3, ac3,
	     0x2000},
	    {L"AVerMedia C875 USB", L"MPEG2 TS", 0x44, 0x45, DShow::AudioFormat::AAC, aac, 0x00FF},
	    {L"Prif Streambox", L"MPEG2 TS", 0x44, 0x45, DShow::AudioFormat::AAC, aac, 0x00FF},
	    {L"IT9910 Capture", L"MPEG2 TS", 0x7D1, 0x7D2, DShow::AudioFormat::AAC, aac, 0x00FF},
	    {L"Capture Box", L"656", 0x1011, 0x1100, DShow::AudioFormat::AAC, aac, 0x00FF},
	    {L"Capture Box", L"TS Out", 0x1011, 0x010F, DShow::AudioFormat::AAC, aac, 0x00FF},
	};
	for (const auto &c : cases) {
		// The card name alone would not identify a row, because the last two rows share it.
		SCOPED_TRACE(std::wstring(c.name) + L" / " + c.pin);
		dshow_script::clear_failures();
		CardOptions options;
		options.name = c.name;
		options.outputPin = c.pin;
		dshow_script::Script script;
		script.devices = TransportCard(options);
		dshow_script::set(script);

		// HDevice is used directly, since the test looks at its graph, its videoFilter and its
		// encodedDevice flag.
		DShow::HDevice device;
		ASSERT_TRUE(device.CreateGraph());
		DShow::VideoConfig video;
		video.name = c.name;
		// This is the path that TransportCard gives the capture card among the devices it returns.
		video.path = L"card";
		ASSERT_TRUE(device.SetVideoConfig(&video));
		EXPECT_TRUE(device.encodedDevice);
		// The request named no size, rate or format. The fixed record of such cards is written
		// back into it: 720x480 at 166833 units of 100 ns, and 10000000 / 166833 is about 59.94
		// frames a second.
		EXPECT_EQ(video.width, 720);
		EXPECT_EQ(video.height, 480);
		EXPECT_FALSE(video.flipped);
		EXPECT_EQ(video.frameInterval, 166833);
		EXPECT_EQ(video.format, DShow::VideoFormat::H264);
		EXPECT_EQ(video.deliveredFormat, DShow::VideoFormat::H264);
		// The comparison includes the order. No encoder appears because the options did not ask
		// for one.
		EXPECT_EQ(FilterNames(device.graph),
			  (std::vector<std::wstring>{L"Crossbar", L"Device", L"Demuxer",
						     L"Capture Filter"}));

		// The video packet id is mapped before the audio one. The size is asserted first because
		// both entries are read by index.
		auto maps = dshow_script::pid_mappings();
		ASSERT_EQ(maps.size(), 2u);
		EXPECT_EQ(maps[0].pin, L"Demuxer Video Pin");
		EXPECT_EQ(maps[0].pid, c.videoPid);
		EXPECT_EQ(maps[1].pin, L"Demuxer Audio Pin");
		EXPECT_EQ(maps[1].pid, c.audioPid);
		EXPECT_EQ(maps[1].content, MEDIA_ELEMENTARY_STREAM);

		// After the setup videoFilter is the demultiplexer and not the card, which is why its
		// output pins can be looked up there by name.
		DShow::MediaType videoType = PinType(device.videoFilter, L"Demuxer Video Pin");
		EXPECT_EQ(videoType->subtype, h264);
		EXPECT_TRUE(videoType->bTemporalCompression);
		DShow::MediaType audioType = PinType(device.videoFilter, L"Demuxer Audio Pin");
		EXPECT_EQ(audioType->subtype, c.audioSubtype);
		// The format block is read as a WAVEFORMATEX below, so a wrong size has to end the test
		// before the cast.
		ASSERT_EQ(audioType->cbFormat, sizeof(WAVEFORMATEX));
		const auto *wfex = reinterpret_cast<const WAVEFORMATEX *>(audioType->pbFormat);
		EXPECT_EQ(wfex->wFormatTag, c.tag);
		EXPECT_EQ(wfex->nSamplesPerSec, 48000u);
		EXPECT_EQ(wfex->nChannels, 2);
		EXPECT_EQ(wfex->wBitsPerSample, 16);

		/* The audio is the demultiplexer's audio pin. */
		DShow::AudioConfig audio;
		// No audio device is named, so the sound has to come from the graph the video setup has
		// just built. That is why SetVideoConfig goes first.
		audio.useVideoDeviceAudio = true;
		audio.callback = [](const DShow::AudioConfig &, unsigned char *, size_t, long long,
				    long long) {};
		ASSERT_TRUE(device.SetAudioConfig(&audio));
		// As with the video, the values are written back into the configuration. The format
		// differs by row, while 48000 Hz and two channels hold for all six.
		EXPECT_EQ(audio.format, c.audio);
		EXPECT_EQ(audio.sampleRate, 48000);
		EXPECT_EQ(audio.channels, 2);
		EXPECT_TRUE(device.ConnectFilters());
		// Connecting these cards must not leave a buffer suggestion on record.
		EXPECT_TRUE(dshow_script::buffer_suggestions().empty());
	}
}

// Follows the stream switch through a device's life: on during SetVideoConfig, a wait of 5000 ms
// at Start before the graph runs, a second wait on destruction, then off. The order is proved by
// what had been recorded when each wait was called.
TEST_F(DeviceRules, IT9910EncoderIsSwitchedOnBeforeTheGraphAndOffAfterTheWait)
{
	CardOptions options;
	options.name = L"IT9910 Capture";
	// Adds the encoder as the last device of the list, which back() relies on below.
	options.encoder = true;
	dshow_script::Script script;
	script.devices = TransportCard(options);
	// A write to a set the device does not list is refused with E_PROP_SET_UNSUPPORTED, so the
	// encoder must know this one for the switch to return S_OK.
	script.devices.back().vendor_sets = {it9910Set};
	dshow_script::set(script);

	/* What each wait saw: the runs made and the property sets recorded so far. */
	static std::vector<std::pair<int, size_t>> waits;
	// Both vectors are static so that the wait procedure can reach them without capturing
	// anything. They keep their contents if the test is run again in one process, hence the two
	// clear calls.
	static std::vector<unsigned> intervals;
	waits.clear();
	intervals.clear();
	// Records the wait and returns at once, so the two waits of 5000 ms cost the test no time.
	DShow::SetWaitProc([](unsigned ms) {
		intervals.push_back(ms);
		waits.emplace_back(dshow_script::calls("Run"),
				   dshow_script::property_sets().size());
	});

	// Checks what the on and off records have in common and returns the word in which they differ.
	// The data is seven 32-bit words, 28 bytes, and the last word at offset 24 is the switch.
	auto switchOf = [](const dshow_script::PropertySet &set) {
		EXPECT_EQ(set.device, L"encoder");
		EXPECT_EQ(set.set, it9910Set);
		EXPECT_EQ(set.id, 0x9910E001u);
		EXPECT_EQ(set.instance, Words({0x38384001, 0}));
		EXPECT_EQ(set.data.size(), 28u);
		EXPECT_EQ(set.result, S_OK);
		// Neither 0 nor 1, so a record of the wrong size also fails the caller's comparison
		// instead of passing as off.
		uint32_t enable = 99;
		if (set.data.size() == 28)
			memcpy(&enable, &set.data[24], 4);
		return enable;
	};

	{
		// The enclosing block ends this device's life before the checks that follow it, since the
		// second wait and the off switch come from its destruction.
		DShow::Device device;
		ASSERT_TRUE(device.ResetGraph());
		DShow::VideoConfig video;
		video.name = options.name;
		video.callback = [](const DShow::VideoConfig &, unsigned char *, size_t, long long,
				    long long, long) {};
		ASSERT_TRUE(device.SetVideoConfig(&video));
		auto sets = dshow_script::property_sets();
		// The stream is switched on within SetVideoConfig, before the filters are connected.
		ASSERT_EQ(sets.size(), 1u);
		EXPECT_EQ(switchOf(sets[0]), 1u);
		// The whole block, word by word: its own size of 28 bytes comes first, the first instance
		// word is repeated at offset 16, and the 1 at the end means on.
		EXPECT_EQ(sets[0].data, Words({28, 0, 0, 0, 0x38384001, 0, 1}));
		// The encoder in the chain does not change the packet id, which is the one the card gets
		// without it.
		EXPECT_EQ(dshow_script::pid_mappings()[0].pid, 0x7D1u);

		ASSERT_TRUE(device.ConnectFilters());
		// Neither the setup nor the connection may wait; the first wait belongs to Start.
		EXPECT_TRUE(intervals.empty());
		ASSERT_EQ(device.Start(), DShow::Result::Success);
		/* Start waited first, with the stream on and the graph not yet run. */
		ASSERT_EQ(intervals, std::vector<unsigned>{5000});
		// No Run call yet, but one property set. The cast makes the pair's type the same as that
		// of the stored elements, without which the comparison would not compile.
		EXPECT_EQ(waits[0], std::make_pair(0, (size_t)1));
		EXPECT_EQ(dshow_script::calls("Run"), 3); /* crossbar, card and encoder */
	}
	/* Destruction waited after stopping, then switched the stream off. */
	ASSERT_EQ(intervals, (std::vector<unsigned>{5000, 5000}));
	// Still one property set during the second wait, so the off switch can only have been written
	// after it.
	EXPECT_EQ(waits[1].second, 1u);
	auto sets = dshow_script::property_sets();
	ASSERT_EQ(sets.size(), 2u);
	EXPECT_EQ(switchOf(sets[1]), 0u);
}

// Each row breaks one step, either by changing the scripted devices or by letting a numbered call
// fail. The setup then has to return false, leave encodedDevice false and log the warning of that
// very step.
TEST_F(DeviceRules, EveryStepOfTheEncodedSetupWarnsWhenItFails)
{
	// Ways to spoil the devices before the script is set. Rows that let a call fail instead use
	// none.
	enum Change { none, noInput, noOutput, noMedium, noCrossbar, crossbarWithoutOutput };
	struct {
		const char *what;
		Change change;
		bool encoder;
		const char *call;
		// Which call of that name fails. Without an encoder, Connect 1 joins crossbar and device
		// and Connect 2 joins device and demultiplexer. With one, Connect 2 goes to the encoder
		// and Connect 3 from there to the demultiplexer.
		int nth;
		// Compared as a prefix. The rows with an error code stop where the system's own message
		// text begins, because that text depends on the machine's language.
		const wchar_t *warning;
	} cases[] = {
	    {"input pin", noInput, false, nullptr, 0, L"Encoded Device: Failed to get input pin"},
	    {"output pin", noOutput, false, nullptr, 0,
	     L"Encoded Device: Failed to get output pin"},
	    {"input medium", noMedium, false, nullptr, 0,
	     L"Encoded Device: Failed to get input pin medium"},
	    {"crossbar", noCrossbar, false, nullptr, 0,
	     L"Encoded Device: Failed to get crossbar filter"},
	    {"demuxer", none, false, "Demultiplexer", 0,
	     L"Encoded Device: Failed to create demuxer (0x80004005): "},
	    {"video pin", none, false, "CreateOutputPin", 1,
	     L"CreateDemuxVideoPin: Failed to create video pin on demuxer (0x80004005): "},
	    {"audio pin", none, false, "CreateOutputPin", 2,
	     L"CreateDemuxAudioPin: Failed to create audio pin on demuxer (0x80004005): "},
	    {"crossbar to device", crossbarWithoutOutput, false, nullptr, 0,
	     L"Encoded Device: Failed to connect crossbar to device"},
	    {"device to demuxer", none, false, "Connect", 2,
	     L"Encoded Device: Failed to connect device to demuxer"},
	    {"device to encoder", none, true, "Connect", 2,
	     L"Encoded Device: Failed to connect device to encoder"},
	    {"encoder to demuxer", none, true, "Connect", 3,
	     L"Encoded Device: Failed to connect encoder to demuxer"},
	    {"video packet id", none, false, "MapPID", 1,
	     L"Encoded Device: Failed to map demuxer video pin packet ID (0x80004005): "},
	    {"audio packet id", none, false, "MapPID", 2,
	     L"Encoded Device: Failed to map demuxer audio pin packet ID (0x80004005): "},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		dshow_script::clear_failures();
		// Emptied for each row, so that a warning left by an earlier row cannot satisfy the check.
		log->clear();
		CardOptions options;
		options.encoder = c.encoder;
		options.crossbar = c.change != noCrossbar;
		auto devices = TransportCard(options);
		// Points into the local devices vector, so nothing may be added to or removed from that
		// vector until the changes below are done. Erasing pins of the card leaves the pointer
		// valid.
		dshow_script::Device *card = nullptr;
		for (auto &d : devices)
			if (d.path == L"card")
				card = &d;
		// The changes rely on TransportCard's layout: the card's input pin is its first, its
		// output pin is its last, and the medium looked for is that of the input pin.
		if (c.change == noInput)
			card->pins.erase(card->pins.begin());
		if (c.change == noOutput)
			card->pins.pop_back();
		if (c.change == noMedium)
			card->pins[0].mediums.clear();
		// The crossbar is the first device and its second pin the output. Turned into an input,
		// the pin leaves a crossbar that can still be found but has nothing to connect to the
		// card.
		if (c.change == crossbarWithoutOutput)
			devices[0].pins[1].direction = PINDIR_INPUT;
		dshow_script::Script script;
		// Copies the list, so the changes have to be made before this.
		script.devices = devices;
		dshow_script::set(script);
		if (c.call)
			dshow_script::fail(c.call, E_FAIL, c.nth);

		DShow::HDevice device;
		ASSERT_TRUE(device.CreateGraph());
		DShow::VideoConfig video;
		video.name = options.name;
		EXPECT_FALSE(device.SetVideoConfig(&video));
		// A setup that stops halfway must not leave the device marked as an encoded one.
		EXPECT_FALSE(device.encodedDevice);
		EXPECT_TRUE(HasLinePrefix(*log, LogType::Warning, c.warning));
	}
}

// This card is recognised by its 656 pin and not by its name. When its setup fails, the log has to
// hold both the warning of the failed step and the error about the video pin.
TEST_F(DeviceRules, PinTriggeredCardsThatFailSayTheyHaveNoVideoPin)
{
	CardOptions options;
	options.name = L"Capture Box";
	options.outputPin = L"656";
	// The crossbar is the missing part, which gives the same first warning as in the table of
	// setup failures.
	options.crossbar = false;
	dshow_script::Script script;
	script.devices = TransportCard(options);
	dshow_script::set(script);

	DShow::HDevice device;
	ASSERT_TRUE(device.CreateGraph());
	DShow::VideoConfig video;
	video.name = options.name;
	EXPECT_FALSE(device.SetVideoConfig(&video));
	EXPECT_TRUE(log->has(LogType::Warning, L"Encoded Device: Failed to get crossbar filter"));
	EXPECT_TRUE(log->has(LogType::Error, L"Could not get video pin"));
}

TEST_F(DeviceRules, AnIT9910EncoderWithoutPropertySetFailsTheSetup)
{
	CardOptions options;
	options.name = L"IT9910 Capture";
	options.encoder = true;
	dshow_script::Script script;
	script.devices = TransportCard(options);
	// The last device is the encoder, as asked for above. Without a property set there is no way
	// to switch its stream on.
	script.devices.back().property_set = false;
	dshow_script::set(script);
	/* The encoder is kept, so destruction waits for it. */
	DShow::SetWaitProc([](unsigned) {});

	DShow::HDevice device;
	ASSERT_TRUE(device.CreateGraph());
	DShow::VideoConfig video;
	video.name = options.name;
	EXPECT_FALSE(device.SetVideoConfig(&video));
	// The switch must not have been recorded at all, not even as a refused write.
	EXPECT_TRUE(dshow_script::property_sets().empty());
}

TEST_F(DeviceRules, InfoFramesTellHDRFromSDR)
{
	std::vector<uint8_t> badChecksum = InfoFrame(0x87, 26, {2});
	// Byte 3 is the checksum, after type, version and length. Flipping its lowest bit moves the
	// sum of the bytes by one, so it is no longer 0 modulo 256.
	badChecksum[3] ^= 1;
	const wchar_t *checksum =
	    L"HDMI Metadata: HDMI_IsInfoFrameValid() returned error (checksum)!";
	// The first data byte decides: 2 and 3 are HDR, 0 is SDR. The top bit of the type is ignored,
	// so 0x07 counts like 0x87 and 0x82 is reported as type 2. Length 28 is the longest that fits,
	// as 4 header bytes and 28 make 32, whereas 200 would need 204.
	struct {
		const char *what;
		std::vector<uint8_t> frame;
		const char *failure;
		bool hdr;
		// Null means that the log has to stay empty. A failed read, a frame of zeros and a card
		// without a frame are quietly taken as SDR.
		const wchar_t *warning;
	} cases[] = {
	    {"bad checksum", badChecksum, nullptr, false, checksum},
	    {"all zero", std::vector<uint8_t>(32, 0), nullptr, false, nullptr},
	    {"PQ", InfoFrame(0x87, 26, {2}), nullptr, true, nullptr},
	    {"HLG", InfoFrame(0x87, 26, {3}), nullptr, true, nullptr},
	    {"SDR gamma", InfoFrame(0x87, 26, {0}), nullptr, false, nullptr},
	    {"type bit clear", InfoFrame(0x07, 26, {2}), nullptr, true, nullptr},
	    {"another type", InfoFrame(0x82, 13, {0x10}), nullptr, false,
	     L"HDMI Metadata:  Wrong header type: 2"},
	    {"type 0 not empty", InfoFrame(0x00, 0, {1}), nullptr, false,
	     L"HDMI Metadata:  Wrong header type: 0"},
	    /* The length would sum bytes past the 32-byte buffer: no valid InfoFrame. */
	    {"length 200", InfoFrame(0x87, 200, {2}), nullptr, false, checksum},
	    {"length 28", InfoFrame(0x87, 28, {2}), nullptr, true, nullptr},
	    {"no InfoFrame set", {}, nullptr, false, nullptr},
	    {"read fails", InfoFrame(0x87, 26, {2}), "PropertyGet", false, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		dshow_script::clear_failures();
		log->clear();
		dshow_script::Device card =
		    VideoDevice(L"HDMI Card", L"hdmi",
				{CapturePin(L"Capture", {VideoType("NV12", 1920, 1080)})});
		card.info_frame = c.frame;
		dshow_script::Script script;
		script.devices = {card};
		dshow_script::set(script);
		// Set after the script and before the filter is asked, so the read inside IsHDRInput is
		// the one that fails.
		if (c.failure)
			dshow_script::fail(c.failure, E_FAIL);

		ComPtr<IBaseFilter> filter = DeviceFilter(L"HDMI Card");
		ComPtr<IKsPropertySet> props;
		ASSERT_TRUE(SUCCEEDED(DShow::QueryAs(filter.Get(), IID_IKsPropertySet, props)));
		EXPECT_EQ(DShow::IsHDRInput(props), c.hdr);
		if (c.warning) {
			EXPECT_TRUE(log->has(LogType::Warning, c.warning));
			// The warning has to be the only line, so one bad frame is not reported twice.
			EXPECT_EQ(log->lines().size(), 1u);
		} else {
			EXPECT_TRUE(log->lines().empty());
		}
	}
}

// A card delivering P010 gets its tonemappers switched off with 0, one delivering NV12 gets them
// switched on with 1. A card that knows neither set must still connect.
TEST_F(DeviceRules, TonemappersFollowTheDeliveredFormat)
{
	struct {
		const char *fourcc;
		// Whether the card lists both vendor sets. The writes are recorded in both cases and
		// differ in their result.
		bool knowsSets;
		uint32_t value;
	} cases[] = {{"P010", true, 0}, {"NV12", true, 1}, {"NV12", false, 1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.fourcc) + (c.knowsSets ? " with sets" : " without"));
		dshow_script::clear_failures();
		log->clear();
		dshow_script::Device card =
		    VideoDevice(L"HDMI Card", L"hdmi",
				{CapturePin(L"Capture", {VideoType(c.fourcc, 1920, 1080)})});
		if (c.knowsSets)
			card.vendor_sets = {averMediaSet, elgatoSet};
		dshow_script::Script script;
		script.devices = {card};
		dshow_script::set(script);

		DShow::Device device;
		ASSERT_TRUE(device.ResetGraph());
		DShow::VideoConfig video;
		video.name = L"HDMI Card";
		video.callback = [](const DShow::VideoConfig &, unsigned char *, size_t, long long,
				    long long, long) {};
		ASSERT_TRUE(device.SetVideoConfig(&video));
		ASSERT_TRUE(device.ConnectFilters());

		auto sets = dshow_script::property_sets();
		// Both writes are made whatever the card is, and a refusal of the first does not hold back
		// the second.
		ASSERT_EQ(sets.size(), 2u);
		HRESULT expected = c.knowsSets ? S_OK : E_PROP_SET_UNSUPPORTED;
		// The first write carries 32 bytes, zero except for the value at offset 24. The value is
		// also the first word of its instance data.
		std::vector<uint8_t> aver(32, 0);
		aver[24] = (uint8_t)c.value;
		EXPECT_EQ(sets[0].set, averMediaSet);
		EXPECT_EQ(sets[0].id, 2u);
		EXPECT_EQ(sets[0].instance, Words({c.value, 0}));
		EXPECT_EQ(sets[0].data, aver);
		EXPECT_EQ(sets[0].result, expected);
		EXPECT_EQ(sets[1].set, elgatoSet);
		EXPECT_EQ(sets[1].id, 722u);
		// The second write has no instance data, and its data is the single 32-bit value.
		EXPECT_TRUE(sets[1].instance.empty());
		EXPECT_EQ(sets[1].data, Words({c.value}));
		EXPECT_EQ(sets[1].result, expected);

		std::wstring n = std::to_wstring(c.value);
		// The line may appear only when the write was accepted, so its presence has to equal
		// knowsSets.
		EXPECT_EQ(log->has(LogType::Info, L"AVerMedia tonemapper Enable=" + n),
			  c.knowsSets);
		EXPECT_EQ(log->has(LogType::Info, L"Elgato tonemapper Enable=" + n), c.knowsSets);
	}
}

TEST_F(DeviceRules, SeparateAudioVendors)
{
	// The vendor is read after VID_ or VEN_, and for PCI also from the last four digits of the
	// subsystem. SUBSYS_00011CFA therefore counts for 1CFA, while SUBSYS_1CFA0001 has the same
	// digits in the wrong half and does not.
	struct {
		const wchar_t *id;
		bool separate;
	} cases[] = {
	    {L"USB\\VID_046D&PID_0825&MI_00\\7&9&0&0000", false},
	    {L"USB\\VID_0FD9&PID_006C&MI_00\\7&1A2B&0&0000", true},
	    {L"USB\\VID_3842&PID_0001\\1", true},
	    {L"USB\\VID_0B05&PID_1234\\1", true},
	    {L"PCI\\VEN_1CD7&DEV_0010\\4&2C5A&0&00E0", true},
	    {L"PCI\\VEN_8086&DEV_0010&SUBSYS_00011CFA&REV_01\\4&1", true},
	    {L"PCI\\VEN_8086&DEV_0010&SUBSYS_1CFA0001&REV_01\\4&1", false},
	    /* Too short to hold a subsystem vendor after "SUBSYS_". */
	    {L"PCI\\VEN_8086&DEV_0010&SUBSYS_1CF", false},
	    {L"PCI\\VEN_8086&DEV_0010&SUBSYS_", false},
	    {L"USB\\VID_", false},
	    {L"", false},
	};
	// The failure message narrows the id character by character, which suits these rows because
	// they are plain ASCII.
	for (const auto &c : cases)
		EXPECT_EQ(DShow::IsSeparateAudioVendor(c.id), c.separate)
		    << std::string(c.id, c.id + wcslen(c.id));
}

TEST_F(DeviceRules, FriendlyNamesOfOneDevice)
{
	// The two HDMI Capture rows differ by a single leading space in the audio name and expect
	// opposite results, so that space must stay. Cam Link 4K fails for a similar reason: its audio
	// name keeps a space before Audio that the video name lacks.
	struct {
		const wchar_t *video, *audio;
		bool match;
	} cases[] = {
	    {L"Game Capture HD60 S (Video)", L"Game Capture HD60 S (Audio)", true},
	    {L"Cam Link 4K", L"Cam Link 4K Audio", false},
	    {L"Game Capture 4K60 Pro MK.2 Video", L"Game Capture 4K60 Pro MK.2 Audio", true},
	    {L"HDMI Capture", L"Capture", false},
	    {L"HDMI Capture", L" Capture", true},
	    {L"Live Gamer / Multiview Video", L"Live Gamer Audio", true},
	    {L"Camera", L"Microphone", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(DShow::MatchFriendlyNames(c.video, c.audio), c.match)
		    << std::string(c.video, c.video + wcslen(c.video));
}

TEST_F(DeviceRules, SeparateAudioIsSearchedInFourTriesAndByWaveInParent)
{
	// The two prefixes share vendor and product and differ in the instance part, 7&1a2b against
	// 7&ffff. That part is what ties an audio device to its video device.
	const std::wstring elgato = L"\\\\?\\usb#vid_0fd9&pid_006c&mi_00#7&1a2b&0&0000#";
	const std::wstring other = L"\\\\?\\usb#vid_0fd9&pid_006c&mi_00#7&ffff&0&0000#";
	auto audioPin = CapturePin(L"Capture", {dshow_script::audio_type(1, 2, 48000, 16)});
	audioPin.types[0].major = MEDIATYPE_Audio;
	// Builds an audio device and then moves it to the wanted category, so that one helper serves
	// both the audio and the capture category.
	auto candidate = [&](const GUID &category, const wchar_t *name, const std::wstring &path) {
		dshow_script::Device d = AudioDevice(name, path, {audioPin});
		d.category = category;
		return d;
	};
	const GUID audioCat = CLSID_AudioInputDeviceCategory, captureCat = KSCATEGORY_CAPTURE;
	const wchar_t *matching = L"Game Capture HD60 S (Audio)", *plain = L"Line In";
	// Where a row has two candidates, the one that should lose is listed first. Taking the first
	// device that fits would therefore fail the row.
	struct {
		const char *what;
		std::vector<dshow_script::Device> candidates;
		const wchar_t *found; /* the path found, null for none */
	} cases[] = {
	    {"audio category by name first",
	     {candidate(captureCat, matching, elgato + L"{c}"),
	      candidate(audioCat, matching, elgato + L"{a}")},
	     L"{a}"},
	    {"capture category by name before the audio category without",
	     {candidate(audioCat, plain, elgato + L"{a}"),
	      candidate(captureCat, matching, elgato + L"{c}")},
	     L"{c}"},
	    {"audio category without names before capture without",
	     {candidate(captureCat, plain, elgato + L"{c}"),
	      candidate(audioCat, plain, elgato + L"{a}")},
	     L"{a}"},
	    {"capture category without names last",
	     {candidate(captureCat, plain, elgato + L"{c}")},
	     L"{c}"},
	    {"another device of the vendor",
	     {candidate(audioCat, matching, other + L"{a}")},
	     nullptr},
	    {"the video device itself is skipped",
	     {candidate(captureCat, matching, elgato + L"{v}")},
	     nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		dshow_script::Script script;
		// The video device itself has the path ending in {v}. The last row offers a candidate with
		// that same path, which must not be taken for its own sound.
		script.devices = {
		    VideoDevice(L"Game Capture HD60 S (Video)", elgato + L"{v}",
				{CapturePin(L"Capture", {VideoType("NV12", 1920, 1080)})})};
		script.devices.insert(script.devices.end(), c.candidates.begin(),
				      c.candidates.end());
		dshow_script::set(script);
		ComPtr<IBaseFilter> filter;
		bool found =
		    DShow::FindCorrespondingAudioFilter((elgato + L"{v}").c_str(), filter.Assign());
		// Ends the test on a mismatch, so below this line the filter is set and c.found is not
		// null.
		ASSERT_EQ(found, c.found != nullptr);
		if (!found)
			continue;
		// Scripted filters tell their path here. The string is allocated for the caller, who frees
		// it after the comparison.
		wchar_t *path = nullptr;
		ASSERT_EQ(filter->QueryVendorInfo(&path), S_OK);
		EXPECT_EQ(std::wstring(path), elgato + c.found);
		CoTaskMemFree(path);
	}

	/* A wave input without a path belongs to the card when its device has the card's
	 * parent. */
	const std::wstring card = L"\\\\?\\pci#ven_1cd7&dev_0010#4&2c5a&0&00e0#{v}";
	for (bool sameParent : {true, false}) {
		SCOPED_TRACE(sameParent ? "same parent" : "another parent");
		dshow_script::Device wave = candidate(audioCat, L"Line (Card)", L"");
		// Without a path there is no instance part to compare, so the match has to go through the
		// wave input's interface and the device nodes.
		wave.has_path = false;
		wave.wave_in_id = 4;
		wave.wave_in_interface = L"\\\\?\\hdaudio#func_01&ven_1cd7#5&77&0&0001#{a}";
		// The nodes carry ids for the parent lookup. Their category is neither of the two
		// searched, so they cannot be found as audio devices themselves.
		dshow_script::Device waveNode = candidate(KSCATEGORY_ENCODER, L"node", L"");
		waveNode.pins.clear();
		waveNode.instance_id = L"HDAUDIO\\FUNC_01&VEN_1CD7\\5&77&0&0001";
		waveNode.parent_id = sameParent ? L"PCI\\ROOT" : L"PCI\\OTHER";
		// Copied for its category and empty pin list; both ids are replaced. The new instance id
		// corresponds to the path of the card.
		dshow_script::Device cardNode = waveNode;
		cardNode.instance_id = L"PCI\\VEN_1CD7&DEV_0010\\4&2C5A&0&00E0";
		cardNode.parent_id = L"PCI\\ROOT";
		dshow_script::Script script;
		script.devices = {VideoDevice(L"Card", card, {}), wave, waveNode, cardNode};
		dshow_script::set(script);
		ComPtr<IBaseFilter> filter;
		EXPECT_EQ(DShow::FindCorrespondingAudioFilter(card.c_str(), filter.Assign()),
			  sameParent);
	}

	/* A vendor without separate audio devices is not searched at all. */
	const std::wstring webcam = L"\\\\?\\usb#vid_046d&pid_0825&mi_00#7&9&0&0000#";
	// The audio device shares the webcam's instance part and its name, so nothing but the vendor
	// keeps it from being found.
	dshow_script::Script script;
	script.devices = {VideoDevice(L"Webcam", webcam + L"{v}", {}),
			  candidate(audioCat, L"Webcam", webcam + L"{a}")};
	dshow_script::set(script);
	dshow_script::clear_failures();
	ComPtr<IBaseFilter> filter;
	EXPECT_FALSE(
	    DShow::FindCorrespondingAudioFilter((webcam + L"{v}").c_str(), filter.Assign()));
	// No category may even be opened, which shows that the vendor is checked before the search.
	EXPECT_EQ(dshow_script::calls("CreateClassEnumerator"), 0);
}

TEST_F(DeviceRules, VendorKeysOfTheJSONScript)
{
	std::string error;
	// The five frame bytes sum to 135 + 1 + 26 + 59 + 2 = 223. For a valid frame the sum would
	// have to be 256, with 92 as the fourth byte.
	ASSERT_TRUE(dshow_script::load_json(
	    R"({"devices": [{"category": "video", "name": "Card", "path": "card",
	        "crossbar": true, "roll": [90], "property_pages": 0,
	        "info_frame": [135, 1, 26, 59, 2],
	        "vendor_sets": ["{D1E5209F-68FD-4529-BEE0-5E7A1F479226}"]}]})",
	    &error))
	    << error;
	ComPtr<IBaseFilter> filter = DeviceFilter(L"Card");
	ASSERT_TRUE(filter);
	ComPtr<IAMCrossbar> crossbar;
	ComPtr<IAMCameraControl> camera;
	ComPtr<IKsPropertySet> props;
	ComPtr<ISpecifyPropertyPages> pages;
	// The interfaces asked for here go back to keys of the script: crossbar, roll, info_frame with
	// vendor_sets, and property_pages.
	EXPECT_EQ(DShow::QueryAs(filter.Get(), IID_IAMCrossbar, crossbar), S_OK);
	ASSERT_EQ(DShow::QueryAs(filter.Get(), IID_IAMCameraControl, camera), S_OK);
	ASSERT_EQ(DShow::QueryAs(filter.Get(), IID_IKsPropertySet, props), S_OK);
	ASSERT_EQ(DShow::QueryAs(filter.Get(), IID_ISpecifyPropertyPages, pages), S_OK);
	LONG roll = 0, flags = 0;
	EXPECT_EQ(camera->Get(CameraControl_Roll, &roll, &flags), S_OK);
	EXPECT_EQ(roll, 90);
	/* Its bytes do not sum to 0: an invalid InfoFrame, SDR. */
	EXPECT_FALSE(DShow::IsHDRInput(props));
	uint32_t on = 1;
	EXPECT_EQ(props->Set(elgatoSet, 722, nullptr, 0, &on, 4), S_OK);
	// The set is refused because vendor_sets names one set only, although the write has the same
	// form as the accepted one.
	EXPECT_EQ(props->Set(averMediaSet, 2, nullptr, 0, &on, 4), E_PROP_SET_UNSUPPORTED);
	CAUUID list = {};
	EXPECT_EQ(pages->GetPages(&list), S_OK);
	// A count of 0 still offers the interface, but the list it returns is empty.
	EXPECT_EQ(list.cElems, 0u);
}
