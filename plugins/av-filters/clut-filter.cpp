/* The LUT filter: grades a picture with a colour look-up table from a tiled image or a
 * ".cube" file, optionally mixed with the source by an amount, keeping the source's alpha
 * and honouring an input domain. */
#include "clut-filter-internal.h"
#include "cube-lut.h"
#include "video-filter-records.h"
#include "audio-filter-common.h"

#include "util/dstr.h"
#include "util/platform.h"
#include "zub-properties.h"

#include <cstring>
#include <strings.h>

// Turns a look-up table file into a texture and draws the source through it. clut_update does the
// loading: it drops the old table, reads the new file, picks the effect technique, uploads the
// texture and works out the scale and offset that place colours on texel centres. clut_render only
// binds these results, and skips the filter while the texture or the effect is missing. Work on
// graphics objects in the update and in clut_destroy is bracketed by entering and leaving the
// graphics context.
static const char *clut_name(void *)
{
	return module_text("ColorGradeFilter");
}

/* Whole bytes per pixel of a colour format; 0 for block-compressed ones below a byte. */
static uint32_t bytes_per_pixel(enum gs_color_format format)
{
	// DXT3 and DXT5 store 16 bytes per block of 4 x 4 pixels, hence 1. A result of 0 makes
	// clut_volume_from_tiles refuse the picture, so no table texture is made.
	switch (format) {
	case GS_A8:
	case GS_R8:
	case GS_DXT3:
	case GS_DXT5:
		return 1;
	case GS_R16:
	case GS_R16F:
	case GS_R8G8:
		return 2;
	case GS_RGBA:
	case GS_BGRX:
	case GS_BGRA:
	case GS_R10G10B10A2:
	case GS_RG16F:
	case GS_R32F:
	case GS_RGBA_UNORM:
	case GS_BGRX_UNORM:
	case GS_BGRA_UNORM:
	case GS_RG16:
		return 4;
	case GS_RGBA16:
	case GS_RGBA16F:
	case GS_RG32F:
		return 8;
	case GS_RGBA32F:
		return 16;
	default:
		return 0;
	}
}

/* A domain other than 0..1 on any axis, narrower (0.2..0.8) or wider (0..2), needs the
 * clamping technique. */
static bool domain_is_unit(const struct clut_filter_data *f)
{
	const float *lo = &f->domain_min.x, *hi = &f->domain_max.x;
	for (int c = 0; c < 3; c++) {
		if (lo[c] != 0.0f || hi[c] != 1.0f)
			return false;
	}
	return true;
}

// Must be called inside the graphics context, as clut_update does. Returns null if the picture is
// not a valid grid of tiles, which leaves the filter without a target. The volume is a temporary
// buffer and is freed here once the texture has been created.
static gs_texture_t *volume_from_image(gs_image_file_t *image)
{
	uint8_t *volume = clut_volume_from_tiles(image->texture_data, image->cx, image->cy,
						 bytes_per_pixel(image->format));
	if (!volume)
		return nullptr;
	const uint8_t *planes[] = {volume};
	gs_texture_t *texture = gs_voltexture_create(64, 64, 64, image->format, 1, planes, 0);
	bfree(volume);
	return texture;
}

