/* A scripted camera delivering frames made by ffmpeg through a graph into a CaptureFilter:
 * every sample on the streaming thread, byte-equal and stamped at its interval; untimed
 * samples; nothing left alive after the graph is torn down; and the JSON form of scripts. */
#include "dshow-test.h"

#include "capture-filter.hpp"
#include "dshow-base.hpp"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

using namespace dshow_test;
using DShow::CaptureFilter;
using DShow::CapturePinInfo;
using DShow::ComPtr;

namespace
{

constexpr int width = 1280, height = 720, frames = 12;
constexpr long long interval = 333333;
const GUID yuy2 = DSHOW_FOURCC_GUID(DSHOW_FOURCC('Y', 'U', 'Y', '2'));

struct Delivered {
	std::thread::id thread;
	std::vector<uint8_t> data;
	HRESULT timeResult;
	REFERENCE_TIME start, stop;
};

class CaptureGraph : public DShowTest
{
      protected:
	static void SetUpTestSuite()
	{
		clip =
		    MakeMedia("camera.yuv",
			      {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-frames:v",
			       std::to_string(frames), "-pix_fmt", "yuyv422", "-f", "rawvideo"});
	}
	static void TearDownTestSuite()
	{
		if (!clip.empty())
			unlink(clip.c_str());
	}

	/* Runs the camera through a graph into a CaptureFilter until count samples came. */
	std::vector<Delivered> Run(const dshow_script::Source &source, bool unpaced, size_t count)
	{
		dshow_script::Pin pin =
		    CapturePin(L"Capture", {VideoType("YUY2", width, height, interval)});
		pin.source = source;
		dshow_script::Script script;
		script.devices = {VideoDevice(L"Camera", L"cam", {pin})};
		script.unpaced = unpaced;
		dshow_script::set(script);

		std::vector<Delivered> got;
		std::mutex mutex;
		std::condition_variable cv;
		CapturePinInfo info;
		info.expectedMajorType = MEDIATYPE_Video;
		info.expectedSubType = yuy2;
		info.callback = [&](IMediaSample *sample) {
			Delivered d;
			d.thread = std::this_thread::get_id();
			BYTE *data = nullptr;
			sample->GetPointer(&data);
			d.data.assign(data, data + sample->GetActualDataLength());
			d.timeResult = sample->GetTime(&d.start, &d.stop);
			std::lock_guard<std::mutex> lock(mutex);
			got.push_back(std::move(d));
			cv.notify_all();
		};

		ComPtr<IFilterGraph> graph;
		ComPtr<ICaptureGraphBuilder2> builder;
		ComPtr<IMediaControl> control;
		EXPECT_TRUE(
		    DShow::CreateFilterGraph(graph.Assign(), builder.Assign(), control.Assign()));
		ComPtr<IBaseFilter> device = DeviceFilter(L"Camera");
		ComPtr<CaptureFilter> sink = new CaptureFilter(info);
		graph->AddFilter(device, L"Video Capture Device");
		graph->AddFilter(sink, L"Capture Filter");
		ComPtr<IPin> out, in;
		EXPECT_TRUE(DShow::GetFilterPin(device, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE,
						PINDIR_OUTPUT, out.Assign()));
		EXPECT_TRUE(DShow::GetPinByName(sink, PINDIR_INPUT, nullptr, in.Assign()));
		EXPECT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);

		EXPECT_EQ(control->Run(), S_OK);
		{
			std::unique_lock<std::mutex> lock(mutex);
			cv.wait_for(lock, std::chrono::seconds(30),
				    [&] { return got.size() >= count; });
		}
		EXPECT_EQ(control->Stop(), S_OK);
		size_t atStop = got.size();
		/* Nothing arrives once Stop has returned. */
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(got.size(), atStop);

		/* Tear down as the library's device does: every filter out of the graph. */
		ComPtr<IEnumFilters> filters;
		ComPtr<IBaseFilter> filter;
		for (;;) {
			graph->EnumFilters(filters.Assign());
			if (filters->Next(1, filter.Assign(), nullptr) != S_OK)
				break;
			graph->RemoveFilter(filter);
		}
		return got;
	}

	static std::string clip;
};

std::string CaptureGraph::clip;

} // namespace

TEST_F(CaptureGraph, EverySampleOfTheCameraReachesTheCallback)
{
	ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
	const std::vector<uint8_t> file = ReadFile(clip);
	const size_t frameSize = (size_t)width * height * 2;
	ASSERT_EQ(file.size(), frameSize * frames);

	dshow_script::Source source;
	source.file = clip;
	source.loop = false;
	std::vector<Delivered> got = Run(source, false, frames);

	ASSERT_EQ(got.size(), (size_t)frames);
	std::vector<uint8_t> joined;
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_NE(got[i].thread, std::this_thread::get_id());
		EXPECT_EQ(got[i].thread, got[0].thread);
		ASSERT_EQ(got[i].data.size(), frameSize);
		joined.insert(joined.end(), got[i].data.begin(), got[i].data.end());
		EXPECT_EQ(got[i].timeResult, S_OK);
		EXPECT_EQ(got[i].start, (REFERENCE_TIME)i * interval);
		EXPECT_EQ(got[i].stop, (REFERENCE_TIME)(i + 1) * interval);
	}
	EXPECT_TRUE(joined == file) << "delivered bytes differ from the ffmpeg-made file";
}

