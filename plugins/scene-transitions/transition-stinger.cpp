// The stinger transition: its settings, the private media sources, the measured length and
// transition point at each start, the audio around that point and the missing files.
#include "stinger.h"

#include "util/platform.h"

#include <algorithm>
#include <string.h>

namespace
{

const char *stinger_get_name(void *)
{
	return T_("StingerTransition");
}

/* Fade out then in: A falls to silence at the point, B rises from it to full. */
float fade_out_mix_a(void *data, float t)
{
	auto *s = static_cast<struct stinger_info *>(data);
	return 1.0f - std::min(1.0f, t * s->fade_out_factor);
}

// Volume of slot B, the mirror image measured from the end. With the point at 0.4 the factor is 1
// / 0.6, so t = 0.4 gives 0, t = 0.7 gives 1 - 0.3 / 0.6 = 0.5 and t = 1 gives 1.
float fade_in_mix_b(void *data, float t)
{
	auto *s = static_cast<struct stinger_info *>(data);
	return 1.0f - std::min(1.0f, (1.0f - t) * s->fade_in_factor);
}

// Creates a private media source that plays once. The caller owns the returned reference, and null
// means there is no usable media. hw_decode is written only if with_hw is set, so the matte keeps
// the media source's own default.
zub_source_t *create_media(const char *name, const char *path, bool hw_decode, bool with_hw)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "local_file", path);
	if (with_hw)
		zub_data_set_bool(settings, "hw_decode", hw_decode);
	zub_data_set_bool(settings, "looping", false);
	zub_source_t *media = zub_source_create_private("ffmpeg_source", name, settings);
	zub_data_release(settings);
	/* An id nobody registered gives a source without data: no media at all. */
	if (media && !zub_obj_get_data(media)) {
		zub_source_release(media);
		media = nullptr;
	}
	return media;
}

// Rebuilds both media sources on each settings change, even if the paths stayed the same. The new
// ones are prepared first, swapped in under the mutex and the old ones released last, so that
// stinger_hold_sources finds either the old pair or the new one.
void stinger_update(void *data, zub_data_t *settings)
{
	auto *s = static_cast<struct stinger_info *>(data);

	struct dstr name = {};
	dstr_printf(&name, "%s (Stinger)", zub_source_get_name(s->source));
	zub_source_t *media = create_media(name.array, zub_data_get_string(settings, "path"),
					   zub_data_get_bool(settings, "hw_decode"), true);
	dstr_free(&name);

	// Only the unit and the raw value are stored here. The fraction of the whole length is worked
	// out in stinger_transition_start, when the media's length is asked for.
	s->point_in_frames = zub_data_get_int(settings, "tp_type") == 1;
	// A negative setting is raised to 0 before the cast, as it would otherwise turn into a huge
	// unsigned value. In time mode the setting is in milliseconds: 1700 becomes 1700000000 ns.
	const uint64_t point =
	    (uint64_t)std::max<long long>(0, zub_data_get_int(settings, "transition_point"));
	if (s->point_in_frames)
		s->transition_point_frame = point;
	else
		s->transition_point_ns = point * 1000000ULL;

	// The old state is kept to find out at the end whether the render targets have to be created
	// or dropped.
	const bool was_enabled = s->track_matte_enabled;
	s->track_matte_enabled = zub_data_get_bool(settings, "track_matte_enabled");
	s->matte_layout = (int)zub_data_get_int(settings, "track_matte_layout");
	// A horizontal layout gives the divisors 2 and 1, a vertical one 1 and 2, and other layouts 1
	// and 1.
	s->matte_width_divisor = s->matte_layout == MATTE_LAYOUT_HORIZONTAL ? 2.0f : 1.0f;
	s->matte_height_divisor = s->matte_layout == MATTE_LAYOUT_VERTICAL ? 2.0f : 1.0f;
	s->invert_matte = zub_data_get_bool(settings, "invert_matte");
	// True for layouts whose matte comes inside the main media's own picture. The separate file
	// layout is excluded, since it gets a second source below.
	s->packed_matte = s->track_matte_enabled && s->matte_layout < MATTE_LAYOUT_SEPARATE_FILE;

	zub_source_t *matte = nullptr;
	if (s->track_matte_enabled && s->matte_layout == MATTE_LAYOUT_SEPARATE_FILE) {
		matte = create_media(nullptr, zub_data_get_string(settings, "track_matte_path"),
				     false, false);
		// The matte supplies only a picture, so its sound must not be heard.
		if (matte)
			zub_source_set_muted(matte, true);
	}

	s->monitoring_type = (int)zub_data_get_int(settings, "audio_monitoring");
	if (media)
		zub_source_set_monitoring_type(media, (enum zub_monitoring_type)s->monitoring_type);

	s->fade_style = (int)zub_data_get_int(settings, "audio_fade_style");
	// Style 1 crossfades A and B over the whole length. Any other value fades A out up to the
	// transition point and B in after it.
	if (s->fade_style == 1) {
		s->mix_a = transition_mix_a;
		s->mix_b = transition_mix_b;
	} else {
		s->mix_a = fade_out_mix_a;
		s->mix_b = fade_in_mix_b;
	}

	// The lock covers only the exchange of pointers. Releasing a source can destroy it, so that
	// happens after the lock is dropped.
	zub_source_t *old_media, *old_matte;
	{
		std::lock_guard<std::mutex> lock(s->mutex);
		old_media = s->media_source;
		old_matte = s->matte_source;
		s->media_source = media;
		s->matte_source = matte;
	}
	/* A replaced source that still plays inside a running switch leaves the tree. */
	if (s->transitioning) {
		if (old_media)
			zub_source_remove_active_child(s->source, old_media);
		if (old_matte)
			zub_source_remove_active_child(s->source, old_matte);
		if (media)
			zub_source_add_active_child(s->source, media);
		if (matte)
			zub_source_add_active_child(s->source, matte);
	}
	// These are the references this instance held. They go only after the sources have left the
	// active tree above, which still needs valid pointers.
	zub_source_release(old_media);
	zub_source_release(old_matte);

	// The targets depend only on whether the matte is enabled, so a change of path or layout keeps
	// them. With the matte off both pointers are null.
	if (was_enabled != s->track_matte_enabled) {
		zub_enter_graphics();
		gs_texrender_destroy(s->matte_target);
		gs_texrender_destroy(s->stinger_target);
		s->matte_target = s->stinger_target = nullptr;
		if (s->track_matte_enabled) {
			s->matte_target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
			s->stinger_target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
		}
		zub_leave_graphics();
	}
}

