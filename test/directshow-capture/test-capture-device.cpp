/* The capture device and its graph: the common checks, graph creation, the video and audio
 * sides with their failures, default formats, pass-through audio, start, delivery of raw
 * and encoded samples (untimed pieces, HDR changes, rotation, media type changes, oversize
 * samples), audio buffering, property pages, and no callback after destruction. */
#include "device-script.h"

#include "device-vendor.hpp"
#include "dshow-base.hpp"
#include "dshow-enum.hpp"
#include "hdevice.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace dshow_test;
using DShow::ComPtr;
using DShow::DialogType;
using DShow::LogType;

namespace
{

// The ffmpeg commands below spell the size out as 320x240, so a change here has to be made there
// too. One raw YUY2 frame is 320 * 240 * 2 = 153600 bytes.
constexpr int width = 320, height = 240, frames = 10;
// In DirectShow's units of 100 ns: 10000000 / 30 gives 333333, the 30 frames per second of the
// clips.
constexpr long long interval = 333333;

// Filled once by SetUpTestSuite. CameraPin and MicPin copy the path when they are called, so pins
// have to be built inside a test, not in static data.
std::string rawClip, h264Clip, pcmClip;

/* Waits up to 20 s for done(). */
template <class F> bool WaitFor(F done)
{
	// 2000 rounds of 10 ms make the 20 s. The condition is evaluated once more after the loop, so
	// it has to stay true once it has been reached; a count that could move on past an exact value
	// would not do.
	for (int i = 0; i < 2000 && !done(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	return done();
}

struct VideoCall {
	// A copy, so that tests can compare the bytes after the callback has returned.
	std::vector<uint8_t> data;
	long long start, stop;
	long rotation;
	// The width in the config passed with this very call, which shows when a media type change
	// took effect.
	int width;
};

/* Collects video and audio callbacks (streaming threads). */
struct Collector {
	std::mutex mutex;
	std::vector<VideoCall> video;
	size_t audio = 0;
	std::function<void(size_t)> onVideo; /* after each video call, with the count */

	DShow::VideoProc VideoCallback()
	{
		// The lambda holds a plain this pointer, so a Collector has to outlive the device it is
		// given to; the tests declare it before the device.
		return [this](const DShow::VideoConfig &config, unsigned char *data, size_t size,
			      long long start, long long stop, long rotation) {
			// The count is taken under the lock but used after it is released, so onVideo may
			// itself call VideoCount() without deadlocking. onVideo is read without the lock and
			// so has to be set before the device starts.
			size_t n;
			{
				std::lock_guard<std::mutex> lock(mutex);
				video.push_back({std::vector<uint8_t>(data, data + size), start,
						 stop, rotation, config.width});
				n = video.size();
			}
			if (onVideo)
				onVideo(n);
		};
	}
	DShow::AudioProc AudioCallback()
	{
		// Audio content is not kept; the tests only ask whether any calls came.
		return [this](const DShow::AudioConfig &, unsigned char *, size_t, long long,
			      long long) {
			std::lock_guard<std::mutex> lock(mutex);
			audio++;
		};
	}
	size_t VideoCount()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return video.size();
	}
	size_t AudioCount()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return audio;
	}
};

dshow_script::Pin CameraPin(const char *fourcc = "YUY2")
{
	dshow_script::Pin pin =
	    CapturePin(L"Capture", {VideoType(fourcc, width, height, interval)});
	pin.source.file = rawClip;
	return pin;
}

dshow_script::Pin MicPin(std::vector<dshow_script::MediaType> types = {})
{
	// The arguments are format tag, channels, rate and bits. Tag 1 is PCM, so this default
	// describes pcmClip exactly. An explicitly empty list also ends up here, which matters to a
	// test that wants a pin without audio types.
	if (types.empty())
		types = {dshow_script::audio_type(1, 2, 48000, 16)};
	dshow_script::Pin pin = CapturePin(L"Capture", std::move(types));
	pin.source.file = pcmClip;
	return pin;
}

void SetScript(std::vector<dshow_script::Device> devices, bool unpaced = false)
{
	// Each call starts from a default Script, so nothing but the devices and the pacing is ever
	// set here.
	dshow_script::Script script;
	script.devices = std::move(devices);
	script.unpaced = unpaced;
	dshow_script::set(script);
}

class CaptureDevice : public DShowTest
{
      protected:
	static void SetUpTestSuite()
	{
		// Ten frames of packed 4:2:2, 1536000 bytes in all. Frame i starts at i * 153600, which is
		// how the raw delivery test finds the bytes it expects.
		rawClip =
		    MakeMedia("device.yuv",
			      {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-frames:v",
			       std::to_string(frames), "-pix_fmt", "yuyv422", "-f", "rawvideo"});
		// With -bf 0 there are no B-frames, so the frames are stored in the order they are shown
		// and the start times rise from sample to sample.
		h264Clip = MakeMedia("device.h264",
				     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
				      "-frames:v", std::to_string(frames), "-c:v", "libx264",
				      "-preset", "ultrafast", "-bf", "0", "-f", "h264"});
		// One second of 48 kHz 16-bit stereo is 48000 * 2 * 2 = 192000 bytes, the amount the
		// pass-through test waits for.
		pcmClip = MakeMedia("device.pcm",
				    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
				     "-t", "1", "-ac", "2", "-f", "s16le"});
	}
	static void TearDownTestSuite()
	{
		// A clip that ffmpeg could not make has an empty path and leaves nothing to remove.
		for (const std::string &f : {rawClip, h264Clip, pcmClip})
			if (!f.empty())
				unlink(f.c_str());
	}
	void SetUp() override
	{
		// The base class goes first, since it creates the log and clears the script and failure
		// rules. A fatal failure in the next line keeps the test body from running, so the tests
		// can rely on all three clips.
		DShowTest::SetUp();
		ASSERT_FALSE(rawClip.empty() || h264Clip.empty() || pcmClip.empty());
	}
};

DShow::VideoConfig Video(const std::wstring &name, Collector *collector = nullptr)
{
	// Only the name and the callback are set; a test that needs a path adds it. Without a
	// collector the callback is an empty function rather than none, so the device still has
	// something to call.
	DShow::VideoConfig config;
	config.name = name;
	if (collector)
		config.callback = collector->VideoCallback();
	else
		config.callback = [](const DShow::VideoConfig &, unsigned char *, size_t, long long,
				     long long, long) {};
	return config;
}

