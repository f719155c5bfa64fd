/* Device lists with their capability ranges, the device-specific records of the lists,
 * device filters by name and path, the closest video and audio types, and enumerations
 * from several threads. */
#include "dshow-test.h"

#include "closest-format.hpp"
#include "dshow-enum.hpp"
#include "dshow-formats.hpp"
#include "log.hpp"

#include <thread>

using namespace dshow_test;
using DShow::AudioFormat;
using DShow::ComPtr;
using DShow::LogType;
using DShow::VideoFormat;

namespace
{

// Adds nothing to the base class and just gives these tests a suite of their own.
class Enumeration : public DShowTest
{
};

// The type itself sits at the upper end of its ranges, with the largest size and the longest
// interval. Those are the values that remain when a request falls outside the ranges. The
// granularity is used for both width and height.
dshow_script::MediaType RangedVideo(const char *fourcc, int minW, int minH, int maxW, int maxH,
				    int gran, int64_t minI, int64_t maxI)
{
	dshow_script::MediaType t = VideoType(fourcc, maxW, maxH, maxI);
	dshow_script::set_video_caps(t, minW, minH, maxW, maxH, gran, gran, minI, maxI);
	return t;
}

dshow_script::Pin AudioPin(std::vector<dshow_script::MediaType> types)
{
	return CapturePin(L"Audio", std::move(types));
}

// Uses EXPECT because a fatal assertion needs a function returning void. Callers therefore check
// the size of the list before they index it.
std::vector<DShow::VideoDevice> VideoList()
{
	std::vector<DShow::VideoDevice> list;
	EXPECT_TRUE(DShow::Device::EnumVideoDevices(list));
	return list;
}

std::vector<DShow::AudioDevice> AudioList()
{
	std::vector<DShow::AudioDevice> list;
	EXPECT_TRUE(DShow::Device::EnumAudioDevices(list));
	return list;
}

// Returning false ends the enumeration, so the vector behind param receives one name at most per
// enumeration.
bool Stop(void *param, IBaseFilter *, const wchar_t *name, const wchar_t *)
{
	static_cast<std::vector<std::wstring> *>(param)->push_back(name);
	return false;
}

// Notes name and path and goes on. A null path is written as (null), since a wide string must not
// be built from a null pointer and the case stays visible.
bool Collect(void *param, IBaseFilter *, const wchar_t *name, const wchar_t *path)
{
	static_cast<std::vector<std::wstring> *>(param)->push_back(std::wstring(name) + L"|" +
								   (path ? path : L"(null)"));
	return true;
}

/* Scripted device filters tell their path as vendor information. */
std::wstring PathOf(IBaseFilter *filter)
{
	wchar_t *info = nullptr;
	// A failure gives an empty path, which no expected path in these tests equals.
	if (FAILED(filter->QueryVendorInfo(&info)))
		return L"";
	std::wstring path = info;
	CoTaskMemFree(info);
	return path;
}

} // namespace

