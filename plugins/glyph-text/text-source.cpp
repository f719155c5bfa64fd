/* The callbacks of the FreeType text source: creation with the module's font index,
 * settings, the file watch of the tick, drawing with outline and shadow, size, settings
 * form and missing files. */
#include "text-ft2.h"

#include "graphics/effect.h"
#include "graphics/matrix4.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "win-fonts.h"

#include <cstring>
#include <cwchar>
#include <mutex>

// Runs a text source from its settings to the screen. An update stores the settings, opens the
// font, takes the text from the settings or a file, then fills the atlas and lays out the quads,
// in that order because the layout looks up cached glyphs. The tick repeats the last two steps
// when the watched file changes, and render draws the finished buffer, with black copies beneath
// it for outline and shadow. The FreeType library is shared by the sources and counted under a
// mutex, so that it outlives the last open face.
#define CHECK_INTERVAL_NS 1000000000ULL
#define ICON_TYPE_TEXT 10

bool plugin_initialized = false;

namespace
{

/* Guards the library's owners: the loaded module and every source (its face). */
std::mutex library_mutex;
// Counts sources from create to destroy, including those made while the library failed to start,
// so that the two calls balance.
int live_sources = 0;

// The caller holds library_mutex. The pointer is cleared so that a later create starts the library
// again and an update without it returns early.
void FreeLibraryLocked()
{
	if (ft2_lib)
		FT_Done_FreeType(ft2_lib);
	ft2_lib = nullptr;
}

} // namespace

static const char *ft2_source_get_name(void *)
{
	return module_text("TextFreetype2");
}

static void ft2_source_update(void *data, zub_data_t *settings);

// The first source starts the library and loads the font index; later ones find plugin_initialized
// set. When FreeType fails to start the flag stays false, so the next source created tries again,
// and this one still exists but draws nothing. The settings are not read here but in
// ft2_source_update.
static void *ft2_source_create(zub_data_t *settings, zub_source_t *source)
{
	(void)settings;
	struct ft2_source *srcdata = (struct ft2_source *)bzalloc(sizeof(*srcdata));
	srcdata->src = source;

	{
		std::lock_guard<std::mutex> lock(library_mutex);
		live_sources++;
		/* After a restart the library may still be up for sources of the last run. */
		if (!plugin_initialized && !ft2_lib && FT_Init_FreeType(&ft2_lib) != 0) {
			ft2_lib = nullptr;
			blog(LOG_WARNING, "FT2-text: Failed to initialize FT2.");
		} else if (!plugin_initialized) {
			char *cache =
			    zub_module_get_config_path(zub_current_module(), "font_data.bin");
			font_index_load(&font_index, cache);
			bfree(cache);
			plugin_initialized = true;
		}
	}

	zub_source_update(source, nullptr);
	return srcdata;
}

// The face is closed before the source gives up its share of the library, because FT_Done_FreeType
// also destroys the faces still open and a later FT_Done_Face would touch freed memory. The glyph
// records go before the array of slots that points to them.
static void ft2_source_destroy(void *data)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	if (srcdata->font_face)
		FT_Done_Face(srcdata->font_face);
	ft2_glyphs_free(srcdata);
	bfree(srcdata->cacheglyphs);
	bfree(srcdata->font_name);
	bfree(srcdata->font_style);
	bfree(srcdata->text);
	ft2_atlas_buffer_free(srcdata);
	bfree(srcdata->colorbuf);
	bfree(srcdata->text_file);

	zub_enter_graphics();
	gs_texture_destroy(srcdata->tex);
	gs_vertexbuffer_destroy(srcdata->vbuf);
	gs_effect_destroy(srcdata->draw_effect);
	zub_leave_graphics();
	bfree(srcdata);

	std::lock_guard<std::mutex> lock(library_mutex);
	// With the module still loaded the library stays up for the next source; after the unload the
	// last source frees it here.
	if (--live_sources == 0 && !plugin_initialized)
		FreeLibraryLocked();
}

