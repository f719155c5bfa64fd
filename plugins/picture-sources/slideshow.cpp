/* The slideshow source: its record, life cycle, drawing, audio, settings form, missing
 * files and hotkeys. */
#include "slideshow.h"

#include "image-source.h"

#include "zub-missing-files.h"
#include "zub-module.h"
#include "zub-properties.h"
#include "zub-source-filters.h"
#include "zub-source-media.h"
#include "zub-source-object.h"
#include "zub-source-audio.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <string.h>

// Presents the slideshow to the core and passes drawing and audio on to its transition, which
// shows the slides. Creation registers the hotkeys and asks for an update; until that update has
// made a transition, the source has no size, picture or sound. Hotkeys go through the core's media
// calls, which lead to the playback functions named in make_info. Code that touches the transition
// or the slide list here takes the mutex or a reference, because an update can replace both.
static const char *slideshow_getname(void *)
{
	return module_text("SlideShow");
}

// The reference is taken under the mutex, so the caller can go on using the transition after an
// update has swapped it out and released its own. The caller must release it.
static zub_source_t *transition_ref(struct slideshow *ss)
{
	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	return ss->transition ? zub_source_get_ref(ss->transition) : nullptr;
}

// Hotkey callbacks also run when the key is let go; without this test one press would act twice.
static bool shown_and_pressed(struct slideshow *ss, bool pressed)
{
	return pressed && zub_source_showing(ss->source);
}

static void play_pause_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	// Asks for the opposite of the current pause state, so one key both pauses and resumes.
	if (shown_and_pressed(ss, pressed))
		zub_source_media_play_pause(ss->source, !ss->paused);
}

static void restart_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	if (shown_and_pressed(ss, pressed))
		zub_source_media_restart(ss->source);
}

static void stop_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	if (shown_and_pressed(ss, pressed))
		zub_source_media_stop(ss->source);
}

static void next_slide_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	// Stepping by key works only while manual is set, which slideshow_play_pause also does for a
	// pause.
	if (ss->manual && shown_and_pressed(ss, pressed))
		zub_source_media_next(ss->source);
}

static void previous_slide_hotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	if (ss->manual && shown_and_pressed(ss, pressed))
		zub_source_media_previous(ss->source);
}

// The name is used twice: as the hotkey's identifier and as the key of its translated label.
static zub_hotkey_id register_hotkey(struct slideshow *ss, const char *name, zub_hotkey_func func)
{
	return zub_hotkey_register_source(ss->source, name, module_text(name), func, ss);
}

static void *slideshow_create(zub_data_t *, zub_source_t *source)
{
	struct slideshow *ss = new slideshow();
	// Must be set before the hotkeys are registered, as register_hotkey passes it on.
	ss->source = source;
	ss->manual = false;
	ss->paused = false;
	ss->stop = false;

	ss->play_pause_hotkey = register_hotkey(ss, "SlideShow.PlayPause", play_pause_hotkey);
	ss->restart_hotkey = register_hotkey(ss, "SlideShow.Restart", restart_hotkey);
	ss->stop_hotkey = register_hotkey(ss, "SlideShow.Stop", stop_hotkey);
	ss->next_hotkey = register_hotkey(ss, "SlideShow.NextSlide", next_slide_hotkey);
	ss->prev_hotkey = register_hotkey(ss, "SlideShow.PreviousSlide", previous_slide_hotkey);

	/* The list is built at the next video tick, where settings of video sources apply. */
	zub_source_update(source, nullptr);
	return ss;
}

// Gives back the references that the record owns: one for the transition and one per slide, so a
// picture listed twice is released twice.
static void slideshow_destroy(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	zub_source_release(ss->transition);
	for (image_file_data &file : ss->files)
		zub_source_release(file.source);
	delete ss;
}

