// The audio state of a source: creation and freeing of its audio part, the setters and
// getters with their signals, the audio hotkeys, the taps, and muting at a moment.
#include "zub-source-internal.h"
#include "audio-monitor-internal.h"
#include "zub-hotkey.h"

#include <math.h>
#include <string.h>

// Volume, mute and push key changes are kept twice: a user value that getters and capture
// callbacks see at once, and a dated entry in the change list for the audio thread, so that the
// sound changes at the right moment. The silence rules are written once and fed with either set of
// flags. Setters announce themselves by signals, and several store the value read back from the
// signal's data, which lets a handler alter it. Initialisation must succeed before anything here
// takes a lock, and freeing must wait until no thread uses the source's audio.
#define PLANE_FLOATS AUDIO_OUTPUT_FRAMES

bool zub_source_audio_init(zub_source_t *source)
{
	struct zub_source_audio_state &a = source->audio;
	pthread_mutex_t *locks[] = {&a.change_mutex, &a.callback_mutex, &a.caption_mutex, &a.mutex,
				    &a.buf_mutex};
	size_t made = 0;
	// The count of finished locks lets the failure path destroy exactly those and no others.
	for (; made < sizeof(locks) / sizeof(locks[0]); made++) {
		if (pthread_mutex_init(locks[made], nullptr) != 0)
			break;
	}
	if (made != sizeof(locks) / sizeof(locks[0])) {
		for (size_t i = 0; i < made; i++)
			pthread_mutex_destroy(locks[i]);
		return false;
	}
	// Tells zub_source_audio_free that the locks exist; after a failed start it must not destroy
	// them again.
	a.locks_valid = true;

	uint32_t flags = source->info.output_flags;
	// Only sources that make or combine audio get output planes; zub_source_audio_pending tests
	// the same flags.
	if (flags & (ZUB_SOURCE_AUDIO | ZUB_SOURCE_COMPOSITE)) {
		size_t floats = (size_t)MAX_AUDIO_MIXES * MAX_AUDIO_CHANNELS * PLANE_FLOATS;
		a.output_block = static_cast<float *>(bzalloc(floats * sizeof(float)));
		for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
			// The planes lie mix after mix in one block: mix 2, channel 1 starts at float (2 * 8 +
			// 1) * 1024 = 17408. One bfree therefore releases them all.
			for (size_t c = 0; c < MAX_AUDIO_CHANNELS; c++)
				a.output.output[mix].data[c] =
				    a.output_block + (mix * MAX_AUDIO_CHANNELS + c) * PLANE_FLOATS;
		}
	}
	if (source->info.audio_mix)
		a.mix_planes = static_cast<float *>(
		    bzalloc((size_t)MAX_AUDIO_CHANNELS * PLANE_FLOATS * sizeof(float)));

	a.mixers = 0xFF;
	// The user's volume and the timed one start out equal, so no change has to be queued for the
	// first period.
	a.user_volume = a.volume = 1.0f;
	a.balance = 0.5f;
	a.active = true;
	return true;
}

void zub_source_audio_free(zub_source_t *source)
{
	struct zub_source_audio_state &a = source->audio;
	audio_resampler_destroy(a.resampler);
	for (size_t i = 0; i < MAX_AV_PLANES; i++)
		bfree(a.converted[i]);
	for (size_t i = 0; i < MAX_AUDIO_CHANNELS; i++)
		circular_buffer_free(&a.input[i]);
	bfree(a.output_block);
	bfree(a.mix_planes);
	da_free(a.changes);
	da_free(a.callbacks);
	da_free(a.captions);
	if (a.locks_valid) {
		pthread_mutex_destroy(&a.change_mutex);
		pthread_mutex_destroy(&a.callback_mutex);
		pthread_mutex_destroy(&a.caption_mutex);
		pthread_mutex_destroy(&a.mutex);
		pthread_mutex_destroy(&a.buf_mutex);
		// Cleared so that a second call does not destroy the locks twice.
		a.locks_valid = false;
	}
}

// The kind decides which field counts: volume for a volume change, value for the others. The date
// comes from the same clock as the pushes, so changes and blocks share one time line.
static void add_change(zub_source_t *source, enum zub_audio_change_kind kind, float volume,
		       bool value)
{
	struct zub_audio_change change = {zub_audio_clock(), kind, volume, value};
	pthread_mutex_lock(&source->audio.change_mutex);
	da_push_back(source->audio.changes, &change);
	pthread_mutex_unlock(&source->audio.change_mutex);
}