static void clut_update(void *data, zub_data_t *settings)
{
	auto *f = static_cast<clut_filter_data *>(data);
	const char *path = zub_data_get_string(settings, "image_path");
	// An empty path counts as no path: nothing is loaded, the target stays null and the filter is
	// skipped when drawing.
	if (path && !*path)
		path = nullptr;
	const float amount = (float)zub_data_get_double(settings, "clut_amount");
	const bool passthrough = zub_data_get_bool(settings, "passthrough_alpha");

	bfree(f->file);
	f->file = path ? bstrdup(path) : nullptr;
	bfree(f->cube_table);
	// Cleared so that the upload step below can tell by this pointer whether a new table was
	// loaded.
	f->cube_table = nullptr;

	zub_enter_graphics();
	gs_image_file_free(&f->image);
	gs_texture_destroy(f->target);
	f->target = nullptr;
	zub_leave_graphics();

	// These starting values stand for a 3D table with a 0..1 domain, full amount and passthrough
	// alpha on; the chain below replaces them in every other case.
	const char *texture_name = "clut_3d";
	const char *tech = "Draw3D";
	bool three_d = true;
	if (path) {
		vec3_zero(&f->domain_min);
		vec3_set(&f->domain_max, 1.0f, 1.0f, 1.0f);
		const char *ext = os_get_path_extension(path);
		if (ext && astrcmpi(ext, ".cube") == 0) {
			struct cube_lut lut;
			if (cube_lut_load(path, &lut)) {
				// The instance takes over the table and frees it on the next update or in
				// clut_destroy.
				f->cube_table = lut.table;
				f->size = lut.size;
				three_d = lut.dimension == 3;
			}
			vec3_set(&f->domain_min, lut.domain_min[0], lut.domain_min[1],
				 lut.domain_min[2]);
			vec3_set(&f->domain_max, lut.domain_max[0], lut.domain_max[1],
				 lut.domain_max[2]);
		} else {
			gs_image_file_init(&f->image, path);
			f->size = 64;
		}

		// The first match wins: 1D, then domain, then amount, then alpha. A 3D table with domain
		// 0..2 and amount 0.5 therefore uses DrawDomain3D, and passthrough_alpha is consulted only
		// for a 3D table with a 0..1 domain and full amount.
		if (!three_d) {
			texture_name = "clut_1d";
			tech = "Draw1D";
		} else if (!domain_is_unit(f)) {
			tech = "DrawDomain3D";
		} else if (amount < 1.0f) {
			tech = "DrawAmount3D";
		} else if (!passthrough) {
			tech = "DrawAlpha3D";
		}
	}

	zub_enter_graphics();
	if (f->image.loaded) {
		f->target = volume_from_image(&f->image);
		// These are 63/64 and 0.5/64, so 0 lands on the centre of the first texel and 1 on the
		// centre of the last, at 63.5/64.
		vec3_set(&f->clut_scale, 0.984375f, 0.984375f, 0.984375f);
		vec3_set(&f->clut_offset, 0.0078125f, 0.0078125f, 0.0078125f);
	} else if (f->cube_table) {
		const uint8_t *planes[] = {reinterpret_cast<const uint8_t *>(f->cube_table)};
		const uint32_t size = f->size;
		if (three_d)
			f->target =
			    gs_voltexture_create(size, size, size, GS_RGBA16F, 1, planes, 0);
		else
			f->target = gs_texture_create(size, 1, GS_RGBA16F, 1, planes, 0);
		const float *lo = &f->domain_min.x, *hi = &f->domain_max.x;
		float *scale = &f->clut_scale.x, *offset = &f->clut_offset.x;
		for (int c = 0; c < 3; c++) {
			// Maps lo to 0.5 / size and hi to (size - 0.5) / size, the centres of the end texels.
			// For size 33 and domain 0..2, k is 16, the scale 16/33 and the offset 0.5/33, so an
			// input of 2 gives 32.5/33.
			const float k = (float)(size - 1) / (hi[c] - lo[c]);
			scale[c] = k / (float)size;
			offset[c] = (0.5f - lo[c] * k) / (float)size;
		}
	}
	zub_leave_graphics();

	f->clut_amount = amount;
	f->clut_texture_name = texture_name;
	f->tech_name = tech;

	gs_effect_t *effect = video_filter_load_effect("color_grade_filter.effect");
	zub_enter_graphics();
	gs_effect_destroy(f->effect);
	zub_leave_graphics();
	f->effect = effect;
}

static void *clut_create(zub_data_t *settings, zub_source_t *source)
{
	auto *f = static_cast<clut_filter_data *>(bzalloc(sizeof(clut_filter_data)));
	f->source = source;
	// The instance must be zeroed before this, because clut_update frees the previous file name,
	// table and texture before it stores new ones.
	zub_source_update(source, settings);
	return f;
}

