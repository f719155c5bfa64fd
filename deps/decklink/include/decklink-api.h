/* The capture-card interface of the simulated DeckLink driver: the calls that device
 * discovery, capture and playout make, as abstract interfaces over the shared COM basics.
 * Written for this stand-in; every value of our own choosing except the four-character
 * codes, flags and attribute codes the capture and playout code depends on.
 *
 * Objects are reference counted (IUnknown): every out pointer carries one reference.
 * Strings the interfaces return are wide, allocated by the driver and freed with
 * decklink_free_string.  Callbacks run on the driver's own threads: device notifications
 * on a discovery thread, input frames and format changes on a capture thread per input. */
#pragma once

#include "com-basics.h"

#include <stdint.h>
#include <wchar.h>

#define DECKLINK_EXPORT __attribute__((visibility("default")))

/* A four-character code as the big-endian value of its characters. */
constexpr uint32_t dl_fourcc(const char (&c)[5])
{
	return ((uint32_t)(uint8_t)c[0] << 24) | ((uint32_t)(uint8_t)c[1] << 16) |
	       ((uint32_t)(uint8_t)c[2] << 8) | (uint32_t)(uint8_t)c[3];
}

typedef int64_t dl_time_t;  /* a time in units of a time scale */
typedef int64_t dl_scale_t; /* units per second */
typedef uint32_t dl_code_t; /* display modes, pixel formats, attribute ids */

/* Display modes and pixel formats. */
constexpr dl_code_t kModeNTSC = dl_fourcc("ntsc");
constexpr dl_code_t kModeUnknown = dl_fourcc("iunk");
constexpr dl_code_t kPixel8BitYUV = dl_fourcc("2vuy");
constexpr dl_code_t kPixel10BitYUV = dl_fourcc("v210");
constexpr dl_code_t kPixel8BitBGRA = dl_fourcc("BGRA");
/* Ancillary packet byte format: 8-bit words. */
constexpr dl_code_t kAncillaryFormat8Bit = dl_fourcc("ui08");

/* Profile attributes. */
constexpr dl_code_t kAttrFormatDetection = dl_fourcc("infd");       /* flag */
constexpr dl_code_t kAttrVideoInputConnections = dl_fourcc("vicn"); /* int, bit set */
constexpr dl_code_t kAttrAudioInputConnections = dl_fourcc("aicn"); /* int, bit set */
constexpr dl_code_t kAttrExternalKeying = dl_fourcc("keye");        /* flag */
constexpr dl_code_t kAttrInternalKeying = dl_fourcc("keyi");        /* flag */
constexpr dl_code_t kAttrMaxAudioChannels = dl_fourcc("mach");      /* int */
constexpr dl_code_t kAttrPersistentID = dl_fourcc("peid");          /* int */
constexpr dl_code_t kAttrTopologicalID = dl_fourcc("toid");         /* int */
/* API information: the installed version (string). */
constexpr dl_code_t kInfoAPIVersion = dl_fourcc("vers");
/* Configuration options (int): the input connections used. */
constexpr dl_code_t kConfigVideoInputConnection = dl_fourcc("vicn");
constexpr dl_code_t kConfigAudioInputConnection = dl_fourcc("aicn");

/* Display mode flags. */
constexpr uint32_t kModeFlagColorspaceRec601 = 2;
constexpr uint32_t kModeFlagColorspaceRec709 = 4;
/* Video input flags. */
constexpr uint32_t kInputFlagDefault = 0;
constexpr uint32_t kInputFlagEnableFormatDetection = 1;
/* Format change events. */
constexpr uint32_t kFormatEventDisplayModeChanged = 1;
constexpr uint32_t kFormatEventFieldDominanceChanged = 2;
constexpr uint32_t kFormatEventColorspaceChanged = 4;
/* Detected signal flags. */
constexpr uint32_t kDetectedYCbCr422 = 1;
constexpr uint32_t kDetectedRGB444 = 2;
constexpr uint32_t kDetected10Bit = 16;
constexpr uint32_t kDetected8Bit = 32;
/* Audio. */
constexpr uint32_t kAudioRate48kHz = 48000;
constexpr uint32_t kAudioSample16Bit = 16;
constexpr uint32_t kAudioStreamTimestamped = 2;
/* Frame flags and video output flags. */
constexpr uint32_t kFrameFlagDefault = 0;
constexpr uint32_t kOutputFlagDefault = 0;

/* Result of a class the driver does not provide (no driver). */
#define DL_E_CLASSNOTREG ((HRESULT)0x80040154)

