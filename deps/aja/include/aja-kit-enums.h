/* The kit's enumerations: devices, channels, modes, connectors, video and frame-buffer
 * formats, standards, frame rates, registers and card states.  Values that the plug-in's
 * settings store are fixed; the others are this stand-in's own (README.md lists them). */
#pragma once

#include <cstdint>

typedef uint32_t ULWord;

enum NTV2DeviceID : uint32_t {
	DEVICE_ID_KONA1 = 0x10244800,
	DEVICE_ID_KONALHI = 0x10266400,
	DEVICE_ID_KONALHEPLUS = 0x10352300,
	DEVICE_ID_KONAHDMI = 0x10767400,
	DEVICE_ID_KONA3G = 0x10294700,
	DEVICE_ID_IOXT = 0x10378800,
	DEVICE_ID_IO4K = 0x10478300,
	DEVICE_ID_IO4KUFC = 0x10478350,
	DEVICE_ID_IO4KPLUS = 0x10710800,
	DEVICE_ID_KONA4 = 0x10518400,
	DEVICE_ID_KONA4UFC = 0x10518450,
	DEVICE_ID_KONA5 = 0x10798400,
	DEVICE_ID_KONA5_8KMK = 0x10798402,
	DEVICE_ID_KONA5_8K = 0x10798403,
	DEVICE_ID_KONA5_2X4K = 0x10798404,
	DEVICE_ID_IOX3 = 0x10920400, /* 278005248 */
	DEVICE_ID_TTAP_PRO = 0x10879000,
	DEVICE_ID_CORVIDHBR = 0x10668200,
	DEVICE_ID_NOTFOUND = 0xFFFFFFFF,
};

enum NTV2Channel : uint32_t {
	NTV2_CHANNEL1 = 0,
	NTV2_CHANNEL2,
	NTV2_CHANNEL3,
	NTV2_CHANNEL4,
	NTV2_CHANNEL5,
	NTV2_CHANNEL6,
	NTV2_CHANNEL7,
	NTV2_CHANNEL8,
	NTV2_MAX_NUM_CHANNELS,
	NTV2_CHANNEL_INVALID = NTV2_MAX_NUM_CHANNELS,
};

enum NTV2Mode : uint32_t { NTV2_MODE_DISPLAY = 0, NTV2_MODE_CAPTURE = 1, NTV2_MODE_INVALID = 2 };

enum NTV2InputSource : uint32_t {
	NTV2_INPUTSOURCE_ANALOG1 = 0,
	NTV2_INPUTSOURCE_HDMI1 = 1,
	NTV2_INPUTSOURCE_HDMI2 = 2,
	NTV2_INPUTSOURCE_HDMI3 = 3,
	NTV2_INPUTSOURCE_HDMI4 = 4,
	NTV2_INPUTSOURCE_SDI1 = 5,
	NTV2_INPUTSOURCE_SDI2,
	NTV2_INPUTSOURCE_SDI3,
	NTV2_INPUTSOURCE_SDI4,
	NTV2_INPUTSOURCE_SDI5,
	NTV2_INPUTSOURCE_SDI6,
	NTV2_INPUTSOURCE_SDI7,
	NTV2_INPUTSOURCE_SDI8,
	NTV2_INPUTSOURCE_INVALID = 13,
};

enum NTV2OutputDestination : uint32_t {
	NTV2_OUTPUTDESTINATION_ANALOG = 0,
	NTV2_OUTPUTDESTINATION_HDMI = 1,
	NTV2_OUTPUTDESTINATION_SDI1 = 2,
	NTV2_OUTPUTDESTINATION_SDI2,
	NTV2_OUTPUTDESTINATION_SDI3,
	NTV2_OUTPUTDESTINATION_SDI4,
	NTV2_OUTPUTDESTINATION_SDI5,
	NTV2_OUTPUTDESTINATION_SDI6,
	NTV2_OUTPUTDESTINATION_SDI7,
	NTV2_OUTPUTDESTINATION_SDI8,
	NTV2_OUTPUTDESTINATION_INVALID = 10,
};

/* Kit video formats: plain values 0 to 414; aja-kit-formats.cpp holds the table of the
 * defined ones with their names, standards, rates and geometry. */
