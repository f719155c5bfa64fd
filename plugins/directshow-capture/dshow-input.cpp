/* DShowInput's life and its device thread: the action queue, activation and deactivation,
 * and the video, audio and colour configuration applied before the device starts. */
#include "dshow-input.h"

#include "util/base.h"
#include "util/threading.h"
#include "zub-source-async.h"
#include "zub-source-object.h"
#include "media-io/video-matrices.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <stdexcept>
#include <strings.h>
#include <system_error>

extern "C" {
#include <libavutil/log.h>
}

using namespace DShow;

namespace
{

std::wstring Lower(const std::wstring &text)
{
	std::wstring out = text;
	for (wchar_t &c : out)
		c = (wchar_t)towlower((wint_t)c);
	return out;
}

// Only a search: both texts must already be lower case.
bool Contains(const std::wstring &lowerText, const wchar_t *lowerWord)
{
	return lowerText.find(lowerWord) != std::wstring::npos;
}

// Used for the log only; the numbers are the "audio_output_mode" values that ApplyAudioConfig
// casts to AudioMode.
const char *AudioModeName(int mode)
{
	switch (mode) {
	case 0:
		return "Capture";
	case 1:
		return "DirectSound";
	case 2:
		return "WaveOut";
	default:
		return "";
	}
}

} // namespace

// The device starts without a graph, because graph work belongs to the device thread, which sets
// up COM for itself.
DShowInput::DShowInput(zub_source_t *source_, zub_data_t *settings)
    : source(source_), device(InitGraph::False)
{
	/* Process-wide, and set again by every source. */
	av_log_set_level(AV_LOG_WARNING);
	av_log_set_callback(capture_ffmpeg_log);

	/* The queue, its semaphore and the activation event are plain objects here: only the
	 * thread can fail to come into being. */
	try {
		// The thread goes straight to waiting in TakeAction and touches no device until an action
		// is posted below.
		thread = std::thread(&DShowInput::DShowThread, this);
	} catch (const std::system_error &) {
		throw std::runtime_error("Failed to create thread");
	}

	deactivateWhenNotShowing = zub_data_get_bool(settings, "deactivate_when_not_showing");
	if (zub_data_get_bool(settings, "active")) {
		// A hidden source that should rest while hidden only stores its settings; the Activate
		// posted when it is shown finds them there.
		if (!deactivateWhenNotShowing || zub_source_showing(source))
			PostActivate(settings);
		else
			KeepDeviceSettings(settings);
		// Set in both cases: it says that the source is switched on, not that the device is
		// running.
		active = true;
	}
}

DShowInput::~DShowInput()
{
	{
		std::lock_guard<std::mutex> lock(actionsMutex);
		// Pending actions are thrown away, so the thread meets Shutdown as soon as its current
		// action is done.
		actions.assign(1, DeviceAction::Shutdown);
		semaphoreCount++;
	}
	semaphoreCv.notify_one();
	// The thread shuts the graph down before it ends. Only then may the settings and decoders go,
	// since the device loop and the sample callbacks use them.
	thread.join();

	zub_data_release(deviceSettings);
	capture_decoder_free(&videoDecoder);
	capture_decoder_free(&audioDecoder);
}

void DShowInput::PostAction(DeviceAction action)
{
	{
		// Action and count change under one lock, so a thread woken by the count finds the action
		// in the queue.
		std::lock_guard<std::mutex> lock(actionsMutex);
		actions.push_back(action);
		semaphoreCount++;
	}
	semaphoreCv.notify_one();
}

void DShowInput::KeepDeviceSettings(zub_data_t *settings)
{
	// A private copy, defaults first and the given settings over them, keeps the device thread
	// from reading settings that are being edited.
	zub_data_t *copy = zub_data_get_defaults(settings);
	zub_data_apply(copy, settings);
	std::lock_guard<std::mutex> lock(actionsMutex);
	// After the swap copy holds the former settings. Releasing them drops only this object's
	// reference; a device thread still using them has its own.
	std::swap(copy, deviceSettings);
	zub_data_release(copy);
}

