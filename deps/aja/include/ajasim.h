/* Test control of the simulated cards: plug and unplug cards, script their AutoCirculate
 * state and open failures, drive their clocks, read back their registers, interrupt
 * enables, event subscriptions and the journal of every change the kit made; and the media
 * of a card: the signals on its inputs, taps on what its outputs show and play, cables,
 * the audio clock's drift and stalled readers. */
#pragma once

#include "aja-kit-enums.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define AJASIM_EXPORT __attribute__((visibility("default")))

namespace ajasim
{

/* Plugs a new card of the model ("KONA 5" or "Kona5") at the end of the scanner's list.
 * An empty serial means the card has no readable serial number.  Returns the card's
 * handle, stable for the process; -1 for an unknown model. */
AJASIM_EXPORT int add_card(const std::string &model, const std::string &serial);
/* Unplugs every card and forgets them (cards opened before keep answering "(Not Found)"). */
AJASIM_EXPORT void remove_all();
/* Unplugs or plugs a card again at its old place in the list. */
AJASIM_EXPORT void set_plugged(int card, bool plugged);
/* Makes opening the card fail (or work again). */
AJASIM_EXPORT void set_open_fails(int card, bool fails);
/* The card's index in the scanner's list; -1 when unplugged. */
AJASIM_EXPORT int scanner_index(int card);

AJASIM_EXPORT uint32_t read_register(int card, uint32_t reg);
AJASIM_EXPORT void write_register(int card, uint32_t reg, uint32_t value);

AJASIM_EXPORT void set_autocirculate(int card, NTV2Channel channel, NTV2AutoCirculateState state);
AJASIM_EXPORT NTV2AutoCirculateState autocirculate(int card, NTV2Channel channel);
/* Makes AutoCirculateGetStatus fail on the channel. */
AJASIM_EXPORT void set_autocirculate_status_fails(int card, NTV2Channel channel, bool fails);

AJASIM_EXPORT bool input_interrupt_enabled(int card, NTV2Channel channel);
AJASIM_EXPORT bool output_interrupt_enabled(int card, NTV2Channel channel);
AJASIM_EXPORT int input_subscriptions(int card, NTV2Channel channel);
AJASIM_EXPORT int output_subscriptions(int card, NTV2Channel channel);

/* One change the kit made on the card: "kRegGlobalControl2 = 0x00010000",
 * "ClearRouting", "EnableInputInterrupt Ch1", ...; ns is the monotonic time of the call. */
struct JournalEntry {
	std::string text;
	uint64_t ns;
};
AJASIM_EXPORT std::vector<JournalEntry> journal(int card);
AJASIM_EXPORT void clear_journal(int card);

/* Switches the card's clock to stepped time (starting where real time stood) or back to
 * real time; a stepped clock moves only by advance(). */
AJASIM_EXPORT void set_stepped_clock(int card, bool stepped);
AJASIM_EXPORT void advance(int card, uint64_t ns);

/* What arrives on an input connector.  Frames are the signal's bytes as they are, in the
 * layout of pixels (8-bit YCbCr 4:2:2 or 24-bit BGR): the frames of a raw clip, looped,
 * or, without a clip, a pattern whose first 8 bytes hold the frame number (little endian)
 * counted from the signal's start.  A frame store captures them unconverted. */
struct Signal {
	NTV2VideoFormat format = NTV2_FORMAT_UNKNOWN; /* unknown: no signal */
	NTV2FrameBufferFormat pixels = NTV2_FBF_8BIT_YCBCR;
	ULWord vpidA = 0, vpidB = 0; /* SDI payload identifier words (0: none) */
	bool hdmiRGB = false;        /* HDMI colour space RGB, else YCbCr */
	std::string clip;            /* path of a raw clip; empty: the numbered pattern */
};
/* Puts the signal on the input connector after that many more input interrupts of the
 * connector's channel (0: at once); its frames count from 0 there.  Audio is independent: every
 * audio system capturing takes 8 channels of 32-bit samples at 48 kHz, channel n a sine of
 * frequency(n) (or what a cable brings). */
AJASIM_EXPORT void set_signal(int card, NTV2InputSource input, const Signal &signal,
			      uint64_t frame = 0);
/* The input audio's sine of channel n (0-7): 300 + 100 n Hz at a quarter of full scale. */
AJASIM_EXPORT double frequency(int channel);
AJASIM_EXPORT int32_t input_sample(int channel, uint64_t index);

/* A frame an output connector shows at one output interrupt of its frame store: the
 * frame's bytes in the frame store's format.  Handed to the tap on the thread that made
 * the card advance, under the card's lock: a tap must not call the kit. */
struct TapFrame {
	NTV2OutputDestination dest;
	uint64_t interrupt;
	NTV2VideoFormat format;
	NTV2FrameBufferFormat pixels;
	ULWord frame; /* the card frame shown */
	const uint8_t *bytes;
	size_t size;
};
/* A block of audio an audio system played: 8 channels of 32-bit samples, interleaved. */
struct TapAudio {
	NTV2AudioSystem system;
	const uint8_t *bytes;
	size_t size;
};
using VideoTap = std::function<void(const TapFrame &)>;
using AudioTap = std::function<void(const TapAudio &)>;
/* Installs (or, empty, removes) the card's taps. */
AJASIM_EXPORT void set_video_tap(int card, VideoTap tap);
AJASIM_EXPORT void set_audio_tap(int card, AudioTap tap);

/* Cables an output connector of the card to one of its input connectors: the input then
 * carries what the output shows (format and frames of the output's frame store) and the
 * audio of the audio system that feeds the output.  NTV2_INPUTSOURCE_INVALID unplugs. */
AJASIM_EXPORT void set_cable(int card, NTV2OutputDestination from, NTV2InputSource to);
/* Runs the card's audio clocks (input and output) that many parts per million fast
 * (negative: slow) against its video clock. */
AJASIM_EXPORT void set_audio_drift(int card, double ppm);
/* Makes the next wait for an input interrupt of the channel return that much card time
 * late, as a reader that stalled. */
AJASIM_EXPORT void stall_reader(int card, NTV2Channel channel, uint64_t ns);
/* Threads now waiting for an interrupt of the channel (a test steps a clock once the reader
 * waits, as a real reader is waiting well before the interrupt). */
AJASIM_EXPORT int waiters(int card, NTV2Channel channel);
/* Overrides the frame-buffer count every device of that ID reports (-1: the model's). */
AJASIM_EXPORT void set_frame_buffer_count(NTV2DeviceID id, int count);
/* Makes every device of that ID able to use exactly the input sources whose bits
 * (1 << source) are set in mask (NTV2DeviceCanDoInputSource); -1: the model's own. */
AJASIM_EXPORT void set_input_sources(NTV2DeviceID id, int64_t mask);
/* The audio system's input and output state: running, capture enabled. */
AJASIM_EXPORT bool audio_input_running(int card, NTV2AudioSystem system);
AJASIM_EXPORT bool audio_output_running(int card, NTV2AudioSystem system);
/* The bytes of a card frame (empty when never written). */
AJASIM_EXPORT std::vector<uint8_t> frame_bytes(int card, ULWord frame);

} // namespace ajasim
