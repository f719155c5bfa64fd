/* The slideshow: its instance record and the pieces its files share.  The pictures are
 * private image sources switched by a private transition created by id.
 *
 * Threads: update, tick and render run on the graphics thread; audio_render on the audio
 * thread; properties on the interface thread; hotkeys on the hotkey thread; media
 * controls on their caller's thread.  `mutex` guards files, transition and tr_name. */
#pragma once

#include "zub.h"
#include "zub-hotkey.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

/* Decoded memory at which the slideshow stops loading further pictures: 400 MiB. */
#define SLIDESHOW_MEMORY_LIMIT (400ULL * 1024 * 1024)

enum behavior {
	BEHAVIOR_STOP_RESTART,
	BEHAVIOR_PAUSE_UNPAUSE,
	BEHAVIOR_ALWAYS_PLAY,
};

/* Media states reported through media_get_state. */
enum slide_media_state {
	SLIDE_MEDIA_NONE = 0,
	SLIDE_MEDIA_PLAYING = 1,
	SLIDE_MEDIA_PAUSED = 4,
	SLIDE_MEDIA_STOPPED = 5,
	SLIDE_MEDIA_ENDED = 6,
};

struct image_file_data {
	std::string path;
	zub_source_t *source; /* one reference held */
};

struct slideshow {
	zub_source_t *source = nullptr;

	bool randomize = false;
	bool loop = false;
	bool restart_on_activate = false;
	bool pause_on_deactivate = false;
	bool manual = false;
	bool hide = false;
	bool use_cut = false;
	bool paused = false;
	bool stop = false;
	float slide_time = 0.0f;
	uint32_t tr_speed = 0;
	const char *tr_name = nullptr;
	zub_source_t *transition = nullptr;

	float elapsed = 0.0f;
	size_t cur_item = 0;

	uint32_t cx = 0;
	uint32_t cy = 0;

	uint64_t mem_usage = 0;

	std::recursive_mutex mutex;
	std::vector<image_file_data> files;
	/* Old paths handed to missing-file entries as their data; kept, one copy per path,
	 * as long as the slideshow, since an entry cannot free its data. */
	std::set<std::string> missing_paths;

	enum behavior behavior = BEHAVIOR_STOP_RESTART;

	zub_hotkey_id play_pause_hotkey = ZUB_INVALID_HOTKEY_ID;
	zub_hotkey_id restart_hotkey = ZUB_INVALID_HOTKEY_ID;
	zub_hotkey_id stop_hotkey = ZUB_INVALID_HOTKEY_ID;
	zub_hotkey_id next_hotkey = ZUB_INVALID_HOTKEY_ID;
	zub_hotkey_id prev_hotkey = ZUB_INVALID_HOTKEY_ID;

	int32_t state = SLIDE_MEDIA_NONE;
};

extern const struct zub_source_info slideshow_info;

/* Applies settings (graphics thread). */
void slideshow_update(void *data, zub_data_t *settings);

/* Shows the current item, or fades to nothing and ends when the list is empty, the item
 * is outside it or `to_null` asks for it. */
void slideshow_show_slide(struct slideshow *ss, bool to_null);

void slideshow_tick(void *data, float seconds);
void slideshow_activate(void *data);
void slideshow_deactivate(void *data);
void slideshow_play_pause(void *data, bool pause);
void slideshow_restart(void *data);
void slideshow_stop(void *data);
void slideshow_next(void *data);
void slideshow_previous(void *data);
