/* The camera source "dshow_input": DShowInput, one capture-library Device driven by its own
 * device thread through posted actions, with the sample callbacks that turn raw samples
 * into core frames and audio blocks and hand compressed ones to the capture decoder; the
 * device-id texts and the format helpers the property sheet shares.
 *
 * Threads: the core calls the source's callbacks (create, update, show, hide, destroy, the
 * "activate" procedure) from its own threads; they only post actions.  The device thread
 * alone calls the Device.  The library's streaming threads call the sample callbacks: the
 * video callback writes only the frame record and the video decoder, the audio callback
 * only the audio record and the audio decoder. */
#pragma once

#include "dshowcapture.hpp"
#include "ffmpeg-decode.h"

#include "zub.h"
#include "zub-source.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/* The module's text of key, or key itself when the module's table has none.  Defined by
 * the module entry (directshow-capture.cpp); every part of the module takes its texts
 * from here. */
extern "C" const char *zub_module_text(const char *key);

enum class DeviceAction {
	None = 0,
	Activate = 1,
	ActivateAndSignal = 2,
	Deactivate = 3,
	Shutdown = 4,
	VideoDialog = 5,
	AudioDialog = 6,
	CrossbarDialog = 7,
	Crossbar2Dialog = 8,
};

/* ---- Device ids and formats --------------------------------------------------------- */

/* "name:path" with "#" escaped as "#22" and then ":" as "#3A" in both parts (UTF-8). */
std::string EncodeDeviceId(const std::wstring &name, const std::wstring &path);
/* Reverses EncodeDeviceId.  False for an empty id or one without ":" (name and path are
 * left as they were). */
bool DecodeDeviceId(const char *id, std::wstring &name, std::wstring &path);
std::string WideToUtf8(const std::wstring &text);

/* The core's raw format of a capture-library video format; VIDEO_FORMAT_NONE for encoded
 * and unknown ones. */
enum video_format ToCoreVideoFormat(DShow::VideoFormat format);
/* 100 ns per frame of the core's video; 0 while the core has no video. */
long long GetCoreFrameInterval();

/* The capability walk shared by the source and its property sheet: the capabilities of
 * caps that take width x height (height with its sign) in a format agreeing with format;
 * interval is the wanted one. */
struct CapabilityMatch {
	bool formatMatched = false; /* some fitting capability agreed with the format */
	bool capsMatched = false;   /* ... and supported the interval (within 20 units) */
	long long bestInterval = 0; /* the interval clamped into the closest capability */
};
CapabilityMatch MatchCapabilities(const std::vector<DShow::VideoInfo> &caps, int width, int height,
				  DShow::VideoFormat format, long long interval);
/* Whether a capability has width in [minWidth, maxWidth] and height in [minHeight,
 * maxHeight]. */
bool CapabilityFits(const DShow::VideoInfo &cap, int width, int height);
bool FormatsAgree(DShow::VideoFormat a, DShow::VideoFormat b);
/* 0 and -1 always; others within [minInterval - 20, maxInterval + 20]. */
bool IntervalSupported(const DShow::VideoInfo &cap, long long interval);

/* The display text of a format (the module's text of its row, or "VideoFormat.Unknown"
 * with "%1" replaced by the number). */
std::string VideoFormatName(DShow::VideoFormat format);
/* The display text of an interval: "FPS.Matching" (-1), "FPS.Highest" (0), the frame
 * interval table's text, or the frames per second printed with "%f". */
std::string FrameIntervalName(long long interval);

/* The video format name table (text keys), in the sheet's order. */
struct VideoFormatRow {
	DShow::VideoFormat format;
	const char *key;
};
extern const VideoFormatRow videoFormatTable[];
extern const size_t videoFormatCount;

/* The property sheet's frame interval table, in its order. */
struct FrameRateRow {
	const char *text; /* shown as it stands */
	long long interval;
};
extern const FrameRateRow frameRateTable[];
extern const size_t frameRateCount;

/* ---- The source instance ------------------------------------------------------------ */

