/* The RTC SDK stand-in's interface: the engine, its event handler and observers, the
 * parameter, media-engine and device interfaces reached through queryInterface, and the
 * records they take.  Only the calls the studio's RTC layers make are here.
 *
 * Threads: engine calls may come from any thread.  Every event-handler callback of one
 * engine runs on that engine's own event thread, in the order the events happened; the
 * metadata observer is polled on that thread too.  A registered video-frame observer is
 * asked for camera frames on the engine's capture thread.  Texts handed to callbacks live
 * only during the call.
 *
 * Results: 0 success; negative numbers are failures (RTC_ERR_*). */
#pragma once

#include <cstddef>
#include <cstdint>

namespace agora
{
namespace rtc
{

typedef unsigned int uid_t;

enum {
	RTC_ERR_FAILED = -1,
	RTC_ERR_INVALID_ARGUMENT = -2,
	RTC_ERR_NOT_READY = -3,
	RTC_ERR_REFUSED = -5,
	RTC_ERR_NOT_INITIALIZED = -7,
};

/* Interface ids of IRtcEngine::queryInterface. */
enum RTC_INTERFACE_ID {
	RTC_IID_AUDIO_DEVICE_MANAGER = 1,
	RTC_IID_VIDEO_DEVICE_MANAGER = 2,
	RTC_IID_PARAMETERS = 3,
	RTC_IID_MEDIA_ENGINE = 4,
};

/* Results of onStreamPublished besides 0 (published). */
enum {
	RTC_PUBLISH_CONNECT_FAILED = 151, /* no RTMP session: unreachable, or connect refused */
	RTC_PUBLISH_REFUSED = 152,        /* the server refused the publish (or a bad URL) */
	RTC_PUBLISH_SEND_FAILED = 153,    /* the connection broke while publishing */
};

/* Statistics of the channel, reported every 2 s while joined. */
struct RtcStats {
	unsigned int duration = 0; /* seconds since the join */
	unsigned int txBytes = 0;
	unsigned int rxBytes = 0;
	unsigned short txKBitRate = 0;
	unsigned short rxKBitRate = 0;
	unsigned short rxAudioKBitRate = 0;
	unsigned short txAudioKBitRate = 0;
	unsigned short rxVideoKBitRate = 0;
	unsigned short txVideoKBitRate = 0;
	unsigned short lastmileDelay = 0;
	unsigned int userCount = 0;
	double cpuAppUsage = 0;
	double cpuTotalUsage = 0;
};

class IRtcEngineEventHandler
{
      public:
	virtual ~IRtcEngineEventHandler() = default;
	virtual void onWarning(int warn, const char *msg) {}
	virtual void onError(int err, const char *msg) {}
	virtual void onJoinChannelSuccess(const char *channel, uid_t uid, int elapsed) {}
	virtual void onRejoinChannelSuccess(const char *channel, uid_t uid, int elapsed) {}
	virtual void onLeaveChannel(const RtcStats &stats) {}
	virtual void onUserJoined(uid_t uid, int elapsed) {}
	virtual void onUserOffline(uid_t uid, int reason) {}
	virtual void onConnectionInterrupted() {}
	virtual void onConnectionLost() {}
	virtual void onRequestToken() {}
	virtual void onTokenPrivilegeWillExpire(const char *token) {}
	virtual void onRtcStats(const RtcStats &stats) {}
	virtual void onFirstLocalVideoFrame(int width, int height, int elapsed) {}
	virtual void onFirstRemoteVideoDecoded(uid_t uid, int width, int height, int elapsed) {}
	virtual void onFirstRemoteVideoFrame(uid_t uid, int width, int height, int elapsed) {}
	/* state 1: starting, 2: decoding, 0: stopped. */
	virtual void onRemoteVideoStateChanged(uid_t uid, int state, int reason, int elapsed) {}
	virtual void onUserMuteAudio(uid_t uid, bool muted) {}
	virtual void onStreamPublished(const char *url, int error) {}
};

/* A metadata unit: sent by the local user (uid 0 on the way out) or received. */
struct Metadata {
	unsigned int uid = 0;
	unsigned int size = 0; /* in: the buffer's capacity; out: the bytes filled */
	unsigned char *buffer = nullptr;
	long long timeStampMs = 0;
};

class IMetadataObserver
{
      public:
	virtual ~IMetadataObserver() = default;
	virtual int getMaxMetadataSize() { return 1024; }
	/* Fill metadata.buffer (capacity getMaxMetadataSize) and its size; true sends it. */
	virtual bool onReadyToSendMetadata(Metadata &metadata) = 0;
	virtual void onMetadataReceived(const Metadata &metadata) = 0;
};

struct RtcEngineLogConfig {
	const char *filePath = nullptr;
	int fileSize = -1;
	int level = 1;
};

struct RtcEngineContext {
	IRtcEngineEventHandler *eventHandler = nullptr;
	const char *appId = nullptr;
	void *context = nullptr;
	unsigned int areaCode = 0xFFFFFFFF;
	RtcEngineLogConfig logConfig;
};

struct VideoDimensions {
	int width = 640;
	int height = 360;
};

struct VideoEncoderConfiguration {
	VideoDimensions dimensions;
	int frameRate = 15;
	int minFrameRate = -1;
	int bitrate = 0;
	int minBitrate = -1;
	int orientationMode = 0;
	int degradationPreference = 0;
	int mirrorMode = 0;
};

struct TranscodingUser {
	uid_t uid = 0;
	int x = 0, y = 0, width = 0, height = 0;
	int zOrder = 0;
	double alpha = 1.0;
	int audioChannel = 0;
};

struct RtcImage {
	const char *url = nullptr;
	int x = 0, y = 0, width = 0, height = 0;
};

/* The relay's live transcoding.  Texts and the user list belong to the caller and are
 * copied by setLiveTranscoding. */
struct LiveTranscoding {
	int width = 360;
	int height = 640;
	int videoBitrate = 400;
	int videoFramerate = 15;
	bool lowLatency = false;
	int videoGop = 30;
	int videoCodecProfile = 100;
	unsigned int backgroundColor = 0x000000; /* 0xRRGGBB */
	int videoCodecType = 1;                   /* 1: H.264 */
	unsigned int userCount = 0;
	TranscodingUser *transcodingUsers = nullptr;
	const char *transcodingExtraInfo = nullptr;
	const char *metadata = nullptr;
	RtcImage *watermark = nullptr;
	RtcImage *backgroundImage = nullptr;
	int audioSampleRate = 48000;
	int audioBitrate = 48;
	int audioChannels = 1;
	int audioCodecProfile = 0;
	void *advancedFeatures = nullptr;
	unsigned int advancedFeatureCount = 0;
};

struct VideoCanvas {
	void *view = nullptr;
	int renderMode = 1;
	char channelId[64] = {0};
	uid_t uid = 0;
	int mirrorMode = 0;
};

/* The private parameters: every call is recorded (see rtc-test-control.h). */
class IRtcEngineParameter
{
      public:
	virtual void release() = 0;
	virtual int setBool(const char *key, bool value) = 0;
	virtual int setInt(const char *key, int value) = 0;
	virtual int setString(const char *key, const char *value) = 0;
	virtual int setObject(const char *key, const char *value) = 0;
	/* A JSON object text; each member is a parameter. */
	virtual int setParameters(const char *parameters) = 0;
	/* Copies filePath into value (capacity 260 bytes): the path as the engine uses it. */
	virtual int convertPath(const char *filePath, char *value) = 0;

