/* The capture library's public interface (namespace DShow): the format codes, the
 * configuration records of a video and an audio capture, the device lists with their
 * capability ranges, and the library-wide log callback.
 *
 * Threads: the enumerations may be called from any thread (they are serialized by one
 * library-wide lock); the log callback is set once, before any device is used, and is
 * then called from every thread that uses the library, streaming threads included. */
#pragma once

#include "dshow-api.h"

#include <functional>
#include <string>
#include <vector>

namespace DShow
{

/* Video format codes; 0 and 1 are markers, 400 and above are encoded formats. */
enum class VideoFormat {
	Any = 0,
	Unknown = 1,

	ARGB = 100,
	XRGB = 101,
	RGB24 = 102,

	I420 = 200,
	NV12 = 201,
	YV12 = 202,
	Y800 = 203,
	P010 = 204,

	YVYU = 300,
	YUY2 = 301,
	UYVY = 302,
	HDYC = 303,

	MJPEG = 400,
	H264 = 401,
};

/* Audio format codes; 200 and above are encoded formats. */
enum class AudioFormat {
	Any = 0,
	Unknown = 1,

	PCM16 = 100,
	Float32 = 101,

	AAC = 200,
	AC3 = 201,
	MPEGAudio = 202,
};

/* What a device's audio does: captured into the audio callback, or played on the
 * system's output through a DirectSound or waveOut renderer. */
enum class AudioMode { Capture = 0, DirectSound = 1, WaveOut = 2 };

enum class InitGraph { False = 0, True = 1 };
enum class Result { Success = 0, InUse = 1, Error = 2 };
enum class DialogType { VideoProperties = 0, AudioProperties = 1, Crossbar = 2, Crossbar2 = 3 };

struct VideoConfig;
struct AudioConfig;

/* Receives every video sample: the config it belongs to, the data, its size, start and
 * stop time (100 ns of stream time) and the rotation in degrees.  Streaming thread. */
typedef std::function<void(const VideoConfig &config, unsigned char *data, size_t size,
			   long long startTime, long long stopTime, long rotation)>
    VideoProc;
/* Receives every audio sample.  Streaming thread. */
typedef std::function<void(const AudioConfig &config, unsigned char *data, size_t size,
			   long long startTime, long long stopTime)>
    AudioProc;

/* A video capture request and, once set on a device, what was negotiated. */
struct VideoConfig {
	std::wstring name;            /* friendly name of the device */
	std::wstring path;            /* device path */
	bool useDefaultFormat = true; /* start from the device's current format */
	VideoProc callback;
	std::function<void()> hdrChangedCallback; /* once, when the input's HDR state changes */
	int width = 0;                            /* frame width in pixels */
	int height = 0;                           /* frame height in pixels, always positive */
	bool flipped = false;                     /* the media type's bitmap height is negative */
	long long frameInterval = 0;              /* 100 ns per frame */
	VideoFormat format = VideoFormat::Any;    /* requested, then negotiated */
	VideoFormat deliveredFormat = VideoFormat::Any; /* what the callback receives */
};

/* An audio capture request and, once set on a device, what was negotiated. */
struct AudioConfig {
	std::wstring name;
	std::wstring path;
	bool useDefaultFormat = true;
	AudioProc callback;
	bool useVideoDeviceAudio = false;    /* the audio pin of the video device's filter */
	bool useSeparateAudioFilter = false; /* the separate audio device of the video device */
	int sampleRate = 0;
	int channels = 0;
	AudioFormat format = AudioFormat::Any;
	AudioMode mode = AudioMode::Capture;
};

/* One capability range of a video pin. */
struct VideoInfo {
	int minWidth = 0, minHeight = 0;
	int maxWidth = 0, maxHeight = 0;
	int granularityX = 1, granularityY = 1;
	long long minInterval = 0, maxInterval = 0;
	VideoFormat format = VideoFormat::Any;
};

/* One capability range of an audio pin. */
struct AudioInfo {
	int minChannels = 0, maxChannels = 0, channelsGranularity = 0;
	int minSampleRate = 0, maxSampleRate = 0, sampleRateGranularity = 0;
	AudioFormat format = AudioFormat::Any;
};

struct VideoDevice {
	std::wstring name;
	std::wstring path;
	bool audioAttached = false;       /* audio comes with the device (its own pin, or a
					     separate audio device that belongs to it) */
	bool separateAudioFilter = false; /* that audio is a separate device */
	std::vector<VideoInfo> caps;
};

struct AudioDevice {
	std::wstring name;
	std::wstring path;
	std::vector<AudioInfo> caps;
};

struct HDevice;

/* A capture device: one video device and optionally one audio device in a graph whose
 * samples end in the configs' callbacks.  The owner calls every operation from one thread,
 * for each (re)activation in this order: ResetGraph, SetVideoConfig, SetAudioConfig (its
 * failure only costs the audio), ConnectFilters, Start.  There is no stop: destruction,
 * ResetGraph and ShutdownGraph stop the graph, and no callback runs after they return. */
class Device
{
      public:
	/* InitGraph::True also creates the graph (its result is dropped). */
	explicit Device(InitGraph initialize = InitGraph::False);
	~Device();
	Device(const Device &) = delete;
	Device &operator=(const Device &) = delete;