class DShowInput
{
      public:
	/* Builds everything and posts the first activation.  Throws std::runtime_error with
	 * the reason when the device thread cannot be made (nothing is left running). */
	DShowInput(zub_source_t *source, zub_data_t *settings);
	/* Drops pending actions, shuts the device down on its thread and joins it. */
	~DShowInput();
	DShowInput(const DShowInput &) = delete;
	DShowInput &operator=(const DShowInput &) = delete;

	void PostAction(DeviceAction action);
	/* Activate, or ActivateAndSignal with "synchronous_activate" (then erased from
	 * settings, and the caller waits until the device thread tried it). */
	void PostActivate(zub_data_t *settings);
	/* Copies settings (defaults included) for the device thread's next start. */
	void KeepDeviceSettings(zub_data_t *settings);
	/* The kept settings (a new reference), or the source's own while none are kept. */
	zub_data_t *TakeDeviceSettings();
	void SetActiveState(bool active);

	bool Active() const { return active; }
	bool DeactivateWhenNotShowing() const { return deactivateWhenNotShowing; }

	/* The sample callbacks handed to the library (streaming threads). */
	void HandleVideoSample(const DShow::VideoConfig &config, unsigned char *data, size_t size,
			       long long startTime, long long stopTime, long rotation);
	void HandleAudioSample(const DShow::AudioConfig &config, unsigned char *data, size_t size,
			       long long startTime, long long stopTime);
	void HandleHdrChange();

	zub_source_t *const source;

      private:
	void DShowThread();
	void RunDeviceLoop();
	DeviceAction TakeAction();

	bool StartDevice(zub_data_t *settings);
	void StopDevice();
	bool ApplyVideoConfig(zub_data_t *settings);
	bool ApplyAudioConfig(zub_data_t *settings);
	void ApplyColorParameters(zub_data_t *settings);
	void OutputFrame(const DShow::VideoConfig &config, unsigned char *data, size_t size,
			 long long startTime);

	void DecodeVideoSample(enum AVCodecID id, unsigned char *data, size_t size,
			       long long startTime);
	void DecodeAudioSample(enum AVCodecID id, unsigned char *data, size_t size,
			       long long startTime);

	DShow::Device device;

	std::atomic<bool> deactivateWhenNotShowing{false};
	std::atomic<bool> deviceHasAudio{false};
	std::atomic<bool> deviceHasSeparateAudioFilter{false};
	std::atomic<bool> flip{false};
	std::atomic<bool> active{false};
	std::atomic<bool> autorotation{true};
	std::atomic<bool> hwDecode{false};
	/* The colour range the settings asked for (the decoder's default is the picture's). */
	std::atomic<int> range{VIDEO_RANGE_DEFAULT};

	CaptureDecoder videoDecoder = {};
	bool videoDecoderHwAsked = false; /* "hw_decode" when the video decoder was opened */
	CaptureDecoder audioDecoder = {};

	DShow::VideoConfig videoConfig;
	DShow::AudioConfig audioConfig;

	struct zub_source_frame2 frame = {};
	struct zub_source_audio audio = {};
	long lastRotation = 0;

	/* The action queue, its counting semaphore and the auto-reset activation event. */
	std::mutex actionsMutex;
	std::vector<DeviceAction> actions;
	/* The settings the device thread starts the device with: a copy of the source's,
	 * taken where an activation is asked for, as the interface thread goes on changing
	 * the source's own.  Under actionsMutex. */
	zub_data_t *deviceSettings = nullptr;
	std::condition_variable semaphoreCv;
	long semaphoreCount = 0;
	std::mutex activatedMutex;
	std::condition_variable activatedCv;
	bool activatedSignalled = false;
	std::thread thread;
};

/* ---- Registration ------------------------------------------------------------------- */

/* The "dshow_input" record (module entry or tests register it). */
extern const struct zub_source_info dshow_input_info;

/* The property sheet (get_properties of "dshow_input"); data is the DShowInput or null
 * for the type. */
zub_properties_t *dshow_input_get_properties(void *data);

/* The library's log lines as "DShow: %s" at the mapped core level. */
void dshow_log_handler(DShow::LogType type, const wchar_t *msg, void *param);
/* Installs dshow_log_handler and registers "dshow_input". */
void RegisterCaptureSource();
