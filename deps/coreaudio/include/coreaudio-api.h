/* The audio converter interface the CoreAudio AAC encoder binds at run time: stream
 * descriptions, value ranges, buffer lists, the format ids and status codes it knows, the
 * property ids (our own numbering, see deps/coreaudio/README.md) and the nine function
 * types.  Written for this project; the stand-in in this folder implements it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t OSStatus;
typedef struct ca_converter *AudioConverterRef;

#define CA_FOURCC(a, b, c, d) \
	((uint32_t)(a) << 24 | (uint32_t)(b) << 16 | (uint32_t)(c) << 8 | (uint32_t)(d))

/* Format ids. */
#define kAudioFormatLinearPCM CA_FOURCC('l', 'p', 'c', 'm')
#define kAudioFormatMPEG4AAC CA_FOURCC('a', 'a', 'c', ' ')
#define kAudioFormatMPEG4AAC_HE CA_FOURCC('a', 'a', 'c', 'h')
#define kAudioFormatMPEG4AAC_HE_V2 CA_FOURCC('a', 'a', 'c', 'p')

/* Linear PCM flags. */
#define kAudioFormatFlagIsFloat (1u << 0)
#define kAudioFormatFlagIsPacked (1u << 3)

/* Status codes. */
#define kAudio_UnimplementedError (-4)
#define kAudio_FileNotFoundError (-43)
#define kAudio_FilePermissionError (-54)
#define kAudio_TooManyFilesOpenError (-42)
#define kAudio_BadFilePathError ((OSStatus)CA_FOURCC('!', 'p', 't', 'h'))
#define kAudio_ParamError (-50)
#define kAudio_MemFullError (-108)
#define kAudioConverterErr_FormatNotSupported ((OSStatus)CA_FOURCC('f', 'm', 't', '?'))
#define kAudioConverterErr_OperationNotSupported ((OSStatus)CA_FOURCC('o', 'p', '?', '?'))
#define kAudioConverterErr_PropertyNotSupported ((OSStatus)CA_FOURCC('p', 'r', 'o', 'p'))
#define kAudioConverterErr_InvalidInputSize ((OSStatus)CA_FOURCC('i', 'n', 's', 'z'))
#define kAudioConverterErr_InvalidOutputSize ((OSStatus)CA_FOURCC('o', 't', 's', 'z'))
#define kAudioConverterErr_UnspecifiedError ((OSStatus)CA_FOURCC('w', 'h', 'a', 't'))
#define kAudioConverterErr_BadPropertySizeError ((OSStatus)CA_FOURCC('!', 's', 'i', 'z'))
#define kAudioConverterErr_RequiresPacketDescriptionsError ((OSStatus)CA_FOURCC('!', 'p', 'k', 'd'))
#define kAudioConverterErr_InputSampleRateOutOfRange ((OSStatus)CA_FOURCC('!', 'i', 's', 'r'))
#define kAudioConverterErr_OutputSampleRateOutOfRange ((OSStatus)CA_FOURCC('!', 'o', 's', 'r'))

/* Property ids: this interface's own numbering (the stand-in's README lists them). */
#define kAudioFormatProperty_FormatInfo CA_FOURCC('f', 'i', 'n', 'f')
#define kAudioFormatProperty_AvailableEncodeSampleRates CA_FOURCC('e', 'r', 'a', 't')
#define kAudioCodecPropertyBitRateControlMode CA_FOURCC('b', 'r', 'c', 'm')
#define kAudioConverterApplicableEncodeBitRates CA_FOURCC('a', 'e', 'b', 'r')
#define kAudioConverterCodecQuality CA_FOURCC('c', 'q', 'l', 't')
#define kAudioConverterEncodeBitRate CA_FOURCC('b', 'r', 't', 'e')
#define kAudioConverterCurrentInputStreamDescription CA_FOURCC('c', 'i', 's', 'd')
#define kAudioConverterCurrentOutputStreamDescription CA_FOURCC('c', 'o', 's', 'd')
#define kAudioConverterInputChannelLayout CA_FOURCC('i', 'c', 'h', 'l')
#define kAudioConverterOutputChannelLayout CA_FOURCC('o', 'c', 'h', 'l')
#define kAudioConverterChannelMap CA_FOURCC('c', 'h', 'm', 'p')
#define kAudioConverterPropertyMaximumOutputPacketSize CA_FOURCC('x', 'o', 'p', 's')
#define kAudioConverterCompressionMagicCookie CA_FOURCC('k', 'm', 'g', 'c')