DShow::AudioConfig Audio(const std::wstring &name, Collector *collector = nullptr)
{
	// The audio counterpart of Video(). The mode and the source flags keep their defaults, which
	// select an audio device looked up by its name.
	DShow::AudioConfig config;
	config.name = name;
	if (collector)
		config.callback = collector->AudioCallback();
	else
		config.callback = [](const DShow::AudioConfig &, unsigned char *, size_t, long long,
				     long long) {};
	return config;
}

/* A sample whose stated length may exceed its buffer (nothing reads past the buffer
 * unless the code under test does). */
class FakeSample : public ComObject<IMediaSample, IID_IMediaSample>
{
      public:
	// A null start makes an untimed sample. The value is copied, so the pointer need not stay
	// valid, but data is borrowed and has to outlive the sample.
	FakeSample(uint8_t *data, LONG length, const REFERENCE_TIME *start)
	    : data_(data), length_(length), timed_(start != nullptr), start_(start ? *start : 0)
	{
	}
	HRESULT GetPointer(BYTE **data) override
	{
		*data = data_;
		return S_OK;
	}
	// The claimed length is reported here and by GetActualDataLength, whatever the buffer really
	// holds, so code that checks either one sees the oversize value.
	LONG GetSize() override { return length_; }
	HRESULT GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) override
	{
		// This is how DirectShow says that a sample carries no time stamp; the device treats such
		// an encoded sample as a further piece of the current frame.
		if (!timed_)
			return VFW_E_SAMPLE_TIME_NOT_SET;
		*start = start_;
		*stop = start_ + 1;
		return S_OK;
	}
	HRESULT SetTime(REFERENCE_TIME *, REFERENCE_TIME *) override { return E_NOTIMPL; }
	HRESULT IsSyncPoint() override { return S_OK; }
	HRESULT SetSyncPoint(BOOL) override { return S_OK; }
	HRESULT IsPreroll() override { return S_FALSE; }
	HRESULT SetPreroll(BOOL) override { return S_OK; }
	LONG GetActualDataLength() override { return length_; }
	HRESULT SetActualDataLength(LONG) override { return E_NOTIMPL; }
	HRESULT GetMediaType(AM_MEDIA_TYPE **type) override
	{
		*type = nullptr;
		// S_FALSE with a null type means that the media type has not changed since the previous
		// sample.
		return S_FALSE;
	}
	HRESULT SetMediaType(const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
	HRESULT IsDiscontinuity() override { return S_FALSE; }
	HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
	HRESULT GetMediaTime(int64_t *, int64_t *) override { return E_NOTIMPL; }
	HRESULT SetMediaTime(int64_t *, int64_t *) override { return E_NOTIMPL; }

      private:
	uint8_t *data_;
	LONG length_;
	bool timed_;
	REFERENCE_TIME start_;
};

} // namespace

TEST_F(CaptureDevice, OperationsNeedAGraphAndAStoppedOne)
{
	SetScript({VideoDevice(L"Cam", L"cam", {CameraPin()})});
	{
		// Built without a graph, so each of the four operations has to refuse and log its own
		// name. The configs are valid records, which leaves the missing graph as the reason.
		DShow::Device device;
		DShow::VideoConfig video = Video(L"Cam");
		DShow::AudioConfig audio = Audio(L"Mic");
		EXPECT_FALSE(device.SetVideoConfig(&video));
		EXPECT_FALSE(device.SetAudioConfig(&audio));
		EXPECT_FALSE(device.ConnectFilters());
		EXPECT_EQ(device.Start(), DShow::Result::Error);
		for (const wchar_t *name :
		     {L"SetVideoConfig", L"SetAudioConfig", L"ConnectFilters", L"Start"})
			EXPECT_TRUE(log->has(LogType::Error,
					     std::wstring(name) + L": context not initialized"));

		// The two lower-level operations sit on HDevice. They get null filters here, and the
		// expected messages show that the graph is checked before the filters are.
		DShow::HDevice context;
		EXPECT_FALSE(
		    context.ConnectPins(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, nullptr, nullptr));
		EXPECT_FALSE(
		    context.RenderFilters(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, nullptr, nullptr));
		EXPECT_TRUE(
		    log->has(LogType::Error, L"HDevice::ConnectPins: context not initialized"));
		EXPECT_TRUE(
		    log->has(LogType::Error, L"HDevice::RenderFilters: context not initialized"));
		// A second creation is refused with a warning instead of replacing the graph that is
		// there.
		EXPECT_TRUE(context.CreateGraph());
		EXPECT_FALSE(context.CreateGraph());
		EXPECT_TRUE(log->has(LogType::Warning, L"Graph already created"));

		log->clear();
		ASSERT_TRUE(device.ResetGraph());
		ASSERT_TRUE(device.SetVideoConfig(&video));
		ASSERT_TRUE(device.ConnectFilters());
		// From here the device is active, and both a new config and a second Start are refused
		// until it is shut down.
		ASSERT_EQ(device.Start(), DShow::Result::Success);
		EXPECT_FALSE(device.SetVideoConfig(&video));
		EXPECT_EQ(device.Start(), DShow::Result::Error);
		EXPECT_TRUE(
		    log->has(LogType::Error, L"SetVideoConfig: cannot be used while active"));
		EXPECT_TRUE(log->has(LogType::Error, L"Start: cannot be used while active"));

		/* A shut-down device has no graph until the next reset. */
		device.ShutdownGraph();
		// Emptied so that the message looked for next can only come from the call after the
		// shutdown.
		log->clear();
		EXPECT_FALSE(device.SetVideoConfig(&video));
		EXPECT_TRUE(log->has(LogType::Error, L"SetVideoConfig: context not initialized"));
	}
	/* The constructor may create the graph itself. */
	DShow::Device withGraph(DShow::InitGraph::True);
	DShow::VideoConfig video = Video(L"Cam");
	// No ResetGraph() came before this, so success shows that the constructor did the work.
	EXPECT_TRUE(withGraph.SetVideoConfig(&video));
}

TEST_F(CaptureDevice, GraphCreationFailuresNameTheStepAndItsCode)
{
	// nth picks which call of that name fails. The two CoCreateInstance rows differ only in it,
	// and their messages show that the graph builder is created before the capture graph builder.
	struct {
		const char *call;
		int nth;
		const wchar_t *error;
	} cases[] = {
	    {"CoCreateInstance", 1, L"Failed to create IGraphBuilder (0x80004005): "},
	    {"CoCreateInstance", 2, L"Failed to create ICaptureGraphBuilder2 (0x80004005): "},
	    {"SetFiltergraph", 0, L"Failed to set filter graph (0x80004005): "},
	    {"MediaControl", 0, L"Failed to create IMediaControl (0x80004005): "},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.error);
		dshow_script::clear_failures();
		log->clear();
		// The rule has to be in place before ResetGraph(), which makes the calls it acts on.
		dshow_script::fail(c.call, E_FAIL, c.nth);
		DShow::Device device;
		EXPECT_FALSE(device.ResetGraph());
		// Only the prefix is compared: the step and the code are fixed, while the text after the
		// colon is not part of this test.
		EXPECT_TRUE(HasLinePrefix(*log, LogType::Error, c.error));
		// With the failure rule gone, the refusal below can only come from the state of the
		// device: a graph that was left half built counts as no graph.
		dshow_script::clear_failures();
		DShow::VideoConfig video = Video(L"Cam");
		EXPECT_FALSE(device.SetVideoConfig(&video));
		EXPECT_TRUE(log->has(LogType::Error, L"SetVideoConfig: context not initialized"));
	}
}

