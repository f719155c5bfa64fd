/* Stand-in for the capture-graph platform interfaces on Linux: the identifiers, records and
 * COM interfaces that the capture library calls (filters, pins, media types and samples,
 * allocators, the filter graph with its media control and capture builder, the system
 * device enumerator with monikers and property bags), COM object creation and task memory,
 * system message texts, and the device-tree calls (device information lists, parents,
 * wave-input interface paths).  It is not DirectShow: devices come from a script
 * (dshow-script.h) and deliver samples cut from files.
 *
 * Ownership follows COM: every interface handed out carries one reference that the caller
 * drops with Release; task memory (CoTaskMemAlloc) is freed with CoTaskMemFree; strings
 * from SysAllocString with SysFreeString.  Names and paths are wide strings (wchar_t,
 * 32-bit here).  Every call may be made from any thread.  Interface slot orders are the
 * ones the capture library's own filters implement. */
#pragma once

#include "com-basics.h"

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(TAVI_DSHOW_BUILD)
#define DSHOW_API __attribute__((visibility("default")))
#else
#define DSHOW_API
#endif

/* Class ids of this platform are GUIDs (a stand-in of its own may number its classes). */
typedef GUID CLSID;
typedef const GUID &REFCLSID;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

/* ---------------------------------------------------------------------------------------
 * Result codes. */

#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define VFW_S_NO_STOP_TIME ((HRESULT)0x00040270)
#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200)
#define VFW_E_NOT_COMMITTED ((HRESULT)0x80040211)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204)
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209)
#define VFW_E_NO_ALLOCATOR ((HRESULT)0x8004020A)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224)
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022A)
#define VFW_E_SAMPLE_TIME_NOT_SET ((HRESULT)0x80040249)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025F)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
/* What a device that another program holds answers to Run. */
#define DSHOW_E_DEVICE_IN_USE ((HRESULT)0x8007001F)
/* A property set or property id that a filter does not know. */
#define E_PROP_SET_UNSUPPORTED ((HRESULT)0x80070492)
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490)

/* ---------------------------------------------------------------------------------------
 * Identifiers.  The FourCC subtypes have the standard form {XXXXXXXX-0000-0010-8000-
 * 00AA00389B71}; the other values are the stand-in's own. */

