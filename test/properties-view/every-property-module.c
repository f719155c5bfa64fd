/* The settings form tests' module: one filter type, "tavi_test_every_property", whose
 * property list holds every kind the form shows (codes 1 to 13), nested groups, a button
 * that asks for a refresh, URL buttons and the defer-update flag (setting
 * "defer_updates").  Every property's modified callback asks for a refresh exactly while
 * the setting "refresh_on_change" is true. */
#include "zub.h"
#include "zub-module.h"
#include "zub-source.h"
#include "zub-source-object.h"
#include "zub-properties.h"
#include "util/bmem.h"

/* Registers one video filter that exists for its property list and does no work on the picture.
   Loading the module registers the filter, and creating a filter keeps only its source pointer.
   Each request for properties builds a new list through the add_ helpers, hangs the refresh
   callback on all of it, and last reads the filter's settings for the defer flag. The two settings
   that steer this behaviour are properties in the same list, so a test can change them through the
   form or directly in the settings. */
ZUB_DECLARE_MODULE()

struct every_property {
	/* Borrowed: no reference is taken or released. It is needed later to reach the filter's
	   current settings. */
	zub_source_t *source;
};

static const char *every_get_name(void *type_data)
{
	(void)type_data;
	return "Every property";
}

static void *every_create(zub_data_t *settings, zub_source_t *source)
{
	(void)settings;
	/* Allocated with bzalloc, so every_destroy has to free it with bfree. */
	struct every_property *filter = bzalloc(sizeof(*filter));
	filter->source = source;
	return filter;
}

static void every_destroy(void *data)
{
	bfree(data);
}

/* Nothing is cached here, because both steering settings are read at the moment they are needed. */
static void every_update(void *data, zub_data_t *settings)
{
	(void)data;
	(void)settings;
}

static void every_defaults(zub_data_t *settings)
{
	/* Each default is a value its control can show: "b" is the entry Beta, 10 is two steps of 5,
	   0.6 is two steps of 0.3, and 29.97 is the same literal as the list entry, so the two compare
	   equal. */
	zub_data_set_default_string(settings, "list_string", "b");
	zub_data_set_default_int(settings, "int", 10);
	zub_data_set_default_double(settings, "float_slider", 0.6);
	zub_data_set_default_double(settings, "list_float", 29.97);
}

static bool refresh_when_asked(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	(void)props;
	(void)p;
	/* The result is the refresh request itself. The setting is read on each call, so a test can
	   switch refreshing on or off without building a new list. */
	return zub_data_get_bool(settings, "refresh_on_change");
}

static bool refresh_clicked(zub_properties_t *props, zub_property_t *p, void *data)
{
	(void)props;
	(void)p;
	(void)data;
	/* A click asks for a refresh whatever "refresh_on_change" says. */
	return true;
}

/* Gives every property of props (groups' contents too) the refresh callback. */
static void add_modified_callbacks(zub_properties_t *props)
{
	/* The walk stays on one level, with zub_property_next moving p on until it is null. The
	   recursion is what reaches properties inside groups; the group property itself gets the
	   callback too. */
	for (zub_property_t *p = zub_properties_first(props); p; zub_property_next(&p)) {
		zub_property_set_modified_callback(p, refresh_when_asked);
		if (zub_property_get_type(p) == ZUB_PROPERTY_GROUP)
			add_modified_callbacks(zub_property_group_content(p));
	}
}

