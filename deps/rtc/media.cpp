// The RTC stand-in's private parameters, device managers and media engine: recorded
// calls, the camera index, the external video source and the capture thread that asks
// the video-frame observer for camera frames.
#include "engine-internal.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cstring>

using namespace agora;

namespace rtc_standin
{

namespace
{
// Records parameter, device and media calls, and feeds local pictures to the engine from two
// sources. Setting the camera index or the video observer leads to update_capture, which starts or
// joins the capture thread; that thread asks the observer for frames. Pushed external frames take
// the other way in, through pushVideoFrame, and both end in take_local_picture. The settings and
// records touched here directly are guarded by mutex_, while capture_control_ serialises starting
// and stopping the thread.
constexpr int kExternalCamera = 1024;
constexpr size_t kPathCapacity = 260;
} // namespace

// Reached from setInt and setParameters, with numbers already turned into text, so the integer
// 1024 and the JSON string "1024" have the same effect. The lock is dropped before update_capture,
// which takes mutex_ itself.
void Engine::parameter_set(const std::string &key, const std::string &value)
{
	if (key != "che.video.local.camera_index")
		return;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		camera_index_ = atoi(value.c_str());
	}
	update_capture();
}

int Engine::setBool(const char *key, bool value)
{
	if (!key)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	record(parameter_calls_, std::string("setBool ") + key + (value ? " true" : " false"));
	return 0;
}

int Engine::setInt(const char *key, int value)
{
	if (!key)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	record(parameter_calls_, std::string("setInt ") + key + " " + std::to_string(value));
	parameter_set(key, std::to_string(value));
	return 0;
}

int Engine::setString(const char *key, const char *value)
{
	if (!key || !value)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	record(parameter_calls_, std::string("setString ") + key + " " + value);
	return 0;
}

int Engine::setObject(const char *key, const char *value)
{
	if (!key || !value)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	record(parameter_calls_, std::string("setObject ") + key + " " + value);
	cJSON *json = cJSON_Parse(value);
	// A failed parse gives null, which cJSON_IsObject answers with false, so malformed text and a
	// JSON array get the same error. The call has been recorded by then either way.
	const bool object = cJSON_IsObject(json);
	cJSON_Delete(json);
	return object ? 0 : rtc::RTC_ERR_INVALID_ARGUMENT;
}

int Engine::setParameters(const char *parameters)
{
	if (!parameters)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	record(parameter_calls_, std::string("setParameters ") + parameters);
	cJSON *json = cJSON_Parse(parameters);
	if (!cJSON_IsObject(json)) {
		cJSON_Delete(json);
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	}
	// Only top-level members are looked at; booleans, nulls and nested values are skipped. Numbers
	// pass through valueint, so a fraction is cut off.
	for (cJSON *item = json->child; item; item = item->next) {
		if (cJSON_IsNumber(item))
			parameter_set(item->string, std::to_string(item->valueint));
		else if (cJSON_IsString(item))
			parameter_set(item->string, item->valuestring);
	}
	cJSON_Delete(json);
	return 0;
}

int Engine::convertPath(const char *filePath, char *value)
{
	// The limit leaves room for the terminating zero: the longest path accepted has 259 bytes.
	if (!filePath || !value || strlen(filePath) >= kPathCapacity)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	strcpy(value, filePath);
	return 0;
}

int Engine::setRecordingDevice(const char *deviceId)
{
	record(audio_calls_, std::string("setRecordingDevice ") + (deviceId ? deviceId : ""));
	return deviceId ? 0 : rtc::RTC_ERR_INVALID_ARGUMENT;
}

int Engine::setPlaybackDevice(const char *deviceId)
{
	record(audio_calls_, std::string("setPlaybackDevice ") + (deviceId ? deviceId : ""));
	return deviceId ? 0 : rtc::RTC_ERR_INVALID_ARGUMENT;
}

int Engine::setDevice(const char *deviceId)
{
	record(engine_calls_, std::string("setVideoDevice ") + (deviceId ? deviceId : ""));
	return deviceId ? 0 : rtc::RTC_ERR_INVALID_ARGUMENT;
}

// Null unregisters. If the capture thread is running, update_capture then joins it, so a call in
// progress on the old observer ends before this returns. For that reason it must not be called
// with null from inside onCaptureVideoFrame, where the thread would join itself.
int Engine::registerVideoFrameObserver(media::IVideoFrameObserver *observer)
{
	record(engine_calls_, observer ? "registerVideoFrameObserver" : "unregisterVideoFrameObserver");
	{
		std::lock_guard<std::mutex> lock(mutex_);
		video_observer_ = observer;
	}
	update_capture();
	return 0;
}

int Engine::registerAudioFrameObserver(media::IAudioFrameObserver *observer)
{
	record(engine_calls_, observer ? "registerAudioFrameObserver" : "unregisterAudioFrameObserver");
	std::lock_guard<std::mutex> lock(mutex_);
	audio_observer_ = observer;
	return 0;
}

