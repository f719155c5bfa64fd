/* The byte protocol on the muxing program's standard input, shared by the muxer outputs
 * that write it and the program "zub-ffmpeg-mux" that reads it.
 *
 * The stream begins with the key block: a 32-bit little-endian length (at most
 * MUX_KEY_MAX) and that many bytes of stream key, so that the key never appears on a
 * command line that any local user can read.  After it come packet records, each a
 * 32-byte `mux_packet_record` followed by exactly `size` payload bytes.  Every file
 * starts with one header record per track (video first, then the audio tracks in
 * order) whose payload is the encoder's extra data; a change-file record carries the
 * next path as its payload and is followed by fresh header records. */
#pragma once

#include <stdint.h>

enum mux_packet_type {
	MUX_PACKET_VIDEO = 0,
	MUX_PACKET_AUDIO = 1,
	MUX_PACKET_CHANGE_FILE = 2,
};

/* Little-endian on the pipe; both ends run on the same machine. */
struct mux_packet_record {
	int64_t pts;
	int64_t dts;
	uint32_t size;
	uint32_t index;
	int32_t type;
	uint8_t keyframe;
	uint8_t padding[3];
};

static_assert(sizeof(struct mux_packet_record) == 32, "the record is 32 bytes on the pipe");

/* Bounds the reader applies before it allocates anything. */
#define MUX_KEY_MAX 4096u
#define MUX_PATH_MAX 4096u
#define MUX_HEADER_MAX (1u << 20)
#define MUX_PAYLOAD_MAX (64u << 20)
#define MUX_MAX_AUDIO_TRACKS 6

/* Exit code of the muxing program for a container and codec combination it cannot
 * write; the parent sees it as 254 and reads it back as a signed byte. */
#define MUX_EXIT_UNSUPPORTED -2