#define DSHOW_FOURCC(a, b, c, d)                                                                   \
	((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
	 ((uint32_t)(uint8_t)(d) << 24))
#define DSHOW_FOURCC_GUID(fcc)                                                                     \
	{                                                                                          \
		(fcc), 0x0000, 0x0010,                                                             \
		{                                                                                  \
			0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71                             \
		}                                                                                  \
	}
/* The stand-in's own ids: one family, numbered. */
#define DSHOW_OWN_GUID(n)                                                                          \
	{                                                                                          \
		0x7D500000u + (n), 0xD540, 0x4E00,                                                 \
		{                                                                                  \
			0x80, 0x00, 0x73, 0x74, 0x61, 0x6E, 0x64, 0x69                             \
		}                                                                                  \
	}

static const GUID MEDIATYPE_Video = DSHOW_OWN_GUID(1);
static const GUID MEDIATYPE_Audio = DSHOW_OWN_GUID(2);
static const GUID MEDIATYPE_Stream = DSHOW_OWN_GUID(3);
static const GUID MEDIASUBTYPE_RGB24 = DSHOW_OWN_GUID(0x10);
static const GUID MEDIASUBTYPE_RGB32 = DSHOW_OWN_GUID(0x11);
static const GUID MEDIASUBTYPE_ARGB32 = DSHOW_OWN_GUID(0x12);
static const GUID MEDIASUBTYPE_PCM = DSHOW_FOURCC_GUID(0x00000001);
static const GUID MEDIASUBTYPE_IEEE_FLOAT = DSHOW_FOURCC_GUID(0x00000003);
static const GUID FORMAT_VideoInfo = DSHOW_OWN_GUID(0x20);
static const GUID FORMAT_VideoInfo2 = DSHOW_OWN_GUID(0x21);
static const GUID FORMAT_WaveFormatEx = DSHOW_OWN_GUID(0x22);
static const GUID PIN_CATEGORY_CAPTURE = DSHOW_OWN_GUID(0x30);
static const GUID PIN_CATEGORY_PREVIEW = DSHOW_OWN_GUID(0x31);
static const GUID AMPROPSETID_Pin = DSHOW_OWN_GUID(0x40);
static const GUID KSMEDIUMSETID_Standard = DSHOW_OWN_GUID(0x41);
static const GUID CLSID_SystemDeviceEnum = DSHOW_OWN_GUID(0x50);
static const GUID CLSID_FilterGraph = DSHOW_OWN_GUID(0x51);
static const GUID CLSID_CaptureGraphBuilder2 = DSHOW_OWN_GUID(0x52);
static const GUID CLSID_MemoryAllocator = DSHOW_OWN_GUID(0x53);
static const GUID CLSID_VideoInputDeviceCategory = DSHOW_OWN_GUID(0x60);
static const GUID CLSID_AudioInputDeviceCategory = DSHOW_OWN_GUID(0x61);
static const GUID KSCATEGORY_CROSSBAR = DSHOW_OWN_GUID(0x62);
static const GUID KSCATEGORY_ENCODER = DSHOW_OWN_GUID(0x63);
static const GUID KSCATEGORY_CAPTURE = DSHOW_OWN_GUID(0x64);
static const GUID CLSID_DSoundRender = DSHOW_OWN_GUID(0x70);
static const GUID CLSID_AudioRender = DSHOW_OWN_GUID(0x71);
/* FindInterface: search only the filters upstream of the one given. */
static const GUID LOOK_UPSTREAM_ONLY = DSHOW_OWN_GUID(0x72);
static const GUID MEDIASUBTYPE_MPEG2_TRANSPORT = DSHOW_OWN_GUID(0x73);
/* The MPEG-2 demultiplexer's class id is the platform's own. */
static const GUID CLSID_MPEG2Demultiplexer = {
    0xAFB6C280, 0x2C41, 0x11D3, {0x8A, 0x60, 0x00, 0x00, 0xF8, 0x1E, 0x0E, 0x4A}};

/* AMPROPSETID_Pin's property: the pin's category, a GUID. */
#define AMPROPERTY_PIN_CATEGORY 0u
/* What IKsPropertySet::QuerySupported reports: the property can be read. */
#define KSPROPERTY_SUPPORT_GET 1u

#define AM_FILTER_MISC_FLAGS_IS_RENDERER 0x1u
#define AM_FILTER_MISC_FLAGS_IS_SOURCE 0x2u

enum dshow_iid : IID {
	IID_IPersist = 0x300,
	IID_IMediaFilter,
	IID_IBaseFilter,
	IID_IPin,
	IID_IMemInputPin,
	IID_IEnumPins,
	IID_IEnumMediaTypes,
	IID_IEnumFilters,
	IID_IFilterGraph,
	IID_ICaptureGraphBuilder2,
	IID_IMediaControl,
	IID_IMediaSample,
	IID_IMemAllocator,
	IID_IAMFilterMiscFlags,
	IID_IAMStreamConfig,
	IID_IKsPropertySet,
	IID_IKsPin,
	IID_ICreateDevEnum,
	IID_IEnumMoniker,
	IID_IMoniker,
	IID_IPropertyBag,
	IID_IReferenceClock,
	IID_IAMCrossbar,
	IID_IMpeg2Demultiplexer,
	IID_IMPEG2PIDMap,
	IID_IAMCameraControl,
	IID_IAMBufferNegotiation,
	IID_ISpecifyPropertyPages,
};

/* IAMCameraControl properties (the one the capture library reads). */
#define CameraControl_Roll 2

/* What a demultiplexer output pin delivers for a mapped packet id. */
enum MEDIA_SAMPLE_CONTENT {
	MEDIA_TRANSPORT_PACKET = 0,
	MEDIA_ELEMENTARY_STREAM = 1,
	MEDIA_MPEG2_PSI = 2,
	MEDIA_TRANSPORT_PAYLOAD = 3,
};

/* ---------------------------------------------------------------------------------------
 * Records. */

struct RECT {
	LONG left, top, right, bottom;
};
struct SIZE {
	LONG cx, cy;
};

struct BITMAPINFOHEADER {
	DWORD biSize;
	LONG biWidth;
	LONG biHeight; /* negative: rows top-down */
	WORD biPlanes;
	WORD biBitCount;
	DWORD biCompression; /* a FourCC, or 0 for RGB */
	DWORD biSizeImage;
	LONG biXPelsPerMeter;
	LONG biYPelsPerMeter;
	DWORD biClrUsed;
	DWORD biClrImportant;
};

/* FORMAT_VideoInfo block (88 bytes). */
struct VIDEOINFOHEADER {
	RECT rcSource;
	RECT rcTarget;
	DWORD dwBitRate;
	DWORD dwBitErrorRate;
	REFERENCE_TIME AvgTimePerFrame;
	BITMAPINFOHEADER bmiHeader;
};

/* FORMAT_VideoInfo2 block. */
struct VIDEOINFOHEADER2 {
	RECT rcSource;
	RECT rcTarget;
	DWORD dwBitRate;
	DWORD dwBitErrorRate;
	REFERENCE_TIME AvgTimePerFrame;
	DWORD dwInterlaceFlags;
	DWORD dwCopyProtectFlags;
	DWORD dwPictAspectRatioX;
	DWORD dwPictAspectRatioY;
	DWORD dwControlFlags;
	DWORD dwReserved2;
	BITMAPINFOHEADER bmiHeader;
};

/* A media type: major type, subtype and a format block of cbFormat bytes (task memory). */
struct AM_MEDIA_TYPE {
	GUID majortype;
	GUID subtype;
	BOOL bFixedSizeSamples;
	BOOL bTemporalCompression;
	ULONG lSampleSize;
	GUID formattype;
	IUnknown *pUnk;
	ULONG cbFormat;
	BYTE *pbFormat;
};

/* One capability range of a video pin (128 bytes: the capture library's own source pin
 * fills the cropping, scaling and bit-rate fields too). */
struct VIDEO_STREAM_CONFIG_CAPS {
	GUID guid;
	ULONG VideoStandard;
	SIZE InputSize;
	SIZE MinCroppingSize;
	SIZE MaxCroppingSize;
	int CropGranularityX;
	int CropGranularityY;
	int CropAlignX;
	int CropAlignY;
	SIZE MinOutputSize;
	SIZE MaxOutputSize;
	int OutputGranularityX;
	int OutputGranularityY;
	int StretchTapsX;
	int StretchTapsY;
	int ShrinkTapsX;
	int ShrinkTapsY;
	REFERENCE_TIME MinFrameInterval;
	REFERENCE_TIME MaxFrameInterval;
	LONG MinBitsPerSecond;
	LONG MaxBitsPerSecond;
};

/* One capability range of an audio pin. */
struct AUDIO_STREAM_CONFIG_CAPS {
	GUID guid;
	ULONG MinimumChannels;
	ULONG MaximumChannels;
	ULONG ChannelsGranularity;
	ULONG MinimumBitsPerSample;
	ULONG MaximumBitsPerSample;
	ULONG BitsPerSampleGranularity;
	ULONG MinimumSampleFrequency;
	ULONG MaximumSampleFrequency;
	ULONG SampleFrequencyGranularity;
};

/* A pin's medium: how hardware pins are wired between filters. */
struct KSPIN_MEDIUM {
	GUID Set;
	ULONG Id;
	ULONG Flags;
};
/* Header of a counted list; Count items follow it, Size is the whole block. */
struct KSMULTIPLE_ITEM {
	ULONG Size;
	ULONG Count;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
typedef LONG OAFilterState;

struct IBaseFilter;
struct IFilterGraph;
struct IPin;

#define MAX_FILTER_NAME 128
#define MAX_PIN_NAME 128

struct FILTER_INFO {
	wchar_t achName[MAX_FILTER_NAME];
	IFilterGraph *pGraph; /* one reference, or null */
};
struct PIN_INFO {
	IBaseFilter *pFilter; /* one reference */
	PIN_DIRECTION dir;
	wchar_t achName[MAX_PIN_NAME];
};

struct ALLOCATOR_PROPERTIES {
	LONG cBuffers;
	LONG cbBuffer;
	LONG cbAlign;
	LONG cbPrefix;
};

/* Property-bag values: empty, 32-bit integer or string. */
typedef wchar_t *BSTR;
typedef uint16_t VARTYPE;
#define VT_EMPTY 0
#define VT_I4 3
#define VT_BSTR 8
struct VARIANT {
	VARTYPE vt;
	union {
		LONG lVal;
		BSTR bstrVal;
	};
};

/* ---------------------------------------------------------------------------------------
 * Interfaces. */

struct IReferenceClock : IUnknown {
};
struct IBindCtx;
struct IErrorLog;

struct IPersist : IUnknown {
	virtual HRESULT GetClassID(CLSID *id) = 0;
};

struct IMediaFilter : IPersist {
	virtual HRESULT Stop() = 0;
	virtual HRESULT Pause() = 0;
	virtual HRESULT Run(REFERENCE_TIME start) = 0;
	virtual HRESULT GetState(DWORD timeout_ms, FILTER_STATE *state) = 0;
	virtual HRESULT SetSyncSource(IReferenceClock *clock) = 0;
	virtual HRESULT GetSyncSource(IReferenceClock **clock) = 0;
};

struct IEnumPins;
struct IEnumMediaTypes;

struct IBaseFilter : IMediaFilter {
	virtual HRESULT EnumPins(IEnumPins **out) = 0;
	virtual HRESULT FindPin(const wchar_t *id, IPin **out) = 0;
	virtual HRESULT QueryFilterInfo(FILTER_INFO *info) = 0;
	/* graph null: the filter leaves its graph. */
	virtual HRESULT JoinFilterGraph(IFilterGraph *graph, const wchar_t *name) = 0;
	/* *info: task memory.  Scripted devices answer with their device path. */
	virtual HRESULT QueryVendorInfo(wchar_t **info) = 0;
};

struct IPin : IUnknown {
	/* Output pins: connect to receiver, with type when given, else with a type both accept. */
	virtual HRESULT Connect(IPin *receiver, const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT Disconnect() = 0;
	virtual HRESULT ConnectedTo(IPin **out) = 0;
	virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT QueryPinInfo(PIN_INFO *info) = 0;
	virtual HRESULT QueryDirection(PIN_DIRECTION *dir) = 0;
	/* *id: task memory. */
	virtual HRESULT QueryId(wchar_t **id) = 0;
	virtual HRESULT QueryAccept(const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT EnumMediaTypes(IEnumMediaTypes **out) = 0;
	virtual HRESULT QueryInternalConnections(IPin **pins, ULONG *count) = 0;
	virtual HRESULT EndOfStream() = 0;
	virtual HRESULT BeginFlush() = 0;
	virtual HRESULT EndFlush() = 0;
	virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IMediaSample : IUnknown {
	virtual HRESULT GetPointer(BYTE **data) = 0;
	virtual LONG GetSize() = 0;
	/* S_OK with both times, VFW_S_NO_STOP_TIME (stop = start + 1), or
	 * VFW_E_SAMPLE_TIME_NOT_SET for an untimed sample. */
	virtual HRESULT GetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) = 0;
	/* Null start: the sample becomes untimed. */
	virtual HRESULT SetTime(REFERENCE_TIME *start, REFERENCE_TIME *stop) = 0;
	virtual HRESULT IsSyncPoint() = 0;
	virtual HRESULT SetSyncPoint(BOOL sync) = 0;
	virtual HRESULT IsPreroll() = 0;
	virtual HRESULT SetPreroll(BOOL preroll) = 0;
	virtual LONG GetActualDataLength() = 0;
	virtual HRESULT SetActualDataLength(LONG length) = 0;
	/* S_OK with a new task-memory type when the type changed with this sample, else
	 * S_FALSE and null. */
	virtual HRESULT GetMediaType(AM_MEDIA_TYPE **type) = 0;
	virtual HRESULT SetMediaType(const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT IsDiscontinuity() = 0;
	virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
	virtual HRESULT GetMediaTime(int64_t *start, int64_t *stop) = 0;
	virtual HRESULT SetMediaTime(int64_t *start, int64_t *stop) = 0;
};

struct IMemAllocator : IUnknown {
	virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES *request,
				      ALLOCATOR_PROPERTIES *actual) = 0;
	virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES *props) = 0;
	virtual HRESULT Commit() = 0;
	/* Wakes waiting GetBuffer calls, which then fail. */
	virtual HRESULT Decommit() = 0;
	/* Waits for a free buffer; VFW_E_NOT_COMMITTED when decommitted. */
	virtual HRESULT GetBuffer(IMediaSample **sample, REFERENCE_TIME *start,
				  REFERENCE_TIME *stop, DWORD flags) = 0;
	virtual HRESULT ReleaseBuffer(IMediaSample *sample) = 0;
};

struct IMemInputPin : IUnknown {
	virtual HRESULT GetAllocator(IMemAllocator **out) = 0;
	virtual HRESULT NotifyAllocator(IMemAllocator *allocator, BOOL read_only) = 0;
	virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES *props) = 0;
	virtual HRESULT Receive(IMediaSample *sample) = 0;
	virtual HRESULT ReceiveMultiple(IMediaSample **samples, LONG count, LONG *processed) = 0;
	virtual HRESULT ReceiveCanBlock() = 0;
};

struct IEnumPins : IUnknown {
	virtual HRESULT Next(ULONG count, IPin **pins, ULONG *fetched) = 0;
	virtual HRESULT Skip(ULONG count) = 0;
	virtual HRESULT Reset() = 0;
	virtual HRESULT Clone(IEnumPins **out) = 0;
};

struct IEnumMediaTypes : IUnknown {
	/* Each type: task memory, freed with the capture library's media-type helpers. */
	virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) = 0;
	virtual HRESULT Skip(ULONG count) = 0;
	virtual HRESULT Reset() = 0;
	virtual HRESULT Clone(IEnumMediaTypes **out) = 0;
};

struct IEnumFilters : IUnknown {
	virtual HRESULT Next(ULONG count, IBaseFilter **filters, ULONG *fetched) = 0;
	virtual HRESULT Skip(ULONG count) = 0;
	virtual HRESULT Reset() = 0;
	virtual HRESULT Clone(IEnumFilters **out) = 0;
};

struct IFilterGraph : IUnknown {
	/* The graph keeps a reference and tells the filter (JoinFilterGraph). */
	virtual HRESULT AddFilter(IBaseFilter *filter, const wchar_t *name) = 0;
	/* Disconnects the filter's pins, tells it, drops the reference. */
	virtual HRESULT RemoveFilter(IBaseFilter *filter) = 0;
	virtual HRESULT EnumFilters(IEnumFilters **out) = 0;
	virtual HRESULT FindFilterByName(const wchar_t *name, IBaseFilter **out) = 0;
	/* out->Connect(in, type): the pins' own Connect and ReceiveConnection. */
	virtual HRESULT ConnectDirect(IPin *out, IPin *in, const AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT Reconnect(IPin *pin) = 0;
	virtual HRESULT Disconnect(IPin *pin) = 0;
	virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IMediaControl : IUnknown {
	/* Pauses then runs every filter; device pins start streaming. */
	virtual HRESULT Run() = 0;
	virtual HRESULT Pause() = 0;
	/* Stops every filter; returns after every streaming thread has ended. */
	virtual HRESULT Stop() = 0;
	virtual HRESULT GetState(LONG timeout_ms, OAFilterState *state) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
	virtual HRESULT SetFiltergraph(IFilterGraph *graph) = 0;
	virtual HRESULT GetFiltergraph(IFilterGraph **graph) = 0;
	/* From filter, an interface of it or of its pins (category and type narrow the pins). */
	virtual HRESULT FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
				      REFIID iid, void **out) = 0;
	/* Connects source's pin of category and type straight to sink's first free input. */
	virtual HRESULT RenderStream(const GUID *category, const GUID *type, IUnknown *source,
				     IBaseFilter *intermediate, IBaseFilter *sink) = 0;
};

struct IAMFilterMiscFlags : IUnknown {
	virtual ULONG GetMiscFlags() = 0;
};

struct IAMStreamConfig : IUnknown {
	virtual HRESULT SetFormat(AM_MEDIA_TYPE *type) = 0;
	/* *type: task memory. */
	virtual HRESULT GetFormat(AM_MEDIA_TYPE **type) = 0;
	/* Count of capabilities and the size of one capability block. */
	virtual HRESULT GetNumberOfCapabilities(int *count, int *size) = 0;
	/* *type: task memory; caps: a block of the reported size. S_FALSE past the end. */
	virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE **type, BYTE *caps) = 0;
};

struct IKsPropertySet : IUnknown {
	virtual HRESULT Set(REFGUID set, DWORD id, void *instance, DWORD instance_size, void *data,
			    DWORD data_size) = 0;
	virtual HRESULT Get(REFGUID set, DWORD id, void *instance, DWORD instance_size, void *data,
			    DWORD data_size, DWORD *returned) = 0;
	virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD *support) = 0;
};