zub_data_t *DShowInput::TakeDeviceSettings()
{
	{
		std::lock_guard<std::mutex> lock(actionsMutex);
		// The reference is added under the lock, since KeepDeviceSettings could otherwise release
		// the object in between. The caller releases the result on either path.
		if (deviceSettings) {
			zub_data_addref(deviceSettings);
			return deviceSettings;
		}
	}
	return zub_source_get_settings(source);
}

/* Called by the update, which runs with the source's settings held, and at creation. */
void DShowInput::PostActivate(zub_data_t *settings)
{
	// A one-time request: it is erased before the copy is made, so neither the kept settings nor
	// the next update wait again.
	const bool synchronous = zub_data_get_bool(settings, "synchronous_activate");
	if (synchronous)
		zub_data_erase(settings, "synchronous_activate");
	// Must precede the action, or the device thread could start with the previous settings.
	KeepDeviceSettings(settings);
	PostAction(synchronous ? DeviceAction::ActivateAndSignal : DeviceAction::Activate);
	if (!synchronous)
		return;

	// Blocks until the device thread has finished the attempt, successful or not. The flag catches
	// a signal that comes before the wait begins and is cleared for the next request. Called on
	// the device thread itself, this would wait forever.
	std::unique_lock<std::mutex> lock(activatedMutex);
	activatedCv.wait(lock, [this] { return activatedSignalled; });
	activatedSignalled = false;
}

void DShowInput::SetActiveState(bool nowActive)
{
	// The new state is also written into the source's own settings. Switching on refreshes the
	// kept copy before the action is queued; switching off leaves that copy as it was.
	zub_data_t *settings = zub_source_get_settings(source);
	zub_data_set_bool(settings, "active", nowActive);
	if (nowActive)
		KeepDeviceSettings(settings);
	PostAction(nowActive ? DeviceAction::Activate : DeviceAction::Deactivate);
	active = nowActive;
	zub_data_release(settings);
}

void DShowInput::HandleHdrChange()
{
	// Posting to the queue lets the device thread rebuild the graph, not the library callback that
	// reports the change. The restart also works out the colour parameters again.
	SetActiveState(true);
}

/* ---- The device thread -------------------------------------------------------------- */

void DShowInput::DShowThread()
{
	os_set_thread_name("directshow-capture: DShowThread");
	// COM is set up per thread, so this call and its counterpart below enclose all work of the
	// device loop.
	CoInitialize(nullptr);
	RunDeviceLoop();
	CoUninitialize();
}

DeviceAction DShowInput::TakeAction()
{
	std::unique_lock<std::mutex> lock(actionsMutex);
	// The condition covers both false wake-ups and actions posted before the wait began.
	semaphoreCv.wait(lock, [this] { return semaphoreCount > 0; });
	semaphoreCount--;
	// The count can exceed the queue, because the destructor replaces pending actions yet still
	// adds one. None lets the loop carry on.
	if (actions.empty())
		return DeviceAction::None;
	const DeviceAction action = actions.front();
	actions.erase(actions.begin());
	return action;
}

