/* The source type record: what a plug-in registers for an input, filter, transition or
 * scene type, and the source flags.
 *
 * A plug-in fills a const record and registers it with zub_register_source (a macro
 * passing the record's size).  Every slot is optional unless marked required.  "data" is
 * the instance pointer that create returned; "type_data" is the record's own parameter.
 * Texts returned by callbacks belong to the type.  The core copies the record, but the
 * texts and callbacks it points to must stay valid until shutdown.  Unless noted, a
 * callback may be called from any thread that works on the source (the graphics thread
 * for video, the audio thread for audio, the caller's thread for the rest). */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"
#include "graphics/graphics.h"

ZUB_EXTERN_C_BEGIN

struct zub_source;
typedef struct zub_source zub_source_t;
struct zub_properties;
typedef struct zub_properties zub_properties_t;
struct zub_missing_files;
typedef struct zub_missing_files zub_missing_files_t;

/* Records owned by the source, audio and interaction parts of the core. */
struct zub_source_frame;
struct zub_audio_data;
struct zub_mouse_event;
struct zub_key_event;
struct zub_source_audio_mix;
struct audio_output_data;

/* Kind of a source type. */
enum zub_source_type {
	ZUB_SOURCE_TYPE_INPUT,
	ZUB_SOURCE_TYPE_FILTER,
	ZUB_SOURCE_TYPE_TRANSITION,
	ZUB_SOURCE_TYPE_SCENE,
};

/* Source flags (output_flags).  Bit 0x10 has no meaning. */
#define ZUB_SOURCE_VIDEO (1 << 0) /* has video */
#define ZUB_SOURCE_AUDIO (1 << 1) /* has audio */
#define ZUB_SOURCE_ASYNC (1 << 2) /* video arrives as pushed frames */
#define ZUB_SOURCE_ASYNC_VIDEO (ZUB_SOURCE_ASYNC | ZUB_SOURCE_VIDEO)
#define ZUB_SOURCE_CUSTOM_DRAW (1 << 3)               /* video_render gets a null effect */
#define ZUB_SOURCE_INTERACTION (1 << 5)               /* takes mouse, wheel, focus and key events */
#define ZUB_SOURCE_COMPOSITE (1 << 6)                 /* mixes child audio through audio_render */
#define ZUB_SOURCE_DO_NOT_DUPLICATE (1 << 7)          /* duplicating gives the same source */
#define ZUB_SOURCE_DEPRECATED (1 << 8)                /* not offered for new sources */
#define ZUB_SOURCE_DO_NOT_SELF_MONITOR (1 << 9)       /* not monitored on its own device */
#define ZUB_SOURCE_CAP_DISABLED (1 << 10)             /* not offered for new sources */
#define ZUB_SOURCE_MONITOR_BY_DEFAULT (1 << 11)       /* monitor-only when the host creates one */
#define ZUB_SOURCE_SUBMIX (1 << 12)                   /* audio is a submix: one mix buffer only */
#define ZUB_SOURCE_CONTROLLABLE_MEDIA (1 << 13)       /* offers the media slots */
#define ZUB_SOURCE_CEA_708 (1 << 14)                  /* carries CEA-708 captions */
#define ZUB_SOURCE_SRGB (1 << 15)                     /* renders correctly with linear sRGB */
#define ZUB_SOURCE_CAP_DONT_SHOW_PROPERTIES (1 << 16) /* no settings form on creation */

/* Called for each child source of an enumeration. */
typedef void (*zub_source_enum_proc_t)(zub_source_t *parent, zub_source_t *child, void *param);

struct zub_source_info {
	/* Type id as the plug-in names it ("color_source").  Required. */
	const char *id;
	/* Kind: input, filter, transition or scene. */
	enum zub_source_type type;
	/* ZUB_SOURCE_* flags. */
	uint32_t output_flags;

	/* Display name.  Required. */
	const char *(*get_name)(void *type_data);
	/* Makes the instance for a new source; null means failure. */
	void *(*create)(zub_data_t *settings, zub_source_t *source);
	/* Frees the instance. */
	void (*destroy)(void *data);
	/* Size in pixels; both required for a synchronous video input or scene. */
	uint32_t (*get_width)(void *data);
	uint32_t (*get_height)(void *data);

