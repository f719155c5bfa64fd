/* Test control of the capture-graph stand-in: the scripted devices that the system device
 * enumerator lists (or that a class id creates), their pins, media types, capability
 * ranges and sample sources, failure injection per call, the record of CoInitialize calls
 * and the count of live COM objects.
 *
 * A script is set as a whole (set, or load_json with the text of TAVI_DSHOW_SCRIPT, which
 * the stand-in reads by itself at its first use when no script was set).  Enumerations
 * and device filters made after a change see the new script; filters already made keep
 * the devices they were made from.  Every function may be called from any thread. */
#pragma once

#include "dshow-api.h"

#include <memory>
#include <string>
#include <vector>

namespace dshow_script
{

/* How a pin answers IAMStreamConfig. */
enum class StreamConfig {
	present,         /* capabilities, GetFormat and SetFormat */
	absent,          /* the pin has no IAMStreamConfig */
	not_implemented, /* present, but every call answers E_NOTIMPL */
};

/* How a sample source's file is cut into samples. */
enum class Cut {
	fixed, /* samples of Source::sample_bytes (raw video and audio, constant-rate AC-3, MP2) */
	jpeg,  /* one picture per sample, from start to end marker (MJPEG) */
	h264,  /* one access unit per sample (Annex B, access unit delimiters or first slices) */
	adts,  /* one ADTS frame per sample (AAC) */
};

/* One media type a pin offers, with the capability block GetStreamCaps gives with it. */
struct MediaType {
	GUID major = GUID_NULL;
	GUID subtype = GUID_NULL;
	GUID format_type = GUID_NULL;
	bool temporal_compression = false;
	ULONG sample_size = 0;
	std::vector<uint8_t> format; /* the format block */
	bool caps_given = true;      /* false: GetStreamCaps fails for this index */
	std::vector<uint8_t> caps;   /* VIDEO_ or AUDIO_STREAM_CONFIG_CAPS bytes */
};

/* A FORMAT_VideoInfo (or VideoInfo2) type of width x height (negative height: top-down)
 * at interval (100 ns).  compression: the bitmap header's FourCC (0 for RGB); bits: bits
 * per pixel; image_size: 0 computes width x |height| x bits / 8.  Its capability block is
 * the one exact size and interval. */
DSHOW_API MediaType video_type(const GUID &subtype, uint32_t compression, int bits, int width,
			       int height, int64_t interval, bool info2 = false,
			       uint32_t image_size = 0);
/* The capability block of a video type: size range, granularity, interval range. */
DSHOW_API void set_video_caps(MediaType &type, int min_w, int min_h, int max_w, int max_h,
			      int gran_x, int gran_y, int64_t min_interval, int64_t max_interval);
/* A FORMAT_WaveFormatEx type (tag 1 PCM, 3 float, 0x00FF AAC, 0x2000 AC-3, 0x0050 MPEG
 * audio; subtype {tag-0000-0010-8000-00AA00389B71}); its capability block is the exact
 * channels and rate. */
DSHOW_API MediaType audio_type(uint16_t tag, int channels, int rate, int bits);
/* A MEDIATYPE_Stream type of MPEG-2 transport stream (no format block, no capabilities). */
DSHOW_API MediaType transport_type();
DSHOW_API void set_audio_caps(MediaType &type, int min_ch, int max_ch, int gran_ch, int min_rate,
			      int max_rate, int gran_rate);

/* Where an output pin's samples come from once the graph runs. */
struct Source {
	std::string file; /* empty: the pin delivers nothing */
	Cut cut = Cut::fixed;
	size_t sample_bytes = 0;   /* fixed cut; 0: the connection type's image size (video) or
				      10 ms (PCM audio) */
	int64_t interval = 0;      /* 100 ns per sample; 0: the type's frame time, or 10 ms audio */
	int untimed_every = 0;     /* n > 1: only every n-th sample carries times (the others
				      continue a frame); 0 or 1: every sample is timed */
	bool loop = true;          /* false: end of stream after the file's last sample */
	int frames_per_sample = 1; /* adts cut: ADTS frames packed into one sample, as devices
				      that gather several AAC frames deliver them */
	int type_change_at = -1;   /* >= 0: that sample (0-based) carries changed_type */
	MediaType changed_type;    /* what GetMediaType of that sample answers */
};

struct Pin {
	std::wstring name;
	PIN_DIRECTION direction = PINDIR_OUTPUT;
	bool property_set = true;             /* IKsPropertySet with the pin category */
	GUID category = PIN_CATEGORY_CAPTURE; /* what AMPROPERTY_PIN_CATEGORY reads */
	std::vector<KSPIN_MEDIUM> mediums;    /* IKsPin present when not empty */
	StreamConfig stream_config = StreamConfig::present;
	std::vector<MediaType> types;
	Source source;
};

/* The part a device plays in a scripted capture card with a hardware H.264 encoder. */
enum class CardRole {
	none,
	front_end, /* "YUV In" takes raw frames and hands them on at "Virtual Video Out" */
	encoder,   /* "Virtual Video In" takes them, x264 encodes, the output pin delivers */
};

struct Device {
	GUID category = CLSID_VideoInputDeviceCategory;
	std::wstring name;
	bool has_name = true; /* false: "FriendlyName" cannot be read */
	std::wstring path;
	bool has_path = true;           /* false: no "DevicePath" property */
	std::wstring instance_id;       /* device tree node (SetupAPI, configuration manager) */
	std::wstring parent_id;         /* its parent node, "" for none */
	int wave_in_id = -1;            /* >= 0: "WaveInId" property and a wave input device */
	std::wstring wave_in_interface; /* what that wave input device reports as its path */
	GUID clsid = GUID_NULL;         /* set: made by CoCreateInstance(clsid), not enumerated */
	bool bind_fails = false;        /* BindToObject answers E_FAIL */
	bool in_use = false;            /* Run answers 0x8007001F (another program holds it) */
	std::vector<Pin> pins;