struct IKsPin : IUnknown {
	/* *mediums: task memory, a KSMULTIPLE_ITEM followed by its KSPIN_MEDIUMs. */
	virtual HRESULT KsQueryMediums(KSMULTIPLE_ITEM **mediums) = 0;
};

struct IPropertyBag : IUnknown {
	/* "FriendlyName", "DevicePath" (VT_BSTR), "WaveInId" (VT_I4); E_FAIL when absent. */
	virtual HRESULT Read(const wchar_t *name, VARIANT *value, IErrorLog *log) = 0;
	virtual HRESULT Write(const wchar_t *name, VARIANT *value) = 0;
};

struct IMoniker : IUnknown {
	/* IID_IBaseFilter: the device filter. */
	virtual HRESULT BindToObject(IBindCtx *ctx, IMoniker *left, REFIID iid, void **out) = 0;
	/* IID_IPropertyBag: the device's properties. */
	virtual HRESULT BindToStorage(IBindCtx *ctx, IMoniker *left, REFIID iid, void **out) = 0;
};

struct IEnumMoniker : IUnknown {
	virtual HRESULT Next(ULONG count, IMoniker **monikers, ULONG *fetched) = 0;
	virtual HRESULT Skip(ULONG count) = 0;
	virtual HRESULT Reset() = 0;
	virtual HRESULT Clone(IEnumMoniker **out) = 0;
};

