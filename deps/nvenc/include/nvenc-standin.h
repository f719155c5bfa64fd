/* Stand-in for NVIDIA's encode interface (NVENC) on Linux: the structures, GUIDs,
 * capability ids, status values and the function list that the direct texture encoder
 * calls, in this stand-in's own shapes and numbers.  It is not NVENC and drives no GPU:
 * sessions open on a device of the Direct3D 11 stand-in, registered NV12 textures are read
 * from that stand-in's memory and pictures are encoded with x264 on the stand-in's own
 * thread, which signals each buffer's completion event (a core os_event_t) when done.
 *
 * The test API at the end scripts the highest API version, the capabilities and the
 * status any call answers, and reads back what the sessions were given. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "util/c99defs.h"

/* API versions as major x 16 + minor. */
#define NVENCAPI_VERSION_11_1 ((11u << 4) | 1u)
/* Version values of the structures and of the function list: the API version in the low
 * bits and a structure number above it, so that a structure of another API is refused. */
#define NVENC_STANDIN_STRUCT_VERSION(n) (NVENCAPI_VERSION_11_1 | ((uint32_t)(n) << 16))
#define NV_ENCODE_API_FUNCTION_LIST_VER NVENC_STANDIN_STRUCT_VERSION(2)
#define NV_ENC_CAPS_PARAM_VER NVENC_STANDIN_STRUCT_VERSION(1)
#define NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER NVENC_STANDIN_STRUCT_VERSION(1)
#define NV_ENC_PRESET_CONFIG_VER NVENC_STANDIN_STRUCT_VERSION(4)
#define NV_ENC_CONFIG_VER NVENC_STANDIN_STRUCT_VERSION(7)
#define NV_ENC_INITIALIZE_PARAMS_VER NVENC_STANDIN_STRUCT_VERSION(5)
#define NV_ENC_RECONFIGURE_PARAMS_VER NVENC_STANDIN_STRUCT_VERSION(1)
#define NV_ENC_CREATE_BITSTREAM_BUFFER_VER NVENC_STANDIN_STRUCT_VERSION(1)
#define NV_ENC_EVENT_PARAMS_VER NVENC_STANDIN_STRUCT_VERSION(1)
#define NV_ENC_REGISTER_RESOURCE_VER NVENC_STANDIN_STRUCT_VERSION(3)
#define NV_ENC_MAP_INPUT_RESOURCE_VER NVENC_STANDIN_STRUCT_VERSION(4)
#define NV_ENC_PIC_PARAMS_VER NVENC_STANDIN_STRUCT_VERSION(4)
#define NV_ENC_LOCK_BITSTREAM_VER NVENC_STANDIN_STRUCT_VERSION(1)

/* Status values: the names the encoder knows; their numbers are the stand-in's. */
enum NVENCSTATUS : int {
	NV_ENC_SUCCESS = 0,
	NV_ENC_ERR_UNSUPPORTED_DEVICE = 2,
	NV_ENC_ERR_INVALID_PARAM = 8,
	NV_ENC_ERR_INVALID_CALL = 9,
	NV_ENC_ERR_OUT_OF_MEMORY = 10,
	NV_ENC_ERR_INVALID_VERSION = 15,
	NV_ENC_ERR_NEED_MORE_INPUT = 17,
	NV_ENC_ERR_EVENT_NOT_REGISTERD = 19,
	NV_ENC_ERR_GENERIC = 20,
};

struct NV_ENC_GUID {
	uint32_t Data1;
	uint16_t Data2, Data3;
	uint8_t Data4[8];
};