static void add_numbers(zub_properties_t *props)
{
	zub_property_t *p = zub_properties_add_int(props, "int", "Integer", 0, 100, 5);
	zub_property_int_set_suffix(p, " px");
	p = zub_properties_add_int_slider(props, "int_slider", "Integer slider", 0, 100, 5);
	zub_property_int_set_suffix(p, " %");
	/* A step of 0.001 needs three decimals to show, and the suffix follows the number. */
	p = zub_properties_add_float(props, "float_milli", "Milli", 0.0, 10.0, 0.001);
	zub_property_float_set_suffix(p, " s");
	/* The step doesn't divide the range: 0, 0.3, 0.6 and 0.9 are on the grid, while the maximum
	   1.0 is not. This is also the one property that starts disabled. */
	p = zub_properties_add_float_slider(props, "float_slider", "Float slider", 0.0, 1.0, 0.3);
	zub_property_set_enabled(p, false);
	/* A step of 1e-10 needs ten decimals, far more than the other fields here. */
	zub_properties_add_float(props, "float_tiny", "Tiny", 0.0, 1.0, 1e-10);
	/* Whole steps in a floating-point property, with a range that crosses zero: -2, -1, 0, 1 and
	   2. */
	zub_properties_add_float_slider(props, "float_whole", "Whole", -2.0, 2.0, 1.0);
}

static void add_texts(zub_properties_t *props)
{
	zub_properties_add_text(props, "text", "Text", ZUB_TEXT_DEFAULT);
	zub_properties_add_text(props, "password", "Password", ZUB_TEXT_PASSWORD);
	zub_property_t *p = zub_properties_add_text(props, "multiline", "Lines", ZUB_TEXT_MULTILINE);
	zub_property_text_set_monospace(p, true);
	p = zub_properties_add_text(props, "monospace", "Code", ZUB_TEXT_DEFAULT);
	zub_property_text_set_monospace(p, true);
}

static void add_paths(zub_properties_t *props)
{
	zub_properties_add_path(props, "path_file", "Open file", ZUB_PATH_FILE, "Pictures (*.png)",
				"/tmp/open");
	zub_properties_add_path(props, "path_save", "Save file", ZUB_PATH_FILE_SAVE,
				"Videos (*.mkv)", "/tmp/save");
	/* A folder has no file type to filter by, hence the NULL. */
	zub_properties_add_path(props, "path_dir", "Folder", ZUB_PATH_DIRECTORY, NULL, "/tmp/dir");
}