enum NTV2VideoFormat : uint32_t {
	NTV2_FORMAT_UNKNOWN = 0,
	NTV2_FORMAT_1080i_5000 = 1,
	NTV2_FORMAT_1080i_5994 = 2,
	NTV2_FORMAT_1080i_6000 = 3,
	NTV2_FORMAT_720p_5994 = 4,
	NTV2_FORMAT_720p_6000 = 5,
	NTV2_FORMAT_1080p_5000_B = 18,
	NTV2_FORMAT_1080p_5994_B = 19,
	NTV2_FORMAT_1080p_6000_B = 20,
	NTV2_FORMAT_1080p_5000_A = 23,
	NTV2_FORMAT_1080p_5994_A = 24,
	NTV2_FORMAT_1080p_6000_A = 25,
	NTV2_FORMAT_525_5994 = 32,
	NTV2_FORMAT_625_5000 = 33,
	NTV2_FORMAT_END = 415,
};

enum NTV2FrameBufferFormat : uint32_t {
	NTV2_FBF_10BIT_YCBCR = 0,
	NTV2_FBF_8BIT_YCBCR = 1,
	NTV2_FBF_ARGB = 2,
	NTV2_FBF_RGBA = 3,
	NTV2_FBF_10BIT_RGB = 4,
	NTV2_FBF_8BIT_YCBCR_YUY2 = 5,
	NTV2_FBF_ABGR = 6,
	NTV2_FBF_10BIT_DPX = 7,
	NTV2_FBF_10BIT_YCBCR_DPX = 8,
	NTV2_FBF_24BIT_RGB = 12,
	NTV2_FBF_24BIT_BGR = 13,
	NTV2_FBF_10BIT_DPX_LE = 15,
	NTV2_FBF_48BIT_RGB = 16,
	NTV2_FBF_12BIT_RGB_PACKED = 17,
	NTV2_FBF_10BIT_RGB_PACKED = 20,
	NTV2_FBF_10BIT_ARGB = 21,
	NTV2_FBF_16BIT_ARGB = 22,
	NTV2_FBF_10BIT_RAW_RGB = 24,
	NTV2_FBF_INVALID = 32,
};

enum NTV2Standard : uint32_t {
	NTV2_STANDARD_1080 = 0,
	NTV2_STANDARD_720,
	NTV2_STANDARD_525,
	NTV2_STANDARD_625,
	NTV2_STANDARD_1080p,
	NTV2_STANDARD_2K,
	NTV2_STANDARD_2Kx1080p,
	NTV2_STANDARD_2Kx1080i,
	NTV2_STANDARD_3840x2160p,
	NTV2_STANDARD_4096x2160p,
	NTV2_STANDARD_3840HFR,
	NTV2_STANDARD_4096HFR,
	NTV2_STANDARD_7680,
	NTV2_STANDARD_8192,
	NTV2_STANDARD_3840i,
	NTV2_STANDARD_4096i,
	NTV2_STANDARD_INVALID,
};

enum NTV2FrameRate : uint32_t {
	NTV2_FRAMERATE_UNKNOWN = 0,
	NTV2_FRAMERATE_6000,
	NTV2_FRAMERATE_5994,
	NTV2_FRAMERATE_3000,
	NTV2_FRAMERATE_2997,
	NTV2_FRAMERATE_2500,
	NTV2_FRAMERATE_2400,
	NTV2_FRAMERATE_2398,
	NTV2_FRAMERATE_5000,
	NTV2_FRAMERATE_4800,
	NTV2_FRAMERATE_4795,
	NTV2_FRAMERATE_12000,
	NTV2_FRAMERATE_11988,
	NTV2_FRAMERATE_1500,
	NTV2_FRAMERATE_1498,
	NTV2_NUM_FRAMERATES,
};

enum NTV2ReferenceSource : uint32_t {
	NTV2_REFERENCE_EXTERNAL = 0,
	NTV2_REFERENCE_INPUT1,
	NTV2_REFERENCE_INPUT2,
	NTV2_REFERENCE_FREERUN,
};

enum NTV2AudioSystem : uint32_t {
	NTV2_AUDIOSYSTEM_1 = 0,
	NTV2_AUDIOSYSTEM_2,
	NTV2_AUDIOSYSTEM_3,
	NTV2_AUDIOSYSTEM_4,
	NTV2_AUDIOSYSTEM_5,
	NTV2_AUDIOSYSTEM_6,
	NTV2_AUDIOSYSTEM_7,
	NTV2_AUDIOSYSTEM_8,
	NTV2_AUDIOSYSTEM_INVALID,
};