// Prepares the effect and safe starting values; the media are made by stinger_update. The error
// text belongs to this function and is freed on both paths.
void *stinger_create(zub_data_t *, zub_source_t *source)
{
	char *error = nullptr;
	gs_effect_t *effect = transition_load_effect("stinger_matte_transition.effect", &error);
	if (!effect) {
		blog(LOG_ERROR, "Could not open stinger_matte_transition.effect: %s",
		     error ? error : "");
		bfree(error);
		return nullptr;
	}
	bfree(error);

	auto *s = new stinger_info();
	s->source = source;
	// Set here so that audio rendered before the first stinger_update has valid functions to call.
	s->mix_a = fade_out_mix_a;
	s->mix_b = fade_in_mix_b;
	s->matte_effect = effect;
	s->ep_a_tex = gs_effect_get_param_by_name(effect, "a_tex");
	s->ep_b_tex = gs_effect_get_param_by_name(effect, "b_tex");
	s->ep_matte_tex = gs_effect_get_param_by_name(effect, "matte_tex");
	s->ep_invert_matte = gs_effect_get_param_by_name(effect, "invert_matte");
	// The length is not known yet, so it is fixed at 0 until stinger_transition_start has measured
	// the media.
	zub_transition_enable_fixed(source, true, 0);
	/* Transitions apply settings at their next tick, so the media exist from then on. */
	zub_source_update(source, nullptr);
	return s;
}

void stinger_destroy(void *data)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_release(s->media_source);
	zub_source_release(s->matte_source);
	zub_enter_graphics();
	gs_texrender_destroy(s->matte_target);
	gs_texrender_destroy(s->stinger_target);
	gs_effect_destroy(s->matte_effect);
	zub_leave_graphics();
	delete s;
}

// Calls a procedure of the media source and reads one integer from its answer. The call data lives
// in the 128-byte stack buffer, so nothing has to be freed.
int64_t call_int(zub_source_t *media, const char *proc, const char *out)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	proc_handler_call(zub_source_get_proc_handler(media), proc, &cd);
	return (int64_t)calldata_int(&cd, out);
}

void call_restart(zub_source_t *media)
{
	uint8_t stack[128];
	calldata_t cd;
	calldata_init_fixed(&cd, stack, sizeof(stack));
	proc_handler_call(zub_source_get_proc_handler(media), "restart", &cd);
}

