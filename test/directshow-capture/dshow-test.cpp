/* The shared fixture of the capture library tests. */
#include "dshow-test.h"

#include "dshow-enum.hpp"
#include "peer-process.h"
#include "unique-temp-dir.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace dshow_test
{

LogCapture::LogCapture()
{
	// The raw this pointer goes to the library, so the object has to stay at one address until the
	// destructor takes the callback back.
	DShow::SetLogCallback(callback, this);
}

LogCapture::~LogCapture()
{
	// Unregistering comes first, while mutex_ and lines_ still exist; a later message would
	// otherwise be written into a destroyed object.
	DShow::SetLogCallback(nullptr, nullptr);
}

void LogCapture::callback(DShow::LogType type, const wchar_t *msg, void *param)
{
	auto *self = static_cast<LogCapture *>(param);
	// A message can arrive on one thread while a test reads on another, so both sides take mutex_.
	std::lock_guard<std::mutex> lock(self->mutex_);
	self->lines_.push_back({type, msg});
}

std::vector<LogLine> LogCapture::lines()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lines_;
}

bool LogCapture::has(DShow::LogType type, const std::wstring &text)
{
	// lines() hands back a copy, so the comparison runs without the lock and messages may keep
	// arriving.
	for (const LogLine &line : lines())
		if (line.type == type && line.text == text)
			return true;
	return false;
}

void LogCapture::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	lines_.clear();
}

void DShowTest::SetUp()
{
	dshow_script::clear();
	dshow_script::clear_failures();
	log = new LogCapture;
	liveAtStart = com_live_objects();
}

void DShowTest::TearDown()
{
	delete log;
	log = nullptr;
	dshow_script::clear();
	dshow_script::clear_failures();
	// The test body's locals are gone by now and the script has been cleared, so a count that
	// differs from the one SetUp took means a reference count went wrong.
	EXPECT_EQ(com_live_objects(), liveAtStart) << "COM objects left alive";
}

dshow_script::MediaType VideoType(const char *fourcc, int width, int height, int64_t interval)
{
	uint32_t fcc = DSHOW_FOURCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
	int bits = 16;
	std::string f = fourcc;
	// Bits per pixel: 12 for the 4:2:0 formats, 8 for Y800, 24 for the compressed ones and 16, as
	// YUY2 has, for whatever is not listed.
	if (f == "NV12" || f == "I420" || f == "YV12")
		bits = 12;
	else if (f == "Y800")
		bits = 8;
	else if (f == "MJPG" || f == "H264")
		bits = 24;
	return dshow_script::video_type(GUID(DSHOW_FOURCC_GUID(fcc)), fcc, bits, width, height,
					interval);
}

dshow_script::Pin CapturePin(const std::wstring &name, std::vector<dshow_script::MediaType> types)
{
	dshow_script::Pin pin;
	pin.name = name;
	pin.direction = PINDIR_OUTPUT;
	pin.category = PIN_CATEGORY_CAPTURE;
	pin.types = std::move(types);
	return pin;
}

dshow_script::Pin InputPin(const std::wstring &name)
{
	dshow_script::Pin pin;
	pin.name = name;
	pin.direction = PINDIR_INPUT;
	pin.property_set = false;
	pin.stream_config = dshow_script::StreamConfig::absent;
	return pin;
}

dshow_script::Device VideoDevice(const std::wstring &name, const std::wstring &path,
				 std::vector<dshow_script::Pin> pins)
{
	dshow_script::Device d;
	d.category = CLSID_VideoInputDeviceCategory;
	d.name = name;
	d.path = path;
	d.pins = std::move(pins);
	return d;
}

dshow_script::Device AudioDevice(const std::wstring &name, const std::wstring &path,
				 std::vector<dshow_script::Pin> pins)
{
	dshow_script::Device d = VideoDevice(name, path, std::move(pins));
	d.category = CLSID_AudioInputDeviceCategory;
	return d;
}

DShow::ComPtr<IBaseFilter> DeviceFilter(const std::wstring &name, const GUID &category)
{
	DShow::ComPtr<IBaseFilter> filter;
	DShow::GetDeviceFilter(category, name.c_str(), nullptr, filter.Assign());
	return filter;
}

std::string MakeMedia(const std::string &name, const std::vector<std::string> &args)
{
	/* In a folder of this test process's own, removed when it ends. */
	std::string path = unique_temp_dir() + name;
	std::vector<std::string> cmd = {"ffmpeg", "-v", "error", "-y"};
	// ffmpeg takes the last argument as the output, so the caller's arguments go in before the
	// path.
	cmd.insert(cmd.end(), args.begin(), args.end());
	cmd.push_back(path);
	peer::Result result = peer::run(cmd, 120000);
	return result.ok() ? path : std::string();
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	// A file that cannot be opened reads as empty rather than failing.
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace dshow_test
