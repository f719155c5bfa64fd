// Displays: a swap chain for one native window that the graphics thread clears with its
// background colour and hands to its draw callbacks every frame.
#include "zub-internal.h"
#include "util/base.h"
#include "util/profiler.h"
#include "graphics/vec4.h"

#include <math.h>

// Keeps a linked list of displays and draws each one from a snapshot of its settings. Creation
// builds the swap chain and both mutexes before linking the display in, and destruction unlinks it
// before freeing anything, so the list holds just fully built displays. The setters store values
// under draw_info_mutex, and zub_render_display picks them up at its next draw, which keeps device
// calls out of the setters. Draw callbacks have their own mutex, held while they run.
static void free_display(struct zub_display *display)
{
	if (zub && zub->video.graphics)
		gs_enter_context(zub->video.graphics);
	// The valid flags let a half-built display come through here: a mutex whose init failed or was
	// never reached is not destroyed.
	if (display->draw_callbacks_mutex_valid)
		pthread_mutex_destroy(&display->draw_callbacks_mutex);
	if (display->draw_info_mutex_valid)
		pthread_mutex_destroy(&display->draw_info_mutex);
	da_free(display->draw_callbacks);
	if (display->swap)
		gs_swapchain_destroy(display->swap);
	if (zub && zub->video.graphics)
		gs_leave_context();
	bfree(display);
}

zub_display_t *zub_display_create(const struct gs_init_data *graphics_data,
				  uint32_t background_color)
{
	if (!zub)
		return nullptr;

	// The zeroed memory matters: null swap and prev_next and false valid flags let free_display
	// run after a failure at any later step.
	struct zub_display *display =
	    static_cast<struct zub_display *>(bzalloc(sizeof(struct zub_display)));
	display->background_color = background_color;

	zub_enter_graphics();
	if (graphics_data) {
		/* Without graphics there is no device to make the swap chain on. */
		display->swap = zub->video.graphics ? gs_swapchain_create(graphics_data) : nullptr;
		if (!display->swap) {
			blog(LOG_ERROR, "zub_display_init: Failed to create swap chain");
			zub_leave_graphics();
			// free_display enters the graphics context itself, so this path leaves it first.
			free_display(display);
			return nullptr;
		}
		// Current and requested size start equal, so the first draw does not resize a swap chain
		// that already has this size.
		display->cx = display->next_cx = graphics_data->cx;
		display->cy = display->next_cy = graphics_data->cy;
	}
	zub_leave_graphics();

	display->draw_callbacks_mutex_valid =
	    pthread_mutex_init(&display->draw_callbacks_mutex, nullptr) == 0;
	display->draw_info_mutex_valid =
	    pthread_mutex_init(&display->draw_info_mutex, nullptr) == 0;
	if (!display->draw_callbacks_mutex_valid || !display->draw_info_mutex_valid) {
		blog(LOG_ERROR, "zub_display_init: Failed to create mutex");
		free_display(display);
		return nullptr;
	}

	// Set before linking, because the graphics thread can draw the display as soon as it is in the
	// list.
	display->enabled = true;

	pthread_mutex_lock(&zub->data.displays_mutex);
	// prev_next holds the address of whichever pointer leads to this display, so unlinking needs
	// no walk and no special case for the head. Adding B before A gives first_display = B, B.next
	// = A and A.prev_next = &B.next.
	display->prev_next = &zub->data.first_display;
	display->next = zub->data.first_display;
	zub->data.first_display = display;
	if (display->next)
		display->next->prev_next = &display->next;
	pthread_mutex_unlock(&zub->data.displays_mutex);
	return display;
}

void zub_display_destroy(zub_display_t *display)
{
	if (!display)
		return;

	// The graphics thread holds displays_mutex while drawing the list, so taking it here waits out
	// a draw in progress, and the display cannot be reached once it is unlinked.
	if (zub && display->prev_next) {
		pthread_mutex_lock(&zub->data.displays_mutex);
		*display->prev_next = display->next;
		if (display->next)
			display->next->prev_next = display->prev_next;
		display->prev_next = nullptr;
		pthread_mutex_unlock(&zub->data.displays_mutex);
	}
	free_display(display);
}

int zub_destroy_all_displays(void)
{
	int count = 0;
	// Each destroy unlinks the head, which moves first_display on and ends the loop.
	while (zub->data.first_display) {
		zub_display_destroy(zub->data.first_display);
		count++;
	}
	return count;
}

void zub_display_resize(zub_display_t *display, uint32_t cx, uint32_t cy)
{
	if (!display)
		return;
	pthread_mutex_lock(&display->draw_info_mutex);
	// Just the latest request counts: several resizes between two draws lead to one gs_resize.
	display->next_cx = cx;
	display->next_cy = cy;
	pthread_mutex_unlock(&display->draw_info_mutex);
}

void zub_display_update_color_space(zub_display_t *display)
{
	if (!display)
		return;
	pthread_mutex_lock(&display->draw_info_mutex);
	display->update_color_space = true;
	pthread_mutex_unlock(&display->draw_info_mutex);
}

void zub_display_set_enabled(zub_display_t *display, bool enable)
{
	if (!display)
		return;
	pthread_mutex_lock(&display->draw_info_mutex);
	display->enabled = enable;
	pthread_mutex_unlock(&display->draw_info_mutex);
}