// Six devices are scripted and three are listed. The one with just an input pin, the one without a
// name and the one that fails to bind are left out, and the others keep their order.
TEST_F(Enumeration, VideoListWithRangesAndAttachedAudio)
{
	// The smallest size and the granularity are 0 while the bitmap is 1280x720, so the range up to
	// 1920x1080 must not be reported.
	dshow_script::MediaType zeroSizes = VideoType("NV12", 1280, 720, 333333);
	dshow_script::set_video_caps(zeroSizes, 0, 0, 1920, 1080, 0, 0, 166666, 666666);
	dshow_script::MediaType info2 = VideoType("YUY2", 640, 480);
	info2.format_type = FORMAT_VideoInfo2;
	dshow_script::Pin noCaps = CapturePin(L"Capture", {VideoType("YUY2", 800, 600)});
	// The pin cannot tell capabilities, so its plain media types have to serve for the list.
	noCaps.stream_config = dshow_script::StreamConfig::not_implemented;
	dshow_script::Device unnamed = VideoDevice(L"Hidden", L"h", {noCaps});
	unnamed.has_name = false;
	dshow_script::Device unbound = VideoDevice(L"Unbound", L"u", {noCaps});
	unbound.bind_fails = true;

	dshow_script::Script script;
	script.devices = {
	    VideoDevice(L"Camera", L"\\\\?\\usb#vid_046d&pid_0825#1#{g}",
			{CapturePin(L"Capture",
				    {RangedVideo("YUY2", 160, 120, 1920, 1080, 8, 333333, 666666),
				     zeroSizes, info2}),
			 AudioPin({dshow_script::audio_type(1, 2, 48000, 16)})}),
	    VideoDevice(L"No Caps", L"n", {noCaps}),
	    VideoDevice(L"Nothing", L"x", {InputPin(L"In")}),
	    unnamed,
	    unbound,
	};
	script.devices.push_back(VideoDevice(L"No Path", L"", {noCaps}));
	// Set on the copy inside the list. A missing path has to come out as an empty string and must
	// not remove the device.
	script.devices.back().has_path = false;
	dshow_script::set(script);

	auto list = VideoList();
	ASSERT_EQ(list.size(), 3u);
	EXPECT_EQ(list[0].name, L"Camera");
	EXPECT_EQ(list[0].path, L"\\\\?\\usb#vid_046d&pid_0825#1#{g}");
	// The sound comes from the camera's own audio pin, so audio is attached without a separate
	// filter.
	EXPECT_TRUE(list[0].audioAttached);
	EXPECT_FALSE(list[0].separateAudioFilter);
	/* VideoInfo2 types are left out. */
	ASSERT_EQ(list[0].caps.size(), 2u);
	const DShow::VideoInfo &a = list[0].caps[0];
	EXPECT_EQ(a.format, VideoFormat::YUY2);
	EXPECT_EQ(a.minWidth, 160);
	EXPECT_EQ(a.maxHeight, 1080);
	EXPECT_EQ(a.granularityX, 8);
	EXPECT_EQ(a.minInterval, 333333);
	EXPECT_EQ(a.maxInterval, 666666);
	/* A zero in the size range collapses it to the bitmap's size; granularity 0 is 1. */
	const DShow::VideoInfo &b = list[0].caps[1];
	EXPECT_EQ(b.format, VideoFormat::NV12);
	EXPECT_EQ(b.minWidth, 1280);
	EXPECT_EQ(b.maxWidth, 1280);
	EXPECT_EQ(b.minHeight, 720);
	EXPECT_EQ(b.granularityX, 1);
	EXPECT_EQ(b.granularityY, 1);
	EXPECT_EQ(b.minInterval, 166666);

	/* Without capabilities: the media types at 59.94 fps. */
	EXPECT_EQ(list[1].name, L"No Caps");
	EXPECT_FALSE(list[1].audioAttached);
	ASSERT_EQ(list[1].caps.size(), 1u);
	EXPECT_EQ(list[1].caps[0].maxWidth, 800);
	EXPECT_EQ(list[1].caps[0].minInterval, 166833);
	EXPECT_EQ(list[1].caps[0].maxInterval, 166833);

	EXPECT_EQ(list[2].name, L"No Path");
	EXPECT_EQ(list[2].path, L"");
}

TEST_F(Enumeration, TransportStreamDevicesGetFixedRecords)
{
	// The pins have no media types and no property set, so nothing but their names can give the
	// card away. The copies differ in the name alone.
	dshow_script::Pin tsOut = CapturePin(L"TS Out", {});
	tsOut.property_set = false;
	dshow_script::Pin out656 = tsOut;
	out656.name = L"656";
	dshow_script::Pin other = tsOut;
	other.name = L"Other";
	dshow_script::Script script;
	script.devices = {
	    VideoDevice(L"AVerMedia C875 Live Gamer", L"c875", {}),
	    VideoDevice(L"Hauppauge HD PVR Capture Device", L"hdpvr", {}),
	    VideoDevice(L"Card with TS", L"ts", {tsOut}),
	    VideoDevice(L"Card with 656", L"656", {out656}),
	    VideoDevice(L"Card without", L"none", {other}),
	    VideoDevice(L"IT9910 Grabber", L"it", {other}),
	};
	script.devices.push_back(VideoDevice(L"Prif Streambox", L"", {}));
	script.devices.back().has_path = false;
	dshow_script::set(script);

	auto list = VideoList();
	std::vector<std::wstring> names;
	// The devices offer no types at all, so the single record checked here has to be the fixed
	// one: 720x480, H264, with both interval bounds at 166833.
	for (const auto &d : list) {
		names.push_back(d.name);
		EXPECT_TRUE(d.audioAttached) << d.name;
		EXPECT_FALSE(d.separateAudioFilter) << d.name;
		ASSERT_EQ(d.caps.size(), 1u) << d.name;
		const DShow::VideoInfo &info = d.caps[0];
		EXPECT_EQ(info.minWidth, 720);
		EXPECT_EQ(info.maxWidth, 720);
		EXPECT_EQ(info.minHeight, 480);
		EXPECT_EQ(info.maxHeight, 480);
		EXPECT_EQ(info.granularityX, 1);
		EXPECT_EQ(info.minInterval, 166833);
		EXPECT_EQ(info.maxInterval, 166833);
		EXPECT_EQ(info.format, VideoFormat::H264);
	}
	// Two devices are missing. Card without has a pin name that means nothing, and for IT9910
	// Grabber the name with such a pin is not enough to be listed.
	std::vector<std::wstring> expected = {L"AVerMedia C875 Live Gamer",
					      L"Hauppauge HD PVR Capture Device", L"Card with TS",
					      L"Card with 656", L"Prif Streambox"};
	EXPECT_EQ(names, expected);
	EXPECT_EQ(list.back().path, L"");
}

