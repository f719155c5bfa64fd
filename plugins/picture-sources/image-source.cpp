/* The image source: loading and reloading a picture file, unloading it while hidden,
 * animating GIFs while shown and drawing the picture. */
#include "image-source.h"
#include "srgb-target.h"

#include "zub-missing-files.h"
#include "zub-module.h"
#include "zub-properties.h"
#include "zub-source-object.h"
#include "graphics/effect.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <string.h>

// Keeps one picture file decoded and uploaded as a texture, and draws it. A settings update, a
// show or a changed file on disk leads to image_source_load, which begins by unloading, then
// decodes outside the graphics lock and uploads inside it. Hiding frees the picture unless the
// record is persistent. The tick polls the file's time and moves a GIF on, while the render
// callback only draws the texture it finds. Activation merely sets a flag that a later shown tick
// acts on.
static uint64_t (*frame_clock)(void) = zub_get_video_frame_time;

void picture_sources_set_clock(uint64_t (*clock)(void))
{
	// Null falls back to the core's clock, so the tick can call through the pointer without a
	// check.
	frame_clock = clock ? clock : zub_get_video_frame_time;
}

#define IMAGE_LOG(level, format, ...)                                                              \
	blog(level, "[image_source: '%s'] " format, zub_source_get_name(context->source),          \
	     ##__VA_ARGS__)

static const char *image_source_get_name(void *)
{
	return module_text("ImageInput");
}

// Gives -1 when the file cannot be read, so a file that vanishes or comes back differs from the
// stored time and makes the tick reload.
static int64_t file_mtime(const char *path)
{
	struct os_stat_record st;
	return os_stat(path, &st) == 0 ? st.mtime : -1;
}

static void image_source_unload(struct image_source *context)
{
	// The size drops to 0 before the texture goes, so a size query during the free already sees an
	// empty source.
	context->cx = 0;
	context->cy = 0;
	zub_enter_graphics();
	gs_image_file_free(&context->if3.image2.image);
	zub_leave_graphics();
	// The free above gets only the inner image, while this counter sits in the record around it.
	// Left alone, image_source_memory would still report the old picture.
	context->if3.image2.mem_usage = 0;
}

/* True for a still picture whose decoded pixels all have full alpha (RGBA or BGRA). */
static bool still_picture_opaque(const gs_image_file_t *image)
{
	if (image->is_animated_gif || !image->texture_data)
		return false;
	// Widening before the multiplication matters on a 64-bit build: 65536 x 65536 in 32 bits wraps
	// to 0, the loop would not run and the picture would pass as opaque.
	const size_t pixels = (size_t)image->cx * image->cy;
	// Alpha is the last of four bytes, so a 2x1 picture has bytes 3 and 7 tested. The first one
	// below 0xFF settles the answer.
	for (size_t i = 0; i < pixels; i++)
		if (image->texture_data[i * 4 + 3] != 0xFF)
			return false;
	return true;
}

static void image_source_load(struct image_source *context)
{
	const char *file = context->file;

	image_source_unload(context);
	// Cleared ahead of the early return, so an emptied path does not keep the previous picture's
	// flag.
	context->opaque = false;
	if (!file || !*file)
		return;

	IMAGE_LOG(LOG_DEBUG, "loading texture '%s'", file);
	// Taken before decoding: if the file is rewritten meanwhile, its newer time differs from this
	// one and the tick loads it again.
	context->file_timestamp = file_mtime(file);
	// Both modes multiply colour by alpha while decoding, which the blend function in
	// image_source_render counts on.
	gs_image_file3_init(&context->if3, file,
			    context->linear_alpha ? GS_IMAGE_ALPHA_PREMULTIPLY_SRGB
						  : GS_IMAGE_ALPHA_PREMULTIPLY);
	context->update_time_elapsed = 0;
	context->opaque = still_picture_opaque(&context->if3.image2.image);

	// Only the upload needs the graphics context; the slow decoding and the alpha scan above stay
	// outside it.
	zub_enter_graphics();
	gs_image_file_init_texture(&context->if3.image2.image);
	zub_leave_graphics();

	context->cx = context->if3.image2.image.cx;
	context->cy = context->if3.image2.image.cy;
	if (!context->if3.image2.image.loaded)
		IMAGE_LOG(LOG_WARNING, "failed to load texture '%s'", file);
}

// Stores the settings first, because image_source_load reads the path and alpha mode from the
// record. A hidden picture that is not persistent is only unloaded here; image_source_show loads
// it later from the new path.
static void image_source_update(void *data, zub_data_t *settings)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	const char *file = zub_data_get_string(settings, "file");

	bfree(context->file);
	// The record keeps its own copy, which lives until the next update or the destroy.
	context->file = file ? bstrdup(file) : nullptr;
	context->linear_alpha = zub_data_get_bool(settings, "linear_alpha");
	context->persistent = !zub_data_get_bool(settings, "unload");

	if (context->persistent || zub_source_showing(context->source))
		image_source_load(context);
	else
		image_source_unload(context);
}

