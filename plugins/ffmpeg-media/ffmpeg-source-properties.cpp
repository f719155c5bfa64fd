/* The media source's settings form: local-file and network-input fields, of which only
 * the ones for the chosen kind of input are shown. */
#include "ffmpeg-source-internal.h"
#include "ffmpeg-media.h"

#include "zub-properties.h"
#include "util/dstr.h"

#include <string.h>

// The names are the keys under which ffmpeg_source_get_properties adds the fields. A field in
// neither list, such as "hw_decode" or "restart_on_activate", stays visible for both kinds of
// input.
static const char *local_fields[] = {"local_file", "looping", "speed_percent"};
static const char *network_fields[] = {"input", "input_format", "buffering_mb", "seekable",
				       "reconnect_delay_sec"};

// Takes the choice from the settings and sets both lists in opposite directions, so a switch hides
// one group as it shows the other.
static bool is_local_file_modified(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const bool local = zub_data_get_bool(settings, "is_local_file");
	for (const char *name : local_fields)
		zub_property_set_visible(zub_properties_get(props, name), local);
	for (const char *name : network_fields)
		zub_property_set_visible(zub_properties_get(props, name), !local);
	return true;
}

/* "All media (*.mp4 ...);;Video (...);;Audio (...);;All files (*.*)" in the locale. */
static void media_filter(struct dstr *filter)
{
	// The copy starts the text and the rest is appended. ";;" separates the entries, so the last
	// one goes without it.
	dstr_copy(filter, ffmpeg_text("MediaFileFilter.AllMediaFiles"));
	dstr_cat(filter, " (*.mp4 *.ts *.mov *.mxf *.flv *.mkv *.avi *.mp3 *.ogg *.aac *.wav "
			 "*.gif *.webm);;");
	dstr_cat(filter, ffmpeg_text("MediaFileFilter.VideoFiles"));
	dstr_cat(filter, " (*.mp4 *.ts *.mov *.mxf *.flv *.mkv *.avi *.gif *.webm);;");
	dstr_cat(filter, ffmpeg_text("MediaFileFilter.AudioFiles"));
	dstr_cat(filter, " (*.mp3 *.aac *.ogg *.wav);;");
	dstr_cat(filter, ffmpeg_text("MediaFileFilter.AllFiles"));
	dstr_cat(filter, " (*.*)");
}

/* The folder of the current input, with "/" separators and a trailing "/". */
static void input_folder(struct dstr *folder, const char *input)
{
	// Leaves folder as the caller zeroed it, so its array is still null.
	if (!input || !*input)
		return;
	dstr_copy(folder, input);
	// Done before the search, so that a single strrchr finds the last separator of either kind.
	dstr_replace(folder, "\\", "/");
	const char *slash = strrchr(folder->array, '/');
	// The + 1 keeps the slash: in "C:/media/a.mp4" it is at index 8, and the 9 characters
	// "C:/media/" remain.
	if (slash)
		dstr_resize(folder, (size_t)(slash - folder->array) + 1);
}

zub_properties_t *ffmpeg_source_get_properties(void *data)
{
	auto *s = static_cast<struct ffmpeg_source_instance *>(data);
	struct dstr filter = {};
	struct dstr folder = {};
	media_filter(&filter);
	// Without an instance there is no current input, and the folder stays empty.
	if (s)
		input_folder(&folder, s->input);

	zub_properties_t *props = zub_properties_create();
	zub_properties_set_flags(props, ZUB_PROPERTIES_DEFER_UPDATE);

	zub_property_t *prop =
	    zub_properties_add_bool(props, "is_local_file", ffmpeg_text("LocalFile"));
	zub_property_set_modified_callback(prop, is_local_file_modified);
	zub_properties_add_path(props, "local_file", ffmpeg_text("LocalFile"), ZUB_PATH_FILE,
				filter.array, folder.array);
	zub_properties_add_bool(props, "looping", ffmpeg_text("Looping"));
	zub_properties_add_bool(props, "restart_on_activate", ffmpeg_text("RestartWhenActivated"));
	// ffmpeg_source_open turns the megabytes into bytes, so 16 becomes 16777216.
	prop = zub_properties_add_int_slider(props, "buffering_mb", ffmpeg_text("BufferingMB"), 0,
					     16, 1);
	zub_property_int_set_suffix(prop, " MB");
	zub_properties_add_text(props, "input", ffmpeg_text("Input"), ZUB_TEXT_DEFAULT);
	// For inputs starting with "srt" or "rist", read_input overwrites this setting with "mpegts".
	zub_properties_add_text(props, "input_format", ffmpeg_text("InputFormat"),
				ZUB_TEXT_DEFAULT);
	// In seconds; the reconnect thread multiplies by 1000, so 60 waits at most 60000 ms.
	prop = zub_properties_add_int_slider(props, "reconnect_delay_sec",
					     ffmpeg_text("ReconnectDelayTime"), 1, 60, 1);
	zub_property_int_set_suffix(prop, " S");
	zub_properties_add_bool(props, "hw_decode", ffmpeg_text("HardwareDecode"));
	zub_properties_add_bool(props, "clear_on_media_end", ffmpeg_text("ClearOnMediaEnd"));
	prop = zub_properties_add_bool(props, "close_when_inactive",
				       ffmpeg_text("CloseFileWhenInactive"));
	zub_property_set_long_description(prop, ffmpeg_text("CloseFileWhenInactive.ToolTip"));
	// The same range as the check in ffmpeg_source_update, which replaces a speed outside 1 to 200
	// with 100.
	prop = zub_properties_add_int_slider(props, "speed_percent", ffmpeg_text("SpeedPercentage"),
					     1, 200, 1);
	zub_property_int_set_suffix(prop, "%");
	// The stored integers are video_range_type values, which ffmpeg_source_update casts straight
	// back.
	prop = zub_properties_add_list(props, "color_range", ffmpeg_text("ColorRange"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(prop, ffmpeg_text("ColorRange.Auto"), VIDEO_RANGE_DEFAULT);
	zub_property_list_add_int(prop, ffmpeg_text("ColorRange.Partial"), VIDEO_RANGE_PARTIAL);
	zub_property_list_add_int(prop, ffmpeg_text("ColorRange.Full"), VIDEO_RANGE_FULL);
	zub_properties_add_bool(props, "linear_alpha", ffmpeg_text("LinearAlpha"));
	// Makes ffmpeg_source_open present a network input to the engine as a local file, seekable and
	// paced like one.
	zub_properties_add_bool(props, "seekable", ffmpeg_text("Seekable"));

	dstr_free(&filter);
	dstr_free(&folder);
	return props;
}