struct ICreateDevEnum : IUnknown {
	/* S_FALSE and null for a category without devices. */
	virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker **out,
					      DWORD flags) = 0;
};

/* The routing switch of an analog front end (tuner, composite, S-video in front of a
 * capture filter). */
struct IAMCrossbar : IUnknown {
	virtual HRESULT get_PinCounts(LONG *outputs, LONG *inputs) = 0;
};

/* The MPEG-2 demultiplexer's own output pins, made on request. */
struct IMpeg2Demultiplexer : IUnknown {
	/* A new output pin called name delivering type; one reference in *pin. */
	virtual HRESULT CreateOutputPin(AM_MEDIA_TYPE *type, const wchar_t *name, IPin **pin) = 0;
	virtual HRESULT SetOutputPinMediaType(const wchar_t *name, AM_MEDIA_TYPE *type) = 0;
	virtual HRESULT DeleteOutputPin(const wchar_t *name) = 0;
};

/* Which transport-stream packet ids a demultiplexer output pin delivers. */
struct IMPEG2PIDMap : IUnknown {
	virtual HRESULT MapPID(ULONG count, ULONG *pids, MEDIA_SAMPLE_CONTENT content) = 0;
	virtual HRESULT UnmapPID(ULONG count, ULONG *pids) = 0;
};