void DShowInput::RunDeviceLoop()
{
	for (;;) {
		const DeviceAction action = TakeAction();
		switch (action) {
		case DeviceAction::Activate:
		case DeviceAction::ActivateAndSignal: {
			zub_data_t *settings = TakeDeviceSettings();
			// A failed start sends the same null frame as StopDevice.
			if (!StartDevice(settings))
				zub_source_output_video2(source, nullptr);
			zub_data_release(settings);
			// Signalled after a failure too; otherwise PostActivate would never return.
			if (action == DeviceAction::ActivateAndSignal) {
				std::lock_guard<std::mutex> lock(activatedMutex);
				activatedSignalled = true;
				activatedCv.notify_all();
			}
			break;
		}
		case DeviceAction::Deactivate:
			StopDevice();
			break;
		case DeviceAction::Shutdown:
			// Done here, while COM is still set up on this thread.
			device.ShutdownGraph();
			return;
		// Dialogs take their turn in the queue like everything else, so later actions wait until
		// OpenDialog returns.
		case DeviceAction::VideoDialog:
			device.OpenDialog(nullptr, DialogType::VideoProperties);
			break;
		case DeviceAction::AudioDialog:
			device.OpenDialog(nullptr, DialogType::AudioProperties);
			break;
		case DeviceAction::CrossbarDialog:
			device.OpenDialog(nullptr, DialogType::Crossbar);
			break;
		case DeviceAction::Crossbar2Dialog:
			device.OpenDialog(nullptr, DialogType::Crossbar2);
			break;
		case DeviceAction::None:
			break;
		}
	}
}

bool DShowInput::StartDevice(zub_data_t *settings)
{
	const char *name = zub_source_get_name(source);
	// The old graph goes first, so an Activate on a running device is a full restart with the new
	// settings.
	if (!device.ResetGraph())
		return false;

	if (!ApplyVideoConfig(settings)) {
		blog(LOG_WARNING, "%s: Video configuration failed", name);
		return false;
	}
	// Missing audio does not stop the video. This comes after the video step because it reads what
	// that step noted about the device's audio.
	if (!ApplyAudioConfig(settings))
		blog(LOG_WARNING, "%s: Audio configuration failed, ignoring audio", name);

	if (!device.ConnectFilters())
		return false;

	/* Before the start: the running video callback reads these fields. */
	ApplyColorParameters(settings);

	return device.Start() == Result::Success;
}

void DShowInput::StopDevice()
{
	device.ResetGraph();
	zub_source_output_video2(source, nullptr);
}

void DShowInput::ApplyColorParameters(zub_data_t *settings)
{
	// A named space wins. For any other text, "default" included, P010 is taken as PQ and the rest
	// is left to the core.
	const char *space = zub_data_get_string(settings, "color_space");
	enum video_colorspace cs;
	if (strcasecmp(space, "709") == 0)
		cs = VIDEO_CS_709;
	else if (strcasecmp(space, "601") == 0)
		cs = VIDEO_CS_601;
	else if (strcasecmp(space, "2100PQ") == 0)
		cs = VIDEO_CS_2100_PQ;
	else if (strcasecmp(space, "2100HLG") == 0)
		cs = VIDEO_CS_2100_HLG;
	else
		cs = videoConfig.deliveredFormat == VideoFormat::P010 ? VIDEO_CS_2100_PQ
								      : VIDEO_CS_DEFAULT;

	const char *rangeText = zub_data_get_string(settings, "color_range");
	enum video_range_type r = VIDEO_RANGE_DEFAULT;
	if (strcasecmp(rangeText, "full") == 0)
		r = VIDEO_RANGE_FULL;
	else if (strcasecmp(rangeText, "partial") == 0)
		r = VIDEO_RANGE_PARTIAL;

	// Stored apart from the frame as well, because DecodeVideoSample hands it to the decoder with
	// each sample.
	range = r;
	frame.range = r;
	frame.trc = cs == VIDEO_CS_2100_PQ    ? ZUB_TRC_PQ
		    : cs == VIDEO_CS_2100_HLG ? ZUB_TRC_HLG
					      : ZUB_TRC_SRGB;
	// Uses the delivered format, so the video configuration must be settled before this.
	// Compressed formats go in as VIDEO_FORMAT_NONE.
	if (!video_format_get_parameters_for_format(
		cs, r, ToCoreVideoFormat(videoConfig.deliveredFormat), frame.color_matrix,
		frame.color_range_min, frame.color_range_max))
		blog(LOG_ERROR, "Failed to get video format parameters for video format %u",
		     (unsigned)cs);
}