TEST_F(CaptureDevice, ConfigsFindTheirDevicesOrSayWhy)
{
	// The camera carries an audio pin of its own besides the separate Mic device, which the last
	// part of the test needs.
	dshow_script::Device camWithMic = VideoDevice(L"Cam", L"cam", {CameraPin(), MicPin()});
	SetScript({camWithMic, AudioDevice(L"Mic", L"mic", {MicPin()})});
	// HDevice is used directly because the test has to read the filters out of its graph member.
	DShow::HDevice device;
	ASSERT_TRUE(device.CreateGraph());
	/* The sinks answer with their own name, "Capture Filter". */
	auto names = [&] { return FilterNames(device.graph); };

	DShow::VideoConfig video = Video(L"Cam");
	DShow::AudioConfig audio = Audio(L"Mic");
	ASSERT_TRUE(device.SetVideoConfig(&video));
	ASSERT_TRUE(device.SetAudioConfig(&audio));
	EXPECT_EQ(names(), (std::vector<std::wstring>{L"Capture Filter", L"Video Filter",
						      L"Capture Filter", L"Audio Filter"}));
	/* Null records clear one side each. */
	EXPECT_TRUE(device.SetVideoConfig(nullptr));
	EXPECT_EQ(names(), (std::vector<std::wstring>{L"Capture Filter", L"Audio Filter"}));
	EXPECT_TRUE(device.SetAudioConfig(nullptr));
	EXPECT_TRUE(names().empty());

	// video picks the side that a row configures, and ownAudio and separate go into the two flags
	// of the audio record. error is the whole log line, not a prefix.
	struct {
		const char *what;
		bool video;
		std::wstring name, path;
		bool ownAudio, separate;
		const wchar_t *error;
	} cases[] = {
	    {"no video name or path", true, L"", L"", false, false,
	     L"No video device name or path specified"},
	    {"no such video device", true, L"Nope", L"nowhere", false, false,
	     L"Video device 'Nope': nowhere not found"},
	    {"no audio name or path", false, L"", L"", false, false,
	     L"No audio device name or path specified"},
	    {"no such audio device", false, L"Nope", L"nowhere", false, false,
	     L"Audio device 'Nope': nowhere not found"},
	    {"video device audio without video", false, L"", L"", true, false,
	     L"Tried to use video device's built-in audio, but no video device is present"},
	    {"no separate audio device", false, L"", L"", false, true,
	     L"Corresponding audio device for '' not found"},
	};
	// One device serves all rows. Its video side was cleared above, which is what the row asking
	// for built-in audio without video depends on.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		log->clear();
		if (c.video) {
			DShow::VideoConfig v = Video(c.name);
			v.path = c.path;
			EXPECT_FALSE(device.SetVideoConfig(&v));
		} else {
			DShow::AudioConfig a = Audio(c.name);
			a.path = c.path;
			a.useVideoDeviceAudio = c.ownAudio;
			a.useSeparateAudioFilter = c.separate;
			EXPECT_FALSE(device.SetAudioConfig(&a));
		}
		EXPECT_TRUE(log->has(LogType::Error, c.error));
		// A failed config leaves no filter behind, so the next row starts from an empty graph as
		// well.
		EXPECT_TRUE(names().empty());
	}

	/* The video device's own audio pin: the filter joins the graph once. */
	ASSERT_TRUE(device.SetVideoConfig(&video));
	// The empty name is accepted this time because the flag takes the audio from the video device.
	// The same empty name without the flag is an error in the table above.
	DShow::AudioConfig own = Audio(L"");
	own.useVideoDeviceAudio = true;
	ASSERT_TRUE(device.SetAudioConfig(&own));
	// Two sinks but one device filter: the audio side shares the filter that already joined as
	// Video Filter, so no Audio Filter appears.
	EXPECT_EQ(names(), (std::vector<std::wstring>{L"Capture Filter", L"Video Filter",
						      L"Capture Filter"}));
	EXPECT_TRUE(device.ConnectFilters());
	EXPECT_TRUE(log->has(LogType::Debug, L"Loaded filters:"));
}

