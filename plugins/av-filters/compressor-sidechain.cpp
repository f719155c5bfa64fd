/* The compressor's side chain: finding the named source, receiving its audio on the
 * audio thread and handing it to the envelope follower one block at a time. */
#include "compressor-internal.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <algorithm>
#include <cstring>

// Feeds another source's audio to the compressor's envelope follower. compressor_sidechain_tick
// finds the source by name, stores a weak reference and registers the capture callback; the
// callback appends blocks to per-channel queues, and compressor_sidechain_fetch takes frames from
// the front. The channels' queues gain and lose the same number of bytes, so queue 0 alone is
// measured. compressor_sidechain_detach undoes the registration.
static uint64_t (*compressor_clock)(void) = os_gettime_ns;

void compressor_set_clock(uint64_t (*now)(void))
{
	compressor_clock = now ? now : os_gettime_ns;
}

uint64_t compressor_now(void)
{
	return compressor_clock();
}

void compressor_sidechain_capture(void *param, zub_source_t *, const struct audio_data *audio,
				  bool muted)
{
	auto *cd = static_cast<compressor_data *>(param);

	pthread_mutex_lock(&cd->sidechain_mutex);
	cd->max_sidechain_frames = std::max(cd->max_sidechain_frames, (size_t)audio->frames);

	if (cd->max_sidechain_frames) {
		// With blocks of 1024 frames, a queue holding 3072 exceeds the limit of 2048, loses its
		// oldest 1024 and is back at 3072 after the push.
		const size_t keep = cd->max_sidechain_frames * sizeof(float);
		/* Bound the backlog when the side chain runs ahead of the filtered source. */
		if (cd->sidechain_data[0].size > keep * 2) {
			for (size_t c = 0; c < cd->num_channels; c++)
				circular_buffer_pop_front(&cd->sidechain_data[c], nullptr, keep);
		}
		const size_t bytes = audio->frames * sizeof(float);
		for (size_t c = 0; c < cd->num_channels; c++) {
			if (muted)
				circular_buffer_push_back_zero(&cd->sidechain_data[c], bytes);
			else
				circular_buffer_push_back(&cd->sidechain_data[c], audio->data[c],
							  bytes);
		}
	}
	pthread_mutex_unlock(&cd->sidechain_mutex);
}

void compressor_sidechain_fetch(struct compressor_data *cd, uint32_t frames)
{
	const size_t bytes = cd->envelope_buf_len * sizeof(float);
	if (!bytes)
		return;

	pthread_mutex_lock(&cd->sidechain_mutex);
	cd->max_sidechain_frames = std::max(cd->max_sidechain_frames, (size_t)frames);

	// All or nothing: a short queue is left untouched to fill up further, and this block sees
	// silence.
	if (cd->sidechain_data[0].size < bytes) {
		pthread_mutex_unlock(&cd->sidechain_mutex);
		for (size_t c = 0; c < cd->num_channels; c++)
			memset(cd->sidechain_buf[c], 0, bytes);
		return;
	}
	for (size_t c = 0; c < cd->num_channels; c++)
		circular_buffer_pop_front(&cd->sidechain_data[c], cd->sidechain_buf[c], bytes);
	pthread_mutex_unlock(&cd->sidechain_mutex);
}

void compressor_sidechain_detach(struct compressor_data *cd, zub_weak_source_t *weak)
{
	if (!weak)
		return;
	// A strong reference keeps the source alive while the callback is removed; if the source is
	// already gone, only the weak reference is left to drop.
	zub_source_t *source = zub_weak_source_get_source(weak);
	if (source) {
		zub_source_remove_audio_capture_callback(source, compressor_sidechain_capture, cd);
		zub_source_release(source);
	}
	zub_weak_source_release(weak);
}

void compressor_sidechain_tick(struct compressor_data *cd)
{
	char *name = nullptr;

	pthread_mutex_lock(&cd->update_mutex);
	const uint64_t now = compressor_now();
	if (cd->sidechain_name && !cd->weak_sidechain &&
	    now - cd->sidechain_check_time > COMPRESSOR_SIDECHAIN_RETRY_NS) {
		name = bstrdup(cd->sidechain_name);
		// Stamped before the look-up, so a missing source is not searched for again on the next
		// tick.
		cd->sidechain_check_time = now;
	}
	pthread_mutex_unlock(&cd->update_mutex);

	if (!name)
		return;

	zub_source_t *source = *name ? zub_get_source_by_name(name) : nullptr;
	zub_weak_source_t *weak = source ? zub_source_get_weak_source(source) : nullptr;
	bool attached = false;

	// The look-up ran without the lock, so the name may have changed meanwhile; the result is kept
	// only if it still matches, otherwise the weak reference is released below.
	pthread_mutex_lock(&cd->update_mutex);
	if (cd->sidechain_name && strcmp(cd->sidechain_name, name) == 0) {
		cd->weak_sidechain = weak;
		attached = weak != nullptr;
	}
	pthread_mutex_unlock(&cd->update_mutex);

	if (source) {
		if (attached)
			zub_source_add_audio_capture_callback(source, compressor_sidechain_capture,
							      cd);
		else
			zub_weak_source_release(weak);
		zub_source_release(source);
	}
	bfree(name);
}