static uint32_t slideshow_getwidth(void *data)
{
	/* Asked from any thread while the graphics thread's update replaces both. */
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	// The stored size is reported only once there is a transition to draw it.
	return ss->transition ? ss->cx : 0;
}

static uint32_t slideshow_getheight(void *data)
{
	/* Asked from any thread while the graphics thread's update replaces both. */
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	return ss->transition ? ss->cy : 0;
}

// Draws with a reference rather than under the mutex, so an update can go on meanwhile without the
// transition vanishing during the draw.
static void slideshow_video_render(void *data, gs_effect_t *)
{
	zub_source_t *transition = transition_ref(static_cast<struct slideshow *>(data));
	if (transition) {
		zub_source_video_render(transition);
		zub_source_release(transition);
	}
}

// Copies the transition's mixed audio and its timestamp into the slideshow's output. It returns
// false when there is no transition or no audio ready, and releases the reference on every way
// out.
static bool slideshow_audio_render(void *data, uint64_t *ts_out,
				   struct zub_source_audio_mix *audio_output, uint32_t mixers,
				   size_t channels, size_t)
{
	zub_source_t *transition = transition_ref(static_cast<struct slideshow *>(data));
	if (!transition)
		return false;
	// A timestamp of 0 is treated like pending audio: there is nothing to pass on yet.
	if (zub_source_audio_pending(transition) ||
	    zub_source_get_audio_timestamp(transition) == 0) {
		zub_source_release(transition);
		return false;
	}

	struct zub_source_audio_mix child = {};
	zub_source_get_audio_mix(transition, &child);
	// Only requested mixes are copied: a mask of 5 (binary 101) selects mixes 0 and 2.
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		if ((mixers & (1u << mix)) == 0)
			continue;
		// Bounded by the caller's channel count and by the size of the fixed array, whichever is
		// smaller.
		for (size_t ch = 0; ch < channels && ch < MAX_AUDIO_CHANNELS; ch++) {
			float *out = audio_output->output[mix].data[ch];
			const float *in = child.output[mix].data[ch];
			// Either buffer may be absent, and that channel is then left as it was.
			if (out && in)
				memcpy(out, in, AUDIO_OUTPUT_FRAMES * sizeof(float));
		}
	}

	*ts_out = zub_source_get_audio_timestamp(transition);
	// Comes after the samples and the timestamp were read through the reference.
	zub_source_release(transition);
	return true;
}

// Reports the transition as the only direct child, not the slides. The mutex is held during the
// callback so that the transition cannot be swapped out under it.
static void slideshow_enum_sources(void *data, zub_source_enum_proc_t cb, void *param)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	std::lock_guard<std::recursive_mutex> lock(ss->mutex);
	if (ss->transition)
		cb(ss->source, ss->transition, param);
}

static int32_t slideshow_get_state(void *data)
{
	return static_cast<struct slideshow *>(data)->state;
}

static void slideshow_defaults(zub_data_t *settings)
{
	zub_data_set_default_string(settings, "transition", "fade");
	// In milliseconds, like the transition speed below; slideshow_update adds the two for every
	// transition except a cut.
	zub_data_set_default_int(settings, "slide_time", 8000);
	zub_data_set_default_int(settings, "transition_speed", 700);
	zub_data_set_default_bool(settings, "loop", true);
	// Stores the translated word itself, the same text slideshow_update compares with to keep the
	// size the pictures give.
	zub_data_set_default_string(settings, "use_custom_size",
				    module_text("SlideShow.CustomSize.Auto"));
	zub_data_set_default_string(settings, "playback_behavior", "always_play");
	zub_data_set_default_string(settings, "slide_mode", "mode_auto");
}

// Each pair holds the key of the translated label and the value stored in the settings. The count
// must not exceed the table's length.
static void add_choices(zub_property_t *p, const char *const (*choices)[2], size_t count)
{
	for (size_t i = 0; i < count; i++)
		zub_property_list_add_string(p, module_text(choices[i][0]), choices[i][1]);
}