      protected:
	virtual ~IRtcEngineParameter() = default;
};

class IAudioDeviceManager
{
      public:
	virtual void release() = 0;
	virtual int setRecordingDevice(const char *deviceId) = 0;
	virtual int setPlaybackDevice(const char *deviceId) = 0;

      protected:
	virtual ~IAudioDeviceManager() = default;
};

class IVideoDeviceManager
{
      public:
	virtual void release() = 0;
	virtual int setDevice(const char *deviceId) = 0;

      protected:
	virtual ~IVideoDeviceManager() = default;
};

} // namespace rtc

namespace media
{

/* A studio picture pushed as the engine's external video source: raw I420. */
struct ExternalVideoFrame {
	int type = 1;   /* 1: raw data */
	int format = 1; /* 1: I420 */
	void *buffer = nullptr;
	int stride = 0; /* luma line size; chroma lines are half of it */
	int height = 0;
	int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
	int rotation = 0;
	long long timestamp = 0; /* ms */
};

/* A camera frame the engine owns; the observer fills its planes. */
struct VideoFrame {
	int type = 0; /* 0: YUV 4:2:0 */
	int width = 0;
	int height = 0;
	int yStride = 0, uStride = 0, vStride = 0;
	void *yBuffer = nullptr, *uBuffer = nullptr, *vBuffer = nullptr;
	int rotation = 0;
	long long renderTimeMs = 0;
	int avsync_type = 0;
};

class IVideoFrameObserver
{
      public:
	virtual ~IVideoFrameObserver() = default;
	/* The camera's next frame: fill the planes and answer true, or false for none. */
	virtual bool onCaptureVideoFrame(VideoFrame &frame) = 0;
	virtual bool onPreEncodeVideoFrame(VideoFrame &frame) { return true; }
	virtual bool onRenderVideoFrame(unsigned int uid, VideoFrame &frame) = 0;
	virtual int getVideoFormatPreference() { return 0; }
	virtual bool getRotationApplied() { return false; }
	virtual bool getMirrorApplied() { return false; }
	virtual bool getSmoothRenderingEnabled() { return false; }
	virtual unsigned int getObservedFramePosition() { return 3; }
	virtual bool isMultipleChannelFrameWanted() { return false; }
	virtual bool onRenderVideoFrameEx(const char *channelId, unsigned int uid,
					  VideoFrame &frame)
	{
		return true;
	}
};

struct AudioFrame {
	int type = 0;
	int samples = 0;
	int bytesPerSample = 2;
	int channels = 1;
	int samplesPerSec = 48000;
	void *buffer = nullptr;
	long long renderTimeMs = 0;
	int avsync_type = 0;
};

class IAudioFrameObserver
{
      public:
	virtual ~IAudioFrameObserver() = default;
	virtual bool onRecordAudioFrame(AudioFrame &frame) = 0;
	virtual bool onPlaybackAudioFrame(AudioFrame &frame) { return true; }
	virtual bool onMixedAudioFrame(AudioFrame &frame) { return true; }
	virtual bool onPlaybackAudioFrameBeforeMixing(unsigned int uid, AudioFrame &frame)
	{
		return true;
	}
	virtual bool isMultipleChannelFrameWanted() { return false; }
};

class IMediaEngine
{
      public:
	virtual void release() = 0;
	virtual int registerVideoFrameObserver(IVideoFrameObserver *observer) = 0;
	virtual int registerAudioFrameObserver(IAudioFrameObserver *observer) = 0;
	virtual int setExternalVideoSource(bool enable, bool useTexture) = 0;
	/* Copies the picture (stride × height × 3 / 2 bytes from buffer). */
	virtual int pushVideoFrame(ExternalVideoFrame *frame) = 0;