enum NTV2AudioChannelPair : uint32_t { NTV2_AudioChannel1_2 = 0, NTV2_AudioChannel3_4 };

/* Where an audio system takes its input from. */
enum NTV2AudioSource : uint32_t {
	NTV2_AUDIO_EMBEDDED = 0,
	NTV2_AUDIO_AES,
	NTV2_AUDIO_ANALOG,
	NTV2_AUDIO_HDMI,
	NTV2_AUDIO_SOURCE_INVALID,
};
/* Which SDI connector's embedded audio (counted from 0). */
enum NTV2EmbeddedAudioInput : uint32_t {
	NTV2_EMBEDDED_AUDIO_INPUT_VIDEO_1 = 0,
	NTV2_EMBEDDED_AUDIO_INPUT_INVALID = 8,
};
enum NTV2AudioRate : uint32_t { NTV2_AUDIO_48K = 0, NTV2_AUDIO_96K, NTV2_AUDIO_192K };
enum NTV2AudioBufferSize : uint32_t { NTV2_AUDIO_BUFFER_STANDARD = 0, NTV2_AUDIO_BUFFER_BIG };
enum NTV2AudioFormat : uint32_t { NTV2_AUDIO_FORMAT_LPCM = 0, NTV2_AUDIO_FORMAT_DOLBY };
/* Groups of four channels of an audio system (AES outputs) and of eight (HDMI). */
enum NTV2Audio4ChannelSelect : uint32_t {
	NTV2_AudioChannel1_4 = 0,
	NTV2_AudioChannel5_8,
	NTV2_AudioChannel9_12,
	NTV2_AudioChannel13_16
};
enum NTV2Audio8ChannelSelect : uint32_t { NTV2_AudioChannel1_8 = 0 };
enum NTV2HDMIColorSpace : uint32_t { NTV2_HDMIColorSpaceYCbCr = 0, NTV2_HDMIColorSpaceRGB = 1 };

/* The inputs of the audio mixer (models that have one). */
enum NTV2AudioMixerInput : uint32_t {
	NTV2_AudioMixerInputMain = 0,
	NTV2_AudioMixerInputAux1,
	NTV2_AudioMixerInputAux2,
};
/* How many audio channels the HDMI output carries. */
enum NTV2HDMIAudioChannels : uint32_t { NTV2_HDMIAudio2Channels = 0, NTV2_HDMIAudio8Channels = 1 };

enum NTV2AudioLoopBack : uint32_t { NTV2_AUDIO_LOOPBACK_OFF = 0, NTV2_AUDIO_LOOPBACK_ON = 1 };

enum NTV2EveryFrameTaskMode : uint32_t {
	NTV2_DISABLE_TASKS = 0,
	NTV2_STANDARD_TASKS = 1,
	NTV2_OEM_TASKS = 2,
};

enum NTV2AutoCirculateState : uint32_t {
	NTV2_AUTOCIRCULATE_DISABLED = 0,
	NTV2_AUTOCIRCULATE_INIT,
	NTV2_AUTOCIRCULATE_STARTING,
	NTV2_AUTOCIRCULATE_PAUSED,
	NTV2_AUTOCIRCULATE_STOPPING,
	NTV2_AUTOCIRCULATE_RUNNING,
	NTV2_AUTOCIRCULATE_STARTING_AT_TIME,
	NTV2_AUTOCIRCULATE_INVALID,
};

enum NTV2VANCMode : uint32_t {
	NTV2_VANCMODE_OFF = 0,
	NTV2_VANCMODE_TALL = 1,
	NTV2_VANCMODE_TALLER = 2,
	NTV2_VANCMODE_INVALID = 3,
};

enum NTV2RegisterWriteMode : uint32_t {
	NTV2_REGWRITE_SYNCTOFIELD = 0,
	NTV2_REGWRITE_SYNCTOFRAME = 1,
	NTV2_REGWRITE_IMMEDIATE = 2,
};

enum NTV2FieldID : uint32_t { NTV2_FIELD0 = 0, NTV2_FIELD1 = 1 };

enum NTV2TestPatternSelect : uint32_t {
	NTV2_TestPatt_ColorBars100 = 0,
	NTV2_TestPatt_Black = 8,
};

