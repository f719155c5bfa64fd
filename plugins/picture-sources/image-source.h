/* The image source: one picture file (still or animated GIF) drawn as a source.  Its
 * instance record is shared with the slideshow, which reads the decoded-memory counter
 * of its slides. */
#pragma once

#include "zub.h"
#include "graphics/image-file.h"

#include <atomic>
#include <stdint.h>

struct image_source {
	zub_source_t *source;
	char *file;      /* bmalloc'd path, or null */
	bool persistent; /* keep the picture while hidden */
	bool linear_alpha;
	bool opaque;            /* a still picture whose every pixel has full alpha */
	int64_t file_timestamp; /* modification time at the last load, -1 when unreadable */
	float update_time_elapsed;
	uint64_t last_time; /* frame time of the last shown tick, the animation clock */
	bool active;
	bool restart_gif;
	gs_image_file3_t if3;
	/* The picture's size, as the core asks for it from any thread while the graphics
	 * thread loads and unloads. */
	std::atomic<uint32_t> cx, cy;
};

extern const struct zub_source_info image_source_info;

/* Bytes of decoded picture data the image source of `source` holds; 0 for a source of
 * another type. */
uint64_t image_source_memory(zub_source_t *source);

struct dstr;
/* The folder part of path with backslashes turned into slashes, cut after the last
 * slash, into out; out is left empty when the path has no slash. */
void picture_folder_of(struct dstr *out, const char *path);

/* The animation clock: the core's video frame time unless a test replaced it (null puts
 * the core's clock back).  Exported for tests only; call before sources tick. */
extern "C" EXPORT void picture_sources_set_clock(uint64_t (*clock)(void));
