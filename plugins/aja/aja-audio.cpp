/* Audio set-up of the AJA source and output on the card. */
#include "aja-audio.h"

namespace aja
{
namespace
{

/* The value ORed into the channel's audio source-select register for the input. */
ULWord source_select_bits(NTV2InputSource src)
{
	// SDI sources have no case of their own and get the default value; an invalid source never
	// comes here, as SetUpInputAudio returns first.
	switch (src) {
	case NTV2_INPUTSOURCE_HDMI1:
		return 0x100000;
	case NTV2_INPUTSOURCE_HDMI2:
		return 0x110000;
	case NTV2_INPUTSOURCE_HDMI3:
		return 0x900000;
	case NTV2_INPUTSOURCE_HDMI4:
		return 0x910000;
	case NTV2_INPUTSOURCE_ANALOG1:
		return 0x990;
	default:
		return 0x320;
	}
}

/* Models whose first SDI output also carries the output's audio. */
bool embeds_on_sdi1(NTV2DeviceID id)
{
	switch (id) {
	case DEVICE_ID_KONA3G:
	case DEVICE_ID_IOXT:
	case DEVICE_ID_IO4KUFC:
	case DEVICE_ID_KONA4UFC:
	case DEVICE_ID_IO4KPLUS:
	case DEVICE_ID_KONA1:
	case DEVICE_ID_KONA5:
	case DEVICE_ID_KONA5_2X4K:
		return true;
	default:
		return false;
	}
}

// The cast checks nothing, so the code from the settings must already be an NTV2AudioRate value.
NTV2AudioRate rate_of(uint32_t code)
{
	return NTV2AudioRate(code);
}

} // namespace

void SetUpInputAudio(CNTV2Card *card, const SourceSettings &settings)
{
	const NTV2InputSource src = settings.FirstInputSource();
	const NTV2Channel ch = settings.Channel();
	const NTV2AudioSystem system = settings.AudioSystem();
	if (src == NTV2_INPUTSOURCE_INVALID || system == NTV2_AUDIOSYSTEM_INVALID)
		return;
	const ULWord selectReg = kRegAud1SourceSelect + ch;
	// Zeroed first because the later write only ORs bits in: those of a previous input would
	// otherwise stay set beside the new ones.
	card->WriteRegister(selectReg, 0);
	// The range test relies on the four HDMI values being consecutive. An SDI source becomes its
	// embedded input by its distance from SDI1, so SDI3 gives 2; HDMI and analog have no embedded
	// input and pass the invalid value.
	if (src >= NTV2_INPUTSOURCE_HDMI1 && src <= NTV2_INPUTSOURCE_HDMI4)
		card->SetAudioSystemInputSource(system, NTV2_AUDIO_HDMI,
						NTV2_EMBEDDED_AUDIO_INPUT_INVALID);
	else if (src == NTV2_INPUTSOURCE_ANALOG1)
		card->SetAudioSystemInputSource(system, NTV2_AUDIO_ANALOG,
						NTV2_EMBEDDED_AUDIO_INPUT_INVALID);
	else
		card->SetAudioSystemInputSource(
		    system, NTV2_AUDIO_EMBEDDED,
		    NTV2EmbeddedAudioInput(src - NTV2_INPUTSOURCE_SDI1));
	card->SetNumberAudioChannels(settings.audioNumChannels, system);
	card->SetAudioRate(rate_of(settings.AudioRateCode()), system);
	card->SetAudioBufferSize(NTV2_AUDIO_BUFFER_BIG, system);
	ULWord select = 0;
	// Comes after the source calls so that ORing keeps whatever the register holds by then; if the
	// read fails, nothing is written.
	if (card->ReadRegister(selectReg, select))
		card->WriteRegister(selectReg, select | source_select_bits(src));
	// Loopback goes off on every audio system of the device, not just on the one being set up.
	for (ULWord s = 0; s < NTV2DeviceGetNumAudioSystems(settings.deviceID); s++)
		card->SetAudioLoopBack(NTV2_AUDIO_LOOPBACK_OFF, NTV2AudioSystem(s));
	card->StartAudioInput(system, false);
	card->SetAudioCaptureEnable(system, true);
}

void ShutDownInputAudio(CNTV2Card *card, const SourceSettings &settings)
{
	const NTV2AudioSystem system = settings.AudioSystem();
	if (system == NTV2_AUDIOSYSTEM_INVALID)
		return;
	// The reverse of the start order: capture is disabled before the input stops.
	card->SetAudioCaptureEnable(system, false);
	card->StopAudioInput(system);
}

void SetUpOutputAudio(CNTV2Card *card, const OutputSettings &settings)
{
	const NTV2AudioSystem system = settings.AudioSystem();
	const NTV2Channel store = settings.FrameStore();
	const NTV2DeviceID id = settings.deviceID;
	const NTV2AudioRate rate = rate_of(settings.AudioRateCode());
	card->SetNumberAudioChannels(settings.audioNumChannels, system);
	card->SetAudioRate(rate, system);
	card->SetAudioBufferSize(NTV2_AUDIO_BUFFER_BIG, system);
	card->SetAudioPCMControl(system, true);
	auto embed = [&](NTV2Channel sdi) {
		card->SetSDIOutputAudioSystem(sdi, system);
		card->SetSDIOutputDS2AudioSystem(sdi, system);
	};
	embed(store);
	// When the frame store is already channel 1 this only repeats the same setting.
	if (embeds_on_sdi1(id))
		embed(NTV2_CHANNEL1);
	if (NTV2DeviceHasSDIMonitorOutput(id))
		embed(NTV2_CHANNEL5);
	card->SetHDMIOutAudioRate(rate);
	card->SetHDMIOutAudioFormat(NTV2_AUDIO_FORMAT_LPCM);
	// Each group of four channels goes to the AES output of the same number: group 1, channels 5
	// to 8, feeds the second one.
	for (uint32_t group = 0; group < 4; group++)
		card->SetAESOutputSource(NTV2Audio4ChannelSelect(group), system,
					 NTV2Audio4ChannelSelect(group));
	if (NTV2DeviceGetNumHDMIVideoOutputs(id) > 0) {
		if (NTV2DeviceCanDoAudioMixer(id)) {
			card->SetAudioMixerMainInputAudioSystem(system);
			card->SetAudioMixerMainInputChannelSelect(0xFFFF);
			card->SetAudioMixerOutputChannelMask(0xFFFF);
		}
		card->SetHDMIOutAudioSource8Channel(NTV2_AudioChannel1_8, system);
		card->SetHDMIOutAudioSource2Channel(NTV2_AudioChannel1_2, system);
	}
	card->SetAudioLoopBack(NTV2_AUDIO_LOOPBACK_OFF, system);
	card->StopAudioOutput(system);
}

} // namespace aja