// Clearing plugin_initialized hands the library over to the remaining sources, whose last destroy
// then frees it. A second call, or one before any source was created, returns at once.
void ft2_module_unload(void)
{
	std::lock_guard<std::mutex> lock(library_mutex);
	if (!plugin_initialized)
		return;
	font_index_free(&font_index);
	plugin_initialized = false;
	if (live_sources == 0)
		FreeLibraryLocked();
}

// The margin for outline and shadow is added to the text's own width: 200 pixels of text with both
// effects report 206.
static uint32_t ft2_source_get_width(void *data)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	return ft2_size_load(&srcdata->cx) + ft2_size_load(&srcdata->outline_width);
}

static uint32_t ft2_source_get_height(void *data)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	return ft2_size_load(&srcdata->cy) + ft2_size_load(&srcdata->outline_width);
}

// Shared by both versions, which differ only in the font size they pass.
static void set_defaults(zub_data_t *settings, int font_size)
{
	zub_data_t *font = zub_data_create();
	zub_data_set_default_string(font, "face", "Arial");
	zub_data_set_default_string(font, "style", "");
	zub_data_set_default_int(font, "size", font_size);
	zub_data_set_default_int(font, "flags", 0);
	zub_data_set_default_obj(settings, "font", font);
	zub_data_release(font);

	zub_data_set_default_bool(settings, "word_wrap", false);
	zub_data_set_default_bool(settings, "outline", false);
	zub_data_set_default_bool(settings, "drop_shadow", false);
	zub_data_set_default_int(settings, "log_lines", 6);
	zub_data_set_default_int(settings, "color1", 0xFFFFFFFF);
	zub_data_set_default_int(settings, "color2", 0xFFFFFFFF);
	zub_data_set_default_bool(settings, "antialiasing", true);
}

static void ft2_source_get_defaults(zub_data_t *settings)
{
	set_defaults(settings, 32);
}

static void ft2_source_get_defaults_v2(zub_data_t *settings)
{
	set_defaults(settings, 256);
}

// The keys are the ones ft2_source_update reads. A custom_width from 1 to 99 can be entered here,
// but the update treats it as 0, meaning no fixed width.
static zub_properties_t *ft2_source_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_font(props, "font", module_text("Font"));
	zub_properties_add_text(props, "text", module_text("Text"), ZUB_TEXT_MULTILINE);
	zub_properties_add_bool(props, "from_file", module_text("ReadFromFile"));
	zub_properties_add_bool(props, "antialiasing", module_text("Antialiasing"));
	zub_properties_add_bool(props, "log_mode", module_text("ChatLogMode"));
	zub_properties_add_int(props, "log_lines", module_text("ChatLogLines"), 1, 1000, 1);
	zub_properties_add_path(props, "text_file", module_text("TextFile"), ZUB_PATH_FILE,
				module_text("TextFileFilter"), nullptr);
	zub_properties_add_color_alpha(props, "color1", module_text("Color1"));
	zub_properties_add_color_alpha(props, "color2", module_text("Color2"));
	zub_properties_add_bool(props, "outline", module_text("Outline"));
	zub_properties_add_bool(props, "drop_shadow", module_text("DropShadow"));
	zub_properties_add_int(props, "custom_width", module_text("CustomWidth"), 0, 4096, 1);
	zub_properties_add_bool(props, "word_wrap", module_text("WordWrap"));
	return props;
}

// Needs an open face with its pixel size set. The slots are allocated once, zeroed so that an
// uncached glyph reads as null, and kept across font changes. The buffer is renewed before the
// reset because the reset already rasterizes the common characters into it.
static void new_atlas(struct ft2_source *srcdata)
{
	if (!srcdata->cacheglyphs)
		srcdata->cacheglyphs =
		    (struct ft2_glyph **)bzalloc(sizeof(struct ft2_glyph *) * GLYPH_SLOTS);
	ft2_atlas_buffer_renew(srcdata);
	ft2_atlas_reset(srcdata);
}