struct IAMCameraControl : IUnknown {
	virtual HRESULT GetRange(LONG property, LONG *min, LONG *max, LONG *step, LONG *def,
				 LONG *flags) = 0;
	virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
	virtual HRESULT Get(LONG property, LONG *value, LONG *flags) = 0;
};

/* An output pin's allocator wishes (-1: no preference). */
struct IAMBufferNegotiation : IUnknown {
	virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES *props) = 0;
	virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES *props) = 0;
};

/* A counted list of GUIDs in task memory. */
struct CAUUID {
	ULONG cElems;
	GUID *pElems;
};

struct ISpecifyPropertyPages : IUnknown {
	/* pages->pElems: task memory. */
	virtual HRESULT GetPages(CAUUID *pages) = 0;
};

/* ---------------------------------------------------------------------------------------
 * Functions. */

typedef struct dshow_devinfo_list *HDEVINFO;
typedef DWORD DEVINST;
typedef void *HWND;
typedef uintptr_t DWORD_PTR;
typedef struct dshow_wave_in *HWAVEIN;
typedef UINT MMRESULT;
typedef DWORD CONFIGRET;

struct SP_DEVINFO_DATA {
	DWORD cbSize;
	GUID ClassGuid;
	DEVINST DevInst;
	uintptr_t Reserved;
};

