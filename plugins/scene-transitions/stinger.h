/* The stinger transition's instance record: a media file played over the switch by a
 * private "ffmpeg_source", with the cut at a transition point or a track matte that
 * reveals the new picture, and the audio faded around that point.
 *
 * Threads: update, tick and render run on the graphics thread; start on the thread that
 * starts a switch, stop and audio on the graphics or audio thread.  The media sources are
 * swapped under `mutex`, and the other threads use them through references taken under it,
 * so a source replaced by an update lives until they are done with it. */
#pragma once

#include "transition-common.h"
#include "zub-source-audio.h"

#include <mutex>

enum stinger_matte_layout {
	MATTE_LAYOUT_HORIZONTAL = 0,
	MATTE_LAYOUT_VERTICAL = 1,
	MATTE_LAYOUT_SEPARATE_FILE = 2,
	MATTE_LAYOUT_MASK = 3,
};

struct stinger_info {
	zub_source_t *source = nullptr;

	std::mutex mutex;
	zub_source_t *media_source = nullptr;
	zub_source_t *matte_source = nullptr;

	uint64_t duration_ns = 0;
	uint64_t duration_frames = 0;
	uint64_t transition_point_ns = 0;
	uint64_t transition_point_frame = 0;
	float transition_point = 0.0f;
	float fade_out_factor = 0.0f;
	float fade_in_factor = 0.0f;
	bool transitioning = false;
	bool point_in_frames = false;

	int monitoring_type = 0;
	int fade_style = 0;

	bool track_matte_enabled = false;
	int matte_layout = 0;
	float matte_width_divisor = 1.0f;
	float matte_height_divisor = 1.0f;
	bool invert_matte = false;
	bool packed_matte = false;
	bool matte_rendered = false;

	gs_effect_t *matte_effect = nullptr;
	gs_eparam_t *ep_a_tex = nullptr;
	gs_eparam_t *ep_b_tex = nullptr;
	gs_eparam_t *ep_matte_tex = nullptr;
	gs_eparam_t *ep_invert_matte = nullptr;

	gs_texrender_t *matte_target = nullptr;
	gs_texrender_t *stinger_target = nullptr;

	transition_audio_mix_callback mix_a = nullptr;
	transition_audio_mix_callback mix_b = nullptr;
};

/* Strong references to the media and matte sources (either may come back null). */
void stinger_hold_sources(struct stinger_info *s, zub_source_t **media, zub_source_t **matte);

/* Graphics thread. */
void stinger_video_tick(void *data, float seconds);
void stinger_video_render(void *data, gs_effect_t *effect);

void stinger_defaults(zub_data_t *settings);
zub_properties_t *stinger_properties(void *data);