/* Opens the matching font; false (with the warning) when none matches or it cannot be
 * opened.  A family the index does not hold (the default "Arial" among them: it exists
 * only on Windows) is given the installed file the font-mapper stand-in chooses. */
static bool load_font(struct ft2_source *srcdata)
{
	const struct font_index_entry *entry =
	    font_index_match(&font_index, srcdata->font_name, srcdata->font_style,
			     srcdata->font_size, srcdata->font_flags);
	struct win_font_match stand_in = {};
	const char *path = entry ? entry->path : nullptr;
	long face_index = entry ? (long)entry->index : 0;
	if (!entry && win_fonts_match(srcdata->font_name, (srcdata->font_flags & 0x1) != 0,
				      (srcdata->font_flags & 0x2) != 0, &stand_in)) {
		blog(LOG_INFO, "FT2-text: Font %s is not installed; %s stands in",
		     srcdata->font_name, stand_in.path);
		path = stand_in.path;
		face_index = stand_in.index;
	}
	if (path) {
		if (srcdata->font_face) {
			FT_Done_Face(srcdata->font_face);
			srcdata->font_face = nullptr;
		}
		if (FT_New_Face(ft2_lib, path, face_index, &srcdata->font_face) != 0)
			srcdata->font_face = nullptr;
	}
	// path may point into stand_in, so this comes after the face is opened; below, path is only
	// compared with null.
	win_font_match_free(&stand_in);
	if (!path || !srcdata->font_face) {
		blog(LOG_WARNING, "FT2-text: Failed to load font %s", srcdata->font_name);
		return false;
	}
	// A width of 0 means the same as the height. Size and character map are set before new_atlas,
	// which rasterizes at the current size, and the Unicode map lets wide characters be looked up
	// as code points.
	FT_Set_Pixel_Sizes(srcdata->font_face, 0, srcdata->font_size);
	FT_Select_Charmap(srcdata->font_face, FT_ENCODING_UNICODE);
	new_atlas(srcdata);
	return true;
}

// Allocated with bmalloc because the text is later released with bfree like any other.
static wchar_t *single_blank(void)
{
	wchar_t *text = (wchar_t *)bmalloc(sizeof(wchar_t) * 2);
	text[0] = L' ';
	text[1] = 0;
	return text;
}

