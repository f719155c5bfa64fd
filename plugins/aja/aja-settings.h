/* The settings records the AJA output and source keep, the payload identifiers read from
 * SDI inputs, and the values derived from them (frame store, audio system, rates). */
#pragma once

#include "aja-rules.h"

#include "media-io/audio-format.h"

#include <vector>

namespace aja
{

/* The two payload identifier words of an SDI input and what the kit decodes from them. */
struct VpidInfo {
	ULWord vpidA = 0, vpidB = 0;
	ULWord standardA = 0, standardB = 0;
	VPIDSampling samplingA = VPIDSampling_Unknown, samplingB = VPIDSampling_Unknown;

	/* Fills the standards and samplings from the two words. */
	void Decode();
};

/* The output's copy of its settings: ten 32-bit fields in this order. */
struct OutputSettings {
	NTV2DeviceID deviceID = DEVICE_ID_NOTFOUND;
	IOSelection ioSelect = IOSelection::Invalid;
	NTV2OutputDestination outputDest = NTV2_OUTPUTDESTINATION_ANALOG;
	NTV2VideoFormat videoFormat = NTV2_FORMAT_UNKNOWN;
	NTV2FrameBufferFormat pixelFormat = NTV2_FBF_INVALID;
	SDITransport sdiTransport = SDITransport::SingleLink;
	SDITransport4K sdi4kTransport = SDITransport4K::TwoSampleInterleave;
	uint32_t audioNumChannels = 8;
	uint32_t audioSampleSize = 4;
	uint32_t audioSampleRate = 48000;

	/* The frame store the output plays from. */
	NTV2Channel FrameStore() const;
	/* The audio system with the frame store's index. */
	NTV2AudioSystem AudioSystem() const;
	/* The frame store the output route starts from. */
	NTV2Channel RoutingFrameStore() const;
	uint32_t AudioRateCode() const;  /* 0: 48 kHz, 1: 96 kHz, 2: 192 kHz */
	uint32_t AudioFrameSize() const; /* bytes per sample frame */
	speaker_layout SpeakerLayout() const;
};

/* The source's copy of its settings. */
struct SourceSettings {
	NTV2DeviceID deviceID = DEVICE_ID_NOTFOUND;
	IOSelection ioSelect = IOSelection::Invalid;
	NTV2VideoFormat videoFormat = NTV2_FORMAT_UNKNOWN;
	NTV2FrameBufferFormat pixelFormat = NTV2_FBF_INVALID;
	SDITransport sdiTransport = SDITransport::SingleLink;
	SDITransport4K sdi4kTransport = SDITransport4K::TwoSampleInterleave;
	std::vector<VpidInfo> vpids;
	uint32_t audioNumChannels = 8;
	uint32_t audioSampleSize = 4;
	uint32_t audioSampleRate = 48000;
	bool autoDetect = false;
	bool deactivateWhileNotShowing = false;

	/* The smallest input source of the selection; NTV2_INPUTSOURCE_INVALID without one. */
	NTV2InputSource FirstInputSource() const;
	/* The first input source's channel; also the audio system's index. */
	NTV2Channel Channel() const;
	NTV2AudioSystem AudioSystem() const;
	NTV2Channel FrameStore() const;
	uint32_t AudioRateCode() const;
	/* Equal in every field but the payload identifiers. */
	bool SameAs(const SourceSettings &other) const;
};

} // namespace aja
