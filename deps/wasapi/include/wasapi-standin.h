/* Stand-in for the Windows audio endpoint interfaces on Linux: device enumeration and
 * default-device notifications, shared-mode audio clients with capture and render
 * clients, event handles with multi-event waits, the real-time work queue and the
 * multimedia thread class calls.  It is not Windows: the PulseAudio back end captures
 * from PulseAudio sources and sink monitors and plays to sinks; the scripted back end
 * (wasapi-script.h) feeds tests with packets, device losses and default changes.
 *
 * Objects are reference counted: every out pointer carries one reference that the
 * caller drops with Release.  Texts that the Windows interfaces pass wide stay wide
 * (wchar_t) here.  All functions may be called from any thread. */
#pragma once

#include "com-basics.h"
#include "util/c99defs.h"

#include <stdint.h>
#include <wchar.h>

#define E_NOTFOUND ((HRESULT)0x80070490)
#define AUDCLNT_E_NOT_INITIALIZED ((HRESULT)0x88890001)
#define AUDCLNT_E_ALREADY_INITIALIZED ((HRESULT)0x88890002)
#define AUDCLNT_E_DEVICE_INVALIDATED ((HRESULT)0x88890004)
#define AUDCLNT_E_NOT_STOPPED ((HRESULT)0x88890005)
#define AUDCLNT_E_BUFFER_TOO_LARGE ((HRESULT)0x88890006)
#define AUDCLNT_E_OUT_OF_ORDER ((HRESULT)0x88890007)
#define AUDCLNT_E_EVENTHANDLE_NOT_SET ((HRESULT)0x88890014)

#define AUDCLNT_SHAREMODE_SHARED 0
#define AUDCLNT_STREAMFLAGS_LOOPBACK 0x00020000u
#define AUDCLNT_STREAMFLAGS_EVENTCALLBACK 0x00040000u
#define AUDCLNT_BUFFERFLAGS_SILENT 0x2u
#define DEVICE_STATE_ACTIVE 0x1u
#define CLSCTX_ALL 0x17u
#define STGM_READ 0u

#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

/* ---------------------------------------------------------------------------------------
 * Event handles: manual or automatic reset, unnamed. */

typedef struct wasapi_event *HANDLE;

#define WASAPI_WAIT_TIMEOUT 258u
#define WASAPI_INFINITE 0xFFFFFFFFu

ZUB_EXTERN_C_BEGIN
/* A new event; null only when memory runs out.  Close with wasapi_event_close. */
EXPORT HANDLE wasapi_event_create(bool manual_reset, bool initial);
/* Cancels waiting work items on the event, then frees it; null ignored. */
EXPORT void wasapi_event_close(HANDLE event);
EXPORT void wasapi_event_set(HANDLE event);
EXPORT void wasapi_event_reset(HANDLE event);
/* True when the event is set (an automatic event is then cleared), without waiting. */
EXPORT bool wasapi_event_try(HANDLE event);
/* Waits until one of count events is set or timeout_ms passed (WASAPI_INFINITE: no
 * limit).  Returns the index of the first set event (clearing it when automatic) or
 * WASAPI_WAIT_TIMEOUT. */
EXPORT DWORD wasapi_wait_any(const HANDLE *events, DWORD count, DWORD timeout_ms);

/* Frees memory the interfaces hand out (ids, mix formats). */
EXPORT void wasapi_mem_free(void *ptr);

/* COM apartment calls: nothing to set up here; they succeed and log nothing. */
EXPORT HRESULT wasapi_co_initialize_mta(void);
EXPORT void wasapi_co_uninitialize(void);

/* The multimedia thread class: logged once per thread, no scheduling change. */
EXPORT void *wasapi_av_set_mm_thread_characteristics(const wchar_t *task, DWORD *index);
EXPORT bool wasapi_av_revert_mm_thread_characteristics(void *handle);
ZUB_EXTERN_C_END

/* ---------------------------------------------------------------------------------------
 * Interfaces. */

enum wasapi_iid : IID {
	IID_IMMNotificationClient = 0x100,
	IID_IAudioClient,
	IID_IAudioCaptureClient,
	IID_IAudioRenderClient,
	IID_IRtwqAsyncCallback,
};

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

#pragma pack(push, 1)
struct WAVEFORMATEXTENSIBLE {
	WAVEFORMATEX Format;
	uint16_t wValidBitsPerSample;
	uint32_t dwChannelMask;
	uint32_t SubFormat; /* WAVE_FORMAT_IEEE_FLOAT */
};
#pragma pack(pop)

enum PROPERTYKEY { PKEY_Device_FriendlyName };
#define VT_EMPTY 0
#define VT_LPWSTR 31
struct PROPVARIANT {
	uint16_t vt;
	wchar_t *pwszVal;
};
ZUB_EXTERN_C_BEGIN
EXPORT void PropVariantInit(PROPVARIANT *pv);
EXPORT void PropVariantClear(PROPVARIANT *pv);
ZUB_EXTERN_C_END

struct IPropertyStore : IUnknown {
	/* VT_LPWSTR for the friendly name (clear with PropVariantClear). */
	virtual HRESULT GetValue(PROPERTYKEY key, PROPVARIANT *value) = 0;
};

