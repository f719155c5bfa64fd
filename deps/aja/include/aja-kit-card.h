/* The kit's card object and device scanner over the stand-in's simulated cards.  A card
 * opened by scanner index stays bound to that physical card; once the card is unplugged
 * its model name reads "(Not Found)" and every other call fails.  Every call is safe from
 * any thread. */
#pragma once

#include "aja-kit-devices.h"
#include "aja-kit-xpt.h"

#include <memory>
#include <string>
#include <vector>

namespace ajakit
{
struct SimCard;
}

typedef uint16_t UWord;

struct AJA_KIT_EXPORT AUTOCIRCULATE_STATUS {
	NTV2AutoCirculateState acState = NTV2_AUTOCIRCULATE_DISABLED;
	NTV2Channel acChannel = NTV2_CHANNEL1;
};

class AJA_KIT_EXPORT CNTV2Card
{
      public:
	CNTV2Card();
	/* Opens the card the scanner lists at index; IsOpen() tells whether it worked. */
	explicit CNTV2Card(UWord index, const std::string &hostName = "");
	virtual ~CNTV2Card();
	CNTV2Card(const CNTV2Card &) = delete;
	CNTV2Card &operator=(const CNTV2Card &) = delete;

	bool Open(UWord index, const std::string &hostName = "");
	bool IsOpen() const;
	bool Close();

	UWord GetIndexNumber() const;
	NTV2DeviceID GetDeviceID();
	/* "KONA 5"; "(Not Found)" when the card is gone or not open. */
	std::string GetModelName();
	/* False when the card has no readable serial number. */
	bool GetSerialNumberString(std::string &serial);
	/* "KONA 5 - 0": model name and index. */
	std::string GetDescription();

	bool ReadRegister(ULWord reg, ULWord &value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0);
	bool WriteRegister(ULWord reg, ULWord value, ULWord mask = 0xFFFFFFFF, ULWord shift = 0);

	bool GetEveryFrameServices(NTV2EveryFrameTaskMode &mode);
	bool SetEveryFrameServices(NTV2EveryFrameTaskMode mode);
	/* Takes the card for an application; the same code and pid again count a reference.
	 * False while another application holds it. */
	bool AcquireStreamForApplicationWithReference(ULWord appCode, int32_t pid);
	/* Drops one reference of that application; the last one frees the card. */
	bool ReleaseStreamForApplicationWithReference(ULWord appCode, int32_t pid);
	bool GetStreamingApplication(ULWord &appCode, int32_t &pid);
	bool SetSuspendHostAudio(bool suspend);

	/* Crosspoint matrix.  ClearRouting feeds every input black. */
	bool ClearRouting();
	/* Feeds the input from the output; NTV2_XptBlack disconnects the input. */
	bool Connect(NTV2InputCrosspointID input, NTV2OutputCrosspointID output);
	bool Disconnect(NTV2InputCrosspointID input);
	/* NTV2_XptBlack for an input fed by nothing. */
	bool GetConnectedOutput(NTV2InputCrosspointID input, NTV2OutputCrosspointID &output);
	bool GetConnections(NTV2XptConnections &connections);
	/* Makes every connection of the map; replace clears the matrix first, otherwise the
	 * other inputs keep their sources.  False when a crosspoint is invalid (the valid
	 * ones are still connected). */
	bool ApplySignalRoute(const NTV2XptConnections &connections, bool replace = false);
	/* Disconnects each input of the map that is still fed by the map's output for it. */
	bool RemoveConnections(const NTV2XptConnections &connections);
	bool SetMultiFormatMode(bool enable);
	bool GetMultiFormatMode(bool &enabled);
	bool SetReference(NTV2ReferenceSource source);
	bool GetReference(NTV2ReferenceSource &source);
	bool SetAudioLoopBack(NTV2AudioLoopBack mode, NTV2AudioSystem system);
	bool SetHDMIOutAudioSource2Channel(NTV2AudioChannelPair pair, NTV2AudioSystem system);

	bool SetInputFrame(NTV2Channel channel, ULWord frame);
	bool GetInputFrame(NTV2Channel channel, ULWord &frame);
	bool SetOutputFrame(NTV2Channel channel, ULWord frame);
	bool GetOutputFrame(NTV2Channel channel, ULWord &frame);

	/* SDI connector settings; index counts connectors from 0 (NTV2Channel values). */
	bool SetSDIInLevelBtoLevelAConversion(UWord index, bool enable);
	bool GetSDIInput3GbPresent(bool &present, NTV2Channel channel);
	bool SetSDIOut3GEnable(NTV2Channel channel, bool enable);
	bool SetSDIOut3GbEnable(NTV2Channel channel, bool enable);
	bool SetSDIOut6GEnable(NTV2Channel channel, bool enable);
	bool SetSDIOut12GEnable(NTV2Channel channel, bool enable);
	bool SetSDIOutLevelAtoLevelBConversion(UWord index, bool enable);
	/* Bidirectional connectors: transmit (output) or receive (input). */
	bool SetSDITransmitEnable(NTV2Channel channel, bool enable);
	bool GetSDITransmitEnable(NTV2Channel channel, bool &enabled);
	bool SetSDIOutRGBLevelAConversion(UWord index, bool enable);

