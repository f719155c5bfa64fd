/* The two records of the GDI+-design text source and their callbacks: defaults, the
 * settings form with its shown and hidden parts, and missing files. */
#include "text-callbacks.h"
#include "text-source.h"

#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <string>

#define ICON_TYPE_TEXT 10

static const char *text_gdiplus_get_name(void *)
{
	return module_text("TextGDIPlus");
}

// Creation reads no setting itself. The settings go in through zub_source_update, so that a new
// source and a later edit take the same path into TextSource::ApplySettings.
static void *text_gdiplus_create(zub_data_t *settings, zub_source_t *source)
{
	TextSource *s = new TextSource(source);
	zub_source_update(source, settings);
	return s;
}

static void text_gdiplus_destroy(void *data)
{
	delete static_cast<TextSource *>(data);
}

// The width is that of the last painted bitmap: RenderText stores cx and cy along with the texture
// they describe, so nothing is measured here.
static uint32_t text_gdiplus_get_width(void *data)
{
	return static_cast<TextSource *>(data)->cx;
}

static uint32_t text_gdiplus_get_height(void *data)
{
	return static_cast<TextSource *>(data)->cy;
}

static void text_gdiplus_update(void *data, zub_data_t *settings)
{
	static_cast<TextSource *>(data)->ApplySettings(settings);
}

static void text_gdiplus_video_tick(void *data, float seconds)
{
	TextSource *s = static_cast<TextSource *>(data);
	// Typed text changes only through an update, so the time is passed on only while the text
	// comes from a file. PollFile adds up these seconds and looks at the file about once a second.
	if (s->read_from_file)
		s->PollFile(seconds);
}

// The effect handed in is ignored, since Draw picks the default effect and runs its own technique.
// That goes with the ZUB_SOURCE_CUSTOM_DRAW flag set at registration.
static void text_gdiplus_video_render(void *data, gs_effect_t *)
{
	static_cast<TextSource *>(data)->Draw();
}

// Both versions share these values and differ only in the font size passed in. The names must
// match the keys that ApplySettings reads and the form uses.
static void set_defaults(zub_data_t *settings, int font_size)
{
	zub_data_t *font = zub_data_create();
	zub_data_set_default_string(font, "face", "Arial");
	zub_data_set_default_int(font, "size", font_size);
	zub_data_set_default_obj(settings, "font", font);
	// The font object was created here, so this function drops its own reference once the object
	// has been handed to the settings.
	zub_data_release(font);

	zub_data_set_default_string(settings, "align", "left");
	zub_data_set_default_string(settings, "valign", "top");
	zub_data_set_default_int(settings, "color", 0xFFFFFF);
	zub_data_set_default_int(settings, "opacity", 100);
	zub_data_set_default_int(settings, "gradient_color", 0xFFFFFF);
	zub_data_set_default_int(settings, "gradient_opacity", 100);
	zub_data_set_default_double(settings, "gradient_dir", 90.0);
	zub_data_set_default_int(settings, "bk_color", 0);
	// Opacity 0 gives the background an alpha of 0 in text_color_with_alpha, so no background
	// shows until the user raises it.
	zub_data_set_default_int(settings, "bk_opacity", 0);
	zub_data_set_default_int(settings, "outline_size", 2);
	zub_data_set_default_int(settings, "outline_color", 0xFFFFFF);
	zub_data_set_default_int(settings, "outline_opacity", 100);
	zub_data_set_default_int(settings, "chatlog_lines", 6);
	zub_data_set_default_bool(settings, "extents_wrap", true);
	zub_data_set_default_int(settings, "extents_cx", 100);
	zub_data_set_default_int(settings, "extents_cy", 100);
	zub_data_set_default_bool(settings, "antialiasing", true);
}

// Version 0 keeps its own default size, because a source that stores no size takes this value;
// changing it would resize such sources.
static void text_gdiplus_get_defaults(zub_data_t *settings)
{
	set_defaults(settings, 36);
}

static void text_gdiplus_get_defaults_v2(zub_data_t *settings)
{
	set_defaults(settings, 256);
}

// The property is looked up by name, so each name used by the callbacks below has to be one that
// text_gdiplus_get_properties adds.
static void show(zub_properties_t *props, const char *name, bool visible)
{
	zub_property_set_visible(zub_properties_get(props, name), visible);
}

// The typed text and the file path exclude each other, just as ApplySettings reads only one of
// them. Exactly one of the two fields is shown after this runs.
static bool file_toggled(zub_properties_t *props, zub_property_t *, zub_data_t *s)
{
	bool from_file = zub_data_get_bool(s, "read_from_file");
	show(props, "text", !from_file);
	show(props, "file", from_file);
	return true;
}