/* ---------------------------------------------------------------------------------------
 * Hotkeys */

static bool mute_pressed(void *data, zub_hotkey_pair_id, zub_hotkey_t *, bool pressed)
{
	zub_source_t *source = static_cast<zub_source_t *>(data);
	// Returns true only when the press changes something, so the hotkey pair can tell which of its
	// two halves acted. Releases do nothing.
	if (!pressed || source->audio.user_muted)
		return false;
	zub_source_set_muted(source, true);
	return true;
}

static bool unmute_pressed(void *data, zub_hotkey_pair_id, zub_hotkey_t *, bool pressed)
{
	zub_source_t *source = static_cast<zub_source_t *>(data);
	if (!pressed || !source->audio.user_muted)
		return false;
	zub_source_set_muted(source, false);
	return true;
}

static void push_to_mute_pressed(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	zub_source_t *source = static_cast<zub_source_t *>(data);
	// Releases are queued as well as presses. Whether the key is enabled is not asked here;
	// silenced ignores a disabled key.
	add_change(source, ZUB_AUDIO_CHANGE_PTM, 0.0f, pressed);
	source->audio.push_to_mute.user_pressed = pressed;
}

static void push_to_talk_pressed(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	zub_source_t *source = static_cast<zub_source_t *>(data);
	add_change(source, ZUB_AUDIO_CHANGE_PTT, 0.0f, pressed);
	source->audio.push_to_talk.user_pressed = pressed;
}

void zub_source_audio_register_hotkeys(zub_source_t *source)
{
	// Private sources, other types and inputs without audio get no hotkeys.
	if (source->context.private_ || source->info.type != ZUB_SOURCE_TYPE_INPUT ||
	    !(source->info.output_flags & ZUB_SOURCE_AUDIO))
		return;

	const struct zub_core_hotkeys &texts = zub->hotkeys;
	source->mute_unmute_key = zub_hotkey_pair_register_source(
	    source, "libzub.mute", texts.mute, "libzub.unmute", texts.unmute, mute_pressed,
	    unmute_pressed, source, source);
	source->push_to_mute_key = zub_hotkey_register_source(
	    source, "libzub.push-to-mute", texts.push_to_mute, push_to_mute_pressed, source);
	source->push_to_talk_key = zub_hotkey_register_source(
	    source, "libzub.push-to-talk", texts.push_to_talk, push_to_talk_pressed, source);
}

/* ---------------------------------------------------------------------------------------
 * Muting at a moment */

static void refresh_stop_time(struct zub_push_key &key, bool pressed, uint64_t ts)
{
	// While the key is held, each check moves the stop time ahead, and after the release it stays
	// put. With a delay of 200 ms and the last held check at 10.0 s, the key's effect lasts until
	// 10.2 s.
	if (key.enabled && pressed)
		key.stop_time = ts + key.delay_ms * 1000000ULL;
}

static bool silenced(zub_source_t *source, bool muted, bool ptm_pressed, bool ptt_pressed,
		     uint64_t ts)
{
	struct zub_source_audio_state &a = source->audio;
	// Done before any return, so that a key held while the source is muted or disabled still gets
	// its full delay after release.
	refresh_stop_time(a.push_to_mute, ptm_pressed, ts);
	refresh_stop_time(a.push_to_talk, ptt_pressed, ts);

	if (!source->enabled || muted)
		return true;
	// The delay lengthens the silence here.
	if (a.push_to_mute.enabled && (ptm_pressed || ts < a.push_to_mute.stop_time))
		return true;
	// For push-to-talk the delay lengthens the sound instead: the source is silent unless the key
	// is down or was released less than the delay ago. With both keys enabled, push-to-mute wins,
	// as it is tested first.
	if (a.push_to_talk.enabled && !(ptt_pressed || ts < a.push_to_talk.stop_time))
		return true;
	return false;
}

// Takes the flags as the user last set them, without waiting for the queued changes, but moves the
// same stop times as zub_source_audio_volume_at.
bool zub_source_audio_muted_at(zub_source_t *source, uint64_t ts)
{
	struct zub_source_audio_state &a = source->audio;
	return silenced(source, a.user_muted, a.push_to_mute.user_pressed,
			a.push_to_talk.user_pressed, ts);
}

