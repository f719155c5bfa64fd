/* The media of a simulated card: its frame memory, the signals on its inputs, its audio
 * systems' rings, the taps and cables tests attach, and the step that brings all of them up
 * to the card's clock.  Everything here is guarded by the card's mutex. */
#pragma once

#include "aja-kit-enums.h"
#include "ajasim.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace ajakit
{

struct SimCard;

/* Audio memory of a system: the output ring at 0, the input ring at kAudioInputOffset, each
 * kAudioRingSize bytes of 8-channel 32-bit sample frames. */
constexpr uint32_t kAudioRingSize = 0x3FC000;
constexpr uint32_t kAudioInputOffset = 0x400000;
constexpr uint32_t kAudioMemory = 0x800000;
constexpr uint32_t kAudioFrameBytes = 32;
constexpr uint32_t kAudioRate = 48000;
/* Card frames a DMA may address and their largest size. */
constexpr uint32_t kMaxFrames = 128;
constexpr uint32_t kMaxFrameBytes = 32u << 20;

/* What an input connector carries: the current signal, when it started (an input
 * interrupt count of the connector's channel), the clip's bytes and the changes to come. */
struct InputState {
	ajasim::Signal signal;
	uint64_t start = 0;
	std::shared_ptr<const std::vector<uint8_t>> clip;
	struct Change {
		uint64_t at;
		ajasim::Signal signal;
		std::shared_ptr<const std::vector<uint8_t>> clip;
	};
	std::vector<Change> pending;
};

struct AudioSystemState {
	bool input = false, capture = false, output = false;
	NTV2AudioSource source = NTV2_AUDIO_EMBEDDED;
	uint32_t embedded = 0; /* SDI connector of embedded audio, from 0 */
	uint64_t in_start_ns = 0, in_frames = 0;
	uint64_t out_start_ns = 0, out_frames = 0;
	std::vector<uint8_t> memory; /* kAudioMemory bytes once used */
};

constexpr uint32_t kDestinations = NTV2_OUTPUTDESTINATION_INVALID;

struct Media {
	std::map<uint32_t, std::vector<uint8_t>> frames;
	InputState inputs[NTV2_INPUTSOURCE_INVALID];
	AudioSystemState audio[NTV2_AUDIOSYSTEM_INVALID];
	NTV2AudioSystem sdi_out_audio[NTV2_MAX_NUM_CHANNELS] = {
	    NTV2_AUDIOSYSTEM_INVALID, NTV2_AUDIOSYSTEM_INVALID, NTV2_AUDIOSYSTEM_INVALID,
	    NTV2_AUDIOSYSTEM_INVALID, NTV2_AUDIOSYSTEM_INVALID, NTV2_AUDIOSYSTEM_INVALID,
	    NTV2_AUDIOSYSTEM_INVALID, NTV2_AUDIOSYSTEM_INVALID};
	uint64_t last_in[NTV2_MAX_NUM_CHANNELS] = {};
	/* The input frame each capturing frame store latched at its last interrupt: it fills
	 * that frame during the period, so a frame register written now takes effect at the
	 * next interrupt. */
	int64_t latched_in[NTV2_MAX_NUM_CHANNELS] = {-1, -1, -1, -1, -1, -1, -1, -1};
	uint64_t last_out[kDestinations] = {};
	uint64_t stall_ns[NTV2_MAX_NUM_CHANNELS] = {};
	int waiting[NTV2_MAX_NUM_CHANNELS] = {}; /* threads blocked on an interrupt */
	double drift_ppm = 0;
	ajasim::VideoTap video_tap;
	ajasim::AudioTap audio_tap;
	/* Cables: the input each output feeds, what it last showed and the audio it played
	 * that the input has not taken yet. */
	NTV2InputSource cable[kDestinations] = {NTV2_INPUTSOURCE_INVALID, NTV2_INPUTSOURCE_INVALID,
						NTV2_INPUTSOURCE_INVALID, NTV2_INPUTSOURCE_INVALID,
						NTV2_INPUTSOURCE_INVALID, NTV2_INPUTSOURCE_INVALID,
						NTV2_INPUTSOURCE_INVALID, NTV2_INPUTSOURCE_INVALID,
						NTV2_INPUTSOURCE_INVALID, NTV2_INPUTSOURCE_INVALID};
	std::vector<uint8_t> wire_frame[kDestinations];
	NTV2VideoFormat wire_format[kDestinations] = {};
	std::deque<uint8_t> wire_audio[kDestinations];
};

/* Brings the card's media up to its clock: every output connector shows its frame store's
 * output frame for each new output interrupt (and the taps see it), running output audio
 * plays, capturing frame stores receive their input's frame for each new input interrupt and
 * capturing audio systems receive their samples.  The caller holds the card's mutex. */
void sync_media(SimCard &card);

/* The signal on an input after the changes due by now; for a cabled input, what the output
 * shows. */
NTV2VideoFormat input_format(SimCard &card, NTV2InputSource input);
const ajasim::Signal *input_signal(SimCard &card, NTV2InputSource input);

/* The audio system's memory, allocated on first use. */
std::vector<uint8_t> &audio_memory(AudioSystemState &system);
/* Sample frames a clock running since start_ns has made by now. */
uint64_t audio_frames_since(const SimCard &card, uint64_t start_ns);

/* The channel of an input connector (SDI n and HDMI n: channel n). */
NTV2Channel input_channel(NTV2InputSource input);

} // namespace ajakit