TEST_F(Enumeration, DeckLinkAudioOnlyWithADeckLinkVideoDevice)
{
	// One pin serves both real audio devices. No Pin has just an input and must be absent from
	// both lists.
	auto audioPin = AudioPin({dshow_script::audio_type(1, 2, 48000, 16)});
	dshow_script::Script script;
	script.devices = {AudioDevice(L"Decklink Audio Capture", L"dla", {audioPin}),
			  AudioDevice(L"Microphone", L"mic", {audioPin}),
			  AudioDevice(L"No Pin", L"np", {InputPin(L"In")})};
	dshow_script::set(script);
	auto list = AudioList();
	// With no Decklink video device in the script, the Decklink audio device is held back.
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].name, L"Microphone");

	script.devices.push_back(
	    VideoDevice(L"Decklink Video Capture", L"dlv",
			{CapturePin(L"Capture", {VideoType("UYVY", 1920, 1080)})}));
	// The device was added to the local script, so it has to be set again before the enumeration
	// can see it.
	dshow_script::set(script);
	list = AudioList();
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].name, L"Decklink Audio Capture");
	EXPECT_EQ(list[1].name, L"Microphone");
	ASSERT_EQ(list[1].caps.size(), 1u);
	EXPECT_EQ(list[1].caps[0].format, AudioFormat::PCM16);
	EXPECT_EQ(list[1].caps[0].maxSampleRate, 48000);
}

TEST_F(Enumeration, AudioCapabilityRanges)
{
	auto pcm = dshow_script::audio_type(1, 2, 48000, 16);
	// Channels 1 to 2 in steps of 1, then rates 44100 to 48000 in steps of 100.
	dshow_script::set_audio_caps(pcm, 1, 2, 1, 44100, 48000, 100);
	auto flt = dshow_script::audio_type(3, 2, 48000, 32);
	auto s24 = dshow_script::audio_type(1, 2, 48000, 24);
	auto noCaps = dshow_script::audio_type(1, 1, 8000, 16);
	// A type without capabilities is dropped, so four types give three records.
	noCaps.caps_given = false;
	dshow_script::Script script;
	script.devices = {AudioDevice(L"Mic", L"m", {AudioPin({pcm, flt, s24, noCaps})})};
	dshow_script::set(script);
	auto list = AudioList();
	ASSERT_EQ(list.size(), 1u);
	ASSERT_EQ(list[0].caps.size(), 3u);
	EXPECT_EQ(list[0].caps[0].minChannels, 1);
	EXPECT_EQ(list[0].caps[0].maxChannels, 2);
	EXPECT_EQ(list[0].caps[0].minSampleRate, 44100);
	EXPECT_EQ(list[0].caps[0].sampleRateGranularity, 100);
	EXPECT_EQ(list[0].caps[1].format, AudioFormat::Float32);
	// 24-bit PCM is not dropped although no sample format fits it; it is listed as Any.
	EXPECT_EQ(list[0].caps[2].format, AudioFormat::Any);
}

TEST_F(Enumeration, ElgatoFilterComesLastUnlessStopped)
{
	dshow_script::Device elgato = VideoDevice(
	    L"ignored", L"ignored", {CapturePin(L"Capture", {VideoType("NV12", 1920, 1080)})});
	// The class id makes this the Elgato filter. The scripted name and path do not count, since
	// the list shows a fixed name and path for it.
	elgato.clsid = DShow::CLSID_ElgatoVideoCaptureFilter;
	dshow_script::Script script;
	script.devices = {elgato,
			  VideoDevice(L"Camera", L"cam",
				      {CapturePin(L"Capture", {VideoType("YUY2", 640, 480)})})};
	dshow_script::set(script);

	auto list = VideoList();
	// The filter was scripted first but has to follow the ordinary devices.
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].name, L"Camera");
	EXPECT_EQ(list[1].name, L"Elgato Game Capture HD");
	EXPECT_EQ(list[1].path, L"__elgato");

	std::vector<std::wstring> seen;
	// The callback stops at Camera, which must also keep the Elgato filter from being added
	// afterwards. Stopping early is still a success.
	EXPECT_TRUE(DShow::EnumDevices(CLSID_VideoInputDeviceCategory, Stop, &seen));
	EXPECT_EQ(seen, std::vector<std::wstring>{L"Camera"});

	/* Not in the audio list, and only where its class can be made. */
	seen.clear();
	EXPECT_TRUE(DShow::EnumDevices(CLSID_AudioInputDeviceCategory, Collect, &seen));
	EXPECT_TRUE(seen.empty());
}