TEST_F(CaptureGraph, LoopedAndUntimedSamples)
{
	ASSERT_FALSE(clip.empty());
	const std::vector<uint8_t> file = ReadFile(clip);
	const size_t frameSize = (size_t)width * height * 2;

	dshow_script::Source source;
	source.file = clip;
	source.untimed_every = 3;
	std::vector<Delivered> got = Run(source, true, frames + 4);
	ASSERT_GE(got.size(), (size_t)frames + 4);
	for (size_t i = 0; i < frames + 4; i++) {
		size_t k = i % frames;
		EXPECT_EQ(memcmp(got[i].data.data(), file.data() + k * frameSize, frameSize), 0)
		    << i;
		if (i % 3 == 0) {
			EXPECT_EQ(got[i].timeResult, S_OK) << i;
			EXPECT_EQ(got[i].start, (REFERENCE_TIME)i * interval);
		} else {
			EXPECT_EQ(got[i].timeResult, VFW_E_SAMPLE_TIME_NOT_SET) << i;
		}
	}
}

TEST_F(CaptureGraph, ADeviceInUseDoesNotRun)
{
	dshow_script::Device camera =
	    VideoDevice(L"Camera", L"cam", {CapturePin(L"Capture", {VideoType("YUY2", 640, 480)})});
	camera.in_use = true;
	dshow_script::Script script;
	script.devices = {camera};
	dshow_script::set(script);
	ComPtr<IFilterGraph> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;
	ASSERT_TRUE(DShow::CreateFilterGraph(graph.Assign(), builder.Assign(), control.Assign()));
	ComPtr<IBaseFilter> device = DeviceFilter(L"Camera");
	graph->AddFilter(device, L"Device");
	EXPECT_EQ(control->Run(), DSHOW_E_DEVICE_IN_USE);
	OAFilterState state;
	control->GetState(0, &state);
	EXPECT_EQ(state, State_Stopped);
	graph->RemoveFilter(device);
}

TEST_F(CaptureGraph, ScriptsFromJSON)
{
	std::string error;
	EXPECT_FALSE(dshow_script::load_json("{\"devices\": [", &error));
	EXPECT_FALSE(error.empty());
	EXPECT_FALSE(dshow_script::load_json(
	    R"({"devices":[{"name":"X","pins":[{"types":[{"subtype":"BAD!"}]}]}]})", &error));
	EXPECT_NE(error.find("BAD!"), std::string::npos);

	ASSERT_TRUE(dshow_script::load_json(R"({
		"unpaced": true,
		"devices": [
			{"category": "video", "name": "Caméra USB", "path": "\\\\?\\usb#vid_0fd9#1#{g}",
			 "instance_id": "USB\\VID_0FD9\\1", "parent": "USB\\HUB\\1",
			 "pins": [{"name": "Capture", "types": [
				{"subtype": "NV12", "width": 1920, "height": 1080, "interval": 166833},
				{"subtype": "YUY2", "width": 640, "height": 480,
				 "caps": {"min": [160, 120], "max": [1280, 720], "granularity": [8, 8],
					  "interval": [333333, 666666]}}]}]},
			{"category": "audio", "name": "Line In", "wave_in_id": 2,
			 "wave_in_interface": "\\\\?\\hdaudio#1#{g}",
			 "pins": [{"name": "Capture", "major": "audio", "types": [
				{"tag": 1, "channels": 2, "rate": 48000, "bits": 16,
				 "caps": {"channels": [1, 2, 1], "rate": [8000, 48000, 1]}}]}]}
		]})",
					    &error))
	    << error;

	std::vector<DShow::VideoDevice> video;
	ASSERT_TRUE(DShow::Device::EnumVideoDevices(video));
	ASSERT_EQ(video.size(), 1u);
	EXPECT_EQ(video[0].name, L"Caméra USB");
	EXPECT_EQ(video[0].path, L"\\\\?\\usb#vid_0fd9#1#{g}");
	ASSERT_EQ(video[0].caps.size(), 2u);
	EXPECT_EQ(video[0].caps[0].format, DShow::VideoFormat::NV12);
	EXPECT_EQ(video[0].caps[0].maxInterval, 166833);
	EXPECT_EQ(video[0].caps[1].minWidth, 160);
	EXPECT_EQ(video[0].caps[1].granularityY, 8);

	std::vector<DShow::AudioDevice> audio;
	ASSERT_TRUE(DShow::Device::EnumAudioDevices(audio));
	ASSERT_EQ(audio.size(), 1u);
	EXPECT_EQ(audio[0].caps[0].minSampleRate, 8000);
	EXPECT_EQ(audio[0].path, L"");

	wchar_t buffer[64];
	EXPECT_EQ(DShow::GetParentDeviceId(L"USB\\VID_0FD9\\1", buffer, 64), S_OK);
	EXPECT_STREQ(buffer, L"USB\\HUB\\1");
	wchar_t path[64];
	EXPECT_EQ(waveInMessage((HWAVEIN)(uintptr_t)2, DRV_QUERYDEVICEINTERFACE, (DWORD_PTR)path,
				sizeof(path)),
		  MMSYSERR_NOERROR);
	EXPECT_STREQ(path, L"\\\\?\\hdaudio#1#{g}");
	EXPECT_EQ(waveInMessage((HWAVEIN)(uintptr_t)3, DRV_QUERYDEVICEINTERFACE, (DWORD_PTR)path,
				sizeof(path)),
		  MMSYSERR_BADDEVICEID);
}