	/* Writes default settings. */
	void (*get_defaults)(zub_data_t *settings);
	/* Builds the settings form; data is null when asked by type. */
	zub_properties_t *(*get_properties)(void *data);
	/* Applies changed settings. */
	void (*update)(void *data, zub_data_t *settings);
	/* The source became active in the main output / stopped being active. */
	void (*activate)(void *data);
	void (*deactivate)(void *data);
	/* It became visible anywhere (previews included) / stopped being visible. */
	void (*show)(void *data);
	void (*hide)(void *data);
	/* Once per frame on the graphics thread with the frame's elapsed time. */
	void (*video_tick)(void *data, float seconds);
	/* Draws the source on the graphics thread; effect is null for custom-draw sources. */
	void (*video_render)(void *data, gs_effect_t *effect);
	/* Filters an asynchronous frame: the frame to pass on, or null to drop it. */
	struct zub_source_frame *(*filter_video)(void *data, struct zub_source_frame *frame);
	/* Filters a block of audio: the block to pass on, or null to drop it. */
	struct zub_audio_data *(*filter_audio)(void *data, struct zub_audio_data *audio);
	/* Reports the child sources that are active with it. */
	void (*enum_active_sources)(void *data, zub_source_enum_proc_t enum_callback, void *param);
	/* Before the settings are saved / after the source is loaded from them. */
	void (*save)(void *data, zub_data_t *settings);
	void (*load)(void *data, zub_data_t *settings);

	/* Interaction, with ZUB_SOURCE_INTERACTION. */
	void (*mouse_click)(void *data, const struct zub_mouse_event *event, int32_t button,
			    bool mouse_up, uint32_t click_count);
	void (*mouse_move)(void *data, const struct zub_mouse_event *event, bool mouse_leave);
	void (*mouse_wheel)(void *data, const struct zub_mouse_event *event, int x_delta,
			    int y_delta);
	void (*focus)(void *data, bool focus);
	void (*key_click)(void *data, const struct zub_key_event *event, bool key_up);

	/* A filter is being removed from its parent. */
	void (*filter_remove)(void *data, zub_source_t *parent);

	/* The type's parameter, passed to get_name, get_defaults2 and get_properties2. */
	void *type_data;
	/* Frees type_data at shutdown or when registration fails. */
	void (*free_type_data)(void *type_data);

	/* Mixes the audio of a composite source.  Required for composite sources. */
	bool (*audio_render)(void *data, uint64_t *ts_out,
			     struct zub_source_audio_mix *audio_output, uint32_t mixers,
			     size_t channels, size_t sample_rate);
	/* Reports all child sources, active or not. */
	void (*enum_all_sources)(void *data, zub_source_enum_proc_t enum_callback, void *param);
	/* A transition starts / ends. */
	void (*transition_start)(void *data);
	void (*transition_stop)(void *data);

	/* Replaces get_defaults when present. */
	void (*get_defaults2)(void *type_data, zub_data_t *settings);
	/* Replaces get_properties when present. */
	zub_properties_t *(*get_properties2)(void *data, void *type_data);
	/* Alternative audio mixing of a source. */
	bool (*audio_mix)(void *data, uint64_t *ts_out, struct audio_output_data *audio_output,
			  size_t channels, size_t sample_rate);

	/* Icon the main program shows: 0 none, 1 image, 2 colour, 3 slide show, 4 audio
	 * input, 5 audio output, 6 desktop capture, 7 window capture, 8 game capture, 9
	 * camera, 10 text, 11 media, 12 browser. */
	uint32_t icon_type;

	/* Media controls, with ZUB_SOURCE_CONTROLLABLE_MEDIA; times in milliseconds. */
	void (*media_play_pause)(void *data, bool pause);
	void (*media_restart)(void *data);
	void (*media_stop)(void *data);
	void (*media_next)(void *data);
	void (*media_previous)(void *data);
	int64_t (*media_get_duration)(void *data);
	int64_t (*media_get_time)(void *data);
	void (*media_set_time)(void *data, int64_t ms);
	/* A state value the media types define; the core passes it on unchanged. */
	int32_t (*media_get_state)(void *data);

	/* Version of the type; 0 for the first. */
	uint32_t version;
	/* Set by the core at registration; whatever the caller puts here is overwritten. */
	const char *unversioned_id;

	/* Files the instance refers to that do not exist. */
	zub_missing_files_t *(*missing_files)(void *data);
	/* Colour space the source renders in, chosen from the caller's preference list. */
	enum gs_color_space (*video_get_color_space)(void *data, size_t count,
						     const enum gs_color_space *preferred_spaces);
};

/* Registers a source type; size is sizeof the record as the caller was built.  Failures
 * are logged and leave nothing registered.  Call on the start-up thread only. */
EXPORT void zub_register_source_s(const struct zub_source_info *info, size_t size);

#define zub_register_source(info) zub_register_source_s(info, sizeof(struct zub_source_info))

ZUB_EXTERN_C_END