TEST_F(Enumeration, EnumerationFailuresAreReported)
{
	struct {
		const char *call;
		const wchar_t *line;
	} cases[] = {{"CoCreateInstance", L"EnumAudioDevices: Could not create ICreateDeviceEnum"},
		     {"CreateClassEnumerator", L"EnumAudioDevices: CreateClassEnumerator failed"}};
	for (const auto &c : cases) {
		dshow_script::clear_failures();
		dshow_script::fail(c.call, E_FAIL);
		log->clear();
		// Starts with one element, so that finding it empty proves the failed call cleared the
		// list.
		std::vector<DShow::VideoDevice> list(1);
		EXPECT_FALSE(DShow::Device::EnumVideoDevices(list));
		EXPECT_TRUE(list.empty());
		// The system text for the code is fetched at run time, which keeps the comparison
		// independent of the machine's language.
		EXPECT_TRUE(log->has(LogType::Warning, std::wstring(c.line) + L" (0x80004005): " +
							   DShow::FormatSystemMessage(E_FAIL)));
	}
	// Without this the enumeration below would still meet the failure of the last row.
	dshow_script::clear_failures();
	/* An empty category is no failure. */
	std::vector<DShow::AudioDevice> audio(2);
	EXPECT_TRUE(DShow::Device::EnumAudioDevices(audio));
	EXPECT_TRUE(audio.empty());
}

TEST_F(Enumeration, CapabilityCountsBeyondTheBoundAreRefused)
{
	dshow_script::Pin many = CapturePin(L"Capture", {});
	// One type above the bound of 4096. Such a pin is refused as a whole and not cut short, so its
	// device disappears from the list.
	many.types.assign(4097, VideoType("YUY2", 640, 480));
	dshow_script::Pin enough = many;
	// Exactly at the bound, which is still accepted, and all 4096 types must be listed.
	enough.types.resize(4096);
	dshow_script::Script script;
	script.devices = {VideoDevice(L"Too Many", L"a", {many}),
			  VideoDevice(L"Enough", L"b", {enough})};
	dshow_script::set(script);
	auto list = VideoList();
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].name, L"Enough");
	EXPECT_EQ(list[0].caps.size(), 4096u);
}

TEST_F(Enumeration, DeviceFilterByNameAndPath)
{
	auto pin = CapturePin(L"Capture", {VideoType("YUY2", 640, 480)});
	dshow_script::Script script;
	// Three devices share a name so that the path has to choose between them, and p3 is neither
	// the first nor the last of them.
	script.devices = {VideoDevice(L"Cam", L"p1", {pin}), VideoDevice(L"Other", L"p2", {pin}),
			  VideoDevice(L"Cam", L"p3", {pin}), VideoDevice(L"Cam", L"p4", {pin})};
	dshow_script::set(script);

	// An empty name leaves the choice to the path. A name that is given must match, so Missing
	// finds nothing although p1 exists.
	struct {
		const wchar_t *name;
		const wchar_t *path;
		bool found;
		const wchar_t *expected;
	} cases[] = {
	    {L"Cam", L"p3", true, L"p3"},
	    {L"Cam", L"moved", true, L"p4"}, /* the last device of that name */
	    {L"", L"p2", true, L"p2"},
	    {L"Missing", L"p1", false, nullptr},
	};
	for (const auto &c : cases) {
		ComPtr<IBaseFilter> filter;
		ASSERT_EQ(DShow::GetDeviceFilter(CLSID_VideoInputDeviceCategory, c.name, c.path,
						 filter.Assign()),
			  c.found)
		    << c.path;
		// Such rows have no filter and a null expected path, so there is nothing to compare.
		if (!c.found)
			continue;
		EXPECT_EQ(PathOf(filter), c.expected);
	}
}