static void image_source_defaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "unload", false);
	zub_data_set_default_bool(settings, "linear_alpha", false);
}

// A persistent picture was already loaded by the update, so only the other kind is read from disk
// here.
static void image_source_show(void *data)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	if (!context->persistent)
		image_source_load(context);
}

static void image_source_hide(void *data)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	if (!context->persistent)
		image_source_unload(context);
}

static void image_source_activate(void *data)
{
	static_cast<struct image_source *>(data)->restart_gif = true;
}

static void *image_source_create(zub_data_t *settings, zub_source_t *source)
{
	// The zeroed record is what the first update relies on: it frees the old path and unloads the
	// old picture before anything was stored. The source must be set first, since the update asks
	// whether it is showing.
	struct image_source *context =
	    static_cast<struct image_source *>(bzalloc(sizeof(struct image_source)));
	context->source = source;
	image_source_update(context, settings);
	return context;
}

static void image_source_destroy(void *data)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	zub_enter_graphics();
	gs_image_file_free(&context->if3.image2.image);
	zub_leave_graphics();
	bfree(context->file);
	bfree(context);
}

static uint32_t image_source_getwidth(void *data)
{
	return static_cast<struct image_source *>(data)->cx;
}

static uint32_t image_source_getheight(void *data)
{
	return static_cast<struct image_source *>(data)->cy;
}

/* An opaque still picture drawn texel for texel (whole-pixel position, no scaling) by the
 * default technique onto an 8-bit sRGB target: its encoded bytes can be copied as they are.
 * Decoding each texel, blending and encoding it again gives the same bytes, and is most of
 * the cost of the draw on a software rasteriser. */
static bool draws_bytes_as_stored(struct image_source *context, gs_effect_t *effect)
{
	return context->opaque && effect == zub_get_base_effect(ZUB_EFFECT_DEFAULT) &&
	       zub_source_get_texcoords_centered(context->source) && picture_target_is_srgb8();
}

// Changes the sRGB write and blend states for one sprite and puts both back, so later draws are
// not affected. Without a texture, as after an unload, nothing is drawn.
static void image_source_render(void *data, gs_effect_t *effect)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	gs_image_file_t *image = &context->if3.image2.image;
	if (!image->texture)
		return;

	const bool as_stored = draws_bytes_as_stored(context, effect);
	const bool previous = gs_framebuffer_srgb_enabled();
	// The write mode and the texture read mode below must switch together. With both conversions
	// off a stored 0x80 arrives as 0x80; with only one off the picture would come out too dark or
	// too bright.
	gs_enable_framebuffer_srgb(!as_stored);
	gs_blend_state_push();
	// With full alpha the blend would give source x 1 + target x 0, so switching it off changes
	// nothing. Otherwise, premultiplied colour 0.5 with alpha 0.5 over a target of 1.0 gives 0.5 +
	// 1.0 x 0.5 = 1.0.
	if (as_stored)
		gs_enable_blending(false);
	else
		gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);

	gs_eparam_t *const param = gs_effect_get_param_by_name(effect, "image");
	if (as_stored)
		gs_effect_set_texture(param, image->texture);
	else
		gs_effect_set_texture_srgb(param, image->texture);
	gs_draw_sprite(image->texture, 0, image->cx, image->cy);

	gs_blend_state_pop();
	gs_enable_framebuffer_srgb(previous);
}

/* Puts an animation back on its first frame and uploads it. */
static void rewind_animation(struct image_source *context)
{
	gs_image_file_t *image = &context->if3.image2.image;
	image->cur_frame = 0;
	image->cur_loop = 0;
	image->cur_time = 0;
	zub_enter_graphics();
	gs_image_file3_update_texture(&context->if3);
	zub_leave_graphics();
}