// Measures the media and derives length, transition point and fade factors from it before the
// media becomes active. A start during a running switch only restarts playback: the sources are
// already active children, and adding them again would unbalance the single removal in
// stinger_transition_stop.
void stinger_transition_start(void *data)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_t *media, *matte;
	stinger_hold_sources(s, &media, &matte);
	if (!media) {
		// Without media the switch still counts as running, but the length and the fade factors
		// keep their earlier values.
		s->transitioning = true;
		zub_source_release(matte);
		return;
	}

	if (s->transitioning) {
		call_restart(media);
		if (matte)
			call_restart(matte);
		zub_source_release(media);
		zub_source_release(matte);
		return;
	}

	s->matte_rendered = false;
	const int64_t duration = call_int(media, "get_duration", "duration");
	const int64_t frames = call_int(media, "get_nb_frames", "num_frames");
	// The quarter second on top keeps the transition running a little beyond the media's end.
	// Media of 4 s gives 4250000000 ns, which is passed on below as 4250 ms.
	s->duration_ns = (uint64_t)std::max<int64_t>(0, duration) + 250000000ULL;
	s->duration_frames = (uint64_t)std::max<int64_t>(0, frames);

	double point;
	// Frame mode divides by the frame count: frame 30 of 120 gives 0.25. When the count is 0 the
	// division is avoided, and a frame above 0 means the end, frame 0 the start.
	if (s->point_in_frames)
		point = s->duration_frames
			    ? (double)s->transition_point_frame / (double)s->duration_frames
			    : (s->transition_point_frame ? 1.0 : 0.0);
	else
		point = (double)s->transition_point_ns / (double)s->duration_ns;
	// Keeping the point off 0 and 1 keeps both divisions below finite; neither factor can exceed
	// about 1000.
	s->transition_point = (float)std::min(0.999, std::max(0.001, point));
	s->fade_out_factor = 1.0f / s->transition_point;
	s->fade_in_factor = 1.0f / (1.0f - s->transition_point);

	if (s->track_matte_enabled && matte) {
		const int64_t matte_duration = call_int(matte, "get_duration", "duration");
		// The longer of the two decides: padded media of 4.25 s with a matte of 6 s runs for 6 s.
		s->duration_ns =
		    std::max(s->duration_ns, (uint64_t)std::max<int64_t>(0, matte_duration));
		zub_source_add_active_child(s->source, matte);
	}

	zub_transition_enable_fixed(s->source, true, (uint32_t)(s->duration_ns / 1000000ULL));
	// Makes the media active under this transition; stinger_transition_stop takes it out again.
	zub_source_add_active_child(s->source, media);
	s->transitioning = true;

	zub_source_release(media);
	zub_source_release(matte);
}

void stinger_transition_stop(void *data)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_t *media, *matte;
	stinger_hold_sources(s, &media, &matte);
	if (media)
		zub_source_remove_active_child(s->source, media);
	if (matte)
		zub_source_remove_active_child(s->source, matte);
	// Cleared after the children are removed; from here on stinger_enum_active_sources reports
	// nothing.
	s->transitioning = false;
	zub_source_release(media);
	zub_source_release(matte);
}

// Mixes slots A and B through the chosen fade functions and then adds the media's own sound on top
// at full level. The media reference is held until the end, so that a settings change in between
// cannot destroy the source; each return path has to release it.
bool stinger_audio_render(void *data, uint64_t *ts_out, struct zub_source_audio_mix *audio,
			  uint32_t mixers, size_t channels, size_t sample_rate)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_t *media, *matte;
	stinger_hold_sources(s, &media, &matte);
	zub_source_release(matte);
	if (!media)
		return zub_transition_audio_render(s->source, ts_out, audio, mixers, channels,
						   sample_rate, s->mix_a, s->mix_b);

	uint64_t media_ts = 0;
	// Pending audio leaves media_ts at 0 and only the slots are mixed. Audio that is not pending
	// but has no timestamp makes the whole call report that there is nothing to output yet.
	if (!zub_source_audio_pending(media)) {
		media_ts = zub_source_get_audio_timestamp(media);
		if (!media_ts) {
			zub_source_release(media);
			return false;
		}
	}

	bool result = zub_transition_audio_render(s->source, ts_out, audio, mixers, channels,
						  sample_rate, s->mix_a, s->mix_b);
	if (!media_ts) {
		zub_source_release(media);
		return result;
	}

	// The output has to start at the earliest of its inputs. A zero timestamp means the slots gave
	// none, so the media's is taken.
	if (!*ts_out || media_ts < *ts_out)
		*ts_out = media_ts;

	struct zub_source_audio_mix input;
	zub_source_get_audio_mix(media, &input);
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++) {
		// Bit m of mixers stands for mix m: a mask of 5 handles mixes 0 and 2.
		if (!(mixers & (1u << m)))
			continue;
		for (size_t c = 0; c < channels; c++) {
			float *out = audio->output[m].data[c];
			const float *in = input.output[m].data[c];
			if (!out || !in)
				continue;
			for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
				out[i] += in[i];
		}
	}
	zub_source_release(media);
	return true;
}

