/* Derived values of the output and source settings records. */
#include "aja-settings.h"

namespace aja
{
namespace
{

// Derives the values that the settings records do not store directly, such as channels, frame
// stores, audio systems and audio codes. For a source they follow from the first input source by
// way of Channel; an output has two frame-store rules, one led by outputDest and one by ioSelect.
// The getters compute afresh on each call, whereas the decoded payload fields are stored, so
// Decode must run again after vpidA or vpidB changes.
uint32_t rate_code(uint32_t rate)
{
	// Any other rate, 48000 included, gives 0.
	return rate == 96000 ? 1 : rate == 192000 ? 2 : 0;
}

} // namespace

void VpidInfo::Decode()
{
	CNTV2VPID a(vpidA), b(vpidB);
	standardA = a.GetStandard();
	samplingA = a.GetSampling();
	standardB = b.GetStandard();
	samplingB = b.GetSampling();
}

NTV2Channel OutputSettings::FrameStore() const
{
	if (IsIo4KFamily(deviceID) && outputDest == NTV2_OUTPUTDESTINATION_SDI5)
		return NTV2_CHANNEL4;
	// Comes before the destination is looked at, so this model uses the second store even for
	// HDMI.
	if (deviceID == DEVICE_ID_KONA1)
		return NTV2_CHANNEL2;
	if (outputDest != NTV2_OUTPUTDESTINATION_HDMI)
		return ChannelOf(outputDest);
	if (HasHdmiMonitorOut(deviceID) && Is4KFormat(videoFormat))
		return NTV2_CHANNEL3;
	uint32_t stores = FrameStoreCount(deviceID);
	// Takes the last store: a count of 4 gives index 3, NTV2_CHANNEL4. The zero test keeps the
	// unsigned subtraction from wrapping.
	return stores ? NTV2Channel(stores - 1) : NTV2_CHANNEL1;
}

NTV2AudioSystem OutputSettings::AudioSystem() const
{
	return NTV2AudioSystem(FrameStore());
}

NTV2Channel OutputSettings::RoutingFrameStore() const
{
	// RouteOutputSignal uses this rule, not FrameStore, to number the frame-store sockets.
	if (IsIo4KFamily(deviceID) && ioSelect == IOSelection::SDI5)
		return NTV2_CHANNEL4;
	if (deviceID == DEVICE_ID_KONA1)
		return NTV2_CHANNEL2;
	if (IsTTapPro(deviceID))
		return NTV2_CHANNEL1;
	if (ioSelect != IOSelection::HDMIMonitorOut)
		return ChannelOf(outputDest);
	return Is4KFormat(videoFormat) ? NTV2_CHANNEL3 : NTV2_CHANNEL4;
}

uint32_t OutputSettings::AudioRateCode() const
{
	return rate_code(audioSampleRate);
}

uint32_t OutputSettings::AudioFrameSize() const
{
	return audioNumChannels * audioSampleSize;
}

speaker_layout OutputSettings::SpeakerLayout() const
{
	// Every count other than 2 is treated as 7.1.
	return audioNumChannels == 2 ? SPEAKERS_STEREO : SPEAKERS_7POINT1;
}

NTV2InputSource SourceSettings::FirstInputSource() const
{
	InputSources sources = InputSourcesOf(ioSelect);
	return sources.empty() ? NTV2_INPUTSOURCE_INVALID : *sources.begin();
}

NTV2Channel SourceSettings::Channel() const
{
	return ChannelOf(FirstInputSource());
}

NTV2AudioSystem SourceSettings::AudioSystem() const
{
	NTV2Channel ch = Channel();
	// An out-of-range channel must not be cast to an audio system.
	return ch < NTV2_MAX_NUM_CHANNELS ? NTV2AudioSystem(ch) : NTV2_AUDIOSYSTEM_INVALID;
}

NTV2Channel SourceSettings::FrameStore() const
{
	if (deviceID == DEVICE_ID_KONAHDMI && ioSelect == IOSelection::HDMI2 &&
	    Is4KFormat(videoFormat))
		return NTV2_CHANNEL3;
	return Channel();
}

uint32_t SourceSettings::AudioRateCode() const
{
	return rate_code(audioSampleRate);
}

bool SourceSettings::SameAs(const SourceSettings &o) const
{
	// vpids is not compared, so records differing only there count as the same.
	return deviceID == o.deviceID && ioSelect == o.ioSelect && videoFormat == o.videoFormat &&
	       pixelFormat == o.pixelFormat && sdiTransport == o.sdiTransport &&
	       sdi4kTransport == o.sdi4kTransport && audioNumChannels == o.audioNumChannels &&
	       audioSampleSize == o.audioSampleSize && audioSampleRate == o.audioSampleRate &&
	       autoDetect == o.autoDetect &&
	       deactivateWhileNotShowing == o.deactivateWhileNotShowing;
}

} // namespace aja