/* Interface ids: the capture-card range 0x300 of the shared COM basics. */
constexpr IID IID_IDeckLinkIterator = 0x301;
constexpr IID IID_IDeckLinkAPIInformation = 0x302;
constexpr IID IID_IDeckLinkDiscovery = 0x303;
constexpr IID IID_IDeckLinkDeviceNotificationCallback = 0x304;
constexpr IID IID_IDeckLink = 0x305;
constexpr IID IID_IDeckLinkProfileAttributes = 0x306;
constexpr IID IID_IDeckLinkConfiguration = 0x307;
constexpr IID IID_IDeckLinkInput = 0x308;
constexpr IID IID_IDeckLinkOutput = 0x309;
constexpr IID IID_IDeckLinkKeyer = 0x30a;
constexpr IID IID_IDeckLinkInputCallback = 0x30b;
constexpr IID IID_IDeckLinkVideoFrameAncillaryPackets = 0x30c;
constexpr IID IID_IDeckLinkVideoConversion = 0x30d;
/* Classes the driver makes (decklink_create_instance). */
typedef uint32_t dl_clsid_t;
constexpr dl_clsid_t CLSID_CDeckLinkIterator = 0x341;
constexpr dl_clsid_t CLSID_CDeckLinkDiscovery = 0x342;
constexpr dl_clsid_t CLSID_CDeckLinkVideoConversion = 0x343;

struct IDeckLinkDisplayMode : IUnknown {
	virtual HRESULT GetName(wchar_t **name) = 0;
	virtual dl_code_t GetDisplayMode() = 0;
	virtual long GetWidth() = 0;
	virtual long GetHeight() = 0;
	/* One frame lasts duration / scale seconds. */
	virtual HRESULT GetFrameRate(dl_time_t *duration, dl_scale_t *scale) = 0;
	virtual uint32_t GetFlags() = 0;
};

struct IDeckLinkDisplayModeIterator : IUnknown {
	/* The next mode (S_OK; the mode may be null), S_FALSE at the end. */
	virtual HRESULT Next(IDeckLinkDisplayMode **mode) = 0;
};

struct IDeckLinkVideoFrame : IUnknown {
	virtual long GetWidth() = 0;
	virtual long GetHeight() = 0;
	virtual long GetRowBytes() = 0;
	virtual dl_code_t GetPixelFormat() = 0;
	virtual uint32_t GetFlags() = 0;
	virtual HRESULT GetBytes(void **buffer) = 0;
	virtual HRESULT GetTimecode(uint32_t format, IUnknown **timecode) = 0;
	virtual HRESULT GetAncillaryData(IUnknown **ancillary) = 0;
};

struct IDeckLinkMutableVideoFrame : IDeckLinkVideoFrame {
	virtual HRESULT SetFlags(uint32_t flags) = 0;
	virtual HRESULT SetTimecode(uint32_t format, IUnknown *timecode) = 0;
	virtual HRESULT SetTimecodeFromComponents(uint32_t format, uint8_t hours, uint8_t minutes,
						  uint8_t seconds, uint8_t frames,
						  uint32_t flags) = 0;
	virtual HRESULT SetAncillaryData(IUnknown *ancillary) = 0;
	virtual HRESULT SetTimecodeUserBits(uint32_t format, uint32_t bits) = 0;
};

struct IDeckLinkVideoInputFrame : IDeckLinkVideoFrame {
	virtual HRESULT GetStreamTime(dl_time_t *time, dl_time_t *duration, dl_scale_t scale) = 0;
};

struct IDeckLinkAncillaryPacket : IUnknown {
	/* The payload in the given format (kAncillaryFormat8Bit); lent for the packet's life. */
	virtual HRESULT GetBytes(dl_code_t format, const void **data, uint32_t *size) = 0;
	virtual uint8_t GetDID() = 0;
	virtual uint8_t GetSDID() = 0;
};

struct IDeckLinkAncillaryPacketIterator : IUnknown {
	/* The next packet (S_OK) or S_FALSE at the end. */
	virtual HRESULT Next(IDeckLinkAncillaryPacket **packet) = 0;
};

/* Queried from an input frame. */
struct IDeckLinkVideoFrameAncillaryPackets : IUnknown {
	virtual HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator **iterator) = 0;
};

struct IDeckLinkAudioInputPacket : IUnknown {
	virtual long GetSampleFrameCount() = 0;
	/* Interleaved samples, lent for the packet's life. */
	virtual HRESULT GetBytes(void **buffer) = 0;
	virtual HRESULT GetPacketTime(dl_time_t *time, dl_scale_t scale) = 0;
};