bool DShowInput::ApplyVideoConfig(zub_data_t *settings)
{
	const char *name = zub_source_get_name(source);
	const char *id = zub_data_get_string(settings, "video_device_id");
	deactivateWhenNotShowing = zub_data_get_bool(settings, "deactivate_when_not_showing");
	flip = zub_data_get_bool(settings, "flip_vertically");
	autorotation = zub_data_get_bool(settings, "autorotation");
	hwDecode = zub_data_get_bool(settings, "hw_decode");

	std::wstring deviceName, devicePath;
	if (!DecodeDeviceId(id, deviceName, devicePath)) {
		blog(LOG_WARNING, "%s: DecodeDeviceId failed", name);
		return false;
	}

	std::vector<VideoDevice> devices;
	Device::EnumVideoDevices(devices);
	const VideoDevice *found = nullptr;
	// Name and path must both agree, since two devices of the same model can share a name. found
	// points into devices, which must stay unchanged while it is used.
	for (const VideoDevice &d : devices)
		if (d.name == deviceName && d.path == devicePath) {
			found = &d;
			break;
		}
	if (!found) {
		blog(LOG_WARNING, "%s: data.GetDevice failed", name);
		return false;
	}

	const long long resType = zub_data_get_int(settings, "res_type");
	int width = 0, height = 0;
	long long interval = 0;
	VideoFormat format = VideoFormat::Any;
	if (resType == 1) {
		const char *resolution = zub_data_get_string(settings, "resolution");
		// Both numbers are required: "1280x720" passes, "1280" does not.
		if (!*resolution || sscanf(resolution, "%dx%d", &width, &height) != 2) {
			blog(LOG_WARNING, "%s: ResolutionValid failed", name);
			return false;
		}

		interval = zub_data_has_autoselect_value(settings, "frame_interval")
			       ? zub_data_get_autoselect_int(settings, "frame_interval")
			       : zub_data_get_int(settings, "frame_interval");
		// Without core video this gives 0, which the matching below turns into the fastest
		// interval.
		if (interval == -1)
			interval = GetCoreFrameInterval();
		format = (VideoFormat)zub_data_get_int(settings, "video_format");

		const CapabilityMatch match =
		    MatchCapabilities(found->caps, width, height, format, interval);
		// In effect this refuses only a size or format the device lacks. An interval it lacks is
		// replaced by the nearest one: 166666 on a device limited to 333333 becomes 333333.
		if (!match.formatMatched && !match.capsMatched) {
			blog(LOG_WARNING, "%s: Video format match failed", name);
			return false;
		}
		interval = match.bestInterval;
	}

	videoConfig.name = deviceName;
	videoConfig.path = devicePath;
	videoConfig.useDefaultFormat = resType == 0;
	videoConfig.width = width;
	// A negative height marks a flipped picture: -720 is stored as height 720 with flipped set,
	// which OutputFrame weighs for the RGB formats.
	videoConfig.height = height < 0 ? -height : height;
	videoConfig.flipped = height < 0;
	videoConfig.frameInterval = interval;
	videoConfig.format = format;
	// The callback holds a bare this, so the graph must be shut down before the object goes; the
	// destructor sees to that by joining the thread.
	videoConfig.callback = [this](const VideoConfig &config, unsigned char *data, size_t size,
				      long long startTime, long long stopTime, long rotation) {
		HandleVideoSample(config, data, size, startTime, stopTime, rotation);
	};
	videoConfig.hdrChangedCallback = [this] { HandleHdrChange(); };
	videoConfig.deliveredFormat = format;
	// Copied out for ApplyAudioConfig, because found is gone when this method returns.
	deviceHasAudio = found->audioAttached;
	deviceHasSeparateAudioFilter = found->separateAudioFilter;

	if (!device.SetVideoConfig(&videoConfig)) {
		blog(LOG_WARNING, "%s: device.SetVideoConfig failed", name);
		return false;
	}

	const std::wstring lowerName = Lower(videoConfig.name);
	const long long buffering = zub_data_get_int(settings, "buffering");
	bool buffered;
	// 0 decides by device: formats that the enum places after MJPEG, and devices with certain
	// names, are buffered. 1 forces buffering on and any other value forces it off.
	if (buffering == 0)
		buffered = videoConfig.deliveredFormat > VideoFormat::MJPEG ||
			   (Contains(lowerName, L"elgato") && !Contains(lowerName, L"facecam")) ||
			   Contains(lowerName, L"stream engine");
	else
		buffered = buffering == 1;
	zub_source_set_async_unbuffered(source, !buffered);
	zub_source_set_async_decoupled(source, Contains(lowerName, L"gv-usb2"));

	// An interval of zero is logged as 0.00 fps to avoid the division.
	const long long fi = videoConfig.frameInterval;
	blog(LOG_INFO, "---------------------------------");
	blog(LOG_INFO,
	     "[DShow Device: '%s'] settings updated: \n"
	     "\tvideo device: %s\n"
	     "\tvideo path: %s\n"
	     "\tresolution: %dx%d\n"
	     "\tflip: %d\n"
	     "\tfps: %0.2f (interval: %lld)\n"
	     "\tformat: %s\n"
	     "\tbuffering: %s\n"
	     "\thardware decode: %s",
	     name, WideToUtf8(videoConfig.name).c_str(), WideToUtf8(videoConfig.path).c_str(),
	     videoConfig.width, videoConfig.height, videoConfig.flipped ? 1 : 0,
	     fi ? 10000000.0 / (double)fi : 0.0, fi, VideoFormatName(videoConfig.format).c_str(),
	     zub_source_async_unbuffered(source) ? "disabled" : "enabled",
	     hwDecode ? "enabled" : "disabled");
	return true;
}