/* The stand-in's GUIDs: one family, told apart by the first word. */
#define NVENC_STANDIN_GUID(n) {0x7A5E0000u | (n), 0x7A1E, 0x0001, {'n', 'v', 'e', 'n', 'c', 's', 'i', 0}}
static const NV_ENC_GUID NV_ENC_CODEC_H264_GUID = NVENC_STANDIN_GUID(0x01);
static const NV_ENC_GUID NV_ENC_PRESET_DEFAULT_GUID = NVENC_STANDIN_GUID(0x10);
static const NV_ENC_GUID NV_ENC_PRESET_HP_GUID = NVENC_STANDIN_GUID(0x11);
static const NV_ENC_GUID NV_ENC_PRESET_HQ_GUID = NVENC_STANDIN_GUID(0x12);
static const NV_ENC_GUID NV_ENC_PRESET_LOW_LATENCY_DEFAULT_GUID = NVENC_STANDIN_GUID(0x13);
static const NV_ENC_GUID NV_ENC_PRESET_LOW_LATENCY_HQ_GUID = NVENC_STANDIN_GUID(0x14);
static const NV_ENC_GUID NV_ENC_PRESET_LOW_LATENCY_HP_GUID = NVENC_STANDIN_GUID(0x15);
static const NV_ENC_GUID NV_ENC_PRESET_LOSSLESS_DEFAULT_GUID = NVENC_STANDIN_GUID(0x16);
static const NV_ENC_GUID NV_ENC_PRESET_LOSSLESS_HP_GUID = NVENC_STANDIN_GUID(0x17);
static const NV_ENC_GUID NV_ENC_H264_PROFILE_BASELINE_GUID = NVENC_STANDIN_GUID(0x20);
static const NV_ENC_GUID NV_ENC_H264_PROFILE_MAIN_GUID = NVENC_STANDIN_GUID(0x21);
static const NV_ENC_GUID NV_ENC_H264_PROFILE_HIGH_GUID = NVENC_STANDIN_GUID(0x22);
static const NV_ENC_GUID NV_ENC_H264_PROFILE_HIGH_444_GUID = NVENC_STANDIN_GUID(0x23);