float zub_source_audio_volume_at(zub_source_t *source, uint64_t ts)
{
	struct zub_source_audio_state &a = source->audio;
	if (silenced(source, a.muted, a.push_to_mute.pressed, a.push_to_talk.pressed, ts))
		return 0.0f;
	// Values very near 0 or 1 are returned as exactly 0 or 1, so a caller can compare directly:
	// 0.00005 gives 0 and 0.99995 gives 1.
	if (fabsf(a.volume) <= 0.0001f)
		return 0.0f;
	if (fabsf(a.volume - 1.0f) <= 0.0001f)
		return 1.0f;
	return a.volume;
}

/* ---------------------------------------------------------------------------------------
 * Setters and getters */

void zub_source_set_volume(zub_source_t *source, float volume)
{
	// The change is dated before the signals go out, so slow handlers do not delay the moment it
	// applies to.
	CHECK_SOURCE();
	struct zub_audio_change change = {zub_audio_clock(), ZUB_AUDIO_CHANGE_VOLUME, volume,
					  false};

	// The signal's data lives on the stack and needs no freeing; handlers must not keep pointers
	// to it after they return.
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_float(&data, "volume", volume);
	signal_handler_signal(source->context.signals, "volume", &data);
	if (!source->context.private_)
		signal_handler_signal(zub->signals, "source_volume", &data);

	source->audio.user_volume = (float)calldata_float(&data, "volume");

	pthread_mutex_lock(&source->audio.change_mutex);
	da_push_back(source->audio.changes, &change);
	pthread_mutex_unlock(&source->audio.change_mutex);
}

float zub_source_get_volume(const zub_source_t *source)
{
	CHECK_SOURCE(0.0f);
	return source->audio.user_volume;
}

void zub_source_set_muted(zub_source_t *source, bool muted)
{
	CHECK_SOURCE();
	// Set before the signal, so a handler that asks zub_source_muted gets the new state. Unlike
	// the volume, the flag is not read back from the handlers.
	source->audio.user_muted = muted;

	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_bool(&data, "muted", muted);
	signal_handler_signal(source->context.signals, "mute", &data);

	// The timed flag follows through the change list, which is what zub_source_audio_volume_at
	// goes by.
	add_change(source, ZUB_AUDIO_CHANGE_MUTE, 0.0f, muted);
}

bool zub_source_muted(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return source->audio.user_muted;
}

void zub_source_set_balance_value(zub_source_t *source, float balance)
{
	CHECK_SOURCE();
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_float(&data, "balance", balance);
	signal_handler_signal(source->context.signals, "audio_balance", &data);
	// Stored after the signal, so during it the getter still gives the old balance. No dated
	// change is queued: the next pushed block simply uses the new value.
	source->audio.balance = (float)calldata_float(&data, "balance");
}

float zub_source_get_balance_value(const zub_source_t *source)
{
	CHECK_SOURCE(0.0f);
	return source->audio.balance;
}

void zub_source_set_sync_offset(zub_source_t *source, int64_t offset)
{
	CHECK_SOURCE();
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_int(&data, "offset", offset);
	signal_handler_signal(source->context.signals, "audio_sync", &data);
	// In nanoseconds, added to a block's time when it is placed: 50000000 puts the audio 50 ms
	// later. The push path notices the new value at its next block.
	source->audio.sync_offset = calldata_int(&data, "offset");
}

int64_t zub_source_get_sync_offset(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	return source->audio.sync_offset;
}

void zub_source_set_audio_mixers(zub_source_t *source, uint32_t mixers)
{
	CHECK_SOURCE();
	// Setting the same mask again sends no signal.
	if (!(source->info.output_flags & ZUB_SOURCE_AUDIO) || source->audio.mixers == mixers)
		return;

	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_int(&data, "mixers", mixers);
	signal_handler_signal(source->context.signals, "audio_mixers", &data);
	source->audio.mixers = (uint32_t)calldata_int(&data, "mixers");
}

uint32_t zub_source_get_audio_mixers(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	if (!(source->info.output_flags & ZUB_SOURCE_AUDIO))
		return 0;
	return source->audio.mixers;
}

void zub_source_set_monitoring_type(zub_source_t *source, enum zub_monitoring_type type)
{
	CHECK_SOURCE();
	if (source->audio.monitoring_type == type)
		return;

	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_int(&data, "type", type);
	signal_handler_signal(source->context.signals, "audio_monitoring", &data);

	bool was_monitored = source->audio.monitoring_type != ZUB_MONITORING_TYPE_NONE;
	bool monitored = type != ZUB_MONITORING_TYPE_NONE;
	// The monitor is made or destroyed only when the type leaves or returns to none. A switch
	// between the two monitoring kinds keeps the existing one and changes just the type, which the
	// push path reads to decide whether to feed the mix.
	if (!was_monitored && monitored) {
		source->audio.monitor = audio_monitor_create_for_source(source);
	} else if (was_monitored && !monitored) {
		audio_monitor_destroy_and_unlist(source->audio.monitor);
		source->audio.monitor = nullptr;
	}
	source->audio.monitoring_type = type;
}