TEST_F(CaptureDevice, DefaultVideoFormatWhenGetFormatIsNotImplemented)
{
	// This first call only supplies the subtype. The type used is built in the next statement,
	// whose last argument makes it something other than a VideoInfo type.
	auto info2 = VideoType("YUY2", 640, 480);
	info2 = dshow_script::video_type(info2.subtype, DSHOW_FOURCC('Y', 'U', 'Y', '2'), 16, 640,
					 480, interval, true);
	// The order matters. The 640x480 entry in front is passed over, so the defaults come from the
	// second one: 1280x720 at 666666. The NV12 entry of the same size and interval then wins over
	// both YUY2 and the smaller NV12.
	auto types = std::vector<dshow_script::MediaType>{
	    info2, VideoType("YUY2", 1280, 720, 666666), VideoType("NV12", 1280, 720, 666666),
	    VideoType("NV12", 640, 480, 333333)};
	SetScript({VideoDevice(L"Cam", L"cam", {CapturePin(L"Capture", types)})});
	// E_NOTIMPL is the code that leads to the fallback; the table below shows that E_FAIL from the
	// same call is an error.
	dshow_script::fail("GetFormat", E_NOTIMPL);
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::VideoConfig video = Video(L"Cam");
	// Video() asked for no size or format, so the values checked next were written into the record
	// by this call.
	ASSERT_TRUE(device.SetVideoConfig(&video));
	/* The first VideoInfo type gives size and interval; the closest format is chosen. */
	EXPECT_EQ(video.width, 1280);
	EXPECT_EQ(video.height, 720);
	EXPECT_EQ(video.frameInterval, 666666);
	EXPECT_EQ(video.format, DShow::VideoFormat::NV12);
	EXPECT_EQ(video.deliveredFormat, DShow::VideoFormat::NV12);
	EXPECT_TRUE(log->has(LogType::Debug, L"Video media type changed"));

	// S_OK in getFormat or setFormat means that no failure rule is installed for that call. The
	// first row offers info2 alone, which leaves the fallback nothing to take its size from.
	struct {
		const char *what;
		std::vector<dshow_script::MediaType> types;
		HRESULT getFormat, setFormat;
		const wchar_t *error;
	} cases[] = {
	    {"no VideoInfo type", {info2}, E_NOTIMPL, S_OK, L"Couldn't get pin media type"},
	    {"GetFormat fails", types, E_FAIL, S_OK,
	     L"Could not get default format for video (0x80004005): "},
	    {"SetFormat fails", types, S_OK, E_FAIL, L"Could not set video format (0x80004005): "},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		log->clear();
		// This also drops the E_NOTIMPL rule installed before the loop; left in place it would
		// still apply to the SetFormat row.
		dshow_script::clear_failures();
		SetScript({VideoDevice(L"Cam", L"cam", {CapturePin(L"Capture", c.types)})});
		if (c.getFormat != S_OK)
			dshow_script::fail("GetFormat", c.getFormat);
		if (c.setFormat != S_OK)
			dshow_script::fail("SetFormat", c.setFormat);
		ASSERT_TRUE(device.ResetGraph());
		DShow::VideoConfig v = Video(L"Cam");
		EXPECT_FALSE(device.SetVideoConfig(&v));
		EXPECT_TRUE(HasLinePrefix(*log, LogType::Error, c.error));
	}

	/* A SetFormat that is not implemented is no failure. */
	dshow_script::clear_failures();
	// The script of the last row is still set, so the camera offers the full list of types again
	// and only the failure code differs from that row.
	dshow_script::fail("SetFormat", E_NOTIMPL);
	ASSERT_TRUE(device.ResetGraph());
	DShow::VideoConfig v = Video(L"Cam");
	EXPECT_TRUE(device.SetVideoConfig(&v));
}