static void image_source_tick(void *data, float seconds)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	gs_image_file_t *image = &context->if3.image2.image;
	const uint64_t frame_time = frame_clock();
	const bool showing = zub_source_showing(context->source);

	// Counts while hidden too, so a source shown again after more than a second checks its file on
	// the first shown tick.
	context->update_time_elapsed += seconds;

	// Ticks of 0.6 s reach 1.2 on the second one, which checks the file and starts again from 0.
	if (showing && context->update_time_elapsed >= 1.0f) {
		const int64_t t = file_mtime(context->file);
		context->update_time_elapsed = 0.0f;
		// Tests for any difference, not just a newer time, so putting an older file in place also
		// reloads.
		if (context->file_timestamp != t)
			image_source_load(context);
	}

	if (showing) {
		// On the first shown tick the animation clock is set to now, so the time spent hidden does
		// not make the GIF jump ahead.
		if (!context->active) {
			if (image->is_animated_gif)
				context->last_time = frame_time;
			context->active = true;
		}
		// The flag is used up only by a GIF; on a still picture it stays set until a GIF is loaded
		// or rewound.
		if (context->restart_gif && image->is_animated_gif) {
			rewind_animation(context);
			context->restart_gif = false;
		}
		if (context->last_time && image->is_animated_gif) {
			// Passes the time since the last shown tick and uploads only when the call reports a
			// change.
			if (gs_image_file3_tick(&context->if3, frame_time - context->last_time)) {
				zub_enter_graphics();
				gs_image_file3_update_texture(&context->if3);
				zub_leave_graphics();
			}
		}
		// Kept up for still pictures too, so a GIF that replaces one while shown starts from a
		// recent time.
		context->last_time = frame_time;
	} else if (context->active) {
		// Runs on the first hidden tick only, as active is cleared below. The GIF then already
		// stands on its first frame for the next show, so a pending restart is dropped.
		if (image->is_animated_gif) {
			rewind_animation(context);
			context->restart_gif = false;
		}
		context->active = false;
	}
}

/* The folder part of a path, slashes normalised, ending after the last slash; "" when
 * the path has no slash.  Shared with the slideshow's file list. */
void picture_folder_of(struct dstr *out, const char *path)
{
	dstr_copy(out, path);
	dstr_replace(out, "\\", "/");
	const char *slash = out->array ? strrchr(out->array, '/') : nullptr;
	// "C:\pics\a.png" has become "C:/pics/a.png"; its last slash is at index 7, so 8 characters
	// remain: "C:/pics/".
	if (slash)
		dstr_resize(out, (size_t)(slash - out->array) + 1);
	else
		dstr_free(out);
}

static const char *image_filter =
    "All formats (*.bmp *.tga *.png *.jpeg *.jpg *.gif *.psd *.webp);;"
    "BMP Files (*.bmp);;"
    "Targa Files (*.tga);;"
    "PNG Files (*.png);;"
    "JPEG Files (*.jpeg *.jpg);;"
    "GIF Files (*.gif);;"
    "PSD Files (*.psd);;"
    "WebP Files (*.webp);;"
    "All Files (*.*)";

static zub_properties_t *image_source_properties(void *data)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	// Stays empty when there is no instance or no chosen file, and the path property then gets no
	// start folder.
	struct dstr folder = {};
	if (context && context->file && *context->file)
		picture_folder_of(&folder, context->file);

	zub_properties_t *props = zub_properties_create();
	zub_properties_add_path(props, "file", module_text("File"), ZUB_PATH_FILE, image_filter,
				folder.array);
	zub_properties_add_bool(props, "unload", module_text("UnloadWhenNotShowing"));
	zub_properties_add_bool(props, "linear_alpha", module_text("LinearAlpha"));
	dstr_free(&folder);
	return props;
}

uint64_t image_source_memory(zub_source_t *source)
{
	// The id check must come before the cast, since another type's data is not an image_source
	// record.
	if (!source || strcmp(zub_source_get_id(source), image_source_info.id) != 0)
		return 0;
	struct image_source *context = static_cast<struct image_source *>(zub_obj_get_data(source));
	return context ? context->if3.image2.mem_usage : 0;
}

// Writes the new path into the source's settings and updates it, so the load takes the same way as
// a change made by the user.
static void missing_file_callback(void *src, const char *new_path, void *)
{
	struct image_source *context = static_cast<struct image_source *>(src);
	zub_data_t *settings = zub_source_get_settings(context->source);
	zub_data_set_string(settings, "file", new_path);
	zub_source_update(context->source, settings);
	zub_data_release(settings);
}

static zub_missing_files_t *image_source_missingfiles(void *data)
{
	struct image_source *context = static_cast<struct image_source *>(data);
	zub_missing_files_t *files = zub_missing_files_create();
	// An empty path means no picture was chosen, which is not reported as missing.
	if (context->file && *context->file && !os_file_exists(context->file)) {
		zub_missing_file_t *file =
		    zub_missing_file_create(context->file, missing_file_callback,
					    ZUB_MISSING_FILE_SOURCE, context->source, nullptr);
		zub_missing_files_add_file(files, file);
	}
	return files;
}

static struct zub_source_info make_info()
{
	struct zub_source_info info = {};
	info.id = "image_source";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = image_source_get_name;
	info.create = image_source_create;
	info.destroy = image_source_destroy;
	info.update = image_source_update;
	info.get_defaults = image_source_defaults;
	info.show = image_source_show;
	info.hide = image_source_hide;
	info.get_width = image_source_getwidth;
	info.get_height = image_source_getheight;
	info.video_render = image_source_render;
	info.video_tick = image_source_tick;
	info.missing_files = image_source_missingfiles;
	info.get_properties = image_source_properties;
	info.icon_type = 1;
	info.activate = image_source_activate;
	return info;
}

const struct zub_source_info image_source_info = make_info();