// The references are held during the callbacks, so the sources stay alive even if the settings
// replace them meanwhile.
void stinger_enum_all_sources(void *data, zub_source_enum_proc_t callback, void *param)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_source_t *media, *matte;
	stinger_hold_sources(s, &media, &matte);
	if (media)
		callback(s->source, media, param);
	if (matte)
		callback(s->source, matte, param);
	zub_source_release(media);
	zub_source_release(matte);
}

/* The media and matte count as active only while a switch runs. */
void stinger_enum_active_sources(void *data, zub_source_enum_proc_t callback, void *param)
{
	if (static_cast<struct stinger_info *>(data)->transitioning)
		stinger_enum_all_sources(data, callback, param);
}

/* data is the entry's tag, "media_source" or "matte_source". */
void missing_file_replaced(void *type_data, const char *new_path, void *data)
{
	auto *s = static_cast<struct stinger_info *>(type_data);
	const char *key = strcmp(static_cast<const char *>(data), "media_source") == 0
			      ? "path"
			      : "track_matte_path";
	zub_data_t *settings = zub_source_get_settings(s->source);
	zub_data_set_string(settings, key, new_path);
	zub_source_update(s->source, settings);
	zub_data_release(settings);
}

zub_missing_files_t *stinger_missing_files(void *data)
{
	auto *s = static_cast<struct stinger_info *>(data);
	zub_missing_files_t *files = zub_missing_files_create();
	zub_data_t *settings = zub_source_get_settings(s->source);

	// The two arrays run in parallel: the tag at an index must belong to the key at the same
	// index. They are static because the tag pointer is kept in the entry and used after this
	// function has returned.
	static const char *const keys[] = {"path", "track_matte_path"};
	static const char *const tags[] = {"media_source", "matte_source"};
	for (size_t i = 0; i < 2; i++) {
		const char *path = zub_data_get_string(settings, keys[i]);
		// An empty path means that no file was chosen, which is not reported as missing.
		if (!path || !*path || os_file_exists(path))
			continue;
		zub_missing_files_add_file(files,
					   zub_missing_file_create(path, missing_file_replaced,
								   ZUB_MISSING_FILE_SOURCE,
								   s->source, (void *)tags[i]));
	}
	zub_data_release(settings);
	return files;
}

} // namespace

// Hands out counted references to the current pair, either of which may be null. Taking them under
// the mutex prevents stinger_update from releasing a source between reading its pointer and adding
// the reference. The caller must release both.
void stinger_hold_sources(struct stinger_info *s, zub_source_t **media, zub_source_t **matte)
{
	std::lock_guard<std::mutex> lock(s->mutex);
	*media = zub_source_get_ref(s->media_source);
	*matte = zub_source_get_ref(s->matte_source);
}

// The lambda fills the table during static initialisation. Start and stop are registered as a
// pair, since stop undoes the active children that start adds.
struct zub_source_info stinger_transition = [] {
	struct zub_source_info info = {};
	info.id = "zub_stinger_transition";
	info.type = ZUB_SOURCE_TYPE_TRANSITION;
	info.get_name = stinger_get_name;
	info.create = stinger_create;
	info.destroy = stinger_destroy;
	info.get_defaults = stinger_defaults;
	info.get_properties = stinger_properties;
	info.update = stinger_update;
	info.video_tick = stinger_video_tick;
	info.video_render = stinger_video_render;
	info.audio_render = stinger_audio_render;
	info.enum_active_sources = stinger_enum_active_sources;
	info.enum_all_sources = stinger_enum_all_sources;
	info.transition_start = stinger_transition_start;
	info.transition_stop = stinger_transition_stop;
	info.missing_files = stinger_missing_files;
	return info;
}();