/* Bitrate control modes. */
#define kAudioCodecBitRateControlMode_Constant 0u

/* The highest codec quality. */
#define kAudioConverterQuality_Max 0x7F

typedef struct AudioStreamBasicDescription {
	double mSampleRate;
	uint32_t mFormatID;
	uint32_t mFormatFlags;
	uint32_t mBytesPerPacket;
	uint32_t mFramesPerPacket;
	uint32_t mBytesPerFrame;
	uint32_t mChannelsPerFrame;
	uint32_t mBitsPerChannel;
	uint32_t mReserved;
} AudioStreamBasicDescription;

typedef struct AudioValueRange {
	double mMinimum;
	double mMaximum;
} AudioValueRange;

typedef struct AudioBuffer {
	uint32_t mNumberChannels;
	uint32_t mDataByteSize;
	void *mData;
} AudioBuffer;

typedef struct AudioBufferList {
	uint32_t mNumberBuffers;
	AudioBuffer mBuffers[1];
} AudioBufferList;

typedef struct AudioStreamPacketDescription {
	int64_t mStartOffset;
	uint32_t mVariableFramesInPacket;
	uint32_t mDataByteSize;
} AudioStreamPacketDescription;

/* A channel layout without channel descriptions. */
typedef struct AudioChannelLayout {
	uint32_t mChannelLayoutTag;
	uint32_t mChannelBitmap;
	uint32_t mNumberChannelDescriptions;
} AudioChannelLayout;

/* Supplies input for a conversion: sets *packets and data (and may return 0 packets with a
 * non-zero status to say that no input is ready yet). */
typedef OSStatus (*AudioConverterComplexInputDataProc)(AudioConverterRef converter,
							uint32_t *packets, AudioBufferList *data,
							AudioStreamPacketDescription **descriptions,
							void *user_data);

typedef OSStatus (*AudioConverterNew_t)(const AudioStreamBasicDescription *in,
					const AudioStreamBasicDescription *out,
					AudioConverterRef *converter);
typedef OSStatus (*AudioConverterDispose_t)(AudioConverterRef converter);
typedef OSStatus (*AudioConverterReset_t)(AudioConverterRef converter);
typedef OSStatus (*AudioConverterGetProperty_t)(AudioConverterRef converter, uint32_t id,
						uint32_t *size, void *data);
typedef OSStatus (*AudioConverterGetPropertyInfo_t)(AudioConverterRef converter, uint32_t id,
						    uint32_t *size, uint8_t *writable);
typedef OSStatus (*AudioConverterSetProperty_t)(AudioConverterRef converter, uint32_t id,
						uint32_t size, const void *data);
typedef OSStatus (*AudioConverterFillComplexBuffer_t)(
	AudioConverterRef converter, AudioConverterComplexInputDataProc input, void *user_data,
	uint32_t *packets, AudioBufferList *output, AudioStreamPacketDescription *descriptions);
typedef OSStatus (*AudioFormatGetProperty_t)(uint32_t id, uint32_t specifier_size,
					     const void *specifier, uint32_t *size, void *data);
typedef OSStatus (*AudioFormatGetPropertyInfo_t)(uint32_t id, uint32_t specifier_size,
						 const void *specifier, uint32_t *size);

/* Test controls exported by the stand-in (not part of the real library). */
/* Replaces TAVI_COREAUDIO_FAIL (null goes back to the environment). */
typedef void (*coreaudio_standin_set_fail_t)(const char *script);
/* The last channel map set on any converter, and the layout tags set (input, output);
 * returns the map's length. */
typedef int (*coreaudio_standin_last_channel_map_t)(int32_t *map, int max, uint32_t *in_tag,
						    uint32_t *out_tag);

#ifdef __cplusplus
}
#endif
