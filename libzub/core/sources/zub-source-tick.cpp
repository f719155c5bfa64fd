// The per-frame tick of a source on the graphics thread: deferred settings updates, the
// show, hide, activate and deactivate steps, and the type's own tick.
#include "zub-source-internal.h"

void zub_source_show_step(zub_source_t *source, bool show)
{
	void (*callback)(void *) = show ? source->info.show : source->info.hide;
	if (callback && source->context.data)
		callback(source->context.data);
	zub_source_signal_both(source, show ? "source_show" : "source_hide",
			       show ? "show" : "hide");
}

void zub_source_activate_step(zub_source_t *source, bool activate)
{
	void (*callback)(void *) = activate ? source->info.activate : source->info.deactivate;
	if (callback && source->context.data)
		callback(source->context.data);
	zub_source_signal_both(source, activate ? "source_activate" : "source_deactivate",
			       activate ? "activate" : "deactivate");
}

/* An update requested while the callback runs leaves the count above zero, so it runs
 * again at the next tick.  The callback runs under the settings lock: the interface
 * thread may be applying new settings at the same time. */
static void run_deferred_update(zub_source_t *source)
{
	int32_t count = __atomic_load_n(&source->defer_update_count, __ATOMIC_ACQUIRE);
	if (count <= 0 || !source->context.data || !source->info.update)
		return;

	pthread_mutex_lock(&source->settings_mutex);
	source->info.update(source->context.data, source->context.settings);
	pthread_mutex_unlock(&source->settings_mutex);
	__atomic_compare_exchange_n(&source->defer_update_count, &count, 0, false, __ATOMIC_ACQ_REL,
				    __ATOMIC_ACQUIRE);
}

/* Runs step for the source, then for its filters from the last to the first.  The
 * filters are held by temporary references, so the callbacks and signals run without the
 * filter lock. */
static void step_with_filters(zub_source_t *source, void (*step)(zub_source_t *, bool), bool on)
{
	step(source, on);

	std::vector<zub_source_t *> held = zub_source_hold_filters(source);
	for (size_t i = held.size(); i-- > 0;) {
		step(held[i], on);
		zub_source_release_internal(held[i]);
	}
}

void zub_source_video_tick(zub_source_t *source, float seconds)
{
	CHECK_SOURCE();

	if (source->info.type == ZUB_SOURCE_TYPE_TRANSITION)
		transition_tick(source, seconds);

	if (source->info.output_flags & ZUB_SOURCE_ASYNC)
		zub_source_async_tick(source, zub_get_video_frame_time());

	run_deferred_update(source);

	if (source->filter_texrender)
		gs_texrender_reset(source->filter_texrender);

	bool showing = __atomic_load_n(&source->show_refs, __ATOMIC_ACQUIRE) != 0;
	if (showing != source->showing) {
		step_with_filters(source, zub_source_show_step, showing);
		source->showing = showing;
	}

	bool active = __atomic_load_n(&source->activate_refs, __ATOMIC_ACQUIRE) != 0;
	if (active != source->active) {
		step_with_filters(source, zub_source_activate_step, active);
		source->active = active;
	}

	if (source->context.data && source->info.video_tick)
		source->info.video_tick(source->context.data, seconds);

	source->async_rendered = false;
	source->deinterlace_rendered = false;
}