static bool gradient_toggled(zub_properties_t *props, zub_property_t *, zub_data_t *s)
{
	// These three fields matter only with the gradient on: ApplySettings otherwise overwrites the
	// second colour and its opacity with the first ones, which makes the direction irrelevant.
	bool on = zub_data_get_bool(s, "gradient");
	for (const char *name : {"gradient_color", "gradient_opacity", "gradient_dir"})
		show(props, name, on);
	return true;
}

static bool outline_toggled(zub_properties_t *props, zub_property_t *, zub_data_t *s)
{
	bool on = zub_data_get_bool(s, "outline");
	for (const char *name : {"outline_size", "outline_color", "outline_opacity"})
		show(props, name, on);
	return true;
}

static bool chatlog_toggled(zub_properties_t *props, zub_property_t *, zub_data_t *s)
{
	show(props, "chatlog_lines", zub_data_get_bool(s, "chatlog"));
	return true;
}

static bool extents_toggled(zub_properties_t *props, zub_property_t *, zub_data_t *s)
{
	bool on = zub_data_get_bool(s, "extents");
	for (const char *name : {"extents_wrap", "extents_cx", "extents_cy"})
		show(props, name, on);
	return true;
}

// The name is the settings key and the key is the lookup for the label. The range of 0 to 100
// matters to text_color_with_alpha, where 100 becomes 255 and a larger value would no longer fit
// the alpha byte.
static void percent_slider(zub_properties_t *props, const char *name, const char *key)
{
	zub_property_t *p = zub_properties_add_int_slider(props, name, module_text(key), 0, 100, 1);
	zub_property_int_set_suffix(p, "%");
}