/* Card registers.  Per-channel and per-system registers are consecutive, so register n of a
 * family is the first one plus n. */
enum NTV2RegisterNumber : uint32_t {
	kRegGlobalControl = 0,
	kRegGlobalControl2 = 1,
	kRegRasterizerControl = 2,
	kRegHDMIOutControl = 3,
	kRegSDITransmitControl = 4, /* bit n: SDI connector n transmits */
	kRegMultiRasterControl = 5, /* the HDMI multi-view (models that have one) */
	kRegAudioMixerMainInput = 6, /* audio system bits 0-3, channel select bits 16-31 */
	kRegAudioMixerMainMute = 7,  /* ... 9 for the two auxiliary inputs: bit n mutes channel n+1 */
	kRegAudioMixerAux1Mute = 8,
	kRegAudioMixerAux2Mute = 9,
	kRegAudioMonitorSource = 10, /* system << 4 | channel pair */
	kRegHDMIOutAudioControl = 11, /* 8-channel flag, 8-channel source */
	kRegCh1Control = 16,        /* ... kRegCh8Control = 23 */
	kRegCh1InputFrame = 32,     /* ... 39 */
	kRegCh1OutputFrame = 48,
	kRegCh1VideoFormat = 64,
	kRegAud1Control = 80,
	kRegSDIOut1Control = 96,
	kRegSDIIn1Control = 112,
	kRegNumRegisters = 128,
	kRegAud1SourceSelect = 128, /* ... 135: audio source select of channel n */
	/* Virtual registers: driver state rather than hardware. */
	kVRegEveryFrameTaskFilter = 10000,
	kVRegApplicationCode = 10001,
	kVRegApplicationPID = 10002,
	kVRegAcquireReferenceCount = 10003,
	kVRegSuspendSystemAudio = 10004,
};

/* Register bits the card manager and routing touch. */
enum : uint32_t {
	kRegMaskMultiFormatMode = 1u << 16,     /* kRegGlobalControl2 */
	kRegMaskReferenceSource = 0xF,          /* kRegGlobalControl */
	kRegMaskChannelDisable = 1u << 7,       /* kRegChNControl */
	kRegMaskChannelMode = 1u << 0,          /* kRegChNControl: set for capture */
	kRegMaskFrameBufferFormat = 0x3Fu << 8, /* kRegChNControl */
	kRegMaskVANCMode = 0x3u << 4,           /* kRegChNControl */
	kRegMask4KSquares = 1u << 16,           /* kRegChNControl: 4K square division */
	kRegMaskQuadQuad = 1u << 17,            /* kRegChNControl: 8K square division */
	kRegMaskTsiFrame = 1u << 18,            /* kRegChNControl: two-sample interleave */
	kRegMaskHDMIV2Mode = 0x3,               /* kRegRasterizerControl */
	kRegMaskAudioLoopBack = 1u << 3,        /* kRegAudNControl */
	kRegMaskSDIOut6G = 1u << 16,            /* kRegSDIOutNControl */
	kRegMaskSDIOut12G = 1u << 17,
	kRegMaskSDIOutRGBLevelAConvert = 1u << 22,
	kRegMaskSDIOutLevelAtoB = 1u << 23,
	kRegMaskSDIOut3G = 1u << 24,
	kRegMaskSDIOut3Gb = 1u << 25,
	kRegMaskSDIInLevelBtoA = 1u << 0, /* kRegSDIInNControl */
	kRegMaskSDIIn3GbPresent = 1u << 1,
	kRegMaskHDMIOutAudioSource = 0xFF, /* kRegHDMIOutControl: system << 4 | pair */
	kRegMaskMultiRasterBypass = 1u << 0, /* kRegMultiRasterControl: set while multi-view is off */
	kRegMaskAudioMixerSystem = 0xF,      /* kRegAudioMixerMainInput */
	kRegMaskAudioMixerChannels = 0xFFFFu << 16,
	kRegMaskAudioMonitorSource = 0xFF,   /* kRegAudioMonitorSource: system << 4 | pair */
	kRegMaskHDMIOutAudio8Channels = 1u << 0, /* kRegHDMIOutAudioControl */
	kRegMaskHDMIOutAudio8Source = 0xF0u,     /* kRegHDMIOutAudioControl: system << 4 */
};