struct IDeckLinkInputCallback : IUnknown {
	virtual HRESULT VideoInputFormatChanged(uint32_t events, IDeckLinkDisplayMode *mode,
						uint32_t detected_flags) = 0;
	/* Either may be null. */
	virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame *frame,
					       IDeckLinkAudioInputPacket *audio) = 0;
};

struct IDeckLinkInput : IUnknown {
	virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator **iterator) = 0;
	virtual HRESULT EnableVideoInput(dl_code_t mode, dl_code_t pixel_format,
					 uint32_t flags) = 0;
	virtual HRESULT DisableVideoInput() = 0;
	virtual HRESULT EnableAudioInput(uint32_t rate, uint32_t sample_type,
					 uint32_t channels) = 0;
	virtual HRESULT DisableAudioInput() = 0;
	virtual HRESULT SetCallback(IDeckLinkInputCallback *callback) = 0;
	virtual HRESULT StartStreams() = 0;
	virtual HRESULT StopStreams() = 0;
	virtual HRESULT PauseStreams() = 0;
	virtual HRESULT FlushStreams() = 0;
};

struct IDeckLinkOutput : IUnknown {
	virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator **iterator) = 0;
	virtual HRESULT EnableVideoOutput(dl_code_t mode, uint32_t flags) = 0;
	virtual HRESULT DisableVideoOutput() = 0;
	virtual HRESULT EnableAudioOutput(uint32_t rate, uint32_t sample_type, uint32_t channels,
					  uint32_t stream_type) = 0;
	virtual HRESULT DisableAudioOutput() = 0;
	virtual HRESULT CreateVideoFrame(long width, long height, long row_bytes,
					 dl_code_t pixel_format, uint32_t flags,
					 IDeckLinkMutableVideoFrame **frame) = 0;
	/* Shows the frame now. */
	virtual HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame *frame) = 0;
	virtual HRESULT WriteAudioSamplesSync(void *buffer, uint32_t frames, uint32_t *written) = 0;
};

struct IDeckLinkKeyer : IUnknown {
	virtual HRESULT Enable(bool external) = 0;
	virtual HRESULT SetLevel(uint8_t level) = 0;
	virtual HRESULT Disable() = 0;
};

struct IDeckLinkConfiguration : IUnknown {
	virtual HRESULT SetInt(dl_code_t id, int64_t value) = 0;
};

struct IDeckLinkProfileAttributes : IUnknown {
	virtual HRESULT GetFlag(dl_code_t id, bool *value) = 0;
	virtual HRESULT GetInt(dl_code_t id, int64_t *value) = 0;
};

/* One card.  Input, output, keyer, configuration and attributes come from QueryInterface
 * (configuration from the input). */
struct IDeckLink : IUnknown {
	virtual HRESULT GetModelName(wchar_t **name) = 0;
	virtual HRESULT GetDisplayName(wchar_t **name) = 0;
};

struct IDeckLinkIterator : IUnknown {
	virtual HRESULT Next(IDeckLink **device) = 0;
};

struct IDeckLinkAPIInformation : IUnknown {
	virtual HRESULT GetString(dl_code_t id, wchar_t **value) = 0;
};

struct IDeckLinkDeviceNotificationCallback : IUnknown {
	virtual HRESULT DeckLinkDeviceArrived(IDeckLink *device) = 0;
	virtual HRESULT DeckLinkDeviceRemoved(IDeckLink *device) = 0;
};

struct IDeckLinkDiscovery : IUnknown {
	/* Reports every attached card and later arrivals and removals to callback, on the
	 * discovery's own thread; one callback per discovery (E_FAIL for a second). */
	virtual HRESULT
	InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback *callback) = 0;
	/* Stops the reports; returns after the last one ended. */
	virtual HRESULT UninstallDeviceNotifications() = 0;
};

struct IDeckLinkVideoConversion : IUnknown {
	/* Converts between '2vuy', 'v210' and 'BGRA' as far as the simulated driver can
	 * ('v210' and 'BGRA' to '2vuy', '2vuy' to 'BGRA'); E_NOTIMPL otherwise. */
	virtual HRESULT ConvertFrame(IDeckLinkVideoFrame *src, IDeckLinkVideoFrame *dst) = 0;
};

extern "C" {
/* Makes an object of a driver class (iterator, discovery, conversion) and answers the
 * interface iid of it.  DL_E_CLASSNOTREG while the driver is off. */
DECKLINK_EXPORT HRESULT decklink_create_instance(dl_clsid_t clsid, REFIID iid, void **out);
/* Frees a string the interfaces returned; null ignored. */
DECKLINK_EXPORT void decklink_free_string(wchar_t *str);
}
