/* Shared fixture of the capture library tests: the library's log lines collected, a clean
 * stand-in script and failure rules per test, builders of scripted devices and pins, and
 * media files made by ffmpeg. */
#pragma once

#include "dshow-script.h"
#include "dshow-com.hpp"
#include "dshowcapture.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace dshow_test
{

struct LogLine {
	DShow::LogType type;
	std::wstring text;
};

/* Collects the library's log lines while alive. */
class LogCapture
{
      public:
	LogCapture();
	~LogCapture();
	std::vector<LogLine> lines();
	/* Whether some line of that type equals text. */
	bool has(DShow::LogType type, const std::wstring &text);
	void clear();

      private:
	static void callback(DShow::LogType type, const wchar_t *msg, void *param);
	std::mutex mutex_;
	std::vector<LogLine> lines_;
};

class DShowTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	LogCapture *log = nullptr;
	long liveAtStart = 0;
};

/* A FourCC video type (YUY2, NV12, MJPG, ...) of width x height at interval. */
dshow_script::MediaType VideoType(const char *fourcc, int width, int height,
				  int64_t interval = 333333);
/* An output pin of the capture category offering types. */
dshow_script::Pin CapturePin(const std::wstring &name, std::vector<dshow_script::MediaType> types);
dshow_script::Pin InputPin(const std::wstring &name);
dshow_script::Device VideoDevice(const std::wstring &name, const std::wstring &path,
				 std::vector<dshow_script::Pin> pins);
dshow_script::Device AudioDevice(const std::wstring &name, const std::wstring &path,
				 std::vector<dshow_script::Pin> pins);

/* The filter of the device called name in category (through the library's lookup). */
DShow::ComPtr<IBaseFilter> DeviceFilter(const std::wstring &name,
					const GUID &category = CLSID_VideoInputDeviceCategory);

/* A file made by ffmpeg from the arguments (output appended) in the test's temporary
 * folder; "" when ffmpeg failed. */
std::string MakeMedia(const std::string &name, const std::vector<std::string> &args);
/* Whole file contents. */
std::vector<uint8_t> ReadFile(const std::string &path);

} // namespace dshow_test