// The stored values must match the texts behavior_of compares with; one it does not know would act
// as stop and restart.
static const char *const behaviors[][2] = {
    {"SlideShow.PlaybackBehavior.AlwaysPlay", "always_play"},
    {"SlideShow.PlaybackBehavior.StopRestart", "stop_restart"},
    {"SlideShow.PlaybackBehavior.PauseUnpause", "pause_unpause"},
};
// The update tests only for "mode_manual", so any other value plays automatically.
static const char *const modes[][2] = {
    {"SlideShow.SlideMode.Auto", "mode_auto"},
    {"SlideShow.SlideMode.Manual", "mode_manual"},
};
// These short names are mapped to transition ids by transition_id, where "fade" is covered by the
// final return.
static const char *const transitions[][2] = {
    {"SlideShow.Transition.Cut", "cut"},
    {"SlideShow.Transition.Fade", "fade"},
    {"SlideShow.Transition.Swipe", "swipe"},
    {"SlideShow.Transition.Slide", "slide"},
};

// Builds the settings form, also without an instance: data may be null, and the file list then
// gets no start folder.
static zub_properties_t *slideshow_properties(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p;

	p = zub_properties_add_list(props, "playback_behavior",
				    module_text("SlideShow.PlaybackBehavior"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	add_choices(p, behaviors, 3);
	p = zub_properties_add_list(props, "slide_mode", module_text("SlideShow.SlideMode"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	add_choices(p, modes, 2);
	p = zub_properties_add_list(props, "transition", module_text("SlideShow.Transition"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	add_choices(p, transitions, 4);

	// The lower bound of 50 ms is the shortest time a cut may have; for other transitions the
	// update raises anything below 100.
	zub_properties_add_int(props, "slide_time", module_text("SlideShow.SlideTime"), 50, 3600000,
			       50);
	zub_properties_add_int(props, "transition_speed", module_text("SlideShow.TransitionSpeed"),
			       0, 3600000, 50);
	zub_properties_add_bool(props, "loop", module_text("SlideShow.Loop"));
	zub_properties_add_bool(props, "hide", module_text("SlideShow.HideWhenDone"));
	zub_properties_add_bool(props, "randomize", module_text("SlideShow.Randomize"));

	p = zub_properties_add_list(props, "use_custom_size", module_text("SlideShow.CustomSize"),
				    ZUB_COMBO_TYPE_EDITABLE, ZUB_COMBO_FORMAT_STRING);
	const char *automatic = module_text("SlideShow.CustomSize.Auto");
	zub_property_list_add_string(p, automatic, automatic);
	// Ratios take the ':' branch of apply_custom_size, which widens or heightens the pictures'
	// size to fit.
	for (const char *aspect : {"16:9", "16:10", "4:3", "1:1"})
		zub_property_list_add_string(p, aspect, aspect);
	struct zub_video_info ovi;
	// Offers the base video size, for example "1920x1080", which apply_custom_size takes as an
	// exact size. The entry is left out when no video information is available.
	if (zub_get_video_info(&ovi)) {
		struct dstr base = {};
		dstr_printf(&base, "%dx%d", (int)ovi.base_width, (int)ovi.base_height);
		zub_property_list_add_string(p, base.array, base.array);
		dstr_free(&base);
	}

	struct dstr folder = {};
	if (ss) {
		std::lock_guard<std::recursive_mutex> lock(ss->mutex);
		// The last slide's folder becomes the start folder, so "/pics/a.png" gives "/pics/". The
		// mutex keeps an update from replacing the list while the path is read.
		if (!ss->files.empty())
			picture_folder_of(&folder, ss->files.back().path.c_str());
	}
	zub_properties_add_editable_list(
	    props, "files", module_text("SlideShow.Files"), ZUB_EDITABLE_LIST_TYPE_FILES,
	    "Image files (*.bmp *.tga *.png *.jpeg *.jpg *.gif *.webp)", folder.array);
	dstr_free(&folder);
	return props;
}

// Replaces a missing path in the stored list and updates the source with the result. data is the
// old path that slideshow_missingfiles kept in missing_paths; the first entry equal to it is
// changed and the search ends.
static void missing_file_callback(void *src, const char *new_path, void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(src);
	const char *old_path = static_cast<const char *>(data);

	zub_data_t *settings = zub_source_get_settings(ss->source);
	zub_data_array_t *files = zub_data_get_array(settings, "files");
	const size_t count = zub_data_array_count(files);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *item = zub_data_array_item(files, i);
		// Kept in a variable because the item is changed and released before the loop decides
		// whether to stop.
		const bool match = strcmp(zub_data_get_string(item, "value"), old_path) == 0;
		if (match)
			zub_data_set_string(item, "value", new_path);
		zub_data_release(item);
		if (match)
			break;
	}
	// Runs while the settings are still held; the references are given back afterwards.
	zub_source_update(ss->source, settings);
	zub_data_array_release(files);
	zub_data_release(settings);
}

// Reads the stored settings rather than the slide list, so the paths reported are the entries as
// the user listed them, and the callback can find them again by comparing text.
static zub_missing_files_t *slideshow_missingfiles(void *data)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);
	zub_missing_files_t *missing = zub_missing_files_create();

	zub_data_t *settings = zub_source_get_settings(ss->source);
	zub_data_array_t *files = zub_data_get_array(settings, "files");
	const size_t count = zub_data_array_count(files);
	for (size_t i = 0; i < count; i++) {
		zub_data_t *item = zub_data_array_item(files, i);
		const char *path = zub_data_get_string(item, "value");
		// Empty entries are passed over, as they name no file that could be missing.
		if (*path && !os_file_exists(path)) {
			const char *old_path;
			{
				std::lock_guard<std::recursive_mutex> lock(ss->mutex);
				// The path belongs to an item released at the end of this pass, but the callback
				// needs it later. The set keeps its own copy, whose address stays the same when
				// more paths are added, and a repeated path yields the existing copy.
				old_path = ss->missing_paths.insert(path).first->c_str();
			}
			zub_missing_file_t *file = zub_missing_file_create(
			    path, missing_file_callback, ZUB_MISSING_FILE_SOURCE, ss->source,
			    const_cast<char *>(old_path));
			zub_missing_files_add_file(missing, file);
		}
		zub_data_release(item);
	}
	zub_data_array_release(files);
	zub_data_release(settings);
	return missing;
}

static struct zub_source_info make_info()
{
	// Starts zeroed, so callbacks that are not assigned below stay null.
	struct zub_source_info info = {};
	info.id = "slideshow";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW | ZUB_SOURCE_COMPOSITE |
			    ZUB_SOURCE_CONTROLLABLE_MEDIA;
	info.get_name = slideshow_getname;
	info.create = slideshow_create;
	info.destroy = slideshow_destroy;
	info.update = slideshow_update;
	info.activate = slideshow_activate;
	info.deactivate = slideshow_deactivate;
	info.video_render = slideshow_video_render;
	info.video_tick = slideshow_tick;
	info.audio_render = slideshow_audio_render;
	info.enum_active_sources = slideshow_enum_sources;
	info.get_width = slideshow_getwidth;
	info.get_height = slideshow_getheight;
	info.get_defaults = slideshow_defaults;
	info.get_properties = slideshow_properties;
	info.missing_files = slideshow_missingfiles;
	info.icon_type = 3;
	info.media_play_pause = slideshow_play_pause;
	info.media_restart = slideshow_restart;
	info.media_stop = slideshow_stop;
	info.media_next = slideshow_next;
	info.media_previous = slideshow_previous;
	info.media_get_state = slideshow_get_state;
	return info;
}

const struct zub_source_info slideshow_info = make_info();
