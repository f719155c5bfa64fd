/* Stand-in for the speech recognition platform on Linux: the object-token category of the
 * recognisers with its token search, the in-process recogniser, its recognition context
 * (event interest, notification through an event handle, event fetching), the dictation
 * grammar, recognition results and the audio input interfaces a caller implements.  It is
 * not a speech engine: it recognises no words.  An utterance (audio above a level followed
 * by 300 ms below it) is reported as a recognition carrying the next phrase of a script
 * (speech-script.h).
 *
 * Objects are reference counted (com-basics.h): every out pointer carries one reference
 * the caller drops with Release.  Event handles are those of the audio endpoint stand-in
 * (wasapi_event_*, waited on with wasapi_wait_any).  Texts stay wide where the platform's
 * interfaces are wide.  All functions may be called from any thread. */
#pragma once

#include "com-basics.h"
#include "wasapi-standin.h"

#include <stdint.h>
#include <wchar.h>

typedef int32_t BOOL;
typedef uint64_t ULONGLONG;
typedef uint32_t CLSID;
typedef CLSID REFCLSID;

#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009)
#define SPERR_NOT_FOUND ((HRESULT)0x8004503A)
#define SPERR_UNINITIALIZED ((HRESULT)0x80045001)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)

#define CLSCTX_INPROC_SERVER 0x1u

/* Class ids the stand-in creates. */
enum speech_clsid : CLSID {
	CLSID_SpObjectTokenCategory = 0x541,
	CLSID_SpInprocRecognizer = 0x542,
};

enum speech_iid : IID {
	IID_ISequentialStream = 0x500,
	IID_IStream,
	IID_ISpStreamFormat,
	IID_ISpAudio,
	IID_ISpObjectToken,
	IID_ISpObjectTokenCategory,
	IID_IEnumSpObjectTokens,
	IID_ISpRecognizer,
	IID_ISpRecoContext,
	IID_ISpRecoGrammar,
	IID_ISpRecoResult,
};

/* The one audio format id the recogniser asks for. */
#define SPDFID_WaveFormatEx ((uint32_t)0x5EF)
typedef uint32_t GUID_FORMAT;

#define SPCAT_RECOGNIZERS L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Recognizers"

/* Event ids and the interest mask of one id; the flag-check bits must be set in every
 * interest mask. */
#define SPEI_END_SR_STREAM 34
#define SPEI_RECOGNITION 38
#define SPFEI_FLAGCHECK ((1ULL << 30) | (1ULL << 33))
#define SPFEI(id) ((1ULL << (id)) | SPFEI_FLAGCHECK)

enum SPEVENTLPARAMTYPE {
	SPET_LPARAM_IS_UNDEFINED = 0,
	SPET_LPARAM_IS_TOKEN,
	SPET_LPARAM_IS_OBJECT,
	SPET_LPARAM_IS_POINTER,
	SPET_LPARAM_IS_STRING,
};

struct SPEVENT {
	uint16_t eEventId;
	uint16_t elParamType;
	ULONG ulStreamNum;
	ULONGLONG ullAudioStreamOffset;
	uintptr_t wParam;
	intptr_t lParam;
};

enum SPRECOSTATE { SPRST_INACTIVE = 0, SPRST_ACTIVE = 1 };
enum SPRULESTATE { SPRS_INACTIVE = 0, SPRS_ACTIVE = 1 };
enum SPLOADOPTIONS { SPLO_STATIC = 0, SPLO_DYNAMIC = 1 };
enum SPAUDIOSTATE { SPAS_CLOSED = 0, SPAS_STOP, SPAS_PAUSE, SPAS_RUN };
#define SP_GETWHOLEPHRASE 0xFFFFFFFFu

/* ---------------------------------------------------------------------------------------
 * The audio input a caller implements. */

struct STATSTG {
	wchar_t *pwcsName; /* task memory; null when the caller asked for no name */
	DWORD type;
	UINT64 cbSize;
	DWORD grfMode;
	DWORD grfLocksSupported;
	DWORD grfStateBits;
};

#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

struct SPAUDIOSTATUS {
	LONG cbFreeBuffSpace;
	ULONG cbNonBlockingIO;
	SPAUDIOSTATE State;
	UINT64 CurSeekPos;
	UINT64 CurDevicePos;
	DWORD dwAudioLevel;
	DWORD dwReserved2;
};

struct SPAUDIOBUFFERINFO {
	ULONG ulMsMinNotification;
	ULONG ulMsBufferSize;
	ULONG ulMsEventBias;
};

struct ISequentialStream : IUnknown {
	/* Up to n bytes into buffer; S_FALSE when fewer came. */
	virtual HRESULT Read(void *buffer, ULONG n, ULONG *read) = 0;
	virtual HRESULT Write(const void *buffer, ULONG n, ULONG *written) = 0;
};

struct IStream : ISequentialStream {
	virtual HRESULT Seek(int64_t move, DWORD origin, UINT64 *position) = 0;
	virtual HRESULT SetSize(UINT64 size) = 0;
	virtual HRESULT CopyTo(IStream *target, UINT64 n, UINT64 *read, UINT64 *written) = 0;
	virtual HRESULT Commit(DWORD flags) = 0;
	virtual HRESULT Revert() = 0;
	virtual HRESULT LockRegion(UINT64 offset, UINT64 n, DWORD type) = 0;
	virtual HRESULT UnlockRegion(UINT64 offset, UINT64 n, DWORD type) = 0;
	virtual HRESULT Stat(STATSTG *stat, DWORD flag) = 0;
	virtual HRESULT Clone(IStream **out) = 0;
};