	bool AutoCirculateStop(NTV2Channel channel, bool abort = false);
	bool AutoCirculateGetStatus(NTV2Channel channel, AUTOCIRCULATE_STATUS &status);

	/* Frame-store settings.  A new video format restarts the channel's interrupt clock at
	 * the format's rate (per field for interlaced and segmented formats). */
	bool SetVideoFormat(NTV2VideoFormat format, bool ajaRetail = false, bool keepVanc = false,
			    NTV2Channel channel = NTV2_CHANNEL1);
	bool GetVideoFormat(NTV2VideoFormat &format, NTV2Channel channel = NTV2_CHANNEL1);
	bool SetFrameBufferFormat(NTV2Channel channel, NTV2FrameBufferFormat fbf);
	bool GetFrameBufferFormat(NTV2Channel channel, NTV2FrameBufferFormat &fbf);
	bool EnableChannel(NTV2Channel channel);
	bool DisableChannel(NTV2Channel channel);
	bool IsChannelEnabled(NTV2Channel channel, bool &enabled);
	bool SetMode(NTV2Channel channel, NTV2Mode mode);
	/* When register writes of the frame store take effect; only noted. */
	bool SetRegisterWriteMode(NTV2RegisterWriteMode mode, NTV2Channel channel = NTV2_CHANNEL1);
	bool SetVANCMode(NTV2VANCMode mode, NTV2Channel channel = NTV2_CHANNEL1);
	/* Two-sample interleave, 4K square division and 8K square division (quad-quad). */
	bool SetTsiFrameEnable(bool enable, NTV2Channel channel);
	bool Set4kSquaresEnable(bool enable, NTV2Channel channel);
	bool SetQuadQuadFrameEnable(bool enable, NTV2Channel channel);

	bool EnableInputInterrupt(NTV2Channel channel);
	bool DisableInputInterrupt(NTV2Channel channel);
	bool EnableOutputInterrupt(NTV2Channel channel);
	bool DisableOutputInterrupt(NTV2Channel channel);
	bool SubscribeInputVerticalEvent(NTV2Channel channel);
	bool UnsubscribeInputVerticalEvent(NTV2Channel channel);
	bool SubscribeOutputVerticalEvent(NTV2Channel channel);
	bool UnsubscribeOutputVerticalEvent(NTV2Channel channel);

	/* Vertical interrupts (fields for interlaced and segmented formats) since the card
	 * appeared; the field ID is that count's parity. */
	bool GetInputVerticalInterruptCount(ULWord &count, NTV2Channel channel = NTV2_CHANNEL1);
	bool GetOutputVerticalInterruptCount(ULWord &count, NTV2Channel channel = NTV2_CHANNEL1);
	bool GetInputFieldID(NTV2Channel channel, NTV2FieldID &field);
	bool GetOutputFieldID(NTV2Channel channel, NTV2FieldID &field);
	/* Waits for the next repeatCount interrupts; false when the card is gone or, on a
	 * stepped clock, when no step brought them within 250 ms. */
	bool WaitForInputVerticalInterrupt(NTV2Channel channel = NTV2_CHANNEL1,
					   UWord repeatCount = 1);
	bool WaitForOutputVerticalInterrupt(NTV2Channel channel = NTV2_CHANNEL1,
					    UWord repeatCount = 1);
	/* Waits for the next interrupt that starts the given field. */
	bool WaitForInputFieldID(NTV2FieldID field, NTV2Channel channel = NTV2_CHANNEL1);
	bool WaitForOutputFieldID(NTV2FieldID field, NTV2Channel channel = NTV2_CHANNEL1);

	/* Frame memory.  A card frame holds what was last written or captured into it; reads
	 * of a frame never written give zeros.  bytes is at most the frame size of 32 MB. */
	bool DMAReadFrame(ULWord frame, ULWord *buffer, ULWord bytes);
	bool DMAWriteFrame(ULWord frame, const ULWord *buffer, ULWord bytes);

	/* What arrives on an input: the format (NTV2_FORMAT_UNKNOWN without a signal; the
	 * stand-in reports a signal's format as it is, whatever isLevelB says), the SDI payload
	 * identifier words (false without them) and the HDMI colour space. */
	NTV2VideoFormat GetInputVideoFormat(NTV2InputSource source, bool isLevelB = false);
	bool ReadSDIInVPID(NTV2Channel channel, ULWord &vpidA, ULWord &vpidB);
	bool GetHDMIInputColor(NTV2HDMIColorSpace &colorSpace, NTV2Channel channel = NTV2_CHANNEL1);

