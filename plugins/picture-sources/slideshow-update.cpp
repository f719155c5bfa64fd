/* The slideshow's settings: the transition in use, the slide list built from files and
 * folders under the memory cap, the timing and the size. */
#include "slideshow.h"

#include "image-source.h"

#include "zub-module.h"
#include "zub-source-media.h"
#include "zub-source-object.h"
#include "util/platform.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

// Turns the slideshow's settings into a transition and a list of private image sources.
// slideshow_update builds the new list beside the one in use, swaps both in under the mutex and
// releases the old ones after unlocking. Slides whose path is unchanged are carried over by
// reference instead of being decoded again. Size, timing and the starting slide follow from the
// finished list, and the first slide is shown last, once the transition has its size.
static const char *transition_id(const char *name)
{
	if (name && strcasecmp(name, "cut") == 0)
		return "cut_transition";
	if (name && strcasecmp(name, "swipe") == 0)
		return "swipe_transition";
	if (name && strcasecmp(name, "slide") == 0)
		return "slide_transition";
	return "fade_transition";
}

// Null or unknown text means stop and restart, whereas slideshow_defaults stores "always_play".
static enum behavior behavior_of(const char *text)
{
	if (text && strcmp(text, "always_play") == 0)
		return BEHAVIOR_ALWAYS_PLAY;
	if (text && strcmp(text, "pause_unpause") == 0)
		return BEHAVIOR_PAUSE_UNPAUSE;
	return BEHAVIOR_STOP_RESTART;
}

// Looks at the last dot and ignores case, so "a.b.PNG" passes and a name without a dot fails. Only
// entries found in a folder are tested; a file listed by itself is not.
static bool valid_extension(const char *name)
{
	static const char *const extensions[] = {".bmp", ".tga", ".png", ".jpeg", ".jpg", ".gif"};
	const char *ext = strrchr(name, '.');
	if (!ext)
		return false;
	for (const char *allowed : extensions)
		if (strcasecmp(ext, allowed) == 0)
			return true;
	return false;
}

/* The list being built beside the one in use. */
struct list_builder {
	struct slideshow *ss;
	std::vector<image_file_data> files;
	uint32_t cx = 0;
	uint32_t cy = 0;
	uint64_t mem_usage = 0;

	// Asked before each addition, so the picture that crosses the limit is still kept.
	bool full() const { return mem_usage >= SLIDESHOW_MEMORY_LIMIT; }

	// Returns a new reference, because each list entry releases its own.
	zub_source_t *find(const std::vector<image_file_data> &list, const char *path)
	{
		for (const image_file_data &file : list)
			if (file.path == path)
				return zub_source_get_ref(file.source);
		return nullptr;
	}

	// Searches the list in use first, which needs the mutex, then the new one for a path that
	// occurs twice. The new list belongs to this update alone and needs no lock.
	zub_source_t *reuse(const char *path)
	{
		zub_source_t *source;
		{
			std::lock_guard<std::recursive_mutex> lock(ss->mutex);
			source = find(ss->files, path);
		}
		return source ? source : find(files, path);
	}

	void add(const char *path)
	{
		zub_source_t *source = reuse(path);
		if (!source) {
			zub_data_t *settings = zub_data_create();
			zub_data_set_string(settings, "file", path);
			// Makes the image source persistent, so it loads even while hidden and its size and
			// memory can be read below.
			zub_data_set_bool(settings, "unload", false);
			source = zub_source_create_private("image_source", nullptr, settings);
			zub_data_release(settings);
		}
		if (!source)
			return;

		// The list takes over the reference; a later update or the destroy releases it.
		files.push_back({path, source});
		cx = std::max(cx, zub_source_get_width(source));
		cy = std::max(cy, zub_source_get_height(source));
		mem_usage += image_source_memory(source);
	}

	void add_folder(os_dir_t *dir, const char *folder)
	{
		struct os_dir_entry *entry;
		// The limit is tested before reading on, so a large folder stops being scanned once the
		// memory is used up.
		while (!full() && (entry = os_readdir(dir)) != nullptr) {
			if (entry->directory || !valid_extension(entry->d_name))
				continue;
			std::string path = std::string(folder) + "/" + entry->d_name;
			add(path.c_str());
		}
	}
};

/* A positive "%dx%d" or "%d:%d" reading of the custom size; anything else leaves the
 * size the pictures give. */
static void apply_custom_size(const char *text, uint32_t &cx, uint32_t &cy)
{
	int a = 0, b = 0;
	char sep = 0;
	// "1920x1080" reads as 1920, 'x' and 1080. Text with fewer than three parts or with a zero or
	// negative number changes nothing.
	if (sscanf(text, "%d%c%d", &a, &sep, &b) != 3 || a <= 0 || b <= 0)
		return;
	if (sep == 'x') {
		cx = (uint32_t)a;
		cy = (uint32_t)b;
		return;
	}
	// Without pictures the height is 0 and the current ratio could not be computed.
	if (sep != ':' || cy == 0)
		return;

	const double ratio = (double)a / (double)b;
	const double current = (double)cx / (double)cy;
	if (fabs(current - ratio) <= 0.0001)
		return;
	// Only one side changes, and it grows. For 16:9, 1000x1000 becomes 1777x1000; for 4:3,
	// 1920x1080 becomes 1920x1440.
	if (ratio > current)
		cx = (uint32_t)(ratio * (double)cy);
	else
		cy = (uint32_t)((double)cx / ratio);
}

