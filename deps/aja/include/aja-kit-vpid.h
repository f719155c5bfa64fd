/* The kit's SDI payload identifier (SMPTE ST 352) decoder and its test-pattern drawer. */
#pragma once

#include "aja-kit-formats.h"

#include <vector>

enum VPIDSampling : uint32_t {
	VPIDSampling_YUV_422 = 0,
	VPIDSampling_YUV_444 = 1,
	VPIDSampling_GBR_444 = 2,
	VPIDSampling_Unknown = 15,
};

/* One 32-bit payload identifier word: byte 1 (the high byte) is the standard, the low
 * nibble of byte 3 the sampling structure. */
class AJA_KIT_EXPORT CNTV2VPID
{
      public:
	explicit CNTV2VPID(ULWord data = 0) : data_(data) {}
	ULWord GetVPID() const { return data_; }
	void SetVPID(ULWord data) { data_ = data; }
	bool IsValid() const { return data_ != 0; }
	ULWord GetStandard() const { return data_ >> 24; }
	VPIDSampling GetSampling() const { return VPIDSampling((data_ >> 8) & 0xF); }

      private:
	ULWord data_;
};

/* Draws the kit's test patterns into a frame buffer of a format. */
class AJA_KIT_EXPORT NTV2TestPatternGen
{
      public:
	/* Resizes buffer to width x height in fbf and draws the pattern (black or 100% colour
	 * bars); false for a format or pattern it cannot draw, buffer then left empty. */
	bool DrawTestPattern(NTV2TestPatternSelect pattern, ULWord width, ULWord height,
			     NTV2FrameBufferFormat fbf, std::vector<uint8_t> &buffer);
};