bool zub_display_enabled(zub_display_t *display)
{
	if (!display)
		return false;
	pthread_mutex_lock(&display->draw_info_mutex);
	bool enabled = display->enabled;
	pthread_mutex_unlock(&display->draw_info_mutex);
	return enabled;
}

void zub_display_set_background_color(zub_display_t *display, uint32_t color)
{
	if (!display)
		return;
	pthread_mutex_lock(&display->draw_info_mutex);
	display->background_color = color;
	pthread_mutex_unlock(&display->draw_info_mutex);
}

// Reports the size last applied, not the one requested: after a resize from 800x600 to 1280x720 it
// still gives 800x600 until a draw applies the change. A null display gives 0x0.
void zub_display_size(zub_display_t *display, uint32_t *width, uint32_t *height)
{
	*width = 0;
	*height = 0;
	if (!display)
		return;
	pthread_mutex_lock(&display->draw_info_mutex);
	*width = display->cx;
	*height = display->cy;
	pthread_mutex_unlock(&display->draw_info_mutex);
}

void zub_display_add_draw_callback(zub_display_t *display, zub_display_draw_t draw, void *param)
{
	if (!display)
		return;
	struct zub_display_callback cb = {draw, param};
	pthread_mutex_lock(&display->draw_callbacks_mutex);
	// Duplicates are not filtered: a pair added twice is drawn twice and needs two removals.
	da_push_back(display->draw_callbacks, &cb);
	pthread_mutex_unlock(&display->draw_callbacks_mutex);
}

void zub_display_remove_draw_callback(zub_display_t *display, zub_display_draw_t draw, void *param)
{
	if (!display)
		return;
	// Drawing holds this mutex across the callbacks, so a removal from another thread returns only
	// when none of them is running.
	pthread_mutex_lock(&display->draw_callbacks_mutex);
	for (size_t i = 0; i < display->draw_callbacks.num; i++) {
		struct zub_display_callback &cb = display->draw_callbacks.array[i];
		if (cb.draw == draw && cb.param == param) {
			da_erase(display->draw_callbacks, i);
			break;
		}
	}
	pthread_mutex_unlock(&display->draw_callbacks_mutex);
}

// Decodes one sRGB channel in 0..1 to linear light; 0.5 becomes about 0.214.
static float srgb_to_linear(float c)
{
	return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
}

void zub_render_display(struct zub_display *display)
{
	if (!display)
		return;

	pthread_mutex_lock(&display->draw_info_mutex);
	// Returning before the flag is cleared keeps a colour space update pending until the display
	// is enabled again.
	if (!display->enabled) {
		pthread_mutex_unlock(&display->draw_info_mutex);
		return;
	}
	uint32_t cx = display->next_cx, cy = display->next_cy;
	uint32_t color = display->background_color;
	bool update_color_space = display->update_color_space;
	display->update_color_space = false;
	pthread_mutex_unlock(&display->draw_info_mutex);

	gs_load_swapchain(display->swap);

	// Once the display is listed, cx and cy are written only here, so this comparison needs no
	// lock; the writes below do, because zub_display_size reads them from other threads.
	if (cx != display->cx || cy != display->cy) {
		gs_resize(cx, cy);
		pthread_mutex_lock(&display->draw_info_mutex);
		display->cx = cx;
		display->cy = cy;
		pthread_mutex_unlock(&display->draw_info_mutex);
	} else if (update_color_space) {
		gs_update_color_space();
	}

	/* The profile keeps the drawing and the swap apart.  A software rasteriser only queues
	 * the drawing (waiting there for the program picture when no output has read it back
	 * yet); the swap rasterises the queue and sends the window's pixels to the display
	 * server. */
	profile_start("display_draw");
	gs_begin_scene();

	struct vec4 clear_color;
	// Red is the lowest byte and the top byte is ignored: 0x336699 gives red 0.6, green 0.4 and
	// blue 0.2, with alpha fixed at 1.
	vec4_set(&clear_color, (float)(color & 0xFF) / 255.0f,
		 (float)((color >> 8) & 0xFF) / 255.0f, (float)((color >> 16) & 0xFF) / 255.0f,
		 1.0f);
	if (gs_get_color_space() != GS_CS_SRGB) {
		clear_color.x = srgb_to_linear(clear_color.x);
		clear_color.y = srgb_to_linear(clear_color.y);
		clear_color.z = srgb_to_linear(clear_color.z);
	}
	/* The colour is already in the target's encoding; it must not be encoded again. */
	bool srgb = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(false);
	gs_clear(GS_CLEAR_COLOR | GS_CLEAR_DEPTH | GS_CLEAR_STENCIL, &clear_color, 1.0f, 0);
	gs_enable_framebuffer_srgb(srgb);

	gs_enable_depth_test(false);
	gs_set_cull_mode(GS_NEITHER);
	// One unit equals one pixel, so callbacks can place things directly in the cx by cy they
	// receive.
	gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
	gs_set_viewport(0, 0, (int)cx, (int)cy);

	pthread_mutex_lock(&display->draw_callbacks_mutex);
	// Callbacks run in the order they were added, so later ones draw over earlier ones.
	for (size_t i = 0; i < display->draw_callbacks.num; i++) {
		struct zub_display_callback cb = display->draw_callbacks.array[i];
		cb.draw(cb.param, cx, cy);
	}
	pthread_mutex_unlock(&display->draw_callbacks_mutex);

	gs_end_scene();
	profile_end("display_draw");
	profile_start("display_present");
	gs_present();
	profile_end("display_present");
}