void slideshow_update(void *data, zub_data_t *settings)
{
	struct slideshow *ss = static_cast<struct slideshow *>(data);

	ss->behavior = behavior_of(zub_data_get_string(settings, "playback_behavior"));
	const char *mode = zub_data_get_string(settings, "slide_mode");
	ss->manual = mode && strcasecmp(mode, "mode_manual") == 0;
	const char *tr_name = transition_id(zub_data_get_string(settings, "transition"));
	ss->randomize = zub_data_get_bool(settings, "randomize");
	ss->loop = zub_data_get_bool(settings, "loop");
	ss->hide = zub_data_get_bool(settings, "hide");

	zub_source_t *new_tr = nullptr;
	// A transition of the same kind is kept, so changing other settings does not replace it.
	if (!ss->transition || strcmp(tr_name, ss->tr_name) != 0) {
		new_tr = zub_source_create_private(tr_name, nullptr, nullptr);
		/* The core hands back an empty source for an id nobody registered; that is no
		 * transition at all. */
		if (new_tr && !zub_obj_get_data(new_tr)) {
			zub_source_release(new_tr);
			new_tr = nullptr;
		}
	}

	const int64_t slide_time = zub_data_get_int(settings, "slide_time");
	// A negative value is raised to 0 before the cast, which would turn -1 into 4294967295.
	const uint32_t speed =
	    (uint32_t)std::max<int64_t>(zub_data_get_int(settings, "transition_speed"), 0);

	list_builder builder;
	builder.ss = ss;
	zub_data_array_t *array = zub_data_get_array(settings, "files");
	const size_t count = zub_data_array_count(array);
	for (size_t i = 0; i < count && !builder.full(); i++) {
		zub_data_t *item = zub_data_array_item(array, i);
		const char *path = zub_data_get_string(item, "value");
		// Opening the path as a folder is the test that tells folders from files.
		os_dir_t *dir = os_opendir(path);
		if (dir) {
			builder.add_folder(dir, path);
			os_closedir(dir);
		} else {
			builder.add(path);
		}
		zub_data_release(item);
	}
	zub_data_array_release(array);

	// Holds the old references until the mutex is free again. Slides carried over have a second
	// reference in the new list and survive the release.
	std::vector<image_file_data> old_files;
	zub_source_t *old_tr = nullptr;
	{
		std::lock_guard<std::recursive_mutex> lock(ss->mutex);
		old_files.swap(ss->files);
		ss->files = std::move(builder.files);
		if (new_tr) {
			old_tr = ss->transition;
			ss->transition = new_tr;
		}
		ss->tr_speed = speed;
		// Keeping the bare pointer works because transition_id returns string literals.
		ss->tr_name = tr_name;
		const bool cut = strcmp(tr_name, "cut_transition") == 0;
		// With the defaults a fade gets 8000 + 700 ms, so 8.7 s per slide. A cut adds no
		// transition time and may go down to 50 ms, or 0.05 s.
		const int64_t shown = std::max<int64_t>(slide_time, cut ? 50 : 100);
		ss->slide_time = (float)(shown + (cut ? 0 : (int64_t)speed)) / 1000.0f;
		ss->mem_usage = builder.mem_usage;
	}

	zub_source_release(old_tr);
	for (image_file_data &file : old_files)
		zub_source_release(file.source);

	uint32_t cx = builder.cx;
	uint32_t cy = builder.cy;
	const char *custom = zub_data_get_string(settings, "use_custom_size");
	// The automatic choice is stored as its translated text, so it is compared with that text.
	if (custom && strcmp(custom, module_text("SlideShow.CustomSize.Auto")) != 0)
		apply_custom_size(custom, cx, cy);

	{
		std::lock_guard<std::recursive_mutex> lock(ss->mutex);
		ss->cx = cx;
		ss->cy = cy;
	}
	ss->cur_item = 0;
	ss->elapsed = 0.0f;
	if (ss->transition) {
		zub_transition_set_size(ss->transition, cx, cy);
		zub_transition_set_alignment(ss->transition, 0);
		zub_transition_set_scale_type(ss->transition, ZUB_TRANSITION_SCALE_ASPECT);
	}

	const size_t size = ss->files.size();
	// The size check also keeps the remainder from dividing by 0.
	if (ss->randomize && size)
		ss->cur_item = (size_t)rand() % size;

	if (new_tr)
		zub_source_add_active_child(ss->source, new_tr);

	if (size && ss->transition) {
		slideshow_show_slide(ss, false);
		ss->state = ss->manual ? SLIDE_MEDIA_PAUSED : SLIDE_MEDIA_PLAYING;
		zub_source_media_started(ss->source);
	}
}