namespace
{

/* The closest video type of a one-pin device offering types. */
bool ClosestVideo(std::vector<dshow_script::MediaType> types, const DShow::VideoConfig &config,
		  DShow::MediaType &result)
{
	// Replaces the whole script, including whatever the calling test had set before.
	dshow_script::Script script;
	script.devices = {VideoDevice(L"Cam", L"cam", {CapturePin(L"Capture", std::move(types))})};
	dshow_script::set(script);
	ComPtr<IBaseFilter> filter = DeviceFilter(L"Cam");
	return DShow::GetClosestVideoMediaType(filter, config, result);
}

// The request asks for exactly this interval, in units of 100 ns. The format is left open unless
// one is given.
DShow::VideoConfig Request(int width, int height, long long interval,
			   VideoFormat format = VideoFormat::Any)
{
	DShow::VideoConfig config;
	config.width = width;
	config.height = height;
	config.frameInterval = interval;
	config.format = format;
	return config;
}

// The result of the conversion is not checked. The format starts as Any, which none of the callers
// expects as an answer.
VideoFormat FormatOf(const DShow::MediaType &type)
{
	VideoFormat format = VideoFormat::Any;
	DShow::VideoFormatFromMediaType(type, format);
	return format;
}

// The reference points into the type's format block, so it is valid only as long as that type
// lives and is not changed. The block must hold a VIDEOINFOHEADER, as it is not checked here.
const VIDEOINFOHEADER &InfoOf(const DShow::MediaType &type)
{
	return *reinterpret_cast<const VIDEOINFOHEADER *>(type->pbFormat);
}

} // namespace

TEST_F(Enumeration, ClosestVideoTypePrefersPlanarYUVThenMJPEG)
{
	// Size and interval equal the request in every row, so nothing but the format's penalty
	// separates the offered types.
	struct {
		std::vector<const char *> offered;
		VideoFormat requested;
		VideoFormat chosen;
	} cases[] = {
	    {{"YUY2", "NV12"}, VideoFormat::Any, VideoFormat::NV12},  /* penalty 0 against 5 */
	    {{"H264", "MJPG"}, VideoFormat::Any, VideoFormat::MJPEG}, /* 10 against 15 */
	    {{"YUY2", "UYVY"}, VideoFormat::Any, VideoFormat::YUY2},  /* ties keep the first */
	    {{"UYVY", "YUY2"}, VideoFormat::Any, VideoFormat::UYVY},
	    {{"NV12", "YUY2"}, VideoFormat::YUY2, VideoFormat::YUY2}, /* a format asked for */
	};
	for (const auto &c : cases) {
		std::vector<dshow_script::MediaType> types;
		for (const char *f : c.offered)
			types.push_back(VideoType(f, 1280, 720, 333333));
		DShow::MediaType result;
		ASSERT_TRUE(ClosestVideo(types, Request(1280, 720, 333333, c.requested), result));
		EXPECT_EQ(FormatOf(result), c.chosen) << c.offered[0] << " " << c.offered[1];
	}

	/* A nearer size outweighs the format. */
	DShow::MediaType result;
	// NV12 has the better format but misses by 640 in width and 240 in height. YUY2 fits exactly,
	// and its penalty of 5 weighs less.
	ASSERT_TRUE(ClosestVideo({VideoType("NV12", 640, 480), VideoType("YUY2", 1280, 720)},
				 Request(1280, 720, 333333), result));
	EXPECT_EQ(FormatOf(result), VideoFormat::YUY2);
	/* Nothing in the asked format. */
	EXPECT_FALSE(ClosestVideo({VideoType("NV12", 1280, 720)},
				  Request(1280, 720, 333333, VideoFormat::MJPEG), result));
}

TEST_F(Enumeration, ClosestVideoTypeIsAdjustedInsideItsRanges)
{
	// Widths run from 160 and heights from 120 in steps of 8. For 1283, 1123 / 8 gives 140 whole
	// steps, so 160 + 1120 = 1280. For 722, 602 / 8 gives 75, so 120 + 600 = 720.
	auto ranged = RangedVideo("YUY2", 160, 120, 1920, 1080, 8, 166666, 666666);
	struct {
		DShow::VideoConfig config;
		// A flipped request gives the same size with a negative height.
		bool flipped;
		long width, height;
		long long interval;
	} cases[] = {
	    /* Granularity 8 counted from 160 and 120. */
	    {Request(1283, 722, 200000), false, 1280, 720, 200000},
	    {Request(1283, 722, 200000), true, 1280, -720, 200000},
	    /* Outside a range the type keeps its own values. */
	    {Request(4000, 3000, 10000000), false, 1920, 1080, 666666},
	    /* Bounds count as inside. */
	    {Request(160, 120, 166666), false, 160, 120, 166666},
	};
	for (const auto &c : cases) {
		// The rows are constant, so the flip is set on a copy.
		DShow::VideoConfig config = c.config;
		config.flipped = c.flipped;
		DShow::MediaType result;
		ASSERT_TRUE(ClosestVideo({ranged}, config, result));
		const VIDEOINFOHEADER &vih = InfoOf(result);
		EXPECT_EQ(vih.bmiHeader.biWidth, c.width) << config.width;
		EXPECT_EQ(vih.bmiHeader.biHeight, c.height) << config.width;
		EXPECT_EQ(vih.AvgTimePerFrame, c.interval) << config.width;
	}
	/* An interval within 1 of the type's own stays as it is. */
	auto exact = VideoType("NV12", 640, 480, 333334);
	// The range holds both values, so the request for 333333 could be met exactly. The type's
	// 333334 is nevertheless kept because the difference is just 1.
	dshow_script::set_video_caps(exact, 640, 480, 640, 480, 1, 1, 333333, 333334);
	DShow::MediaType result;
	ASSERT_TRUE(ClosestVideo({exact}, Request(640, 480, 333333), result));
	EXPECT_EQ(InfoOf(result).AvgTimePerFrame, 333334);
}