static inline bool nvenc_guid_equal(const NV_ENC_GUID &a, const NV_ENC_GUID &b)
{
	return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

enum NV_ENC_CAPS : uint32_t {
	NV_ENC_CAPS_SUPPORT_LOSSLESS_ENCODE = 1,
	NV_ENC_CAPS_SUPPORT_LOOKAHEAD,
	NV_ENC_CAPS_SUPPORT_TEMPORAL_AQ,
	NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE,
};

enum NV_ENC_DEVICE_TYPE : uint32_t { NV_ENC_DEVICE_TYPE_DIRECTX = 0 };
enum NV_ENC_INPUT_RESOURCE_TYPE : uint32_t { NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX = 0 };
enum NV_ENC_BUFFER_FORMAT : uint32_t { NV_ENC_BUFFER_FORMAT_NV12 = 1 };
enum NV_ENC_PIC_STRUCT : uint32_t { NV_ENC_PIC_STRUCT_FRAME = 1 };
#define NV_ENC_PIC_FLAG_EOS 0x8u
enum NV_ENC_PIC_TYPE : uint32_t {
	NV_ENC_PIC_TYPE_P = 0,
	NV_ENC_PIC_TYPE_B = 1,
	NV_ENC_PIC_TYPE_I = 2,
	NV_ENC_PIC_TYPE_IDR = 3,
};
enum NV_ENC_PARAMS_RC_MODE : uint32_t {
	NV_ENC_PARAMS_RC_CONSTQP = 0x0,
	NV_ENC_PARAMS_RC_VBR = 0x1,
	NV_ENC_PARAMS_RC_CBR = 0x2,
	NV_ENC_PARAMS_RC_CBR_LOWDELAY_HQ = 0x8,
	NV_ENC_PARAMS_RC_CBR_HQ = 0x10,
	NV_ENC_PARAMS_RC_VBR_HQ = 0x20,
};
#define NVENC_INFINITE_GOPLENGTH 0xFFFFFFFFu

struct NV_ENC_QP {
	uint32_t qpInterP, qpInterB, qpIntra;
};

struct NV_ENC_RC_PARAMS {
	NV_ENC_PARAMS_RC_MODE rateControlMode;
	NV_ENC_QP constQP;
	uint32_t averageBitRate, maxBitRate, vbvBufferSize;
	uint32_t enableAQ, enableTemporalAQ, aqStrength;
	uint32_t enableLookahead, lookaheadDepth, disableIadapt, disableBadapt;
};

struct NV_ENC_CONFIG_H264_VUI_PARAMETERS {
	uint32_t videoSignalTypePresentFlag, videoFullRangeFlag;
	uint32_t colourDescriptionPresentFlag, colourPrimaries, transferCharacteristics,
	    colourMatrix;
};

struct NV_ENC_CONFIG_H264 {
	uint32_t repeatSPSPPS, disableSPSPPS, outputAUD;
	uint32_t outputBufferingPeriodSEI, outputPictureTimingSEI;
	uint32_t sliceMode, sliceModeData;
	uint32_t useBFramesAsRef, qpPrimeYZeroTransformBypassFlag;
	uint32_t idrPeriod;
	NV_ENC_CONFIG_H264_VUI_PARAMETERS h264VUIParameters;
};

struct NV_ENC_CONFIG {
	uint32_t version;
	NV_ENC_GUID profileGUID;
	uint32_t gopLength;
	int32_t frameIntervalP;
	NV_ENC_RC_PARAMS rcParams;
	struct {
		NV_ENC_CONFIG_H264 h264Config;
	} encodeCodecConfig;
};

struct NV_ENC_PRESET_CONFIG {
	uint32_t version;
	NV_ENC_CONFIG presetCfg;
};

struct NV_ENC_INITIALIZE_PARAMS {
	uint32_t version;
	NV_ENC_GUID encodeGUID, presetGUID;
	uint32_t encodeWidth, encodeHeight, darWidth, darHeight;
	uint32_t frameRateNum, frameRateDen;
	uint32_t enableEncodeAsync, enablePTD;
	NV_ENC_CONFIG *encodeConfig;
};

struct NV_ENC_RECONFIGURE_PARAMS {
	uint32_t version;
	NV_ENC_INITIALIZE_PARAMS reInitEncodeParams;
	uint32_t resetEncoder, forceIDR;
};

struct NV_ENC_CAPS_PARAM {
	uint32_t version;
	NV_ENC_CAPS capsToQuery;
};

struct NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS {
	uint32_t version;
	NV_ENC_DEVICE_TYPE deviceType;
	void *device; /* an ID3D11Device of the Direct3D 11 stand-in */
	uint32_t apiVersion;
};

typedef void *NV_ENC_OUTPUT_PTR;
typedef void *NV_ENC_INPUT_PTR;
typedef void *NV_ENC_REGISTERED_PTR;

struct NV_ENC_CREATE_BITSTREAM_BUFFER {
	uint32_t version;
	NV_ENC_OUTPUT_PTR bitstreamBuffer;
};

struct NV_ENC_EVENT_PARAMS {
	uint32_t version;
	void *completionEvent; /* an os_event_t */
};

struct NV_ENC_REGISTER_RESOURCE {
	uint32_t version;
	NV_ENC_INPUT_RESOURCE_TYPE resourceType;
	uint32_t width, height, pitch;
	void *resourceToRegister; /* an ID3D11Texture2D */
	NV_ENC_REGISTERED_PTR registeredResource;
	NV_ENC_BUFFER_FORMAT bufferFormat;
};

struct NV_ENC_MAP_INPUT_RESOURCE {
	uint32_t version;
	NV_ENC_REGISTERED_PTR registeredResource;
	NV_ENC_INPUT_PTR mappedResource;
	NV_ENC_BUFFER_FORMAT mappedBufferFmt;
};

struct NV_ENC_PIC_PARAMS {
	uint32_t version;
	uint32_t inputWidth, inputHeight;
	NV_ENC_INPUT_PTR inputBuffer;
	NV_ENC_OUTPUT_PTR outputBitstream;
	void *completionEvent;
	NV_ENC_BUFFER_FORMAT bufferFmt;
	NV_ENC_PIC_STRUCT pictureStruct;
	uint64_t inputTimeStamp;
	uint32_t encodePicFlags;
};

struct NV_ENC_LOCK_BITSTREAM {
	uint32_t version;
	uint32_t doNotWait;
	NV_ENC_OUTPUT_PTR outputBitstream;
	void *bitstreamBufferPtr;
	uint32_t bitstreamSizeInBytes;
	uint64_t outputTimeStamp;
	NV_ENC_PIC_TYPE pictureType;
};

struct NV_ENCODE_API_FUNCTION_LIST {
	uint32_t version;
	NVENCSTATUS (*nvEncOpenEncodeSessionEx)(NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS *params,
						void **encoder);
	NVENCSTATUS (*nvEncGetEncodeCaps)(void *encoder, NV_ENC_GUID codec,
					  NV_ENC_CAPS_PARAM *param, int *value);
	NVENCSTATUS (*nvEncGetEncodePresetConfig)(void *encoder, NV_ENC_GUID codec,
						  NV_ENC_GUID preset,
						  NV_ENC_PRESET_CONFIG *config);
	NVENCSTATUS (*nvEncInitializeEncoder)(void *encoder, NV_ENC_INITIALIZE_PARAMS *params);
	NVENCSTATUS (*nvEncCreateBitstreamBuffer)(void *encoder,
						  NV_ENC_CREATE_BITSTREAM_BUFFER *params);
	NVENCSTATUS (*nvEncDestroyBitstreamBuffer)(void *encoder, NV_ENC_OUTPUT_PTR buffer);
	NVENCSTATUS (*nvEncRegisterAsyncEvent)(void *encoder, NV_ENC_EVENT_PARAMS *params);
	NVENCSTATUS (*nvEncUnregisterAsyncEvent)(void *encoder, NV_ENC_EVENT_PARAMS *params);
	NVENCSTATUS (*nvEncRegisterResource)(void *encoder, NV_ENC_REGISTER_RESOURCE *params);
	NVENCSTATUS (*nvEncUnregisterResource)(void *encoder, NV_ENC_REGISTERED_PTR resource);
	NVENCSTATUS (*nvEncMapInputResource)(void *encoder, NV_ENC_MAP_INPUT_RESOURCE *params);
	NVENCSTATUS (*nvEncUnmapInputResource)(void *encoder, NV_ENC_INPUT_PTR mapped);
	NVENCSTATUS (*nvEncEncodePicture)(void *encoder, NV_ENC_PIC_PARAMS *params);
	NVENCSTATUS (*nvEncLockBitstream)(void *encoder, NV_ENC_LOCK_BITSTREAM *params);
	NVENCSTATUS (*nvEncUnlockBitstream)(void *encoder, NV_ENC_OUTPUT_PTR buffer);
	NVENCSTATUS (*nvEncReconfigureEncoder)(void *encoder, NV_ENC_RECONFIGURE_PARAMS *params);
	NVENCSTATUS (*nvEncDestroyEncoder)(void *encoder);
};

typedef NVENCSTATUS (*PNVENCODEAPIGETMAXSUPPORTEDVERSION)(uint32_t *version);
typedef NVENCSTATUS (*PNVENCODEAPICREATEINSTANCE)(NV_ENCODE_API_FUNCTION_LIST *list);

/* The export that tells this runtime from any other: the encoder drives only runtimes
 * whose structures are these. */
#define NVENC_STANDIN_MARKER "nvenc_standin_marker"

ZUB_EXTERN_C_BEGIN

EXPORT NVENCSTATUS NvEncodeAPIGetMaxSupportedVersion(uint32_t *version);
EXPORT NVENCSTATUS NvEncodeAPICreateInstance(NV_ENCODE_API_FUNCTION_LIST *list);
EXPORT int nvenc_standin_marker(void);

/* ---------------------------------------------------------------------------------------
 * Test API. */

/* What NvEncodeAPIGetMaxSupportedVersion reports (default NVENCAPI_VERSION_11_1). */
EXPORT void nvenc_standin_set_max_version(uint32_t version);
/* The capabilities that every session reports; by default all are on. */
struct nvenc_standin_caps {
	bool lossless, lookahead, temporal_aq, dyn_bitrate;
};
EXPORT void nvenc_standin_set_caps(const struct nvenc_standin_caps *caps);
/* The named call ("NvEncodeAPICreateInstance", "NvEncodeAPIGetMaxSupportedVersion",
 * "nvEncOpenEncodeSessionEx", ...) answers status every time (nth 0) or at its nth call
 * from now (1 the next).  One rule per name. */
EXPORT void nvenc_standin_fail(const char *call, int status, int nth);
/* Forgets rules, caps, the version and the record. */
EXPORT void nvenc_standin_reset(void);

/* What the sessions were given, for tests to read back. */
struct nvenc_standin_record {
	int sessions_opened, sessions_destroyed;
	int pictures, end_of_stream;
	int reconfigures, forced_idr;
	int registered, unregistered;
	int buffers, events;
	NV_ENC_INITIALIZE_PARAMS init; /* the last initialisation */
	NV_ENC_CONFIG config;          /* its configuration */
	NV_ENC_RECONFIGURE_PARAMS reconfigure;
	NV_ENC_CONFIG reconfigure_config;
	uint32_t session_api_version;
};
EXPORT void nvenc_standin_get_record(struct nvenc_standin_record *record);

ZUB_EXTERN_C_END