struct IMMDevice : IUnknown {
	/* IID_IAudioClient only. */
	virtual HRESULT Activate(REFIID iid, DWORD cls_context, void *params, void **out) = 0;
	virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore **out) = 0;
	/* *id: wasapi_mem_free. */
	virtual HRESULT GetId(wchar_t **id) = 0;
	virtual HRESULT GetState(DWORD *state) = 0;
};

struct IMMDeviceCollection : IUnknown {
	virtual HRESULT GetCount(UINT *count) = 0;
	virtual HRESULT Item(UINT index, IMMDevice **out) = 0;
};

/* Implemented by the caller; called on a thread of the stand-in (PulseAudio) or on the
 * thread that scripts the change (scripted). */
struct IMMNotificationClient : IUnknown {
	virtual HRESULT OnDeviceStateChanged(const wchar_t *id, DWORD state) = 0;
	virtual HRESULT OnDeviceAdded(const wchar_t *id) = 0;
	virtual HRESULT OnDeviceRemoved(const wchar_t *id) = 0;
	virtual HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, const wchar_t *id) = 0;
	virtual HRESULT OnPropertyValueChanged(const wchar_t *id, PROPERTYKEY key) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
	virtual HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD state_mask,
					   IMMDeviceCollection **out) = 0;
	virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice **out) = 0;
	virtual HRESULT GetDevice(const wchar_t *id, IMMDevice **out) = 0;
	virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient *client) = 0;
	virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient *client) = 0;
};

struct IAudioClient : IUnknown {
	virtual HRESULT Initialize(int share_mode, DWORD flags, REFERENCE_TIME duration,
				   REFERENCE_TIME period, const WAVEFORMATEX *format,
				   const void *session) = 0;
	virtual HRESULT GetBufferSize(UINT32 *frames) = 0;
	virtual HRESULT GetCurrentPadding(UINT32 *frames) = 0;
	/* *format: a WAVEFORMATEXTENSIBLE of 32-bit float; wasapi_mem_free. */
	virtual HRESULT GetMixFormat(WAVEFORMATEX **format) = 0;
	virtual HRESULT Start() = 0;
	virtual HRESULT Stop() = 0;
	virtual HRESULT SetEventHandle(HANDLE event) = 0;
	/* IID_IAudioCaptureClient or IID_IAudioRenderClient. */
	virtual HRESULT GetService(REFIID iid, void **out) = 0;
};

struct IAudioCaptureClient : IUnknown {
	/* The oldest packet: interleaved float samples, frames, flags, device position and
	 * performance-counter position (100-ns units of the monotonic clock). */
	virtual HRESULT GetBuffer(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *device_pos,
				  UINT64 *qpc_pos) = 0;
	virtual HRESULT ReleaseBuffer(UINT32 frames) = 0;
	virtual HRESULT GetNextPacketSize(UINT32 *frames) = 0;
};

struct IAudioRenderClient : IUnknown {
	virtual HRESULT GetBuffer(UINT32 frames, BYTE **data) = 0;
	virtual HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
};

ZUB_EXTERN_C_BEGIN
/* The device enumerator (what creating MMDeviceEnumerator gives). */
EXPORT HRESULT wasapi_create_device_enumerator(IMMDeviceEnumerator **out);
ZUB_EXTERN_C_END

/* ---------------------------------------------------------------------------------------
 * Real-time work queue.  Its entry points are found by name in the loaded module, which
 * is present only after wasapi_rtwq_startup (what the main program does at start-up). */

typedef uint64_t RTWQWORKITEM_KEY;

struct IRtwqAsyncResult : IUnknown {
	virtual HRESULT GetState(IUnknown **state) = 0;
};

/* Implemented by the caller.  Invoke runs on a worker thread of the queue. */
struct IRtwqAsyncCallback : IUnknown {
	virtual HRESULT GetParameters(DWORD *flags, DWORD *queue) = 0;
	virtual HRESULT Invoke(IRtwqAsyncResult *result) = 0;
};

typedef HRESULT (*PFN_RtwqUnlockWorkQueue)(DWORD queue);
typedef HRESULT (*PFN_RtwqLockSharedWorkQueue)(const wchar_t *cls, LONG base_priority,
					       DWORD *task_id, DWORD *queue);
typedef HRESULT (*PFN_RtwqCreateAsyncResult)(IUnknown *object, IRtwqAsyncCallback *callback,
					     IUnknown *state, IRtwqAsyncResult **out);
typedef HRESULT (*PFN_RtwqPutWorkItem)(DWORD queue, LONG priority, IRtwqAsyncResult *result);
typedef HRESULT (*PFN_RtwqPutWaitingWorkItem)(HANDLE event, LONG priority, IRtwqAsyncResult *result,
					      RTWQWORKITEM_KEY *key);

ZUB_EXTERN_C_BEGIN
/* Loads and starts the work queue library (counted). */
EXPORT void wasapi_rtwq_startup(void);
EXPORT void wasapi_rtwq_shutdown(void);
/* A module already loaded in the process by file name ("RTWorkQ.dll"), or null; it is
 * never loaded here. */
EXPORT void *wasapi_get_loaded_module(const char *name);
/* An entry point of such a module by name, or null. */
EXPORT void *wasapi_get_proc_address(void *module, const char *name);
ZUB_EXTERN_C_END