TEST_F(Enumeration, ClosestVideoTypeFailures)
{
	DShow::MediaType result;
	dshow_script::Pin preview = CapturePin(L"Preview", {VideoType("YUY2", 640, 480)});
	// A preview pin does not count as a capture pin, so the search ends before it looks at any
	// type.
	preview.category = PIN_CATEGORY_PREVIEW;
	dshow_script::Script script;
	script.devices = {VideoDevice(L"Cam", L"cam", {preview})};
	dshow_script::set(script);
	ComPtr<IBaseFilter> filter = DeviceFilter(L"Cam");
	EXPECT_FALSE(DShow::GetClosestVideoMediaType(filter, Request(640, 480, 333333), result));
	EXPECT_TRUE(log->has(LogType::Error, L"GetClosestVideoMediaType: Could not get pin"));

	// The pin is found this time, but the count of its capabilities cannot be read, which has an
	// error line of its own.
	dshow_script::fail("GetNumberOfCapabilities", E_FAIL);
	EXPECT_FALSE(
	    ClosestVideo({VideoType("YUY2", 640, 480)}, Request(640, 480, 333333), result));
	EXPECT_TRUE(
	    log->has(LogType::Error, L"GetClosestVideoMediaType: Could not enumerate caps"));
	// Takes the failure back so that the next part tests a pin without capabilities and not the
	// scripted error.
	dshow_script::clear_failures();

	/* Without capabilities the types count as 59.94 fps at their own size. */
	dshow_script::Pin noCaps = CapturePin(L"Capture", {VideoType("YUY2", 640, 480, 333333)});
	noCaps.stream_config = dshow_script::StreamConfig::not_implemented;
	script.devices = {VideoDevice(L"Cam", L"cam", {noCaps})};
	dshow_script::set(script);
	filter = DeviceFilter(L"Cam");
	// The type was scripted with 333333, yet the result has to carry the 166833 assumed for pins
	// that cannot tell their ranges.
	ASSERT_TRUE(DShow::GetClosestVideoMediaType(filter, Request(640, 480, 166833), result));
	EXPECT_EQ(InfoOf(result).AvgTimePerFrame, 166833);
}