enum zub_monitoring_type zub_source_get_monitoring_type(const zub_source_t *source)
{
	CHECK_SOURCE(ZUB_MONITORING_TYPE_NONE);
	return source->audio.monitoring_type;
}

// The signal goes out with the audio mutex held, and that lock is not recursive: a handler must
// not call the push key setters or getters of the same source. The log line is for audio sources
// only, but the flag and the signal apply to all.
static void enable_push_key(zub_source_t *source, struct zub_push_key &key, bool enabled,
			    const char *what, const char *signal)
{
	pthread_mutex_lock(&source->audio.mutex);
	bool changed = key.enabled != enabled;
	if (changed && (source->info.output_flags & ZUB_SOURCE_AUDIO))
		blog(LOG_INFO, "source '%s' %s %s", source->context.name,
		     enabled ? "enabled" : "disabled", what);
	key.enabled = enabled;
	if (changed) {
		uint8_t stack[128];
		calldata_t data;
		calldata_init_fixed(&data, stack, sizeof(stack));
		calldata_set_ptr(&data, "source", source);
		calldata_set_bool(&data, "enabled", enabled);
		signal_handler_signal(source->context.signals, signal, &data);
	}
	pthread_mutex_unlock(&source->audio.mutex);
}

static void set_push_delay(zub_source_t *source, struct zub_push_key &key, uint64_t delay,
			   const char *signal)
{
	pthread_mutex_lock(&source->audio.mutex);
	// A stop time already worked out stays as it is; the new delay counts from the next check with
	// the key held. The signal is sent even when the delay is unchanged.
	key.delay_ms = delay;
	uint8_t stack[128];
	calldata_t data;
	calldata_init_fixed(&data, stack, sizeof(stack));
	calldata_set_ptr(&data, "source", source);
	calldata_set_int(&data, "delay", (long long)delay);
	signal_handler_signal(source->context.signals, signal, &data);
	pthread_mutex_unlock(&source->audio.mutex);
}

// Takes the field by reference so that it is read after the lock is taken. Passed by value, it
// would be read before the call, outside the lock.
template <typename T> static T read_locked(zub_source_t *source, const T &field)
{
	pthread_mutex_lock(&source->audio.mutex);
	T value = field;
	pthread_mutex_unlock(&source->audio.mutex);
	return value;
}

void zub_source_enable_push_to_mute(zub_source_t *source, bool enabled)
{
	CHECK_SOURCE();
	enable_push_key(source, source->audio.push_to_mute, enabled, "push-to-mute",
			"push_to_mute_changed");
}

bool zub_source_push_to_mute_enabled(zub_source_t *source)
{
	CHECK_SOURCE(false);
	return read_locked(source, source->audio.push_to_mute.enabled);
}

void zub_source_set_push_to_mute_delay(zub_source_t *source, uint64_t delay)
{
	CHECK_SOURCE();
	set_push_delay(source, source->audio.push_to_mute, delay, "push_to_mute_delay");
}

uint64_t zub_source_get_push_to_mute_delay(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return read_locked(source, source->audio.push_to_mute.delay_ms);
}

void zub_source_enable_push_to_talk(zub_source_t *source, bool enabled)
{
	CHECK_SOURCE();
	// Once enabled, the source is silent while the key is up and its stop time has passed, so
	// enabling it with the key untouched mutes the source.
	enable_push_key(source, source->audio.push_to_talk, enabled, "push-to-talk",
			"push_to_talk_changed");
}

bool zub_source_push_to_talk_enabled(zub_source_t *source)
{
	CHECK_SOURCE(false);
	return read_locked(source, source->audio.push_to_talk.enabled);
}

void zub_source_set_push_to_talk_delay(zub_source_t *source, uint64_t delay)
{
	CHECK_SOURCE();
	// In milliseconds; refresh_stop_time scales it, so 250 becomes 250000000 ns.
	set_push_delay(source, source->audio.push_to_talk, delay, "push_to_talk_delay");
}

uint64_t zub_source_get_push_to_talk_delay(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return read_locked(source, source->audio.push_to_talk.delay_ms);
}