/* The folder of the source's file, with slashes, for the file dialog to start in. */
static std::string file_folder(TextSource *s)
{
	// The form can be asked for without a source, so a null pointer is accepted here and gives the
	// same empty result as a source with no file.
	if (!s || s->file.empty())
		return std::string();
	std::string path = s->file;
	for (char &c : path)
		if (c == '\\')
			c = '/';
	size_t slash = path.rfind('/');
	// The slash is kept at the end: "C:\notes\a.txt" becomes "C:/notes/". A bare file name has no
	// folder and gives an empty string.
	return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static zub_properties_t *text_gdiplus_get_properties(void *data)
{
	TextSource *s = static_cast<TextSource *>(data);
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p;

	zub_properties_add_font(props, "font", module_text("Font"));
	p = zub_properties_add_bool(props, "read_from_file", module_text("ReadFromFile"));
	zub_property_set_modified_callback(p, file_toggled);
	zub_properties_add_text(props, "text", module_text("Text"), ZUB_TEXT_MULTILINE);

	// The filter holds two groups parted by ";;", text files first, and each group carries its
	// pattern in brackets after the translated label.
	std::string filter = std::string(module_text("Filter.TextFiles")) + " (*.txt);;" +
			     module_text("Filter.AllFiles") + " (*.*)";
	std::string folder = file_folder(s);
	// An empty folder is passed as null rather than as an empty string, so that no start folder is
	// named at all.
	zub_properties_add_path(props, "file", module_text("TextFile"), ZUB_PATH_FILE,
				filter.c_str(), folder.empty() ? nullptr : folder.c_str());

	zub_properties_add_bool(props, "antialiasing", module_text("Antialiasing"));
	p = zub_properties_add_list(props, "transform", module_text("Transform"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// The numbers are stored in the settings and go unchanged to text_transform, whose switch uses
	// the same 1, 2 and 3. They must not be renumbered on one side only.
	zub_property_list_add_int(p, module_text("Transform.None"), 0);
	zub_property_list_add_int(p, module_text("Transform.Uppercase"), 1);
	zub_property_list_add_int(p, module_text("Transform.Lowercase"), 2);
	zub_property_list_add_int(p, module_text("Transform.Startcase"), 3);

	zub_properties_add_bool(props, "vertical", module_text("Vertical"));
	zub_properties_add_color(props, "color", module_text("Color"));
	percent_slider(props, "opacity", "Opacity");
	p = zub_properties_add_bool(props, "gradient", module_text("Gradient"));
	zub_property_set_modified_callback(p, gradient_toggled);
	zub_properties_add_color(props, "gradient_color", module_text("Gradient.Color"));
	percent_slider(props, "gradient_opacity", "Gradient.Opacity");
	zub_properties_add_float_slider(props, "gradient_dir", module_text("Gradient.Direction"), 0,
					360, 0.1);
	zub_properties_add_color(props, "bk_color", module_text("BkColor"));
	percent_slider(props, "bk_opacity", "BkOpacity");

	// The stored strings, not the labels, are compared in ApplySettings. An alignment it does not
	// recognise counts as left, and a vertical one as top.
	p = zub_properties_add_list(props, "align", module_text("Alignment"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("Alignment.Left"), "left");
	zub_property_list_add_string(p, module_text("Alignment.Center"), "center");
	zub_property_list_add_string(p, module_text("Alignment.Right"), "right");
	p = zub_properties_add_list(props, "valign", module_text("VerticalAlignment"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, module_text("VerticalAlignment.Top"), "top");
	zub_property_list_add_string(p, module_text("Alignment.Center"), "center");
	zub_property_list_add_string(p, module_text("VerticalAlignment.Bottom"), "bottom");

	p = zub_properties_add_bool(props, "outline", module_text("Outline"));
	zub_property_set_modified_callback(p, outline_toggled);
	zub_properties_add_int(props, "outline_size", module_text("Outline.Size"), 1, 20, 1);
	zub_properties_add_color(props, "outline_color", module_text("Outline.Color"));
	percent_slider(props, "outline_opacity", "Outline.Opacity");

	p = zub_properties_add_bool(props, "chatlog", module_text("ChatlogMode"));
	zub_property_set_modified_callback(p, chatlog_toggled);
	// At least one line is asked for, because a count of 0 or less makes ApplySettings and
	// ReadTextFile skip the cut and keep the whole text.
	zub_properties_add_int(props, "chatlog_lines", module_text("ChatlogMode.Lines"), 1, 1000,
			       1);
	p = zub_properties_add_bool(props, "extents", module_text("UseCustomExtents"));
	zub_property_set_modified_callback(p, extents_toggled);
	// These limits bind only the form. A size that reaches the settings another way is still
	// limited by text_bitmap_size.
	zub_properties_add_int(props, "extents_cx", module_text("Width"), 32, 8000, 1);
	zub_properties_add_int(props, "extents_cy", module_text("Height"), 32, 8000, 1);
	zub_properties_add_bool(props, "extents_wrap", module_text("UseCustomExtents.Wrap"));
	return props;
}

// Only the path is replaced. The update that follows runs ApplySettings, which takes the new
// file's time stamp, reads it and repaints.
static void missing_file_replaced(void *, const char *new_path, void *data)
{
	TextSource *s = static_cast<TextSource *>(data);
	zub_data_t *settings = zub_source_get_settings(s->source);
	zub_data_set_string(settings, "file", new_path);
	zub_source_update(s->source, settings);
	zub_data_release(settings);
}

static zub_missing_files_t *text_gdiplus_missing_files(void *data)
{
	TextSource *s = static_cast<TextSource *>(data);
	zub_missing_files_t *files = zub_missing_files_create();
	zub_data_t *settings = zub_source_get_settings(s->source);
	const char *path = zub_data_get_string(settings, "file");
	// A file counts as missing only while the source reads from one and a path has been chosen; a
	// source with typed text may keep a stale path without being reported.
	if (zub_data_get_bool(settings, "read_from_file") && path && *path && !os_file_exists(path))
		zub_missing_files_add_file(
		    files, zub_missing_file_create(path, missing_file_replaced,
						   ZUB_MISSING_FILE_SOURCE, s->source, s));
	// The path was read out of these settings, so they are released only after the record has been
	// made from it.
	zub_data_release(settings);
	return files;
}

void text_gdiplus_register(void)
{
	// The record is static and starts zeroed, which leaves its version at 0 and any callback not
	// assigned below at null.
	static struct zub_source_info v0 = {};
	v0.id = "text_gdiplus";
	v0.type = ZUB_SOURCE_TYPE_INPUT;
	v0.output_flags =
	    ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_CAP_DISABLED | ZUB_SOURCE_SRGB;
	v0.get_name = text_gdiplus_get_name;
	v0.create = text_gdiplus_create;
	v0.destroy = text_gdiplus_destroy;
	v0.get_width = text_gdiplus_get_width;
	v0.get_height = text_gdiplus_get_height;
	v0.get_defaults = text_gdiplus_get_defaults;
	v0.get_properties = text_gdiplus_get_properties;
	v0.update = text_gdiplus_update;
	v0.video_tick = text_gdiplus_video_tick;
	v0.video_render = text_gdiplus_video_render;
	v0.missing_files = text_gdiplus_missing_files;
	v0.icon_type = ICON_TYPE_TEXT;
	zub_register_source(&v0);

	// This copy is made when the line is first reached, so the first record must be complete by
	// then. A callback added above therefore reaches both versions, while one assigned below
	// applies to version 2 alone.
	static struct zub_source_info v2 = v0;
	v2.version = 2;
	v2.output_flags &= ~ZUB_SOURCE_CAP_DISABLED;
	v2.get_defaults = text_gdiplus_get_defaults_v2;
	zub_register_source(&v2);
}