// Settings are compared with the stored ones before they are overwritten, and changed collects the
// differences. It is asked only in file mode, where an unchanged path with nothing else changed
// skips the reading and the layout; text typed into the settings is converted and laid out on each
// update that gets that far.
static void ft2_source_update(void *data, zub_data_t *settings)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	zub_data_t *font = zub_data_get_obj(settings, "font");
	if (!font)
		return;

	const char *face = zub_data_get_string(font, "face");
	const char *style = zub_data_get_string(font, "style");
	uint16_t size = (uint16_t)zub_data_get_int(font, "size");
	uint32_t flags = (uint32_t)zub_data_get_int(font, "flags");
	zub_data_release(font);

	bool changed = false;
	bool outline = zub_data_get_bool(settings, "outline");
	bool shadow = zub_data_get_bool(settings, "drop_shadow");
	// The outline reaches 2 pixels to each side, 4 in all, and the shadow 4 to the right and down.
	// Together they span from -2 to +4, hence 6.
	ft2_size_store(&srcdata->outline_width,
		       outline && shadow ? 6 : (outline || shadow ? 4 : 0));
	srcdata->outline_text = outline;
	srcdata->drop_shadow = shadow;

	uint32_t custom_width = (uint32_t)zub_data_get_int(settings, "custom_width");
	// The stored width is either 0 or at least 100, the limit the layout tests too: 99 switches
	// the fixed width off, 100 wraps at 100 pixels.
	if (custom_width < 100) {
		if (srcdata->custom_width >= 100)
			changed = true;
		srcdata->custom_width = 0;
	} else if (custom_width != srcdata->custom_width) {
		srcdata->custom_width = custom_width;
		changed = true;
	}

	bool word_wrap = zub_data_get_bool(settings, "word_wrap");
	uint32_t color1 = (uint32_t)zub_data_get_int(settings, "color1");
	uint32_t color2 = (uint32_t)zub_data_get_int(settings, "color2");
	uint32_t log_lines = (uint32_t)zub_data_get_int(settings, "log_lines");
	if (word_wrap != srcdata->word_wrap || color1 != srcdata->color[0] ||
	    color2 != srcdata->color[1] || log_lines != srcdata->log_lines) {
		srcdata->word_wrap = word_wrap;
		srcdata->color[0] = color1;
		srcdata->color[1] = color2;
		srcdata->log_lines = log_lines;
		changed = true;
	}
	srcdata->log_mode = zub_data_get_bool(settings, "log_mode");

	// Without the library no face can be opened, so only the plain settings above are stored.
	if (!ft2_lib)
		return;

	// Loaded once and kept; if it could not be loaded, the next update tries again, and render
	// draws nothing meanwhile.
	if (!srcdata->draw_effect) {
		char *file = zub_find_module_file(zub_current_module(), "text_default.effect");
		if (file) {
			zub_enter_graphics();
			srcdata->draw_effect = gs_effect_create_from_file(file, nullptr);
			zub_leave_graphics();
			bfree(file);
		}
	}

	bool from_file = zub_data_get_bool(settings, "from_file");
	// Compared here because both fields are overwritten further down.
	if (size != srcdata->font_size || from_file != srcdata->from_file)
		changed = true;

	bool antialiasing = zub_data_get_bool(settings, "antialiasing");
	if (antialiasing != srcdata->antialiasing) {
		srcdata->antialiasing = antialiasing;
		// The cached bitmaps were made with the old setting, so the atlas is rebuilt after the new
		// one is stored. Before the first font there is no buffer, and load_font builds it with
		// the new value.
		if (srcdata->texbuf) {
			ft2_atlas_buffer_renew(srcdata);
			ft2_atlas_reset(srcdata);
		}
		changed = true;
	}

	srcdata->from_file = from_file;
	// Lets a file that still cannot be opened be logged once more after a change of settings.
	srcdata->file_load_failed = false;

	// On the first update font_name is null, so the font counts as different. Name and style are
	// set and freed together, so a name implies a style to compare with; a null style equals an
	// empty one.
	bool same_font = srcdata->font_name && face && strcmp(face, srcdata->font_name) == 0 &&
			 strcmp(style ? style : "", srcdata->font_style) == 0 &&
			 flags == srcdata->font_flags && size == srcdata->font_size;
	if (!same_font) {
		if (srcdata->font_name) {
			bfree(srcdata->font_name);
			bfree(srcdata->font_style);
			srcdata->font_name = nullptr;
			srcdata->font_style = nullptr;
			// The old font's line height must not carry over, so it is cleared before load_font
			// builds the new atlas.
			srcdata->max_h = 0;
			changed = true;
		}
		srcdata->font_name = bstrdup(face ? face : "");
		srcdata->font_style = bstrdup(style ? style : "");
		srcdata->font_flags = flags;
		srcdata->font_size = size;
		if (!load_font(srcdata))
			return;
	}

	if (from_file) {
		const char *path = zub_data_get_string(settings, "text_file");
		if (path && *path && os_file_exists(path)) {
			// Same file and nothing changed: new contents are picked up by the tick instead.
			if (srcdata->text_file && strcmp(path, srcdata->text_file) == 0 && !changed)
				return;
			bfree(srcdata->text_file);
			srcdata->text_file = bstrdup(path);
			ft2_load_text_file(srcdata, path);
			// The tick's next check is thus a full interval after this reading.
			srcdata->last_checked = os_gettime_ns();
		} else {
			bfree(srcdata->text);
			srcdata->text = single_blank();
			blog(LOG_WARNING, "FT2-text: Failed to open %s for reading",
			     path ? path : "");
		}
	} else {
		const char *text = zub_data_get_string(settings, "text");
		if (!text)
			return;
		wchar_t *wide = nullptr;
		if (*text)
			os_utf8_to_wcs_ptr(text, strlen(text), &wide);
		bfree(srcdata->text);
		// Empty text, or text that could not be converted, becomes an allocated empty string, so
		// the atlas and layout calls below get a valid pointer.
		srcdata->text = wide ? wide : (wchar_t *)bzalloc(sizeof(wchar_t));
	}

	if (srcdata->font_face) {
		ft2_atlas_fill(srcdata, srcdata->text);
		ft2_layout(srcdata);
	}
}

