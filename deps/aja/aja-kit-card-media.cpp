/* CNTV2Card's media calls over the simulated cards: frame DMA, what arrives on the inputs,
 * and the audio systems' rings, set-up and transport.  Each call first brings the card's
 * media up to its clock. */
#include "aja-kit-card.h"
#include "aja-kit-sim.h"

#include <cstring>

using ajakit::SimCard;

namespace
{

// The leading space lets callers append the result straight to a call's name in a journal note.
std::string of(NTV2AudioSystem system)
{
	return " " + NTV2AudioSystemToString(system, true);
}

// WITH_SYSTEM uses the system as an index into c.media.audio, so this test has to come before that
// access.
bool valid(NTV2AudioSystem system)
{
	return system < NTV2_AUDIOSYSTEM_INVALID;
}

} // namespace

// Variadic, because commas in a body would otherwise split it into several macro arguments. The
// body runs after sync_media(), so it sees the media as of the card's present time.
#define WITH_MEDIA(...) WITH_CARD(ajakit::sync_media(c); __VA_ARGS__)
// Gives the body the name a for the system's state. The system is checked before it is used as an
// index, and the media is synced before the body reads it. The cast to void keeps bodies that do
// not use a free of warnings.
#define WITH_SYSTEM(system, ...)                                                                   \
	WITH_CARD(if (!valid(system)) return false; ajakit::sync_media(c);                         \
		  ajakit::AudioSystemState &a = c.media.audio[system]; (void)a; __VA_ARGS__)