#define INVALID_HANDLE_VALUE_DEVINFO ((HDEVINFO)(intptr_t)-1)
#define CR_SUCCESS 0x00u
#define CR_NO_SUCH_DEVNODE 0x0Du
#define CR_BUFFER_SMALL 0x1Au
#define MMSYSERR_NOERROR 0u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALPARAM 11u
#define DRV_QUERYDEVICEINTERFACE 0x80Cu
#define DRV_QUERYDEVICEINTERFACESIZE 0x80Du

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

#define CLSCTX_INPROC_SERVER 0x1u
#define COINIT_MULTITHREADED 0x0u

#ifdef __cplusplus
extern "C" {
#endif

/* Objects by class id: the filter graph, the capture graph builder, the system device
 * enumerator, the memory allocator and any class a script gives a device.  outer must be
 * null.  REGDB_E_CLASSNOTREG for other classes. */
DSHOW_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
				   void **out);
/* Recorded per thread (dshow_script_co_initialized); nothing else to set up here. */
DSHOW_API HRESULT CoInitialize(void *reserved);
DSHOW_API HRESULT CoInitializeEx(void *reserved, DWORD flags);
DSHOW_API void CoUninitialize(void);
/* Null when the size is 0 or memory (or an injected failure) says no. */
DSHOW_API void *CoTaskMemAlloc(size_t size);
DSHOW_API void CoTaskMemFree(void *ptr);