// Looks at the file at most once a second and reads it one check after a new modification time was
// seen: a change seen at second 5 is loaded at second 6. The load comes before the comparison, so
// a time that changed again sets update_file anew and leads to another reading. Swapping the two
// blocks would load at once and lose that delay.
static void ft2_source_video_tick(void *data, float)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	if (!srcdata->from_file || !srcdata->text_file)
		return;
	uint64_t now = os_gettime_ns();
	if (now - srcdata->last_checked < CHECK_INTERVAL_NS)
		return;

	struct os_stat_record st;
	// A file that cannot be examined gets -1, so its disappearance and its return both count as
	// changes.
	int64_t mtime = os_stat(srcdata->text_file, &st) == 0 ? st.mtime : -1;
	srcdata->last_checked = now;

	if (srcdata->update_file) {
		ft2_load_text_file(srcdata, srcdata->text_file);
		if (srcdata->font_face) {
			ft2_atlas_fill(srcdata, srcdata->text);
			ft2_layout(srcdata);
		}
		srcdata->update_file = false;
	}
	if (mtime != srcdata->m_timestamp) {
		srcdata->m_timestamp = mtime;
		srcdata->update_file = true;
	}
}

// Sends the buffer's current arrays to the graphics device and draws them as plain triangles
// without an index buffer. The flush is needed on each pass because draw_black_copies swaps the
// colour array between passes. The framebuffer's sRGB state is put back at the end for whatever is
// drawn next.
static void draw_pass(struct ft2_source *srcdata, size_t num_verts)
{
	gs_effect_t *effect = srcdata->draw_effect;
	gs_technique_t *tech = gs_effect_get_technique(effect, "Draw");
	gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");

	bool linear_srgb = gs_get_linear_srgb();
	bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(linear_srgb);
	if (linear_srgb)
		gs_effect_set_texture_srgb(image, srcdata->tex);
	else
		gs_effect_set_texture(image, srcdata->tex);

	gs_vertexbuffer_flush(srcdata->vbuf);
	gs_load_vertexbuffer(srcdata->vbuf);
	gs_load_indexbuffer(nullptr);
	size_t passes = gs_technique_begin(tech);
	for (size_t i = 0; i < passes; i++) {
		if (gs_technique_begin_pass(tech, i)) {
			gs_draw(GS_TRIS, 0, (uint32_t)num_verts);
			gs_technique_end_pass(tech);
		}
	}
	gs_technique_end(tech);
	gs_enable_framebuffer_srgb(previous);
}

/* Draws the buffer in black at each offset (the steps add up), then restores the colours. */
static void draw_black_copies(struct ft2_source *srcdata, size_t num_verts, const float (*steps)[2],
			      size_t count)
{
	// Only the colour pointer is swapped; positions and texture coordinates stay. colorbuf holds
	// six entries per character, as many as there are vertices. The pointer must be put back,
	// since the source frees colorbuf itself and the final pass needs the real colours.
	struct gs_vb_data *vdata = gs_vertexbuffer_get_data(srcdata->vbuf);
	uint32_t *colors = vdata->colors;
	vdata->colors = srcdata->colorbuf;
	gs_matrix_push();
	for (size_t i = 0; i < count; i++) {
		gs_matrix_translate3f(steps[i][0], steps[i][1], 0.0f);
		draw_pass(srcdata, num_verts);
	}
	gs_matrix_identity();
	gs_matrix_pop();
	vdata->colors = colors;
}

