/* Kit video-format, frame-buffer-format and name helpers: names in both interlaced styles,
 * standards, frame rates, geometry, quad and quarter sizes, and the short and long names of
 * channels, connectors, audio systems and devices. */
#pragma once

#include "aja-kit-enums.h"

#include <string>

#define AJA_KIT_EXPORT __attribute__((visibility("default")))

/* The format's name: field-rate style for interlaced formats ("1080i59.94") unless
 * useFrameRate asks for the frame-rate style ("1080i29.97"); "" for an undefined value. */
AJA_KIT_EXPORT std::string NTV2VideoFormatToString(NTV2VideoFormat format,
						   bool useFrameRate = false);
/* The kit's long identifier of a format ("NTV2_FORMAT_1080p_5994_A" style). */
AJA_KIT_EXPORT std::string NTV2VideoFormatToLongString(NTV2VideoFormat format);
AJA_KIT_EXPORT bool NTV2_IS_VALID_VIDEO_FORMAT(NTV2VideoFormat format);

AJA_KIT_EXPORT NTV2Standard GetNTV2StandardFromVideoFormat(NTV2VideoFormat format);
AJA_KIT_EXPORT NTV2FrameRate GetNTV2FrameRateFromVideoFormat(NTV2VideoFormat format);
/* Frames per second of a rate as numerator and denominator (60000/1001); 0/1 when unknown. */
AJA_KIT_EXPORT void GetFramesPerSecond(NTV2FrameRate rate, ULWord &num, ULWord &den);
/* True when two channels may run these rates at once in multi-format mode: both belong to
 * the same clock family (the 1000/1001 rates, the whole 24/30/60 rates, the 25/50 rates). */
AJA_KIT_EXPORT bool IsMultiFormatCompatible(NTV2FrameRate a, NTV2FrameRate b);
/* True for formats whose vertical interrupts come per field (interlaced and segmented). */
AJA_KIT_EXPORT bool NTV2VideoFormatIsFieldBased(NTV2VideoFormat format);
AJA_KIT_EXPORT bool NTV2_IS_3Gb_FORMAT(NTV2VideoFormat format);

AJA_KIT_EXPORT ULWord GetDisplayWidth(NTV2VideoFormat format);
AJA_KIT_EXPORT ULWord GetDisplayHeight(NTV2VideoFormat format);

/* The format of twice the width and height at the same rate, scan and level (square
 * division); the format itself when there is none. */
AJA_KIT_EXPORT NTV2VideoFormat GetQuadSizedVideoFormat(NTV2VideoFormat format);
/* The format of half the width and height at the same rate, scan and level; the format
 * itself when there is none. */
AJA_KIT_EXPORT NTV2VideoFormat GetQuarterSizedVideoFormat(NTV2VideoFormat format);

/* Bytes per row and the frame size of a format in a frame-buffer format; 0 for the
 * frame-buffer formats the stand-in does not lay out (only the 8-bit YCbCr and the 24- and
 * 32-bit RGB ones). */
AJA_KIT_EXPORT ULWord GetVideoRowBytes(NTV2VideoFormat format, NTV2FrameBufferFormat fbf);
AJA_KIT_EXPORT ULWord GetVideoWriteSize(NTV2VideoFormat format, NTV2FrameBufferFormat fbf);

/* The layout of a frame of a format: its single plane's pitch and size. */
class AJA_KIT_EXPORT NTV2FormatDescriptor
{
      public:
	NTV2FormatDescriptor(NTV2VideoFormat format, NTV2FrameBufferFormat fbf);
	bool IsValid() const { return bytesPerRow_ != 0; }
	ULWord GetRasterWidth() const { return width_; }
	ULWord GetRasterHeight() const { return height_; }
	ULWord GetBytesPerRow() const { return bytesPerRow_; }
	ULWord GetTotalBytes() const { return bytesPerRow_ * height_; }

      private:
	ULWord width_, height_, bytesPerRow_;
};

/* compact: "YUV-8", "BGR-8", ...; otherwise "NTV2_FBF_8BIT_YCBCR", ... */
AJA_KIT_EXPORT std::string NTV2FrameBufferFormatToString(NTV2FrameBufferFormat fbf,
							 bool compact = false);
/* compact: "Ch1"; otherwise "NTV2_CHANNEL1". */
AJA_KIT_EXPORT std::string NTV2ChannelToString(NTV2Channel channel, bool compact = false);
/* compact: "SDI1", "HDMI1", "Analog1"; otherwise "NTV2_INPUTSOURCE_SDI1". */
AJA_KIT_EXPORT std::string NTV2InputSourceToString(NTV2InputSource source, bool compact = false);
/* The audio system that takes an input's audio: SDI n and HDMI n the n-th, analog the
 * first; NTV2_AUDIOSYSTEM_INVALID for an invalid source. */
AJA_KIT_EXPORT NTV2AudioSystem NTV2InputSourceToAudioSystem(NTV2InputSource source);
/* compact: "SDI1", "HDMI", "Analog"; otherwise "NTV2_OUTPUTDESTINATION_SDI1". */
AJA_KIT_EXPORT std::string NTV2OutputDestinationToString(NTV2OutputDestination dest,
							 bool compact = false);
/* compact: "Display", "Capture"; otherwise "NTV2_MODE_DISPLAY", "NTV2_MODE_CAPTURE". */
AJA_KIT_EXPORT std::string NTV2ModeToString(NTV2Mode mode, bool compact = false);
/* "AudSys1" ... */
AJA_KIT_EXPORT std::string NTV2AudioSystemToString(NTV2AudioSystem system, bool compact = false);
AJA_KIT_EXPORT std::string NTV2StandardToString(NTV2Standard standard);
/* The short model name of a device ("Kona5", "Io4K", "TTapPro"); "" for an unknown one. */
AJA_KIT_EXPORT std::string NTV2DeviceIDToString(NTV2DeviceID id);
/* The register's name ("kRegGlobalControl2", "kVRegApplicationPID"). */
AJA_KIT_EXPORT std::string NTV2RegisterNumberToString(ULWord reg);