TEST_F(Enumeration, ClosestAudioType)
{
	auto stereo = dshow_script::audio_type(1, 2, 48000, 16);
	dshow_script::set_audio_caps(stereo, 1, 2, 1, 44100, 48000, 1);
	// The row asking for 44100 Hz and 6 channels gets 8000 + 36 * 1000 = 44000 Hz, and 1 + 2 * 2 =
	// 5 channels. Both are rounded down to a step counted from the lower bound.
	auto steps = dshow_script::audio_type(1, 2, 48000, 16);
	dshow_script::set_audio_caps(steps, 1, 8, 2, 8000, 96000, 1000);
	auto flt = dshow_script::audio_type(3, 2, 48000, 32);

	// A request outside the ranges, such as 96000 Hz with 6 channels on stereo, leaves the type's
	// own 48000 and 2. An asked format is strict: PCM16 passes over flt, and finds nothing when
	// flt is the only type.
	struct {
		std::vector<dshow_script::MediaType> types;
		int rate, channels;
		AudioFormat format;
		bool found;
		uint32_t gotRate;
		uint16_t gotChannels;
	} cases[] = {
	    {{stereo}, 48000, 2, AudioFormat::Any, true, 48000, 2},
	    {{stereo}, 44100, 1, AudioFormat::Any, true, 44100, 1},
	    {{stereo}, 96000, 6, AudioFormat::Any, true, 48000, 2},
	    {{steps}, 44100, 6, AudioFormat::Any, true, 44000, 5},
	    {{flt, stereo}, 48000, 2, AudioFormat::PCM16, true, 48000, 2},
	    {{flt}, 48000, 2, AudioFormat::PCM16, false, 0, 0},
	};
	for (const auto &c : cases) {
		dshow_script::clear_failures();
		dshow_script::Script script;
		script.devices = {AudioDevice(L"Mic", L"mic", {AudioPin(c.types)})};
		dshow_script::set(script);
		ComPtr<IBaseFilter> filter = DeviceFilter(L"Mic", CLSID_AudioInputDeviceCategory);
		DShow::AudioConfig config;
		config.sampleRate = c.rate;
		config.channels = c.channels;
		config.format = c.format;
		DShow::MediaType result;
		ASSERT_EQ(DShow::GetClosestAudioMediaType(filter, config, result), c.found)
		    << c.rate;
		// Without a match there is no format block to read.
		if (!c.found)
			continue;
		const auto *wfx = reinterpret_cast<const WAVEFORMATEX *>(result->pbFormat);
		EXPECT_EQ(wfx->nSamplesPerSec, c.gotRate) << c.rate;
		EXPECT_EQ(wfx->nChannels, c.gotChannels) << c.rate;
		EXPECT_EQ(wfx->wBitsPerSample, 16);
		// Block size and byte rate have to follow the adjusted values. With 5 channels at 44000 Hz
		// that is 10 bytes a block and 440000 bytes a second.
		EXPECT_EQ(wfx->nBlockAlign, c.gotChannels * 2);
		EXPECT_EQ(wfx->nAvgBytesPerSec, wfx->nBlockAlign * c.gotRate);
	}

	/* An exact type ends the search: the type after it is never read.  (One read of the
	 * first type is the pin lookup's check of the major type.) */
	dshow_script::clear_failures();
	dshow_script::Script script;
	script.devices = {AudioDevice(L"Mic", L"mic", {AudioPin({stereo, steps})})};
	dshow_script::set(script);
	ComPtr<IBaseFilter> filter = DeviceFilter(L"Mic", CLSID_AudioInputDeviceCategory);
	DShow::AudioConfig config;
	config.sampleRate = 48000;
	config.channels = 2;
	DShow::MediaType result;
	// Taken after the filter was made, so that reads before this point do not enter the
	// difference.
	int before = dshow_script::calls("GetStreamCaps");
	ASSERT_TRUE(DShow::GetClosestAudioMediaType(filter, config, result));
	EXPECT_EQ(dshow_script::calls("GetStreamCaps") - before, 1 + 1);
	// Beyond the 48000 of the first type, so the match is not exact and the second type has to be
	// read as well.
	config.sampleRate = 96000;
	before = dshow_script::calls("GetStreamCaps");
	ASSERT_TRUE(DShow::GetClosestAudioMediaType(filter, config, result));
	EXPECT_EQ(dshow_script::calls("GetStreamCaps") - before, 1 + 2);
}

TEST_F(Enumeration, EnumerationsFromSeveralThreadsAndNested)
{
	auto pin = CapturePin(L"Capture", {VideoType("YUY2", 640, 480)});
	auto audioPin = AudioPin({dshow_script::audio_type(1, 2, 48000, 16)});
	dshow_script::Script script;
	// The Decklink audio device is listed only while a Decklink video device exists. An audio list
	// of two therefore also shows that the video devices were found on that thread.
	script.devices = {VideoDevice(L"Decklink Video", L"v1", {pin}),
			  VideoDevice(L"Camera", L"v2", {pin, audioPin}),
			  AudioDevice(L"Decklink Audio", L"a1", {audioPin}),
			  AudioDevice(L"Microphone", L"a2", {audioPin})};
	dshow_script::set(script);

	// The flag stays false after the first failure, and the rest of the condition is then no
	// longer evaluated. The lists are local to a round, so the threads share none of them.
	auto run = [](int rounds, bool *ok) {
		for (int i = 0; i < rounds; i++) {
			std::vector<DShow::VideoDevice> video;
			std::vector<DShow::AudioDevice> audio;
			*ok = *ok && DShow::Device::EnumVideoDevices(video) && video.size() == 2 &&
			      DShow::Device::EnumAudioDevices(audio) && audio.size() == 2;
		}
	};
	bool ok1 = true, ok2 = true;
	// Each thread writes to a flag of its own, and both flags are read after the joins, so they
	// need no lock.
	std::thread a(run, 40, &ok1), b(run, 40, &ok2);
	a.join();
	b.join();
	EXPECT_TRUE(ok1);
	EXPECT_TRUE(ok2);

	/* An audio list made inside a video enumeration's callback, on the same thread. */
	struct Nested {
		size_t audioCount = 0;
		int calls = 0;
	} nested;
	// The callback captures nothing, so its results travel through param. It returns true to reach
	// the second video device.
	DShow::EnumDevices(
	    CLSID_VideoInputDeviceCategory,
	    [](void *param, IBaseFilter *, const wchar_t *, const wchar_t *) {
		    auto *n = static_cast<Nested *>(param);
		    std::vector<DShow::AudioDevice> audio;
		    DShow::Device::EnumAudioDevices(audio);
		    n->audioCount = audio.size();
		    n->calls++;
		    return true;
	    },
	    &nested);
	// One call for each video device. The count below is from the last call, so it shows that the
	// inner enumeration did not disturb the outer one.
	EXPECT_EQ(nested.calls, 2);
	EXPECT_EQ(nested.audioCount, 2u);
}