static void ft2_source_video_render(void *data, gs_effect_t *)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	if (!srcdata->tex || !srcdata->vbuf || !srcdata->text || !*srcdata->text ||
	    !srcdata->draw_effect || !srcdata->colorbuf)
		return;
	// Counts six vertices for every character, line feeds included; those without a glyph are
	// zero-sized and draw nothing.
	size_t num_verts = wcslen(srcdata->text) * 6;
	// Added up, the steps visit the eight neighbours: (-2,0), (-2,-2), (0,-2), (2,-2), (2,0),
	// (2,2), (0,2), (-2,2).
	static const float outline_steps[8][2] = {{-2, 0}, {0, -2}, {2, 0},  {2, 0},
						  {0, 2},  {0, 2},  {-2, 0}, {-2, 0}};
	static const float shadow_step[1][2] = {{4, 4}};

	gs_reset_blend_state();
	// The black copies come first so that the coloured text lies on top of them.
	if (srcdata->outline_text)
		draw_black_copies(srcdata, num_verts, outline_steps, 8);
	if (srcdata->drop_shadow)
		draw_black_copies(srcdata, num_verts, shadow_step, 1);
	draw_pass(srcdata, num_verts);
}

// Stores the new path in the source's settings and passes them through the normal update, which
// then reads the file. data is the source given to zub_missing_file_create below.
static void missing_file_replaced(void *, const char *new_path, void *data)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	zub_data_t *settings = zub_source_get_settings(srcdata->src);
	zub_data_set_string(settings, "text_file", new_path);
	zub_source_update(srcdata->src, settings);
	zub_data_release(settings);
}

// Reports the file only when the source reads from one, the path is not empty and nothing exists
// there; otherwise the returned list is empty.
static zub_missing_files_t *ft2_source_missing_files_v2(void *data)
{
	struct ft2_source *srcdata = (struct ft2_source *)data;
	zub_missing_files_t *files = zub_missing_files_create();
	zub_data_t *settings = zub_source_get_settings(srcdata->src);
	const char *path = zub_data_get_string(settings, "text_file");
	if (zub_data_get_bool(settings, "from_file") && path && *path && !os_file_exists(path))
		zub_missing_files_add_file(
		    files, zub_missing_file_create(path, missing_file_replaced,
						   ZUB_MISSING_FILE_SOURCE, srcdata->src, srcdata));
	zub_data_release(settings);
	return files;
}

// Both versions share the id and nearly all callbacks. A nonzero version gets the deprecated flag,
// the default size 256 and the missing-files callback; version 0 gets the disabled-capability flag
// and size 32.
static struct zub_source_info make_info(uint32_t version)
{
	struct zub_source_info info = {};
	info.id = "text_ft2_source";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW |
			    (version ? ZUB_SOURCE_DEPRECATED : ZUB_SOURCE_CAP_DISABLED);
	info.icon_type = ICON_TYPE_TEXT;
	info.version = version;
	info.get_name = ft2_source_get_name;
	info.create = ft2_source_create;
	info.destroy = ft2_source_destroy;
	info.get_width = ft2_source_get_width;
	info.get_height = ft2_source_get_height;
	info.get_defaults = version ? ft2_source_get_defaults_v2 : ft2_source_get_defaults;
	info.get_properties = ft2_source_get_properties;
	info.update = ft2_source_update;
	info.video_tick = ft2_source_video_tick;
	info.video_render = ft2_source_video_render;
	if (version)
		info.missing_files = ft2_source_missing_files_v2;
	return info;
}

struct zub_source_info freetype2_source_info_v1 = make_info(0);
struct zub_source_info freetype2_source_info_v2 = make_info(2);
