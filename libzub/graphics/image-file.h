/* Image files: pictures loaded from disk on the CPU and turned into textures later, with
 * animated GIFs advanced by elapsed time; and the FFmpeg picture decoder beneath them.
 *
 * Loading, ticking and decoding touch only CPU memory and may run on any thread (one
 * thread at a time per record).  gs_image_file_init_texture, the update_texture calls and
 * gs_image_file_free of a record that holds a texture need the graphics context. */
#pragma once

#include "util/c99defs.h"
#include "graphics/graphics.h"

#include <nsgif.h>

ZUB_EXTERN_C_BEGIN

/* How alpha is stored in decoded pixels. */
enum gs_image_alpha_mode {
	GS_IMAGE_ALPHA_STRAIGHT = 0,
	GS_IMAGE_ALPHA_PREMULTIPLY_SRGB = 1, /* premultiplied in linear light, stored as sRGB */
	GS_IMAGE_ALPHA_PREMULTIPLY = 2,      /* stored values multiplied by alpha */
};

/* Pictures whose sides or pixel count exceed these are refused with a warning before any
 * pixel buffer is sized from them: 16384 per side and 2^27 pixels (512 MiB of 32-bit
 * pixels) in all. */
#define GS_IMAGE_MAX_SIDE 16384
#define GS_IMAGE_MAX_PIXELS ((uint64_t)1 << 27)

/* Decodes the first picture of `file` with FFmpeg into a packed buffer of width * height
 * 32-bit pixels (from bmalloc; the caller bfrees it).  On success writes the colour
 * format (GS_RGBA, GS_BGRA or GS_BGRX), width and height; on failure logs one warning
 * naming the file, writes nothing and returns null.  A null or empty name returns null
 * silently.  Any thread. */
EXPORT uint8_t *gs_create_texture_file_data(const char *file, enum gs_color_format *format,
					    uint32_t *cx, uint32_t *cy);

/* The same with the given alpha handling applied to the pixels. */
EXPORT uint8_t *gs_create_texture_file_data2(const char *file, enum gs_image_alpha_mode alpha_mode,
					     enum gs_color_format *format, uint32_t *cx,
					     uint32_t *cy);

/* One picture, still or animated.  The caller owns the storage and reads texture, cx, cy,
 * format and the flags directly. */
struct gs_image_file {
	gs_texture_t *texture;
	enum gs_color_format format;
	uint32_t cx;
	uint32_t cy;
	bool is_animated_gif;
	bool frame_updated;
	bool loaded;

	nsgif_animation gif;
	uint8_t *gif_data;        /* the GIF file's bytes, read by the decoder */
	uint8_t **animation_frame_cache; /* per frame: its pixels in animation_frame_data once shown */
	uint8_t *animation_frame_data;   /* cx * cy * 4 bytes per frame */
	uint64_t cur_time;        /* nanoseconds spent in the current frame */
	int cur_frame;
	int cur_loop;
	int last_decoded_frame;

	uint8_t *texture_data;    /* still picture's pixels until the texture is made */
	nsgif_bitmap_callbacks bitmap_callbacks;
};

/* Generation 2 counts the bytes a loaded picture holds (added to, never reset here). */
struct gs_image_file2 {
	struct gs_image_file image;
	uint64_t mem_usage;
};

/* Generation 3 also chooses how alpha is stored. */
struct gs_image_file3 {
	struct gs_image_file2 image2;
	enum gs_image_alpha_mode alpha_mode;
};

typedef struct gs_image_file gs_image_file_t;
typedef struct gs_image_file2 gs_image_file2_t;
typedef struct gs_image_file3 gs_image_file3_t;

/* Loads `file` (null record: nothing; null path: empty record, no message).  Failures log
 * a warning and leave the record empty (loaded false, everything zero). */
EXPORT void gs_image_file_init(gs_image_file_t *image, const char *file);
/* Frees what the record owns and clears it; the texture is destroyed, which needs the
 * graphics context when one was made.  Also used for generations 2 and 3. */
EXPORT void gs_image_file_free(gs_image_file_t *image);
/* Makes the texture from the loaded pixels (graphics context). */
EXPORT void gs_image_file_init_texture(gs_image_file_t *image);
/* Advances the animation by `elapsed_time_ns`; true when the shown frame changed, after
 * which the caller runs gs_image_file_update_texture in the graphics context. */
EXPORT bool gs_image_file_tick(gs_image_file_t *image, uint64_t elapsed_time_ns);
/* Uploads the current frame to the texture (graphics context). */
EXPORT void gs_image_file_update_texture(gs_image_file_t *image);

/* As gs_image_file_init, adding the picture's memory to image->mem_usage. */
EXPORT void gs_image_file2_init(gs_image_file2_t *image, const char *file);
EXPORT bool gs_image_file2_tick(gs_image_file2_t *image, uint64_t elapsed_time_ns);
EXPORT void gs_image_file2_update_texture(gs_image_file2_t *image);

/* As gs_image_file2_init with the given alpha handling, which is stored in the record and
 * used by gs_image_file3_tick and gs_image_file3_update_texture. */
EXPORT void gs_image_file3_init(gs_image_file3_t *image, const char *file,
				enum gs_image_alpha_mode alpha_mode);
EXPORT bool gs_image_file3_tick(gs_image_file3_t *image, uint64_t elapsed_time_ns);
EXPORT void gs_image_file3_update_texture(gs_image_file3_t *image);

ZUB_EXTERN_C_END
