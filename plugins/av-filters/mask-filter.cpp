/* The mask and blend filter in its two versions: combines a source with an image file
 * (colour or alpha mask, multiply, add, subtract) through the effect its "type" names,
 * reloading the image when the file changes and playing animated GIFs. */
#include "mask-filter-internal.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/dstr.h"
#include "util/platform.h"
#include "zub-properties.h"

// Holds an image, a colour and an effect per instance and draws the source through them.
// mask_update replaces all of these from the settings, mask_tick looks for a changed file about
// once a second and advances animations, and mask_render uses whatever is present or skips the
// filter. Image textures are freed and uploaded between zub_enter_graphics and zub_leave_graphics.
// The two versions share this code and differ in how opacity and colour are read from the
// settings.
static uint64_t (*frame_clock)(void) = zub_get_video_frame_time;

void av_filters_set_clock(uint64_t (*clock)(void))
{
	frame_clock = clock ? clock : zub_get_video_frame_time;
}

static const char *mask_name(void *)
{
	return module_text("MaskFilter");
}

// An unreadable file gives -1, which compares as a state of its own: a file that disappears or
// comes back counts as changed in mask_tick.
static int64_t modified_time(const char *path)
{
	struct os_stat_record st;
	return os_stat(path, &st) == 0 ? st.mtime : -1;
}

// Frees the old image before loading the new one into the same struct. Reading the file happens
// outside the graphics context, and only the texture upload enters it, so a slow disk does not
// hold up rendering for the whole load.
static void mask_reload(struct mask_filter_data *f)
{
	zub_enter_graphics();
	gs_image_file_free(&f->image);
	zub_leave_graphics();

	if (f->file && *f->file) {
		f->file_time = modified_time(f->file);
		gs_image_file_init(&f->image, f->file);
		f->check_timer = 0.0f;
		zub_enter_graphics();
		gs_image_file_init_texture(&f->image);
		zub_leave_graphics();
	}
	// target only borrows the texture that image owns. It has to be read again after each free or
	// upload, and mask_destroy releases the image, not target.
	f->target = f->image.texture;
}

static void mask_update(struct mask_filter_data *f, zub_data_t *settings, float opacity,
			bool linear)
{
	const char *path = zub_data_get_string(settings, "image_path");
	const char *type = zub_data_get_string(settings, "type");
	const uint32_t color = (uint32_t)zub_data_get_int(settings, "color");

	// The instance keeps its own copy of the path, because mask_tick and mask_reload use it long
	// after this call.
	bfree(f->file);
	f->file = bstrdup(path);

	if (linear)
		color_from_setting_linear(&f->color, color);
	else
		color_from_setting(&f->color, color);
	// Set after the colour conversion, so that the opacity setting decides w whatever the
	// conversion left there.
	f->color.w = opacity;

	// Needs the new f->file from above; it also refreshes file_time, so the next check in
	// mask_tick compares against this load.
	mask_reload(f);
	f->lock_aspect = !zub_data_get_bool(settings, "stretch");

	/* Only the offered effect files: a path or ".." in the setting loads nothing. */
	gs_effect_t *effect = mask_type_known(type) ? video_filter_load_effect(type) : nullptr;
	// The new effect is already loaded here, and the old one goes before the pointer is replaced.
	// An unknown type leaves the pointer null, which mask_render answers by skipping the filter.
	zub_enter_graphics();
	gs_effect_destroy(f->effect);
	zub_leave_graphics();
	f->effect = effect;
}

// Version 1 stores opacity as a whole percentage: 50 becomes 0.5. Version 2 stores the fraction
// itself.
static void mask_update_v1(void *data, zub_data_t *settings)
{
	mask_update(static_cast<mask_filter_data *>(data), settings,
		    (float)zub_data_get_int(settings, "opacity") * 0.01f, false);
}

static void mask_update_v2(void *data, zub_data_t *settings)
{
	mask_update(static_cast<mask_filter_data *>(data), settings,
		    (float)zub_data_get_double(settings, "opacity"), true);
}

static void *mask_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<mask_filter_data *>(bzalloc(sizeof(mask_filter_data)));
	f->source = source;
	// Asks the source to update instead of calling one version's update function, which lets both
	// records share this create. Until an update has run, effect and target are null and
	// mask_render skips.
	zub_source_update(source, settings);
	return f;
}

static void mask_destroy(void *data)
{
	auto *f = static_cast<mask_filter_data *>(data);
	bfree(f->file);
	zub_enter_graphics();
	gs_effect_destroy(f->effect);
	gs_image_file_free(&f->image);
	zub_leave_graphics();
	bfree(f);
}

static void mask_tick(void *data, float seconds)
{
	auto *f = static_cast<mask_filter_data *>(data);
	f->check_timer += seconds;
	// The time is summed over ticks, so at 60 frames per second the file is looked at about every
	// 60th tick and not on each one.
	if (f->check_timer >= 1.0f) {
		const int64_t time = f->file ? modified_time(f->file) : -1;
		f->check_timer = 0.0f;
		// Tests for a different time, not a later one, so putting an older file in place also
		// reloads.
		if (time != f->file_time)
			mask_reload(f);
	}

	if (f->image.is_animated_gif) {
		const uint64_t now = frame_clock();
		// The first step after creation takes its own time as the start, so the animation advances
		// by 0 and not by the whole clock value.
		if (!f->last_time)
			f->last_time = now;
		gs_image_file_tick(&f->image, now - f->last_time);
		zub_enter_graphics();
		gs_image_file_update_texture(&f->image);
		zub_leave_graphics();
		// Taken again after the texture update, to keep target in step with image.
		f->target = f->image.texture;
		f->last_time = now;
	}
}