	/* A new graph without filters; false with an error line when it cannot be made. */
	bool ResetGraph();
	/* No graph at all (configuration fails until the next ResetGraph). */
	void ShutdownGraph();

	/* The video device of config (name and path) with its capture pin set to the
	 * closest format; the negotiated size, interval and formats are written back.  Null
	 * clears the video side.  False with an error line; the video side is then empty.
	 * The callbacks are called on a streaming thread once the graph runs; the HDR
	 * callback at most once, after which nothing is delivered until the owner rebuilds
	 * the device (it must not do so inside the callback). */
	bool SetVideoConfig(VideoConfig *config);
	/* The audio device of config: its own device, the video device's audio pin or the
	 * video device's separate audio device; captured (the negotiated format written
	 * back) or passed to a renderer.  Null clears the audio side.  False with an error
	 * line; the audio side is then empty. */
	bool SetAudioConfig(AudioConfig *config);
	/* Connects the devices to their sinks (video first; audio only when video worked). */
	bool ConnectFilters();
	/* Runs the graph: Success, InUse (another program holds the device) or Error. */
	Result Start();
	/* Shows the property pages of the video or audio filter or of a crossbar (modal, on
	 * the owner's thread); a warning when there is none.  Any state. */
	void OpenDialog(HWND hwnd, DialogType type) const;

	/* Empties devices and lists the video input devices in the system enumerator's
	 * order (fixed records for transport-stream devices; the Elgato filter last when
	 * its class can be made).  False only when the enumeration itself failed.  Any
	 * thread; COM need not be set up here. */
	static bool EnumVideoDevices(std::vector<VideoDevice> &devices);
	/* Empties devices and lists the audio input devices that have an audio capture pin
	 * with capabilities (a DeckLink audio input only when a DeckLink video device is
	 * present).  False only when the enumeration itself failed.  Any thread. */
	static bool EnumAudioDevices(std::vector<AudioDevice> &devices);

      private:
	HDevice *context;
};

/* ---- Capture-card encoders -------------------------------------------------------------- */

/* A device by friendly name and device path. */
struct DeviceId {
	std::wstring name;
	std::wstring path;
};

/* What a capture card's hardware encoder is set to. */
struct VideoEncoderConfig {
	std::wstring name; /* the encoder device (encoder category) */
	std::wstring path;
	int fpsNumerator = 0;
	int fpsDenominator = 0;
	int bitrate = 0;          /* as the card expects it */
	int keyframeInterval = 0; /* picture group length in frames */
	int width = 0;
	int height = 0;
};

/* One packet of the card: data stays valid until the next Encode of the same encoder;
 * pts and dts are the start time of the frame it belongs to (100 ns). */
struct EncoderPacket {
	unsigned char *data = nullptr;
	size_t size = 0;
	long long pts = 0;
	long long dts = 0;
};

struct HVideoEncoder;

/* A capture card's hardware H.264 encoder: raw frames go into the card through the
 * library's source filter and its packets come back through a capture sink.  One thread
 * configures and encodes; the card's packets arrive on its streaming thread. */
class VideoEncoder
{
      public:
	VideoEncoder();
	~VideoEncoder();
	VideoEncoder(const VideoEncoder &) = delete;
	VideoEncoder &operator=(const VideoEncoder &) = delete;

	/* Builds and runs the card's graph for config; a graph built before (running, or
	 * left by a failed configuration) is torn down first.  False with a warning naming
	 * the step that failed. */
	bool SetConfig(VideoEncoderConfig &config);
	/* Hands one YV12 frame (planes and their sizes in bytes, ended by a size of 0;
	 * start and stop in 100 ns) to the card and, when the card has delivered one, returns
	 * its oldest packet stamped with the start time of the frame sent that long ago
	 * (first in, first out).  False when the encoder is not running. */
	bool Encode(unsigned char *data[], size_t size[], long long startTime, long long stopTime,
		    EncoderPacket &packet, bool &newPacket);

	/* Empties encoders and lists the encoder devices whose names contain "C985" or
	 * "C353".  The enumeration's result.  Any thread. */
	static bool EnumEncoders(std::vector<DeviceId> &encoders);

      private:
	HVideoEncoder *context;
};

/* ---- Logging -------------------------------------------------------------------------- */

enum class LogType { Error = 0, Warning = 1, Info = 2, Debug = 3 };

/* Receives each log line (zero-terminated, at most 4095 characters) and the parameter
 * given with it.  Called from any thread that uses the library. */
typedef void (*LogCallback)(LogType type, const wchar_t *msg, void *param);

/* Replaces the library-wide callback and parameter (null: lines are dropped).  Set it
 * before any device is used; it is not guarded against concurrent logging. */
void SetLogCallback(LogCallback callback, void *param);

} // namespace DShow