void zub_source_set_audio_active(zub_source_t *source, bool active)
{
	CHECK_SOURCE();
	// The exchange sets the flag and fetches the old one in a single step, so when two threads set
	// the same state only one of them signals.
	if (__atomic_exchange_n(&source->audio.active, active, __ATOMIC_ACQ_REL) == active)
		return;
	if (active)
		zub_source_signal_both(source, "source_audio_activate", "audio_activate");
	else
		zub_source_signal_both(source, "source_audio_deactivate", "audio_deactivate");
}

bool zub_source_audio_active(const zub_source_t *source)
{
	CHECK_SOURCE(false);
	return __atomic_load_n(&source->audio.active, __ATOMIC_ACQUIRE);
}

uint64_t zub_source_get_audio_timestamp(const zub_source_t *source)
{
	CHECK_SOURCE(0);
	// The system time that the start of the input buffers stands for; 0 means the next block is
	// placed afresh.
	return source->audio.audio_ts;
}

bool zub_source_audio_pending(const zub_source_t *source)
{
	CHECK_SOURCE(true);
	// Without these flags there are no output planes to read, so the source counts as pending for
	// good.
	if (!(source->info.output_flags & (ZUB_SOURCE_AUDIO | ZUB_SOURCE_COMPOSITE)))
		return true;
	return source->audio.pending;
}

enum speaker_layout zub_source_get_speaker_layout(zub_source_t *source)
{
	CHECK_SOURCE(SPEAKERS_UNKNOWN);
	// The layout of the audio as it was last pushed, before conversion to the core's.
	return source->audio.input_format.speakers;
}

// Copies the plane pointers, not the samples. The memory stays with the source, is reused from
// period to period and goes away with zub_source_audio_free.
void zub_source_get_audio_mix(const zub_source_t *source, struct zub_source_audio_mix *audio)
{
	CHECK_SOURCE();
	if (!zub_source_valid(audio, __func__, "audio"))
		return;
	*audio = source->audio.output;
}

/* ---------------------------------------------------------------------------------------
 * Taps */

void zub_source_add_audio_capture_callback(zub_source_t *source,
					   zub_source_audio_capture_t callback, void *param)
{
	CHECK_SOURCE();
	struct zub_audio_capture_entry entry = {callback, param};
	pthread_mutex_lock(&source->audio.callback_mutex);
	// Duplicates are not filtered out: a pair added twice is called twice per block and has to be
	// removed twice.
	da_push_back(source->audio.callbacks, &entry);
	pthread_mutex_unlock(&source->audio.callback_mutex);
}

void zub_source_remove_audio_capture_callback(zub_source_t *source,
					      zub_source_audio_capture_t callback, void *param)
{
	CHECK_SOURCE();
	// Pushes hold this lock while they call, so once the removal returns, the callback is no
	// longer running and its param may be released, provided the pair was added only once.
	pthread_mutex_lock(&source->audio.callback_mutex);
	for (size_t i = 0; i < source->audio.callbacks.num; i++) {
		struct zub_audio_capture_entry &e = source->audio.callbacks.array[i];
		if (e.callback == callback && e.param == param) {
			// Erasing shifts the later entries down; stopping here avoids skipping one and removes
			// a single registration. A pair that is not found is ignored.
			da_erase(source->audio.callbacks, i);
			break;
		}
	}
	pthread_mutex_unlock(&source->audio.callback_mutex);
}

void zub_source_add_caption_callback(zub_source_t *source, zub_source_caption_t callback,
				     void *param)
{
	CHECK_SOURCE();
	struct zub_caption_entry entry = {callback, param};
	// Captions have a lock of their own, so adding one never waits for an audio push. A caption
	// callback must not call this for the same source, as the lock is held around it.
	pthread_mutex_lock(&source->audio.caption_mutex);
	da_push_back(source->audio.captions, &entry);
	pthread_mutex_unlock(&source->audio.caption_mutex);
}

void zub_source_remove_caption_callback(zub_source_t *source, zub_source_caption_t callback,
					void *param)
{
	CHECK_SOURCE();
	// As with the audio callbacks, the wait for this lock means that no caption call is still
	// running when the removal returns.
	pthread_mutex_lock(&source->audio.caption_mutex);
	for (size_t i = 0; i < source->audio.captions.num; i++) {
		struct zub_caption_entry &e = source->audio.captions.array[i];
		if (e.callback == callback && e.param == param) {
			da_erase(source->audio.captions, i);
			break;
		}
	}
	pthread_mutex_unlock(&source->audio.caption_mutex);
}