	/* Vendor interfaces of the device filter. */
	bool crossbar = false;           /* answers IAMCrossbar (an analog front end) */
	bool property_set = true;        /* the filter answers IKsPropertySet */
	std::vector<uint8_t> info_frame; /* 32 bytes: the HDMI InfoFrame halves (properties 720
					    and 721); empty: the device has no InfoFrame set */
	std::vector<GUID> vendor_sets;   /* property sets whose Set succeeds (recorded always) */
	std::vector<LONG> roll;          /* not empty: IAMCameraControl, Roll answers these in
					    turn, one per Get */
	ULONG property_pages = 1;        /* pages ISpecifyPropertyPages lists (0: none) */

	CardRole card = CardRole::none;
	int card_delay = 0; /* encoder: frames a packet waits before the card delivers it */
};

struct Script {
	std::vector<Device> devices;
	bool unpaced = false; /* samples as fast as the graph takes them (benchmarks) */
};

/* A capture card with a hardware H.264 encoder (the C985 and C353 kinds). */
struct Card {
	std::wstring model;    /* "C985" or "C353" */
	std::wstring name;     /* the front end's friendly name (the encoder's adds " Encoder") */
	std::wstring path;     /* the front end's device path (the encoder's adds "\\encoder") */
	bool analog_in = true; /* C985: an "Analog Video In" pin and a crossbar in front of it */
	int delay = 0;         /* frames the card holds each packet */
};

/* The card's settings property set: five 16-byte blocks of four 32-bit words, the first
 * word telling which (0 frames per second, 1 bit rate in kbit/s, 2 current size, 3 size,
 * 4 keyframe interval in frames). */
static const GUID card_property_set = {
    0x1BD55918, 0xBAF5, 0x4781, {0x8D, 0x76, 0xE0, 0xA0, 0xA5, 0xE1, 0xD2, 0xB8}};

/* Appends the card's devices to script: the front end (video input category: ["Analog
 * Video In" (C985),] "YUV In", "Virtual Video Out"), the encoder (encoder category:
 * "Virtual Video In" and an H.264 output pin "Encoded Out") and, for a C985 with its
 * analog input, the crossbar.  The front end answers card_property_set; the encoder reads
 * those settings when the graph runs, encodes each YV12 frame that reaches "YUV In" with
 * x264 and delivers the packets on a thread of its own, delay frames late. */
DSHOW_API void add_card(Script &script, const Card &card);

/* Replaces the script. */
DSHOW_API void set(const Script &script);
/* No devices, paced. */
DSHOW_API void clear();
/* Reads a JSON script (README.md shows its form); false with a reason on bad input, the
 * script unchanged. */
DSHOW_API bool load_json(const std::string &text, std::string *error);

/* Makes call answer hr: every call, or only the nth call (1-based, counted from now).
 * Calls: "CoCreateInstance", "CoTaskMemAlloc" (null), "CreateClassEnumerator",
 * "BindToObject", "BindToStorage", "Read" (property bags), "GetNumberOfCapabilities",
 * "GetStreamCaps", "GetFormat", "SetFormat", "PropertyGet" (IKsPropertySet::Get),
 * "KsQueryMediums", "Connect", "Run", "RenderStream", "SetFiltergraph", "MediaControl"
 * (QueryInterface of IMediaControl), "CreateOutputPin", "MapPID", "PropertySet" (a filter's
 * IKsPropertySet::Set), "Demultiplexer" and "AudioRenderer" (making those classes),
 * "EnumMediaTypes" (device pins) and "SuggestAllocatorProperties". TAVI_DSHOW_FAIL
 * sets rules too: "call=hresult[@n]" separated by commas. */
DSHOW_API void fail(const std::string &call, HRESULT hr, int nth = 0);
/* Drops every rule and the call counts (and the records below). */
DSHOW_API void clear_failures();
/* How often call (one of the names above) was made since clear_failures. */
DSHOW_API int calls(const std::string &call);

/* Replaces the InfoFrame of the device with that path while it runs (32 bytes). */
DSHOW_API void set_info_frame(const std::wstring &path, const std::vector<uint8_t> &frame);

/* One IKsPropertySet::Set made on a device filter. */
struct PropertySet {
	std::wstring device; /* its path */
	GUID set;
	DWORD id;
	std::vector<uint8_t> instance, data;
	HRESULT result;
};
DSHOW_API std::vector<PropertySet> property_sets();

/* One IAMBufferNegotiation::SuggestAllocatorProperties made on a device pin. */
struct BufferSuggestion {
	std::wstring device, pin;
	ALLOCATOR_PROPERTIES props;
};
DSHOW_API std::vector<BufferSuggestion> buffer_suggestions();

/* One OleCreatePropertyFrame call: the parent, the path of each object (the filter's
 * QueryVendorInfo; "" for other objects) and the page count. */
struct PropertyFrame {
	HWND parent;
	std::vector<std::wstring> objects;
	ULONG pages;
};
DSHOW_API std::vector<PropertyFrame> property_frames();

/* One packet id mapped on a demultiplexer output pin. */
struct PidMapping {
	std::wstring pin;
	ULONG pid;
	MEDIA_SAMPLE_CONTENT content;
};
DSHOW_API std::vector<PidMapping> pid_mappings();

/* Bytes the DirectSound and waveOut renderers received (nothing plays). */
DSHOW_API uint64_t rendered_bytes();

/* CoInitialize/CoInitializeEx calls on this thread not yet undone by CoUninitialize. */
DSHOW_API int co_initialized();

/* Samples delivered by every device pin since the script was set. */
DSHOW_API uint64_t samples_delivered();

} // namespace dshow_script