DSHOW_API BSTR SysAllocString(const wchar_t *text);
DSHOW_API void SysFreeString(BSTR text);
DSHOW_API void VariantInit(VARIANT *value);
DSHOW_API HRESULT VariantClear(VARIANT *value);

/* The stand-in's own text for a result code (ending in a line break) when it knows one,
 * else 0 and nothing written.  With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is a
 * wchar_t ** that receives memory to free with LocalFree; otherwise size characters are
 * available.  Returns the characters written, without the terminator. */
DSHOW_API DWORD FormatMessageW(DWORD flags, const void *source, DWORD code, DWORD language,
			       wchar_t *buffer, DWORD size, void *arguments);
DSHOW_API void *LocalFree(void *ptr);

/* The scripted device tree (instance id and parent of each device). */
DSHOW_API HDEVINFO SetupDiCreateDeviceInfoList(const GUID *class_guid, HWND parent);
DSHOW_API BOOL SetupDiOpenDeviceInfoW(HDEVINFO list, const wchar_t *instance_id, HWND parent,
				      DWORD flags, SP_DEVINFO_DATA *data);
DSHOW_API BOOL SetupDiDeleteDeviceInfo(HDEVINFO list, SP_DEVINFO_DATA *data);
DSHOW_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO list);
DSHOW_API CONFIGRET CM_Get_Parent(DEVINST *parent, DEVINST node, ULONG flags);
/* length in characters, terminator included. */
DSHOW_API CONFIGRET CM_Get_Device_IDW(DEVINST node, wchar_t *buffer, ULONG length, ULONG flags);

/* DRV_QUERYDEVICEINTERFACE: param1 a wide buffer, param2 its size in bytes; the wave
 * input device is its scripted id cast to the handle. */
/* Shows the property pages of the objects (modal).  The stand-in shows nothing: it records
 * the call (dshow_script::property_frames) and returns S_OK. */
DSHOW_API HRESULT OleCreatePropertyFrame(HWND parent, UINT x, UINT y, const wchar_t *caption,
					 ULONG objects, IUnknown **object_list, ULONG pages,
					 GUID *page_list, DWORD locale, DWORD reserved,
					 void *reserved2);

DSHOW_API MMRESULT waveInMessage(HWAVEIN device, UINT message, DWORD_PTR param1, DWORD_PTR param2);

#ifdef __cplusplus
}
#endif