struct ISpStreamFormat : IStream {
	/* *format: task memory (null for no wave format). */
	virtual HRESULT GetFormat(GUID_FORMAT *format_id, WAVEFORMATEX **format) = 0;
};

struct ISpAudio : ISpStreamFormat {
	virtual HRESULT SetState(SPAUDIOSTATE state, ULONGLONG reserved) = 0;
	virtual HRESULT SetFormat(GUID_FORMAT format_id, const WAVEFORMATEX *format) = 0;
	virtual HRESULT GetStatus(SPAUDIOSTATUS *status) = 0;
	virtual HRESULT SetBufferInfo(const SPAUDIOBUFFERINFO *info) = 0;
	virtual HRESULT GetBufferInfo(SPAUDIOBUFFERINFO *info) = 0;
	virtual HRESULT GetDefaultFormat(GUID_FORMAT *format_id, WAVEFORMATEX **format) = 0;
	virtual HANDLE EventHandle() = 0;
	virtual HRESULT GetVolumeLevel(ULONG *level) = 0;
	virtual HRESULT SetVolumeLevel(ULONG level) = 0;
	virtual HRESULT GetBufferNotifySize(ULONG *size) = 0;
	virtual HRESULT SetBufferNotifySize(ULONG size) = 0;
};

/* ---------------------------------------------------------------------------------------
 * Tokens. */

struct ISpObjectToken : IUnknown {
	/* *id: task memory. */
	virtual HRESULT GetId(wchar_t **id) = 0;
};

struct IEnumSpObjectTokens : IUnknown {
	/* Up to count tokens; S_FALSE when fewer were left. */
	virtual HRESULT Next(ULONG count, ISpObjectToken **tokens, ULONG *fetched) = 0;
};

struct ISpObjectTokenCategory : IUnknown {
	/* Only SPCAT_RECOGNIZERS names a category here: SPERR_NOT_FOUND otherwise. */
	virtual HRESULT SetId(const wchar_t *category_id, BOOL create) = 0;
	/* The tokens that carry every required attribute ("name=value" or "name", joined by
	 * ";"), those with more optional attributes first. */
	virtual HRESULT EnumTokens(const wchar_t *required, const wchar_t *optional,
				   IEnumSpObjectTokens **out) = 0;
};

/* ---------------------------------------------------------------------------------------
 * Recognition. */

struct ISpRecoResult : IUnknown {
	/* The phrase; *text: task memory. */
	virtual HRESULT GetText(ULONG start, ULONG count, BOOL replacements, wchar_t **text,
				BYTE *display_attributes) = 0;
};

struct ISpRecoGrammar : IUnknown {
	virtual HRESULT LoadDictation(const wchar_t *topic, SPLOADOPTIONS options) = 0;
	virtual HRESULT SetDictationState(SPRULESTATE state) = 0;
};

struct ISpRecoContext : IUnknown {
	/* Both masks need SPFEI_FLAGCHECK; E_INVALIDARG otherwise. */
	virtual HRESULT SetInterest(ULONGLONG interest, ULONGLONG queued) = 0;
	virtual HRESULT SetNotifyWin32Event() = 0;
	/* The automatic event set when an event of interest is queued; null before
	 * SetNotifyWin32Event.  Owned by the context. */
	virtual HANDLE GetNotifyEventHandle() = 0;
	virtual HRESULT CreateGrammar(ULONGLONG id, ISpRecoGrammar **out) = 0;
	/* Up to count queued events; S_FALSE when fewer were queued.  Clear each with
	 * SpClearEvent. */
	virtual HRESULT GetEvents(ULONG count, SPEVENT *events, ULONG *fetched) = 0;
};

struct ISpRecognizer : IUnknown {
	virtual HRESULT SetRecognizer(ISpObjectToken *token) = 0;
	/* Calls the input's SetFormat (16 kHz mono 16-bit PCM) and keeps a reference. */
	virtual HRESULT SetInput(IUnknown *input, BOOL allow_format_changes) = 0;
	virtual HRESULT CreateRecoContext(ISpRecoContext **out) = 0;
	/* Active with an input and an active dictation grammar: audio is read 100 ms at a
	 * time on a thread of the recogniser. */
	virtual HRESULT SetRecoState(SPRECOSTATE state) = 0;
};

ZUB_EXTERN_C_BEGIN
/* Creates CLSID_SpObjectTokenCategory or CLSID_SpInprocRecognizer. */
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, void **out);
void *CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void *ptr);
/* Frees an event's parameter according to its type and zeroes the event. */
void SpClearEvent(SPEVENT *event);
ZUB_EXTERN_C_END

#ifdef __cplusplus
/* The best token of a category (through the category's EnumTokens and Next): the first
 * that carries the required attributes, the optional ones deciding the order.
 * SPERR_NOT_FOUND when there is none. */
HRESULT SpFindBestToken(const wchar_t *category_id, const wchar_t *required,
			const wchar_t *optional, ISpObjectToken **token);
#endif