int Engine::setExternalVideoSource(bool enable, bool useTexture)
{
	record(engine_calls_, std::string("setExternalVideoSource ") + (enable ? "1 " : "0 ") +
				  (useTexture ? "1" : "0"));
	if (useTexture)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	std::lock_guard<std::mutex> lock(mutex_);
	external_source_ = enable;
	return 0;
}

int Engine::pushVideoFrame(media::ExternalVideoFrame *frame)
{
	// Both sizes must be even because each chroma plane has half the width and half the height.
	if (!frame || !frame->buffer || frame->type != 1 || frame->format != 1 ||
	    frame->stride <= 0 || frame->height <= 0 || frame->stride % 2 || frame->height % 2)
		return rtc::RTC_ERR_INVALID_ARGUMENT;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!external_source_)
			return rtc::RTC_ERR_NOT_READY;
	}
	Picture picture;
	// The stride is taken as the picture's width, so rows are expected without padding. A 640 by
	// 360 frame is 640 * 360 * 3 / 2 = 345600 bytes.
	picture.width = frame->stride;
	picture.height = frame->height;
	const size_t size = (size_t)frame->stride * (size_t)frame->height * 3 / 2;
	const uint8_t *bytes = static_cast<const uint8_t *>(frame->buffer);
	picture.i420.assign(bytes, bytes + size);
	{
		std::lock_guard<std::mutex> lock(mutex_);
		pushed_.count++;
		pushed_.stride = frame->stride;
		pushed_.height = frame->height;
		pushed_.timestamp = frame->timestamp;
		pushed_.i420 = picture.i420;
	}
	take_local_picture(std::move(picture));
	return 0;
}

/* The capture thread runs while the camera index is the external one and a frame
 * observer is registered. */
void Engine::update_capture()
{
	bool want;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		want = !shut_down_ && camera_index_ == kExternalCamera && video_observer_;
	}
	// By now mutex_ is released. capture_loop needs it to finish its pass, so joining the thread
	// while holding it would deadlock.
	std::lock_guard<std::mutex> control(capture_control_);
	if (want && !capture_thread_.joinable()) {
		capture_stop_ = false;
		capture_thread_ = std::thread([this] { capture_loop(); });
	} else if (!want && capture_thread_.joinable()) {
		capture_stop_ = true;
		capture_thread_.join();
	}
}

void Engine::capture_loop()
{
	auto next = std::chrono::steady_clock::now();
	while (!capture_stop_) {
		media::IVideoFrameObserver *observer;
		int width, height, rate;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			observer = video_observer_;
			// Rounded down to even for the halved chroma planes: 641 becomes 640.
			width = encoder_.dimensions.width & ~1;
			height = encoder_.dimensions.height & ~1;
			// The fallback also keeps the division by rate below from dividing by zero.
			rate = encoder_.frameRate > 0 ? encoder_.frameRate : 15;
		}
		if (observer && width > 0 && height > 0) {
			const size_t luma = (size_t)width * (size_t)height;
			std::vector<uint8_t> planes(luma * 3 / 2, 0);
			media::VideoFrame frame;
			frame.width = width;
			frame.height = height;
			frame.yStride = width;
			frame.uStride = frame.vStride = width / 2;
			frame.yBuffer = planes.data();
			frame.uBuffer = planes.data() + luma;
			// U takes a quarter of the luma size, so V starts at five quarters: for 640 by 360, U
			// is at 230400 and V at 288000.
			frame.vBuffer = planes.data() + luma * 5 / 4;
			bool filled = false;
			// The observer is called without mutex_ held, so a slow one does not block engine
			// calls that need the lock.
			deliver([&] { filled = observer->onCaptureVideoFrame(frame); });
			{
				std::lock_guard<std::mutex> lock(mutex_);
				capture_.asked++;
				if (filled) {
					capture_.filled++;
					capture_.width = width;
					capture_.height = height;
					capture_.i420 = planes;
				}
			}
			if (filled) {
				Picture picture;
				picture.width = width;
				picture.height = height;
				picture.i420 = std::move(planes);
				take_local_picture(std::move(picture));
			}
		}
		// Adding to the previous due time instead of to the current one keeps the average rate
		// steady. After an overrun the schedule restarts from now, so missed frames are not made
		// up in a burst.
		next += std::chrono::nanoseconds(1000000000LL / rate);
		const auto now = std::chrono::steady_clock::now();
		if (next < now)
			next = now;
		// Sleeps of at most 10 ms let the thread notice capture_stop_ soon, which keeps the join
		// in update_capture short.
		while (!capture_stop_ && std::chrono::steady_clock::now() < next)
			std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
			    next - std::chrono::steady_clock::now(), std::chrono::milliseconds(10)));
	}
}

} // namespace rtc_standin