static void add_lists(zub_properties_t *props)
{
	zub_property_t *p = zub_properties_add_list(props, "list_int", "Integers",
						    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(p, "Low", 0);
	/* The result of the add call is kept because disabling an entry needs it. The values 0, 1 and
	   -2 differ from the entries' positions at the third one, so a mix-up of value and position
	   shows there. */
	size_t medium = zub_property_list_add_int(p, "Medium", 1);
	zub_property_list_add_int(p, "High", -2);
	zub_property_list_item_disable(p, medium, true);

	p = zub_properties_add_list(props, "list_float", "Rates", ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_FLOAT);
	zub_property_list_add_float(p, "23.976", 23.976);
	zub_property_list_add_float(p, "29.97", 29.97);
	zub_property_list_add_float(p, "30", 30.0);

	p = zub_properties_add_list(props, "list_string", "Letters", ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, "Alpha", "a");
	zub_property_list_add_string(p, "Beta", "b");
	zub_property_list_add_string(p, "Gamma", "g");

	/* The editable type lets the user enter text that is not among the entries, unlike the three
	   lists above. */
	p = zub_properties_add_list(props, "list_editable", "Free text", ZUB_COMBO_TYPE_EDITABLE,
				    ZUB_COMBO_FORMAT_STRING);
	zub_property_list_add_string(p, "One", "one");
	zub_property_list_add_string(p, "Two", "two");
}

static void add_buttons(zub_properties_t *props)
{
	zub_properties_add_button(props, "button", "Refresh", refresh_clicked);
	/* URL buttons get no click callback; their type and address say what a click opens. The two
	   addresses differ in scheme, ftp and http. */
	zub_property_t *p = zub_properties_add_button(props, "url_ftp", "FTP", NULL);
	zub_property_button_set_type(p, ZUB_BUTTON_URL);
	zub_property_button_set_url(p, "ftp://example.com/file");
	p = zub_properties_add_button(props, "url_http", "Web page", NULL);
	zub_property_button_set_type(p, ZUB_BUTTON_URL);
	zub_property_button_set_url(p, "http://example.com/");
}

static void add_editable_lists(zub_properties_t *props)
{
	zub_properties_add_editable_list(props, "strings", "Strings",
					 ZUB_EDITABLE_LIST_TYPE_STRINGS, NULL, NULL);
	zub_properties_add_editable_list(props, "files", "Files", ZUB_EDITABLE_LIST_TYPE_FILES,
					 "Media (*.mp4 *.png)", "/tmp/media");
	zub_properties_add_editable_list(props, "files_urls", "Playlist",
					 ZUB_EDITABLE_LIST_TYPE_FILES_AND_URLS, "Media (*.mp4)",
					 "/tmp/media");
}

static void add_frame_rate(zub_properties_t *props)
{
	zub_property_t *p = zub_properties_add_frame_rate(props, "frame_rate", "Frame rate");
	/* Rates are given as ratios, so the range runs from 1/1 to 60/1 frames per second. The two
	   named options below are choices besides a rate from that range. */
	struct zub_frames_per_second low = {1, 1}, high = {60, 1};
	zub_property_frame_rate_fps_range_add(p, low, high);
	zub_property_frame_rate_option_add(p, "match", "Match output");
	zub_property_frame_rate_option_add(p, "device", "Device default");
}

static void add_groups(zub_properties_t *props)
{
	/* A group's content is a property list of its own, filled first and then handed to the group.
	   It is not destroyed here, and the variable is free to hold the second group's list. */
	zub_properties_t *content = zub_properties_create();
	zub_properties_add_bool(content, "group_bool", "Inner switch");
	zub_properties_add_text(content, "group_text", "Inner text", ZUB_TEXT_DEFAULT);
	zub_properties_add_int(content, "group_int", "Inner number", 0, 10, 1);
	zub_properties_add_group(props, "group", "Group", ZUB_GROUP_NORMAL, content);

	content = zub_properties_create();
	zub_properties_add_bool(content, "checkable_bool", "Checkable switch");
	zub_properties_add_group(props, "checkable", "Checkable group", ZUB_GROUP_CHECKABLE,
				 content);
}

static zub_properties_t *every_properties(void *data)
{
	struct every_property *filter = data;
	zub_properties_t *props = zub_properties_create();

	zub_property_t *p = zub_properties_add_bool(props, "bool", "Switch");
	zub_property_set_long_description(p, "Turns it on");
	zub_properties_add_bool(props, "refresh_on_change", "Refresh on change");
	zub_properties_add_bool(props, "defer_updates", "Defer updates");
	add_numbers(props);
	add_texts(props);
	add_paths(props);
	add_lists(props);
	zub_properties_add_color(props, "color", "Colour");
	zub_properties_add_color_alpha(props, "color_alpha", "Colour with alpha");
	add_buttons(props);
	zub_properties_add_font(props, "font", "Font");
	add_editable_lists(props);
	add_frame_rate(props);
	add_groups(props);
	/* Has to follow every add call, since the walk reaches only properties that are already in the
	   list. */
	add_modified_callbacks(props);

	/* The flag is fixed while the list is built: a change of "defer_updates" shows only in the
	   next list requested. The settings reference taken here is released before returning. */
	zub_data_t *settings = zub_source_get_settings(filter->source);
	if (zub_data_get_bool(settings, "defer_updates"))
		zub_properties_set_flags(props, ZUB_PROPERTIES_DEFER_UPDATE);
	zub_data_release(settings);
	return props;
}

/* Static storage keeps the description valid after zub_module_load returns. Tests create the
   filter by this id, so the two must stay equal. */
static struct zub_source_info every_property_filter = {
	.id = "tavi_test_every_property",
	.type = ZUB_SOURCE_TYPE_FILTER,
	.output_flags = ZUB_SOURCE_VIDEO,
	.get_name = every_get_name,
	.create = every_create,
	.destroy = every_destroy,
	.get_defaults = every_defaults,
	.get_properties = every_properties,
	.update = every_update,
};

bool zub_module_load(void)
{
	zub_register_source(&every_property_filter);
	return true;
}