TEST_F(Enumeration, SeparateAudioDevicesMarkTheVideoDevice)
{
	auto video = CapturePin(L"Capture", {VideoType("NV12", 1920, 1080)});
	auto audio = AudioPin({dshow_script::audio_type(1, 2, 48000, 16)});
	/* Same instance id, names that match once "video" and "audio" are taken out. */
	const std::wstring elgato = L"\\\\?\\usb#vid_0fd9&pid_006c&mi_00#7&1a2b&0&0000#";
	/* A PCI card whose sound is a wave input under the same parent. */
	const std::wstring card = L"\\\\?\\pci#ven_1cd7&dev_0010#4&2c5a&0&00e0#";
	/* A vendor without separate audio devices. */
	const std::wstring webcam = L"\\\\?\\usb#vid_046d&pid_0825&mi_00#7&9&0&0000#";

	dshow_script::Device wave = AudioDevice(L"Line (Card)", L"", {audio});
	wave.has_path = false;
	wave.wave_in_id = 4;
	// Corresponds to the instance id of waveNode below, with # for the backslash and in lower
	// case. This links the wave input to its node.
	wave.wave_in_interface = L"\\\\?\\hdaudio#func_01&ven_1cd7#5&77&0&0001#{a}";
	dshow_script::Device waveNode = AudioDevice(L"node", L"", {});
	// Keeps the nodes out of the video and audio lists; they exist for their ids.
	waveNode.category = KSCATEGORY_ENCODER;
	waveNode.instance_id = L"HDAUDIO\\FUNC_01&VEN_1CD7\\5&77&0&0001";
	waveNode.parent_id = L"PCI\\VEN_1CD7&DEV_0010\\4&2C5A&0&00E0";
	dshow_script::Device cardNode = waveNode;
	// The card's path in instance id form, by which the card's parent is looked up.
	cardNode.instance_id = L"PCI\\VEN_1CD7&DEV_0010\\4&2C5A&0&00E0";
	cardNode.parent_id = L"PCI\\ROOT";
	// With this both nodes have the same parent, on which the match for Card rests. Another parent
	// here would leave Card without separate audio.
	waveNode.parent_id = L"PCI\\ROOT";

	dshow_script::Script script;
	script.devices = {VideoDevice(L"Game Capture HD60 S (Video)", elgato + L"{v}", {video}),
			  AudioDevice(L"Game Capture HD60 S (Audio)", elgato + L"{a}", {audio}),
			  VideoDevice(L"Card", card + L"{v}", {video}),
			  wave,
			  waveNode,
			  cardNode,
			  VideoDevice(L"Webcam", webcam + L"{v}", {video}),
			  AudioDevice(L"Webcam Audio", webcam + L"{a}", {audio})};
	dshow_script::set(script);

	auto list = VideoList();
	// The nodes and the audio devices must not show up, and the loop below relies on there being
	// three entries.
	ASSERT_EQ(list.size(), 3u);
	struct {
		const wchar_t *name;
		bool separate;
	} expected[] = {
	    {L"Game Capture HD60 S (Video)", true}, {L"Card", true}, {L"Webcam", false}};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(list[i].name, expected[i].name);
		// None of the video devices has an audio pin, so attached audio can come just from the
		// separate device. Both flags therefore have to agree, and the webcam gets neither
		// although its audio device has the same instance part.
		EXPECT_EQ(list[i].audioAttached, expected[i].separate) << i;
		EXPECT_EQ(list[i].separateAudioFilter, expected[i].separate) << i;
	}
}
