/* The display and view records and the internal steps of drawing them. */
#pragma once

#include "util/darray.h"
#include "zub-display.h"

#include <pthread.h>

struct zub_display_callback {
	zub_display_draw_t draw;
	void *param;
};

struct zub_display {
	/* Set on any thread, read by the graphics thread: all under draw_info_mutex. */
	bool update_color_space; /* consumed by the next draw */
	bool enabled;
	uint32_t cx, cy;           /* applied by the last draw */
	uint32_t next_cx, next_cy; /* requested by zub_display_resize */
	uint32_t background_color;
	gs_swapchain_t *swap;
	pthread_mutex_t draw_callbacks_mutex;
	pthread_mutex_t draw_info_mutex;
	DARRAY(struct zub_display_callback) draw_callbacks;
	bool draw_callbacks_mutex_valid;
	bool draw_info_mutex_valid;

	/* The core's display list, newest first, under its displays lock. */
	struct zub_display *next;
	struct zub_display **prev_next;
};

struct zub_view {
	pthread_mutex_t channels_mutex;
	zub_source_t *channels[MAX_CHANNELS];
};

/* Draws one display; graphics thread, inside the graphics context, displays lock held. */
void zub_render_display(struct zub_display *display);

/* The main view's lock (start-up) and its release at shutdown: the channels' references
 * are dropped without deactivating their sources. */
bool zub_view_init_lock(struct zub_view *view);
void zub_view_free(struct zub_view *view);

/* Destroys every display that remains and returns how many there were (shutdown). */
int zub_destroy_all_displays(void);