/* A set-up call the card only notes in its journal. */
#define NOTED_AUDIO_CALL(name, signature, system, text)                                            \
	bool CNTV2Card::name signature                                                             \
	{                                                                                          \
		WITH_SYSTEM(system, c.note(std::string(#name) + of(system) + (text));              \
			    return true);                                                          \
	}

bool CNTV2Card::DMAReadFrame(ULWord frame, ULWord *buffer, ULWord bytes)
{
	// The limits are checked before the card is touched: frame must be below kMaxFrames and bytes
	// at most kMaxFrameBytes.
	if (!buffer || frame >= ajakit::kMaxFrames || bytes > ajakit::kMaxFrameBytes)
		return false;
	// Bytes beyond what the frame holds read as zero. After a write of 100 bytes, a read of 160
	// copies 100 and clears the last 60.
	WITH_MEDIA({
		const std::vector<uint8_t> &f = c.media.frames[frame];
		const size_t have = std::min<size_t>(f.size(), bytes);
		/* A frame never written is empty and its data() may be null. */
		if (have)
			memcpy(buffer, f.data(), have);
		memset(reinterpret_cast<uint8_t *>(buffer) + have, 0, bytes - have);
		return true;
	});
}

bool CNTV2Card::DMAWriteFrame(ULWord frame, const ULWord *buffer, ULWord bytes)
{
	if (!buffer || frame >= ajakit::kMaxFrames || bytes > ajakit::kMaxFrameBytes)
		return false;
	// assign() makes the frame exactly as long as this write, so a shorter write also drops the
	// tail of a longer earlier one.
	WITH_MEDIA({
		const uint8_t *src = reinterpret_cast<const uint8_t *>(buffer);
		c.media.frames[frame].assign(src, src + bytes);
		return true;
	});
}

NTV2VideoFormat CNTV2Card::GetInputVideoFormat(NTV2InputSource source, bool)
{
	// The local shared_ptr keeps the card, and the mutex inside it, alive until the lock is
	// released. A closed or unplugged card gives the unknown format.
	std::shared_ptr<SimCard> card = card_;
	if (!card)
		return NTV2_FORMAT_UNKNOWN;
	std::lock_guard<std::mutex> lock(card->mutex);
	if (!card->plugged)
		return NTV2_FORMAT_UNKNOWN;
	ajakit::sync_media(*card);
	return ajakit::input_format(*card, source);
}

bool CNTV2Card::ReadSDIInVPID(NTV2Channel channel, ULWord &vpidA, ULWord &vpidB)
{
	// Channel n maps to the n-th source after SDI1. A missing signal, an unknown format or a zero
	// vpidA gives false and leaves both results as they were.
	WITH_CHANNEL(channel, {
		const ajasim::Signal *s =
		    ajakit::input_signal(c, NTV2InputSource(NTV2_INPUTSOURCE_SDI1 + channel));
		if (!s || s->format == NTV2_FORMAT_UNKNOWN || !s->vpidA)
			return false;
		vpidA = s->vpidA;
		vpidB = s->vpidB;
		return true;
	});
}

bool CNTV2Card::GetHDMIInputColor(NTV2HDMIColorSpace &colorSpace, NTV2Channel channel)
{
	// Only the first four channels have an HDMI input here. Without a signal the call still
	// succeeds and reports YCbCr.
	if (channel > NTV2_CHANNEL4)
		return false;
	WITH_CARD({
		const ajasim::Signal *s =
		    ajakit::input_signal(c, NTV2InputSource(NTV2_INPUTSOURCE_HDMI1 + channel));
		colorSpace = s && s->hdmiRGB ? NTV2_HDMIColorSpaceRGB : NTV2_HDMIColorSpaceYCbCr;
		return true;
	});
}

bool CNTV2Card::GetAudioWrapAddress(ULWord &address, NTV2AudioSystem system)
{
	// The positions from ReadAudioLastIn() and ReadAudioLastOut() are taken modulo this size, so
	// they stay below it.
	WITH_SYSTEM(system, address = ajakit::kAudioRingSize; return true);
}

bool CNTV2Card::GetAudioReadOffset(ULWord &offset, NTV2AudioSystem system)
{
	// ReadAudioLastIn() counts from zero and DMAReadAudio() from the start of the audio memory, so
	// a reader of captured audio adds this offset itself.
	WITH_SYSTEM(system, offset = ajakit::kAudioInputOffset; return true);
}

bool CNTV2Card::ReadAudioLastIn(ULWord &position, NTV2AudioSystem system)
{
	// The state keeps a running frame count, and the position is worked out from it. With a ring
	// of 4000 bytes and 64-byte frames, for example, 100 frames are 6400 bytes and give position
	// 2400.
	WITH_SYSTEM(system, {
		position = ULWord(a.in_frames * ajakit::kAudioFrameBytes % ajakit::kAudioRingSize);
		return true;
	});
}

bool CNTV2Card::ReadAudioLastOut(ULWord &position, NTV2AudioSystem system)
{
	WITH_SYSTEM(system, {
		position = ULWord(a.out_frames * ajakit::kAudioFrameBytes % ajakit::kAudioRingSize);
		return true;
	});
}

bool CNTV2Card::DMAReadAudio(NTV2AudioSystem system, ULWord *buffer, ULWord offset, ULWord bytes)
{
	// The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus 0x20 bytes would wrap to
	// 0x10 and pass the test.
	if (!buffer || uint64_t(offset) + bytes > ajakit::kAudioMemory)
		return false;
	// The copy is linear and does not wrap at the end of a ring, so a caller whose range crosses
	// the end must split it in two.
	WITH_SYSTEM(system, {
		memcpy(buffer, ajakit::audio_memory(a).data() + offset, bytes);
		return true;
	});
}

bool CNTV2Card::DMAWriteAudio(NTV2AudioSystem system, const ULWord *buffer, ULWord offset,
			      ULWord bytes)
{
	if (!buffer || uint64_t(offset) + bytes > ajakit::kAudioMemory)
		return false;
	WITH_SYSTEM(system, {
		memcpy(ajakit::audio_memory(a).data() + offset, buffer, bytes);
		return true;
	});
}

bool CNTV2Card::StartAudioInput(NTV2AudioSystem system, bool)
{
	// The start time and the count are reset together, so the position begins again at zero, also
	// when the input was already running.
	WITH_SYSTEM(system, {
		a.input = true;
		a.in_start_ns = c.now_ns();
		a.in_frames = 0;
		c.note("StartAudioInput" + of(system));
		return true;
	});
}

bool CNTV2Card::StopAudioInput(NTV2AudioSystem system)
{
	// Only the running flag is cleared here; the frame count is left alone until the next start.
	WITH_SYSTEM(system, a.input = false; c.note("StopAudioInput" + of(system)); return true);
}

bool CNTV2Card::SetAudioCaptureEnable(NTV2AudioSystem system, bool enable)
{
	// Capture is a flag of its own, apart from the one that StartAudioInput() sets, and changing
	// it resets no position.
	WITH_SYSTEM(system, {
		a.capture = enable;
		c.note("SetAudioCaptureEnable" + of(system) + (enable ? " on" : " off"));
		return true;
	});
}

bool CNTV2Card::StartAudioOutput(NTV2AudioSystem system, bool)
{
	// Output has its own start time and count, so starting it does not disturb the input position.
	WITH_SYSTEM(system, {
		a.output = true;
		a.out_start_ns = c.now_ns();
		a.out_frames = 0;
		c.note("StartAudioOutput" + of(system));
		return true;
	});
}

bool CNTV2Card::StopAudioOutput(NTV2AudioSystem system)
{
	WITH_SYSTEM(system, a.output = false; c.note("StopAudioOutput" + of(system)); return true);
}

bool CNTV2Card::IsAudioOutputRunning(NTV2AudioSystem system, bool &running)
{
	WITH_SYSTEM(system, running = a.output; return true);
}

bool CNTV2Card::SetAudioSystemInputSource(NTV2AudioSystem system, NTV2AudioSource source,
					  NTV2EmbeddedAudioInput embedded)
{
	WITH_SYSTEM(system, {
		a.source = source;
		a.embedded = embedded;
		c.note("SetAudioSystemInputSource" + of(system) + " " + std::to_string(source) +
		       " " + std::to_string(embedded));
		return true;
	});
}

// These calls check the system and write a note, but store no value in the audio state. The second
// macro argument must be the name of the system parameter in the signature, since the macro body
// uses it. SetAudioPCMControl, for instance, notes its name, the system and " pcm" or " non-pcm".
NOTED_AUDIO_CALL(SetNumberAudioChannels, (ULWord channels, NTV2AudioSystem system), system,
		 " " + std::to_string(channels))
NOTED_AUDIO_CALL(SetAudioRate, (NTV2AudioRate rate, NTV2AudioSystem system), system,
		 " " + std::to_string(rate))
NOTED_AUDIO_CALL(SetAudioBufferSize, (NTV2AudioBufferSize size, NTV2AudioSystem system), system,
		 size == NTV2_AUDIO_BUFFER_BIG ? " big" : " standard")
NOTED_AUDIO_CALL(SetAudioPCMControl, (NTV2AudioSystem system, bool pcm), system,
		 pcm ? " pcm" : " non-pcm")
NOTED_AUDIO_CALL(SetAESOutputSource,
		 (NTV2Audio4ChannelSelect aes, NTV2AudioSystem system,
		  NTV2Audio4ChannelSelect channels),
		 system, " " + std::to_string(aes) + " " + std::to_string(channels))

bool CNTV2Card::SetSDIOutputAudioSystem(NTV2Channel channel, NTV2AudioSystem system)
{
	// WITH_CHANNEL is given only the channel, so the system needs its own test before it is
	// stored.
	WITH_CHANNEL(channel, {
		if (!valid(system))
			return false;
		c.media.sdi_out_audio[channel] = system;
		c.note("SetSDIOutputAudioSystem " + NTV2ChannelToString(channel, true) +
		       of(system));
		return true;
	});
}

bool CNTV2Card::SetSDIOutputDS2AudioSystem(NTV2Channel channel, NTV2AudioSystem system)
{
	// The note is written before the system is judged, so a refused call also appears in the
	// journal. Nothing is stored for this second stream.
	WITH_CHANNEL(channel, {
		c.note("SetSDIOutputDS2AudioSystem " + NTV2ChannelToString(channel, true) +
		       of(system));
		return valid(system);
	});
}

bool CNTV2Card::SetHDMIOutAudioRate(NTV2AudioRate rate)
{
	WITH_CARD(c.note("SetHDMIOutAudioRate " + std::to_string(rate)); return true);
}

bool CNTV2Card::SetHDMIOutAudioFormat(NTV2AudioFormat format)
{
	WITH_CARD(c.note("SetHDMIOutAudioFormat " + std::to_string(format)); return true);
}

/* The audio mixer, the monitor, the HDMI output's audio and the multi-view keep their
 * settings in registers, so tests read back what was made. */
#define WITH_MIXER(...) WITH_CARD(if (!c.model->mixer) return false; __VA_ARGS__)

// A model without a mixer refuses the call. The system goes into the low bits of the register.
bool CNTV2Card::SetAudioMixerMainInputAudioSystem(NTV2AudioSystem system)
{
	WITH_MIXER(if (!valid(system)) return false;
		   c.write(kRegAudioMixerMainInput, system, kRegMaskAudioMixerSystem, 0);
		   return true);
}

bool CNTV2Card::SetAudioMixerMainInputChannelSelect(ULWord select)
{
	// Shares its register with the main input's audio system; the mask and the shift of 16 keep
	// the two fields apart.
	WITH_MIXER(c.write(kRegAudioMixerMainInput, select, kRegMaskAudioMixerChannels, 16);
		   return true);
}

bool CNTV2Card::SetAudioMixerInputChannelsMute(NTV2AudioMixerInput input, ULWord mutes)
{
	// The mute registers follow each other in the order of the inputs. Only the low 16 bits are
	// kept, so 0x1FFFF is stored as 0xFFFF.
	WITH_MIXER(if (input > NTV2_AudioMixerInputAux2) return false;
		   c.write(kRegAudioMixerMainMute + input, mutes & 0xFFFF); return true);
}

bool CNTV2Card::SetAudioOutputMonitorSource(NTV2AudioChannelPair pair, NTV2AudioSystem system)
{
	// The system sits above the four bits of the pair: system 2 with pair 1 is written as 0x21.
	WITH_CARD(if (!valid(system)) return false;
		  c.write(kRegAudioMonitorSource, (system << 4) | pair, kRegMaskAudioMonitorSource, 0);
		  return true);
}

bool CNTV2Card::SetHDMIOutAudioChannels(NTV2HDMIAudioChannels channels)
{
	// One bit holds the choice: 1 for eight channels, 0 for every other value.
	WITH_CARD(c.write(kRegHDMIOutAudioControl, channels == NTV2_HDMIAudio8Channels ? 1 : 0,
			  kRegMaskHDMIOutAudio8Channels, 0);
		  return true);
}

bool CNTV2Card::SetHDMIOutAudioSource8Channel(NTV2Audio8ChannelSelect, NTV2AudioSystem system)
{
	// The system goes in at bit 4 of the register that also holds the channel-count bit, and the
	// mask leaves that bit alone. The channel selection is ignored.
	WITH_CARD(if (!valid(system)) return false;
		  c.write(kRegHDMIOutAudioControl, system, kRegMaskHDMIOutAudio8Source, 4);
		  return true);
}

bool CNTV2Card::SetMultiRasterBypassEnable(bool enable)
{
	WITH_CARD(if (!c.model->multi_raster) return false;
		  c.write(kRegMultiRasterControl, enable ? 1 : 0, kRegMaskMultiRasterBypass, 0);
		  return true);
}

bool CNTV2Card::GetMultiRasterBypassEnable(bool &enabled)
{
	// On a model without multi-raster the call fails and enabled keeps its old value.
	WITH_CARD(if (!c.model->multi_raster) return false;
		  enabled = (c.read(kRegMultiRasterControl) & kRegMaskMultiRasterBypass) != 0;
		  return true);
}

bool CNTV2Card::SetAudioMixerOutputChannelMask(ULWord mask)
{
	WITH_CARD(c.note("SetAudioMixerOutputChannelMask " + std::to_string(mask)); return true);
}

bool CNTV2Card::SetRegisterWriteMode(NTV2RegisterWriteMode mode, NTV2Channel channel)
{
	WITH_CHANNEL(channel, {
		c.note("SetRegisterWriteMode " + NTV2ChannelToString(channel, true) + " " +
		       std::to_string(mode));
		return true;
	});
}