static void mask_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<mask_filter_data *>(data);
	zub_source_t *target = zub_filter_get_target(f->source);
	struct vec2 mul, add;
	// Scale 1 and offset 0 spread the image over the whole source; this is what "stretch" gives,
	// since mask_fit is then not called.
	vec2_set(&mul, 1.0f, 1.0f);
	vec2_zero(&add);

	// Must come before the size queries and parameter lookups below, which use all three pointers.
	if (!target || !f->target || !f->effect) {
		zub_source_skip_video_filter(f->source);
		return;
	}
	if (f->lock_aspect)
		mask_fit((float)zub_source_get_base_width(target),
			 (float)zub_source_get_base_height(target),
			 (float)gs_texture_get_width(f->target),
			 (float)gs_texture_get_height(f->target), &mul, &add);

	if (!zub_source_process_filter_begin(f->source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return;
	// The parameters are looked up on each frame because mask_update can replace the effect at any
	// time, and stored handles would then belong to a destroyed one.
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(f->effect, "target"), f->target);
	gs_effect_set_vec4(gs_effect_get_param_by_name(f->effect, "color"), &f->color);
	gs_effect_set_vec2(gs_effect_get_param_by_name(f->effect, "mul_val"), &mul);
	gs_effect_set_vec2(gs_effect_get_param_by_name(f->effect, "add_val"), &add);
	video_filter_end_premultiplied(f->source, f->effect, 0, 0, nullptr);
}

// The opacity default has to match the unit its version reads: 100 as an integer for version 1,
// 1.0 as a double for version 2.
static void mask_defaults(zub_data_t *settings, bool v2)
{
	zub_data_set_default_string(settings, "type", "mask_color_filter.effect");
	zub_data_set_default_int(settings, "color", 0xFFFFFF);
	if (v2)
		zub_data_set_default_double(settings, "opacity", 1.0);
	else
		zub_data_set_default_int(settings, "opacity", 100);
	zub_data_set_default_bool(settings, "stretch", false);
}

static void mask_defaults_v1(zub_data_t *settings)
{
	mask_defaults(settings, false);
}

static void mask_defaults_v2(zub_data_t *settings)
{
	mask_defaults(settings, true);
}

static zub_properties_t *mask_properties(bool v2)
{
	zub_properties_t *props = zub_properties_create();
	// The values listed here must also be in the list of mask_type_known; a name missing there
	// would be offered but load no effect.
	zub_property_t *p = zub_properties_add_list(props, "type", module_text("Type"),
						    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("MaskBlendType.MaskColor"),
				     "mask_color_filter.effect");
	zub_property_list_add_string(p, module_text("MaskBlendType.MaskAlpha"),
				     "mask_alpha_filter.effect");
	zub_property_list_add_string(p, module_text("MaskBlendType.BlendMultiply"),
				     "blend_mul_filter.effect");
	zub_property_list_add_string(p, module_text("MaskBlendType.BlendAddition"),
				     "blend_add_filter.effect");
	zub_property_list_add_string(p, module_text("MaskBlendType.BlendSubtraction"),
				     "blend_sub_filter.effect");

	struct dstr filter = {};
	dstr_copy(&filter, module_text("BrowsePath.Images"));
	// The two semicolons separate one file pattern group from the next in the dialog's filter
	// string.
	dstr_cat(&filter, " (*.bmp *.jpg *.jpeg *.tga *.gif *.png);;");
	const char *all = module_text("BrowsePath.AllFiles");
	if (*all)
		dstr_cat(&filter, all);
	dstr_cat(&filter, " (*.*)");
	zub_properties_add_path(props, "image_path", module_text("Path"), ZUB_PATH_FILE,
				filter.array, nullptr);
	dstr_free(&filter);

	zub_properties_add_color(props, "color", module_text("Color"));
	if (v2)
		zub_properties_add_float_slider(props, "opacity", module_text("Opacity"), 0.0, 1.0,
						0.0001);
	else
		zub_properties_add_int_slider(props, "opacity", module_text("Opacity"), 0, 100, 1);
	zub_properties_add_bool(props, "stretch", module_text("StretchImage"));
	return props;
}

static zub_properties_t *mask_properties_v1(void *)
{
	return mask_properties(false);
}

static zub_properties_t *mask_properties_v2(void *)
{
	return mask_properties(true);
}

// One builder for both records: version 0 gets the percentage callbacks and the disabled flag, any
// other version the fractional ones.
static struct zub_source_info make_mask_filter(uint32_t version)
{
	struct zub_source_info info = {};
	info.id = "mask_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = version ? ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB
				    : ZUB_SOURCE_VIDEO | ZUB_SOURCE_CAP_DISABLED;
	info.get_name = mask_name;
	info.create = mask_create;
	info.destroy = mask_destroy;
	info.get_defaults = version ? mask_defaults_v2 : mask_defaults_v1;
	info.get_properties = version ? mask_properties_v2 : mask_properties_v1;
	info.update = version ? mask_update_v2 : mask_update_v1;
	info.video_tick = mask_tick;
	info.video_render = mask_render;
	info.version = version;
	return info;
}

const struct zub_source_info mask_filter = make_mask_filter(0);
const struct zub_source_info mask_filter_v2 = make_mask_filter(2);
