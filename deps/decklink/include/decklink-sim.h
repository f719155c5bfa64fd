/* Test control of the simulated DeckLink driver: turning it on, plugging and unplugging
 * cards, the signal each input sees, stepping capture, failures of chosen calls and what
 * playout showed.  All functions may be called from any thread except the driver's own
 * callbacks (they would wait for themselves). */
#pragma once

#include "decklink-api.h"

#include <optional>
#include <string>
#include <vector>

struct DeckLinkSimMode {
	std::string name;
	dl_code_t code = 0;
	long width = 0;
	long height = 0;
	dl_time_t duration = 1001; /* one frame lasts duration / scale s */
	dl_scale_t scale = 60000;
	uint32_t flags = 0;      /* kModeFlagColorspaceRec601 / Rec709 */
	bool null_entry = false; /* the mode iterator answers S_OK with a null mode here */
};

struct DeckLinkSimDevice {
	std::string model = "DeckLink Mini Recorder";
	std::string display = "DeckLink Mini Recorder";
	bool model_fails = false;
	bool display_fails = false;
	bool attributes = true; /* offers the profile attributes interface */
	std::optional<int64_t> persistent_id;
	std::optional<int64_t> topological_id;
	std::optional<bool> format_detection = false; /* nullopt: the read fails */
	int64_t video_connections = 1 | 2;
	int64_t audio_connections = 1 | 4;
	bool external_keying = false;
	bool internal_keying = false;
	std::optional<int64_t> max_audio_channels = 8; /* nullopt: the read fails */
	bool input = true;
	bool output = false;
	std::vector<DeckLinkSimMode> input_modes;
	std::vector<DeckLinkSimMode> output_modes;
};

struct DeckLinkSimAncillary {
	uint8_t did = 0;
	uint8_t sdid = 0;
	std::vector<uint8_t> bytes;
};

/* What an input receives.  Frames come in the enabled mode and pixel format; with format
 * detection on, a signal whose mode or colour format differs from what is enabled is
 * reported once through VideoInputFormatChanged before the next frame. */
struct DeckLinkSimSignal {
	dl_code_t mode = 0; /* 0: whatever is enabled */
	uint32_t detected = kDetectedYCbCr422 | kDetected8Bit;
	/* Raw frames of the enabled size, back to back, in clip_format (converted when that
	 * differs from the enabled format); empty: a numbered pattern (frame number in the
	 * first eight bytes, little endian). */
	std::string clip;
	dl_code_t clip_format = kPixel8BitYUV;
	/* A sine per channel (Hz); channels past the list are silent. */
	std::vector<double> frequencies = {440.0, 880.0};
	/* Added to the packet time of frame n (ns), cyclically; empty: none. */
	std::vector<int64_t> audio_jitter_ns;
	/* Every frame carries these packets, in this order. */
	std::vector<DeckLinkSimAncillary> ancillary;
};

/* What an input was asked to do. */
struct DeckLinkSimInputState {
	bool video_enabled = false;
	dl_code_t mode = 0;
	dl_code_t pixel_format = 0;
	uint32_t flags = 0;
	uint32_t audio_channels = 0; /* 0: audio not enabled */
	bool streaming = false;
	int64_t video_connection = 0; /* configured, 0 when never set */
	int64_t audio_connection = 0;
	uint64_t frames = 0; /* frames delivered since the driver knows the card */
	uint64_t format_changes = 0;
	uint64_t starts = 0; /* StartStreams calls that started a stopped input */
};

/* A frame shown by playout. */
struct DeckLinkSimShown {
	dl_code_t pixel_format = 0;
	long row_bytes = 0;
	long height = 0;
	uint64_t hash = 0; /* decklink_sim_hash of the frame's bytes */
};

struct DeckLinkSimOutputState {
	bool video_enabled = false;
	dl_code_t mode = 0;
	bool audio_enabled = false;
	std::vector<std::string> keyer_calls; /* "Enable(external)", "Enable(internal)",
					       * "SetLevel(255)", "Disable" */
	std::vector<DeckLinkSimShown> shown;
	std::vector<uint8_t> last_frame; /* bytes of the last frame shown */
	std::vector<uint8_t> audio;      /* every sample written, in order */
};

extern "C" {
/* Turns the driver on or off (default: on when TAVI_DECKLINK_SIM is set to a value other
 * than "0").  Off, no driver class can be created; cards stay plugged. */
DECKLINK_EXPORT void decklink_sim_enable(bool on);
/* Unplugs every card and forgets failures; the driver's on/off state stays. */
DECKLINK_EXPORT void decklink_sim_reset(void);
/* Makes call fail with result (0 clears it): "CreateVideoConversion", "EnableVideoInput",
 * "EnableAudioInput", "SetCallback", "StartStreams", "EnableVideoOutput",
 * "EnableAudioOutput", "CreateVideoFrame", "InstallDeviceNotifications",
 * "QueryConfiguration". */
DECKLINK_EXPORT void decklink_sim_fail(const char *call, HRESULT result);
/* Waits until every discovery has delivered the arrivals and removals so far. */
DECKLINK_EXPORT void decklink_sim_settle(void);
/* Removes a card: its input stops delivering, then discoveries report the removal. */
DECKLINK_EXPORT void decklink_sim_unplug(int card);
/* Paced (default): frames at the mode's rate.  Stepped: frames only on decklink_sim_step. */
DECKLINK_EXPORT void decklink_sim_set_stepped(int card, bool stepped);
/* Stepped input: delivers n frames and waits until their callbacks returned; false when
 * the input is not streaming or stops before. */
DECKLINK_EXPORT bool decklink_sim_step(int card, int n);
/* 64-bit FNV-1a of bytes. */
DECKLINK_EXPORT uint64_t decklink_sim_hash(const void *data, size_t size);
}

/* Plugs a card in; discoveries report it on their threads.  Returns its number. */
DECKLINK_EXPORT int decklink_sim_plug(const DeckLinkSimDevice &device);
/* Plugs in again a card that was unplugged: the same identity, a new device object. */
DECKLINK_EXPORT bool decklink_sim_replug(int card);
DECKLINK_EXPORT void decklink_sim_set_signal(int card, const DeckLinkSimSignal &signal);
DECKLINK_EXPORT DeckLinkSimInputState decklink_sim_input_state(int card);
DECKLINK_EXPORT DeckLinkSimOutputState decklink_sim_output_state(int card);

/* Modes the tests and benchmarks use. */
DECKLINK_EXPORT DeckLinkSimMode decklink_sim_mode_1080p5994();
DECKLINK_EXPORT DeckLinkSimMode decklink_sim_mode_1080p50();
DECKLINK_EXPORT DeckLinkSimMode decklink_sim_mode_1080p60();
DECKLINK_EXPORT DeckLinkSimMode decklink_sim_mode_720p60();
DECKLINK_EXPORT DeckLinkSimMode decklink_sim_mode_ntsc();