      protected:
	virtual ~IMediaEngine() = default;
};

} // namespace media

namespace rtc
{

class IRtcEngine
{
      public:
	/* Ends an engine from createAgoraRtcEngine (null: nothing).  It leaves its channel
	 * without a leave callback and no callback of it starts after the call.  sync false:
	 * the threads are joined and the engine freed on a thread of the stand-in, and this
	 * returns at once; true: before the return (never from the engine's own callbacks). */
	static void release(IRtcEngine *engine, bool sync = false);

	virtual int initialize(const RtcEngineContext &context) = 0;
	virtual int queryInterface(RTC_INTERFACE_ID iid, void **inter) = 0;

	virtual int setChannelProfile(int profile) = 0;
	virtual int setClientRole(int role) = 0;
	virtual int enableVideo() = 0;
	virtual int disableVideo() = 0;
	virtual int enableAudio() = 0;
	virtual int setAudioProfile(int profile, int scenario) = 0;
	virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration &config) = 0;
	virtual int startPreview() = 0;
	virtual int stopPreview() = 0;

	virtual int joinChannel(const char *token, const char *channelId, const char *info,
				uid_t uid) = 0;
	virtual int leaveChannel() = 0;
	virtual int renewToken(const char *token) = 0;

	virtual int setupRemoteVideo(const VideoCanvas &canvas) = 0;
	virtual int registerMediaMetadataObserver(IMetadataObserver *observer, int type) = 0;

	virtual int setLiveTranscoding(const LiveTranscoding &transcoding) = 0;
	virtual int addPublishStreamUrl(const char *url, bool transcodingEnabled) = 0;
	virtual int removePublishStreamUrl(const char *url) = 0;

      protected:
	virtual ~IRtcEngine() = default;
};

} // namespace rtc
} // namespace agora

/* A new engine, or null (TAVI_RTC_FAIL=create).  Several engines may live at once. */
agora::rtc::IRtcEngine *createAgoraRtcEngine();