TEST_F(CaptureDevice, AudioFormats)
{
	using dshow_script::audio_type;
	/* The pin's current format is 24-bit: the nearest 16-bit type at its rate and
	 * channels is used instead. */
	SetScript(
	    {AudioDevice(L"Mic", L"mic",
			 {MicPin({audio_type(1, 2, 44100, 24), audio_type(1, 2, 48000, 16),
				  audio_type(1, 1, 44100, 16), audio_type(1, 2, 44100, 16)})})});
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::AudioConfig audio = Audio(L"Mic");
	ASSERT_TRUE(device.SetAudioConfig(&audio));
	// The 48000 Hz type has the wrong rate and the mono type the wrong channel count; the last one
	// matches 44100 Hz stereo. The choice is written back into the record, which then no longer
	// asks for the default format.
	EXPECT_FALSE(audio.useDefaultFormat);
	EXPECT_EQ(audio.format, DShow::AudioFormat::PCM16);
	EXPECT_EQ(audio.sampleRate, 44100);
	EXPECT_EQ(audio.channels, 2);
	EXPECT_TRUE(log->has(LogType::Debug, L"Audio media type changed"));

	// The type keeps its PCM subtype, but with GUID_NULL as its format type it does not announce a
	// wave format to read rate and channels from.
	auto noWave = audio_type(1, 2, 48000, 16);
	noWave.format_type = GUID_NULL;
	// Format tag 3 is IEEE float, which is expected back as Float32.
	auto floatType = audio_type(3, 2, 48000, 32);
	// Rows with ok false are checked through error, and their format is only a filler; rows with
	// ok true have no error. A null failure installs no rule.
	struct {
		const char *what;
		std::vector<dshow_script::MediaType> types;
		dshow_script::StreamConfig config;
		const char *failure;
		bool ok;
		DShow::AudioFormat format;
		const wchar_t *error;
	} cases[] = {
	    {"current format",
	     {floatType},
	     dshow_script::StreamConfig::present,
	     nullptr,
	     true,
	     DShow::AudioFormat::Float32,
	     nullptr},
	    {"first type without IAMStreamConfig",
	     {floatType, audio_type(1, 2, 48000, 16)},
	     dshow_script::StreamConfig::absent,
	     nullptr,
	     true,
	     DShow::AudioFormat::Float32,
	     nullptr},
	    {"first type not a wave format",
	     {noWave},
	     dshow_script::StreamConfig::absent,
	     nullptr,
	     false,
	     DShow::AudioFormat::Any,
	     L"Could not get default format for audio pin"},
	    {"SetFormat fails",
	     {floatType},
	     dshow_script::StreamConfig::present,
	     "SetFormat",
	     false,
	     DShow::AudioFormat::Any,
	     L"Could not set audio format"},
	    {"no audio pin",
	     {},
	     dshow_script::StreamConfig::present,
	     nullptr,
	     false,
	     DShow::AudioFormat::Any,
	     L"Could not get audio pin"},
	    {"types cannot be listed",
	     {floatType},
	     dshow_script::StreamConfig::absent,
	     "EnumMediaTypes",
	     false,
	     DShow::AudioFormat::Any,
	     L"Could not get default format for audio pin"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		log->clear();
		dshow_script::clear_failures();
		dshow_script::Pin pin = MicPin(c.types);
		pin.stream_config = c.config;
		// MicPin replaces an empty list with its default audio type, so the row without an audio
		// pin is given a video type here instead.
		if (c.types.empty())
			pin.types = {VideoType("YUY2", 320, 240)};
		SetScript({AudioDevice(L"Mic", L"mic", {pin})});
		/* The pin lookup lists the types first; the default format's listing fails. */
		bool listing = c.failure && std::string(c.failure) == "EnumMediaTypes";
		if (c.failure)
			dshow_script::fail(c.failure, E_FAIL, listing ? 2 : 0);
		ASSERT_TRUE(device.ResetGraph());
		DShow::AudioConfig a = Audio(L"Mic");
		EXPECT_EQ(device.SetAudioConfig(&a), c.ok);
		// A failed listing is reported twice: by this warning with its code, and by the general
		// error that the row names.
		if (listing)
			EXPECT_TRUE(HasLinePrefix(*log, LogType::Warning,
						  L"SetupExceptionAudioCapture: "
						  L"pin->EnumMediaTypes failed (0x80004005): "));
		if (c.ok)
			EXPECT_EQ(a.format, c.format);
		else
			EXPECT_TRUE(log->has(LogType::Error, c.error));
	}
}

TEST_F(CaptureDevice, PassThroughAudioGoesToARendererAndNotTheCallback)
{
	struct {
		DShow::AudioMode mode;
		GUID renderer;
	} cases[] = {{DShow::AudioMode::DirectSound, CLSID_DSoundRender},
		     {DShow::AudioMode::WaveOut, CLSID_AudioRender}};
	for (const auto &c : cases) {
		SCOPED_TRACE((int)c.mode);
		SetScript({AudioDevice(L"Mic", L"mic", {MicPin()})}, true);
		dshow_script::clear_failures();
		// It stands outside the block so that it outlives the device. The count is read once the
		// device is gone, when no callback can still be on its way.
		Collector collector;
		{
			DShow::HDevice device;
			ASSERT_TRUE(device.CreateGraph());
			DShow::AudioConfig audio = Audio(L"Mic", &collector);
			audio.mode = c.mode;
			ASSERT_TRUE(device.SetAudioConfig(&audio));
			EXPECT_EQ(audio.sampleRate, 0); /* not written back */
			CLSID clsid;
			// A fatal check, because the next line goes through the pointer.
			ASSERT_TRUE(device.audioOutput);
			device.audioOutput->GetClassID(&clsid);
			EXPECT_EQ(clsid,
				  CLSID_DSoundRender); /* the stand-in's one renderer class */
			// The renderer stands where the sink would be in capture mode; no Capture Filter is in
			// the graph, so there is nothing to feed the callback.
			EXPECT_EQ(
			    FilterNames(device.graph),
			    (std::vector<std::wstring>{L"Audio Output Filter", L"Audio Filter"}));
			ASSERT_TRUE(device.ConnectFilters());
			ASSERT_EQ(device.Start(), DShow::Result::Success);
			// 192000 bytes are the whole one-second clip, so the callback had plenty of time to be
			// called by mistake.
			EXPECT_TRUE(
			    WaitFor([] { return dshow_script::rendered_bytes() >= 192000; }));
		}
		EXPECT_EQ(collector.AudioCount(), 0u);
		// In capture mode the device proposes a buffer size to the audio pin; in these modes it
		// must not.
		EXPECT_TRUE(dshow_script::buffer_suggestions().empty());
	}

	log->clear();
	// The script of the last round still offers Mic, so the device itself is found and the config
	// fails only at the renderer.
	dshow_script::fail("AudioRenderer", E_FAIL);
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::AudioConfig audio = Audio(L"Mic");
	audio.mode = DShow::AudioMode::DirectSound;
	EXPECT_FALSE(device.SetAudioConfig(&audio));
	EXPECT_TRUE(HasLinePrefix(*log, LogType::Error,
				  L"Failed to create audio sound output filter (0x80004005): "));
}

TEST_F(CaptureDevice, StartReportsADeviceInUse)
{
	// A Run that fails with 0x8007001F is told apart from one that fails with 0x80004005: the
	// first gives InUse, the second a plain Error. Both are logged as warnings.
	struct {
		bool inUse;
		const char *failure;
		DShow::Result result;
		const wchar_t *warning;
	} cases[] = {
	    {true, nullptr, DShow::Result::InUse,
	     L"Run failed, device already in use (0x8007001F): "},
	    {false, "Run", DShow::Result::Error, L"Run failed (0x80004005): "},
	    {false, nullptr, DShow::Result::Success, nullptr},
	};
	for (const auto &c : cases) {
		log->clear();
		dshow_script::clear_failures();
		dshow_script::Device cam = VideoDevice(L"Cam", L"cam", {CameraPin()});
		cam.in_use = c.inUse;
		SetScript({cam});
		if (c.failure)
			dshow_script::fail(c.failure, E_FAIL);
		DShow::Device device;
		ASSERT_TRUE(device.ResetGraph());
		DShow::VideoConfig video = Video(L"Cam");
		// A camera in use can still be configured and connected; the conflict does not show until
		// Start().
		ASSERT_TRUE(device.SetVideoConfig(&video));
		ASSERT_TRUE(device.ConnectFilters());
		EXPECT_EQ(device.Start(), c.result);
		if (c.warning)
			EXPECT_TRUE(HasLinePrefix(*log, LogType::Warning, c.warning));
	}
}

TEST_F(CaptureDevice, EncodedSamplesWithoutTimeContinueTheirFrame)
{
	dshow_script::Pin pin =
	    CapturePin(L"Capture", {VideoType("H264", width, height, interval)});
	pin.source.file = h264Clip;
	pin.source.cut = dshow_script::Cut::h264;
	// Samples 0, 2, 4, 6 and 8 carry a time, and 1, 3, 5, 7 and 9 do not.
	pin.source.untimed_every = 2;
	// Without looping the source stops after its ten samples, so the exact count awaited below
	// stays true once it is reached.
	pin.source.loop = false;
	SetScript({VideoDevice(L"Cam", L"cam", {pin})}, true);

	Collector collector;
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::VideoConfig video = Video(L"Cam", &collector);
	ASSERT_TRUE(device.SetVideoConfig(&video));
	// A fatal check, because raw samples are delivered one by one without any joining, and the
	// counts below would mean nothing.
	ASSERT_EQ(video.deliveredFormat, DShow::VideoFormat::H264);
	ASSERT_TRUE(device.ConnectFilters());
	ASSERT_EQ(device.Start(), DShow::Result::Success);
	ASSERT_TRUE(WaitFor([] { return dshow_script::samples_delivered() == (uint64_t)frames; }));

	/* Samples 0..9, timed every other one: the first timed one sends nothing, each later
	 * one sends the two pieces before it; the last frame waits for a time that never
	 * comes. */
	std::vector<uint8_t> file = ReadFile(h264Clip);
	std::vector<uint8_t> joined;
	// 10 / 2 - 1 = 4 calls, holding samples 0-1, 2-3, 4-5 and 6-7.
	ASSERT_EQ(collector.VideoCount(), (size_t)frames / 2 - 1);
	for (size_t i = 0; i < collector.video.size(); i++) {
		const VideoCall &call = collector.video[i];
		// A joined frame takes the time of its first piece: call 1 starts with sample 2, at
		// 666666. It ends one interval later, at 999999, although it is made of two samples.
		EXPECT_EQ(call.start, (long long)(2 * i) * interval);
		EXPECT_EQ(call.stop, call.start + interval);
		ASSERT_GE(call.data.size(), 4u);
		// The four-byte start code 00 00 00 01 gives 0 | 1 = 1 here.
		EXPECT_EQ(call.data[2] | call.data[3], 1) << "a frame starts with a start code";
		joined.insert(joined.end(), call.data.begin(), call.data.end());
	}
	// The last pair is missing, so the joined bytes are shorter than the file. This also keeps the
	// comparison below within the file; being equal from the start shows that no byte was lost,
	// repeated or moved.
	ASSERT_LT(joined.size(), file.size());
	EXPECT_TRUE(std::equal(joined.begin(), joined.end(), file.begin()));
}

TEST_F(CaptureDevice, AnHDRChangeIsReportedOnceAndStopsDelivery)
{
	dshow_script::Device cam = VideoDevice(L"HDMI Card", L"hdmi", {CameraPin()});
	// The device starts with a frame of 32 zero bytes, so the one set during streaming counts as a
	// change.
	cam.info_frame = std::vector<uint8_t>(32, 0);
	SetScript({cam}, true);

	Collector collector;
	// This runs inside the third video callback, so the metadata changes between that sample and
	// the fourth.
	collector.onVideo = [](size_t n) {
		if (n == 3)
			dshow_script::set_info_frame(L"hdmi", InfoFrame(0x87, 26, {2}));
	};
	std::atomic<int> changes{0};
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::VideoConfig video = Video(L"HDMI Card", &collector);
	video.hdrChangedCallback = [&] { changes++; };
	ASSERT_TRUE(device.SetVideoConfig(&video));
	ASSERT_TRUE(device.ConnectFilters());
	ASSERT_EQ(device.Start(), DShow::Result::Success);
	// At least 27 samples pass after the change. The clip has ten frames, so the source repeats it
	// to get this far.
	ASSERT_TRUE(WaitFor([] { return dshow_script::samples_delivered() >= 30; }));
	// One report although the new frame stays in place for all the remaining samples, and no video
	// call beyond the three made before it.
	EXPECT_EQ(changes, 1);
	EXPECT_EQ(collector.VideoCount(), 3u);
}

TEST_F(CaptureDevice, AFailedVideoConnectionLeavesTheAudioUnconnected)
{
	SetScript(
	    {VideoDevice(L"Cam", L"cam", {CameraPin()}), AudioDevice(L"Mic", L"mic", {MicPin()})});
	// Both ways of connecting are made to fail, the direct one and the builder's, so no fallback
	// is left for the video.
	dshow_script::fail("Connect", E_FAIL);
	dshow_script::fail("RenderStream", E_FAIL);
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::VideoConfig video = Video(L"Cam");
	DShow::AudioConfig audio = Audio(L"Mic");
	ASSERT_TRUE(device.SetVideoConfig(&video));
	ASSERT_TRUE(device.SetAudioConfig(&audio));
	EXPECT_FALSE(device.ConnectFilters());
	EXPECT_TRUE(HasLinePrefix(*log, LogType::Warning,
				  L"HDevice::ConnectPins: failed to connect pins (0x80004005): "));
	EXPECT_TRUE(HasLinePrefix(*log, LogType::Warning,
				  L"HDevice::ConnectFilters: RenderStream failed (0x80004005): "));
	/* Only the video was tried, once directly and once through the builder. */
	EXPECT_EQ(dshow_script::calls("Connect"), 1);
	EXPECT_EQ(dshow_script::calls("RenderStream"), 1);
	// The buffer size is proposed while audio is being connected, so an empty list confirms that
	// the audio side was never reached.
	EXPECT_TRUE(dshow_script::buffer_suggestions().empty());

	/* A direct connection that fails falls back to the builder's RenderStream. */
	dshow_script::clear_failures();
	// Only the first Connect fails; later ones go through, so the fallback has a chance to
	// succeed.
	dshow_script::fail("Connect", E_FAIL, 1);
	ASSERT_TRUE(device.ResetGraph());
	ASSERT_TRUE(device.SetVideoConfig(&video));
	EXPECT_TRUE(device.ConnectFilters());
	// One call since clear_failures(), not one on top of the call counted above.
	EXPECT_EQ(dshow_script::calls("RenderStream"), 1);
}

TEST_F(CaptureDevice, AudioBuffersOfTenMillisecondsExceptForStreamEngineAudio)
{
	struct {
		const char *what;
		std::wstring video; /* "" for a separate audio device */
		bool suggested;
	} cases[] = {
	    {"audio device", L"", true},
	    {"a camera's own audio", L"USB Cam", true},
	    {"the Stream Engine's own audio", L"Virtual Stream Engine", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		dshow_script::clear_failures();
		// The path on which the proposal has to arrive. Both devices are present in every row and
		// both have a pin called Capture, so only the path tells them apart.
		std::wstring path = c.video.empty() ? L"mic" : L"cam";
		SetScript({VideoDevice(c.video.empty() ? L"Cam" : c.video, L"cam",
				       {CameraPin(), MicPin()}),
			   AudioDevice(L"Mic", L"mic", {MicPin()})});
		DShow::Device device;
		ASSERT_TRUE(device.ResetGraph());
		DShow::VideoConfig video = Video(c.video.empty() ? L"Cam" : c.video);
		DShow::AudioConfig audio = Audio(L"Mic");
		// The record names Mic in every row. With this flag set the camera's own pin is used all
		// the same, as the expected path cam shows.
		audio.useVideoDeviceAudio = !c.video.empty();
		ASSERT_TRUE(device.SetVideoConfig(&video));
		ASSERT_TRUE(device.SetAudioConfig(&audio));
		ASSERT_TRUE(device.ConnectFilters());
		auto suggestions = dshow_script::buffer_suggestions();
		ASSERT_EQ(suggestions.size(), c.suggested ? 1u : 0u);
		// In the Stream Engine row the list is empty, so there is no first entry to look at.
		if (!c.suggested)
			continue;
		const ALLOCATOR_PROPERTIES &p = suggestions[0].props;
		EXPECT_EQ(suggestions[0].device, path);
		EXPECT_EQ(suggestions[0].pin, L"Capture");
		/* 10 ms of 48 kHz 16-bit stereo. */
		EXPECT_EQ(p.cbBuffer, 1920);
		EXPECT_EQ(p.cBuffers, -1);
		EXPECT_EQ(p.cbAlign, -1);
		EXPECT_EQ(p.cbPrefix, -1);
	}

	/* A refused suggestion is only a warning. */
	log->clear();
	// The rule outlives the change of script below; it is the connection that has to survive the
	// refusal.
	dshow_script::fail("SuggestAllocatorProperties", E_FAIL);
	SetScript({AudioDevice(L"Mic", L"mic", {MicPin()})});
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::AudioConfig audio = Audio(L"Mic");
	ASSERT_TRUE(device.SetAudioConfig(&audio));
	EXPECT_TRUE(device.ConnectFilters());
	EXPECT_TRUE(HasLinePrefix(*log, LogType::Warning,
				  L"Could not set allocator properties on audio capture pin "
				  L"(0x80004005): "));
}

TEST_F(CaptureDevice, PropertyPagesOfFiltersAndCrossbars)
{
	dshow_script::Pin analogIn = InputPin(L"Analog Video In");
	// The same medium as the crossbar's output, which is the only thing that links the two
	// devices.
	analogIn.mediums = {Medium(1)};
	dshow_script::Device tv = VideoDevice(L"TV Card", L"tv", {analogIn, CameraPin()});
	dshow_script::Device mic = AudioDevice(L"Mic", L"mic", {MicPin()});
	mic.property_pages = 0;
	SetScript({tv, Crossbar(L"xbar", Medium(1)), mic});
	// Not a real window; the value only has to come back unchanged as the parent of the property
	// frame.
	const HWND window = reinterpret_cast<HWND>(0x1234);

	DShow::HDevice device;
	// Without a graph there is no filter of any kind, and the message gives the dialog type as a
	// number, 2 for Crossbar.
	device.OpenDialog(window, DialogType::Crossbar);
	EXPECT_TRUE(
	    log->has(LogType::Warning, L"Could not find filter to open dialog type: 2 with"));
	ASSERT_TRUE(device.CreateGraph());
	DShow::VideoConfig video = Video(L"TV Card");
	DShow::AudioConfig audio = Audio(L"Mic");
	ASSERT_TRUE(device.SetVideoConfig(&video));
	ASSERT_TRUE(device.SetAudioConfig(&audio));
	ASSERT_TRUE(device.ConnectFilters());
	/* The crossbar was found by its medium and connected in front of the card. */
	auto names = FilterNames(device.graph);
	EXPECT_NE(std::find(names.begin(), names.end(), L"Crossbar Filter"), names.end());

	log->clear();
	device.OpenDialog(window, DialogType::VideoProperties);
	device.OpenDialog(window, DialogType::Crossbar);
	device.OpenDialog(window, DialogType::AudioProperties); /* no pages: nothing shown */
	device.OpenDialog(window, DialogType::Crossbar2);
	// A value for which the device has no filter: it is refused with a warning, like a dialog
	// whose filter is absent.
	device.OpenDialog(window, (DialogType)7);
	// This local list hides the clip's frame count of the same name. Five dialogs were asked for
	// and two opened: the card's and the crossbar's.
	auto frames = dshow_script::property_frames();
	ASSERT_EQ(frames.size(), 2u);
	EXPECT_EQ(frames[0].parent, window);
	EXPECT_EQ(frames[0].objects, std::vector<std::wstring>{L"tv"});
	EXPECT_EQ(frames[0].pages, 1u);
	EXPECT_EQ(frames[1].objects, std::vector<std::wstring>{L"xbar"});
	EXPECT_TRUE(
	    HasLinePrefix(*log, LogType::Warning, L"Failed to find crossbar2 (0x80004002): "));
	EXPECT_TRUE(
	    log->has(LogType::Warning, L"Could not find filter to open dialog type: 7 with"));

	/* A second crossbar upstream of the first opens as Crossbar2. */
	dshow_script::Device second = Crossbar(L"xbar2", Medium(5));
	ComPtr<IBaseFilter> first, upstream;
	ASSERT_EQ(device.graph->FindFilterByName(L"Crossbar Filter", first.Assign()), S_OK);
	// The script is replaced as a whole, so the devices already in the graph are listed again next
	// to the new one.
	auto devices = dshow_script::Script{{tv, Crossbar(L"xbar", Medium(1)), mic, second}, false};
	dshow_script::set(devices);
	ASSERT_TRUE(
	    DShow::GetDeviceFilter(KSCATEGORY_CROSSBAR, L"Crossbar", L"xbar2", upstream.Assign()));
	// Filters can only be connected once they belong to the same graph, so this has to come before
	// the connection.
	ASSERT_EQ(device.graph->AddFilter(upstream, L"Crossbar 2"), S_OK);
	ASSERT_TRUE(DShow::DirectConnectFilters(device.graph, upstream, first));
	device.OpenDialog(window, DialogType::Crossbar2);
	frames = dshow_script::property_frames();
	// The list keeps growing through the test, so the new frame is the third entry, behind the two
	// checked above.
	ASSERT_EQ(frames.size(), 3u);
	EXPECT_EQ(frames[2].objects, std::vector<std::wstring>{L"xbar2"});

	/* A camera without crossbar. */
	log->clear();
	SetScript({VideoDevice(L"Cam", L"cam", {CameraPin()})});
	DShow::Device cam;
	ASSERT_TRUE(cam.ResetGraph());
	DShow::VideoConfig camVideo = Video(L"Cam");
	ASSERT_TRUE(cam.SetVideoConfig(&camVideo));
	cam.OpenDialog(window, DialogType::Crossbar);
	EXPECT_TRUE(
	    HasLinePrefix(*log, LogType::Warning, L"Failed to find crossbar (0x80004002): "));
}

TEST_F(CaptureDevice, ACrossbarThatCannotConnectFallsBackToRenderStream)
{
	dshow_script::Pin analogIn = InputPin(L"Analog Video In");
	analogIn.mediums = {Medium(1)};
	dshow_script::Device xbar = Crossbar(L"xbar", Medium(1));
	xbar.pins[1].direction = PINDIR_INPUT; /* its only pin of that medium takes, not gives */
	SetScript({VideoDevice(L"TV Card", L"tv", {analogIn, CameraPin()}), xbar});
	DShow::Device device;
	ASSERT_TRUE(device.ResetGraph());
	DShow::VideoConfig video = Video(L"TV Card");
	ASSERT_TRUE(device.SetVideoConfig(&video));
	// The failed crossbar costs only a warning: the connection as a whole still succeeds, through
	// one RenderStream call.
	EXPECT_TRUE(device.ConnectFilters());
	EXPECT_TRUE(
	    log->has(LogType::Warning, L"HDevice::ConnectPins: Failed to connect crossbar"));
	EXPECT_EQ(dshow_script::calls("RenderStream"), 1);
}

TEST_F(CaptureDevice, RotationMediaTypeChangesAndRawDelivery)
{
	dshow_script::Pin pin = CameraPin();
	// Samples 0 to 3 have the original type; from sample 4 on the announced width is 160.
	pin.source.type_change_at = 4;
	pin.source.changed_type = VideoType("YUY2", 160, 120, interval);
	dshow_script::Device streamCam = VideoDevice(L"Logitech StreamCam", L"sc", {pin});
	streamCam.roll = {0, 90, 180, 270};
	// The copy keeps the roll values and the path and changes only the name, so a rotation of 0
	// for it shows that the name decides whether roll is used.
	dshow_script::Device plain = streamCam;
	plain.name = L"Other Cam";
	std::vector<uint8_t> file = ReadFile(rawClip);
	const size_t frameBytes = (size_t)width * height * 2;

	for (bool rotating : {true, false}) {
		SCOPED_TRACE(rotating ? "StreamCam" : "another camera");
		SetScript({rotating ? streamCam : plain}, true);
		Collector collector;
		{
			DShow::Device device;
			ASSERT_TRUE(device.ResetGraph());
			DShow::VideoConfig video =
			    Video(rotating ? streamCam.name : plain.name, &collector);
			ASSERT_TRUE(device.SetVideoConfig(&video));
			ASSERT_TRUE(device.ConnectFilters());
			ASSERT_EQ(device.Start(), DShow::Result::Success);
			// Eight calls cover two rounds of the four roll values and four samples on each side
			// of the type change. More may arrive before the device is gone; only the first eight
			// are checked.
			ASSERT_TRUE(WaitFor([&] { return collector.VideoCount() >= 8; }));
		}
		// The device was destroyed at the end of the block, so the list can be read without the
		// lock.
		for (size_t i = 0; i < 8; i++) {
			const VideoCall &call = collector.video[i];
			// The roll list repeats after four samples: call 5 gives 90 * (5 % 4) = 90.
			EXPECT_EQ(call.rotation, rotating ? (long)(90 * (i % 4)) : 0) << i;
			EXPECT_EQ(call.width, i < 4 ? width : 160) << i;
			EXPECT_EQ(call.start, (long long)i * interval);
			// The size stays at 153600 even after the change to 160x120: the config follows the
			// new type, while the sample's bytes are passed on as they came.
			ASSERT_EQ(call.data.size(), frameBytes);
			EXPECT_EQ(memcmp(call.data.data(), file.data() + (i % frames) * frameBytes,
					 frameBytes),
				  0);
		}
	}
}

TEST_F(CaptureDevice, OversizeSamplesAndFramesAreDroppedWithOneWarning)
{
	// 40 MiB is the largest length that is meant to be read. The oversize samples claim more than
	// 64 MiB on the same buffer, so a read of their full length would run past its end.
	std::vector<uint8_t> buffer(40u << 20, 7);
	const LONG over = (LONG)DShow::maxSampleBytes + 1;
	auto sample = [&](LONG length, const REFERENCE_TIME *start) {
		return ComPtr<IMediaSample>(new FakeSample(buffer.data(), length, start));
	};
	// The object starts with one reference and the ComPtr adds its own. Dropping the first leaves
	// the ComPtr as sole owner; without this the live object count in TearDown would not match.
	auto releaseOne = [](ComPtr<IMediaSample> &s) { s->Release(); }; /* the new's reference */
	std::vector<std::pair<size_t, long long>> got;
	// No graph, no filters: the config is filled in by hand and samples go straight into Receive,
	// whose first argument picks the video side.
	DShow::HDevice device;
	device.videoConfig.callback = [&](const DShow::VideoConfig &, unsigned char *, size_t size,
					  long long start, long long,
					  long) { got.emplace_back(size, start); };
	auto receive = [&](LONG length, const REFERENCE_TIME *start) {
		ComPtr<IMediaSample> s = sample(length, start);
		releaseOne(s);
		device.Receive(true, s);
	};

	/* Raw: a sample above 64 MiB is dropped before anything reads it. */
	device.videoConfig.deliveredFormat = DShow::VideoFormat::YUY2;
	receive(over, nullptr);
	receive(100, nullptr);
	// Raw samples are passed on at once, and an untimed one is delivered with start 0.
	EXPECT_EQ(got, (std::vector<std::pair<size_t, long long>>{{100, 0}}));

	/* Encoded: a frame that grows past 64 MiB is dropped up to the next time. */
	got.clear();
	device.videoConfig.deliveredFormat = DShow::VideoFormat::H264;
	REFERENCE_TIME t[] = {10, 20, 30, 40};
	// An encoded frame is held until the next timed sample arrives. 1000 bytes wait until time 20
	// and go out with time 10; 40 MiB plus 30 MiB would make 70 MiB, so that frame is dropped, and
	// the oversize piece after it too. Time 30 starts afresh, time 40 sends its 500 bytes, and the
	// 600 bytes stay pending.
	receive(1000, &t[0]);
	receive(40 << 20, &t[1]);
	receive(30 << 20, nullptr);
	receive(over, nullptr);
	receive(500, &t[2]);
	receive(600, &t[3]);
	EXPECT_EQ(got, (std::vector<std::pair<size_t, long long>>{{1000, 10}, {500, 30}}));
	// The log was not cleared between the two parts, so the raw drop and the encoded ones together
	// may produce just one warning.
	size_t warnings = 0;
	for (const LogLine &line : log->lines())
		warnings += line.type == LogType::Warning;
	EXPECT_EQ(warnings, 1u);
}

TEST_F(CaptureDevice, NoCallbackAfterTheDeviceIsDestroyed)
{
	SetScript({VideoDevice(L"Cam", L"cam", {CameraPin(), MicPin()})}, true);
	for (int round = 0; round < 5; round++) {
		// The flags stand outside the block so that they outlive the device and a late callback
		// would still find them.
		std::atomic<bool> destroyed{false};
		std::atomic<int> late{0}, calls{0};
		{
			DShow::Device device;
			ASSERT_TRUE(device.ResetGraph());
			DShow::VideoConfig video = Video(L"Cam");
			video.callback = [&](const DShow::VideoConfig &, unsigned char *, size_t,
					     long long, long long, long) {
				calls++;
				// Any call that sees the flag set has come after the destructor returned.
				late += destroyed ? 1 : 0;
			};
			DShow::AudioConfig audio = Audio(L"");
			audio.useVideoDeviceAudio = true;
			audio.callback = [&](const DShow::AudioConfig &, unsigned char *, size_t,
					     long long, long long) { late += destroyed ? 1 : 0; };
			ASSERT_TRUE(device.SetVideoConfig(&video));
			ASSERT_TRUE(device.SetAudioConfig(&audio));
			ASSERT_TRUE(device.ConnectFilters());
			ASSERT_EQ(device.Start(), DShow::Result::Success);
			// calls starts at 0 in each round, so the device is destroyed after at least 3, 6, 9,
			// 12 and 15 calls, at a different point of the stream each time.
			ASSERT_TRUE(WaitFor([&] { return calls >= 3 * (round + 1); }));
		}
		destroyed = true;
		// Gives a callback that was still under way time to show up before the counter is read.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_EQ(late, 0);
	}
}