bool DShowInput::ApplyAudioConfig(zub_data_t *settings)
{
	const char *audioId = zub_data_get_string(settings, "audio_device_id");
	const bool useCustom = zub_data_get_bool(settings, "use_custom_audio_device");

	// A chosen audio device needs a valid id; without one the method fails before audioConfig is
	// changed.
	if (useCustom) {
		std::wstring audioName, audioPath;
		if (!DecodeDeviceId(audioId, audioName, audioPath))
			return false;
		audioConfig.name = audioName;
		audioConfig.path = audioPath;
		audioConfig.useVideoDeviceAudio = false;
		audioConfig.useSeparateAudioFilter = deviceHasSeparateAudioFilter;
	} else {
		// A video device without audio is no failure, so the caller logs no warning.
		if (!deviceHasAudio)
			return true;
		// The sound comes either from the video device itself or from its separate filter, never
		// both.
		audioConfig.useVideoDeviceAudio = !deviceHasSeparateAudioFilter;
		audioConfig.useSeparateAudioFilter = deviceHasSeparateAudioFilter;
	}

	audioConfig.callback = [this](const AudioConfig &config, unsigned char *data, size_t size,
				      long long startTime, long long stopTime) {
		HandleAudioSample(config, data, size, startTime, stopTime);
	};
	const int mode = (int)zub_data_get_int(settings, "audio_output_mode");
	audioConfig.mode = (AudioMode)mode;
	if (!device.SetAudioConfig(&audioConfig))
		return false;

	// These lines continue the settings block that ApplyVideoConfig has just logged.
	blog(LOG_INFO, "\tusing video device audio: %s",
	     audioConfig.useVideoDeviceAudio ? "yes" : "no");
	if (!audioConfig.useVideoDeviceAudio) {
		if (audioConfig.useSeparateAudioFilter)
			blog(LOG_INFO, "\tseparate audio filter");
		else
			blog(LOG_INFO, "\taudio device: %s", WideToUtf8(audioConfig.name).c_str());
	}
	blog(LOG_INFO, "\tsample rate: %d\n\tchannels: %d\n\taudio type: %s",
	     audioConfig.sampleRate, audioConfig.channels, AudioModeName(mode));
	return true;
}