static void clut_destroy(void *data)
{
	auto *f = static_cast<clut_filter_data *>(data);
	zub_enter_graphics();
	gs_effect_destroy(f->effect);
	gs_texture_destroy(f->target);
	gs_image_file_free(&f->image);
	zub_leave_graphics();
	bfree(f->cube_table);
	bfree(f->file);
	bfree(f);
}

static void clut_render(void *data, gs_effect_t *)
{
	auto *f = static_cast<clut_filter_data *>(data);
	// Tested before the filter pass begins, so that a missing table shows the source unfiltered
	// instead of drawing with a null texture.
	if (!zub_filter_get_target(f->source) || !f->target || !f->effect) {
		zub_source_skip_video_filter(f->source);
		return;
	}
	if (!zub_source_process_filter_begin(f->source, GS_RGBA, ZUB_DIRECT_RENDER_ALLOWED))
		return;

	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(f->effect, f->clut_texture_name),
				   f->target);
	gs_effect_set_float(gs_effect_get_param_by_name(f->effect, "clut_amount"), f->clut_amount);
	gs_effect_set_vec3(gs_effect_get_param_by_name(f->effect, "clut_scale"), &f->clut_scale);
	gs_effect_set_vec3(gs_effect_get_param_by_name(f->effect, "clut_offset"), &f->clut_offset);
	gs_effect_set_vec3(gs_effect_get_param_by_name(f->effect, "domain_min"), &f->domain_min);
	gs_effect_set_vec3(gs_effect_get_param_by_name(f->effect, "domain_max"), &f->domain_max);
	video_filter_end_premultiplied(f->source, f->effect, 0, 0, f->tech_name);
}

static void clut_defaults(zub_data_t *settings)
{
	// With these defaults a 3D table with a 0..1 domain is drawn with DrawAlpha3D.
	zub_data_set_default_double(settings, "clut_amount", 1.0);
	zub_data_set_default_bool(settings, "passthrough_alpha", false);
}

static zub_properties_t *clut_properties(void *data)
{
	auto *f = static_cast<clut_filter_data *>(data);
	struct dstr folder = {};
	// The file dialog starts in the folder of the current file, or in the module's LUTs folder
	// when there is no instance or no file.
	if (f && f->file && *f->file) {
		dstr_copy(&folder, f->file);
		dstr_replace(&folder, "\\", "/");
		const char *slash = strrchr(folder.array, '/');
		// The + 1 keeps the slash: "D:/luts/a.png" becomes "D:/luts/".
		if (slash)
			dstr_resize(&folder, (size_t)(slash - folder.array) + 1);
	} else {
		char *luts = zub_find_module_file(zub_current_module(), "LUTs");
		dstr_copy(&folder, luts);
		dstr_cat_ch(&folder, '/');
		bfree(luts);
	}

	zub_properties_t *props = zub_properties_create();
	zub_properties_add_path(props, "image_path", module_text("Path"), ZUB_PATH_FILE,
				"PNG/Cube (*.cube *.png)", folder.array);
	zub_properties_add_float_slider(props, "clut_amount", module_text("Amount"), 0.0, 1.0,
					0.0001);
	zub_properties_add_bool(props, "passthrough_alpha", module_text("PassthroughAlpha"));
	dstr_free(&folder);
	return props;
}

static struct zub_source_info make_clut_filter(void)
{
	struct zub_source_info info = {};
	info.id = "clut_filter";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_SRGB;
	info.get_name = clut_name;
	info.create = clut_create;
	info.destroy = clut_destroy;
	info.get_defaults = clut_defaults;
	info.get_properties = clut_properties;
	info.update = clut_update;
	info.video_render = clut_render;
	return info;
}

const struct zub_source_info clut_filter = make_clut_filter();