	/* Audio.  Each audio system has a ring for output at offset 0 and one for input at the
	 * read offset, both of the wrap address's size; positions are byte offsets into their
	 * ring, advancing 32 bytes per sample frame at 48 kHz while running. */
	bool GetAudioWrapAddress(ULWord &address, NTV2AudioSystem system);
	bool GetAudioReadOffset(ULWord &offset, NTV2AudioSystem system);
	bool ReadAudioLastIn(ULWord &position, NTV2AudioSystem system);
	bool ReadAudioLastOut(ULWord &position, NTV2AudioSystem system);
	/* offset counts from the audio system's memory (the output ring starts at 0). */
	bool DMAReadAudio(NTV2AudioSystem system, ULWord *buffer, ULWord offset, ULWord bytes);
	bool DMAWriteAudio(NTV2AudioSystem system, const ULWord *buffer, ULWord offset,
			   ULWord bytes);
	bool StartAudioInput(NTV2AudioSystem system, bool waitForVBI = false);
	bool StopAudioInput(NTV2AudioSystem system);
	bool SetAudioCaptureEnable(NTV2AudioSystem system, bool enable);
	bool StartAudioOutput(NTV2AudioSystem system, bool waitForVBI = false);
	bool StopAudioOutput(NTV2AudioSystem system);
	bool IsAudioOutputRunning(NTV2AudioSystem system, bool &running);
	bool SetNumberAudioChannels(ULWord channels, NTV2AudioSystem system);
	bool SetAudioRate(NTV2AudioRate rate, NTV2AudioSystem system);
	bool SetAudioBufferSize(NTV2AudioBufferSize size, NTV2AudioSystem system);
	bool SetAudioPCMControl(NTV2AudioSystem system, bool pcm);
	bool SetAudioSystemInputSource(NTV2AudioSystem system, NTV2AudioSource source,
				       NTV2EmbeddedAudioInput embedded);
	/* Which audio system an SDI output (data streams 1 and 2) embeds. */
	bool SetSDIOutputAudioSystem(NTV2Channel channel, NTV2AudioSystem system);
	bool SetSDIOutputDS2AudioSystem(NTV2Channel channel, NTV2AudioSystem system);
	bool SetHDMIOutAudioRate(NTV2AudioRate rate);
	bool SetHDMIOutAudioFormat(NTV2AudioFormat format);
	bool SetHDMIOutAudioSource8Channel(NTV2Audio8ChannelSelect channels,
					   NTV2AudioSystem system);
	bool SetAESOutputSource(NTV2Audio4ChannelSelect aesGroup, NTV2AudioSystem system,
				NTV2Audio4ChannelSelect channels);
	/* The mixer's main input and its channel selection; false on a model without a mixer. */
	bool SetAudioMixerMainInputAudioSystem(NTV2AudioSystem system);
	bool SetAudioMixerMainInputChannelSelect(ULWord select);
	bool SetAudioMixerOutputChannelMask(ULWord mask);
	/* Mutes the input's channels whose bits are set (bit n: channel n + 1, 16 channels)
	 * and unmutes the others; false on a model without a mixer. */
	bool SetAudioMixerInputChannelsMute(NTV2AudioMixerInput input, ULWord mutes);
	/* Which channel pair of which audio system the card's monitor (and loopback) plays. */
	bool SetAudioOutputMonitorSource(NTV2AudioChannelPair pair, NTV2AudioSystem system);
	bool SetHDMIOutAudioChannels(NTV2HDMIAudioChannels channels);
	/* The HDMI multi-view's bypass: on, the HDMI output shows its routed signal; off, the
	 * four SDI inputs as quadrants.  False, with nothing written, on a model without a
	 * multi-view. */
	bool SetMultiRasterBypassEnable(bool enable);
	bool GetMultiRasterBypassEnable(bool &enabled);

      private:
	bool SDIOutBit(UWord index, bool enable, ULWord mask, ULWord shift);

	std::shared_ptr<ajakit::SimCard> card_;
	UWord index_ = 0;
};

struct AJA_KIT_EXPORT NTV2DeviceInfo {
	ULWord deviceIndex = 0;
	NTV2DeviceID deviceID = DEVICE_ID_NOTFOUND;
	std::string serialNumber;
};

/* Lists the cards plugged in, in their order; a card's index is its position in the list. */
class AJA_KIT_EXPORT CNTV2DeviceScanner
{
      public:
	explicit CNTV2DeviceScanner(bool scanNow = true);
	void ScanHardware();
	size_t GetNumDevices() const;
	const std::vector<NTV2DeviceInfo> &GetDeviceInfoList() const;

      private:
	std::vector<NTV2DeviceInfo> devices_;
};
