/* GIF animation decoder: our own layer over giflib (not the libnsgif library).
 *
 * The caller owns the frame bitmap through six callbacks.  nsgif_initialise() reads the
 * file's structure (screen, frames, delays, disposal, loop count) without decoding pixels;
 * nsgif_decode_frame() composes a frame onto the bitmap as 8-bit R, G, B, A bytes, row
 * after row (width * 4 bytes per row).  The file's bytes are borrowed: they must stay
 * valid and unchanged until nsgif_finalise().
 *
 * One thread at a time per animation record; records share nothing. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A canvas (logical screen) above this many pixels is refused when its bitmap would be
 * made (NSGIF_INSUFFICIENT_MEMORY): 8192 x 8192, 256 MiB of RGBA.  Frames past
 * NSGIF_MAX_FRAMES are ignored as if the file ended there. */
#define NSGIF_MAX_CANVAS_PIXELS ((size_t)8192 * 8192)
#define NSGIF_MAX_FRAMES 65535u

typedef enum nsgif_result {
	NSGIF_WORKING = 1,               /* more calls needed (not produced by this layer) */
	NSGIF_OK = 0,
	NSGIF_INSUFFICIENT_DATA = -1,    /* no complete frame in the data */
	NSGIF_DATA_ERROR = -2,           /* not a GIF, or a broken header */
	NSGIF_FRAME_DATA_ERROR = -3,     /* a frame's pixel data is broken or has no palette */
	NSGIF_INSUFFICIENT_MEMORY = -4,  /* allocation failed or the canvas is too large */
	NSGIF_FRAME_NO_FRAME = -5,       /* frame index out of range, or nothing initialised */
} nsgif_result;

/* Frame bitmap operations.  create, destroy and get_buffer are required: create returns
 * a block of at least width * height * 4 bytes (or null), get_buffer returns its pixels.
 * modified, when set, is called after every decoded frame.  set_opaque and test_opaque
 * are accepted but never called: this layer always treats bitmaps as having alpha. */
typedef struct nsgif_bitmap_callbacks {
	void *(*create)(int width, int height);
	void (*destroy)(void *bitmap);
	unsigned char *(*get_buffer)(void *bitmap);
	void (*set_opaque)(void *bitmap, bool opaque);
	bool (*test_opaque)(void *bitmap);
	void (*modified)(void *bitmap);
} nsgif_bitmap_callbacks;

/* Disposal methods of a frame (what happens to its area before the next frame). */
enum {
	NSGIF_DISPOSAL_UNSPECIFIED = 0,
	NSGIF_DISPOSAL_NONE = 1,
	NSGIF_DISPOSAL_RESTORE_BG = 2, /* the area becomes transparent */
	NSGIF_DISPOSAL_RESTORE_PREV = 3,
};

typedef struct nsgif_frame {
	uint32_t frame_delay;     /* hundredths of a second, as stored in the file */
	uint8_t disposal_method;  /* NSGIF_DISPOSAL_* (values above 3 act as NONE) */
	bool transparency;        /* whether transparency_index marks see-through pixels */
	uint8_t transparency_index;
	bool interlaced;
	uint32_t left, top, width, height; /* the frame's rectangle on the screen */
	size_t data_offset;       /* where its image descriptor starts in the file */
} nsgif_frame;

typedef struct nsgif_animation {
	nsgif_bitmap_callbacks bitmap_callbacks;
	const unsigned char *gif_data; /* borrowed file bytes */
	size_t buffer_size;
	uint32_t width, height;        /* logical screen */
	uint32_t frame_count;
	nsgif_frame *frames;           /* frame_count entries */
	/* From the looping application extension; 1 when the file has none (play once),
	 * 0 means endless. */
	int loop_count;
	int decoded_frame;             /* index on the bitmap, -1 for none */
	void *frame_image;             /* the bitmap, made on the first decode */

	/* internal */
	size_t preamble_size;          /* header, screen descriptor and global palette */
	unsigned char *previous;       /* saved canvas for NSGIF_DISPOSAL_RESTORE_PREV */
} nsgif_animation;

/* Clears the record and stores the callbacks (copied). */
void nsgif_create(nsgif_animation *gif, const nsgif_bitmap_callbacks *callbacks);

/* Reads the structure of the file's bytes (borrowed, see above).  Returns NSGIF_OK with
 * frame_count >= 1, or a negative result with the record left empty but reusable.  A
 * file cut short keeps the frames whose data is complete. */
nsgif_result nsgif_initialise(nsgif_animation *gif, size_t size, const unsigned char *data);

/* Makes frame `frame` the content of the bitmap, with every earlier frame's disposal and
 * transparency applied.  Decoding forward from the current frame costs one frame; any
 * other order recomposes from frame 0.  On failure the bitmap content is unspecified
 * and the next decode starts again from frame 0. */
nsgif_result nsgif_decode_frame(nsgif_animation *gif, uint32_t frame);

/* Releases the frame table, the bitmap (through destroy) and internal buffers; the
 * record can be initialised again.  Safe on a record that only went through create. */
void nsgif_finalise(nsgif_animation *gif);

#ifdef __cplusplus
}
#endif
