// Media controls and interaction: requests handed to the type's slots, and the media
// signals that let controls follow the state.
#include "zub-source-internal.h"

/* Calls the slot with the type data; false when there is no data or no slot. */
template <typename Slot, typename... Args>
static bool forward(zub_source_t *source, Slot slot, Args... args)
{
	// The answer says only that the slot was called: whatever the slot returns is dropped. Callers
	// emit their media signal on this answer alone, so a type that ignores the request still
	// causes the signal.
	if (!source->context.data || !slot)
		return false;
	slot(source->context.data, args...);
	return true;
}

// Result can't be deduced from the arguments, so each call names it. The answer 0 stands for
// missing type data, for an unset slot and for a real 0 alike; a caller can't tell them apart.
template <typename Result, typename Slot> static Result ask(zub_source_t *source, Slot slot)
{
	return source->context.data && slot ? slot(source->context.data) : 0;
}

void zub_source_media_play_pause(zub_source_t *source, bool pause)
{
	CHECK_SOURCE();
	// One slot serves both directions, and pause picks the signal: true gives media_pause, false
	// gives media_play. A type without the slot causes no signal, so controls don't switch to a
	// state nobody was asked for.
	if (forward(source, source->info.media_play_pause, pause))
		zub_source_signal(source, pause ? "media_pause" : "media_play");
}

void zub_source_media_restart(zub_source_t *source)
{
	CHECK_SOURCE();
	if (forward(source, source->info.media_restart))
		zub_source_signal(source, "media_restart");
}

void zub_source_media_stop(zub_source_t *source)
{
	CHECK_SOURCE();
	if (forward(source, source->info.media_stop))
		zub_source_signal(source, "media_stopped");
}

void zub_source_media_next(zub_source_t *source)
{
	CHECK_SOURCE();
	if (forward(source, source->info.media_next))
		zub_source_signal(source, "media_next");
}

void zub_source_media_previous(zub_source_t *source)
{
	CHECK_SOURCE();
	if (forward(source, source->info.media_previous))
		zub_source_signal(source, "media_previous");
}

int64_t zub_source_media_get_duration(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return ask<int64_t>(source, source->info.media_get_duration);
}

int64_t zub_source_media_get_time(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return ask<int64_t>(source, source->info.media_get_time);
}

void zub_source_media_set_time(zub_source_t *source, int64_t ms)
{
	CHECK_SOURCE();
	// The result is dropped on purpose of the interface: a seek emits no signal here, so a control
	// that shows the position has to ask for the time again.
	forward(source, source->info.media_set_time, ms);
}

int32_t zub_source_media_get_state(zub_source_t *source)
{
	CHECK_SOURCE(0);
	return ask<int32_t>(source, source->info.media_get_state);
}

// Calls no slot and doesn't look at the type data: this and zub_source_media_ended only pass on a
// report that playback has changed, while the functions above make requests.
void zub_source_media_started(zub_source_t *source)
{
	CHECK_SOURCE();
	zub_source_signal(source, "media_started");
}

void zub_source_media_ended(zub_source_t *source)
{
	CHECK_SOURCE();
	zub_source_signal(source, "media_ended");
}

/* ---------------------------------------------------------------------------------------
 * Interaction: the type data is passed whether set or not */

template <typename Slot, typename... Args>
static void interact(zub_source_t *source, Slot slot, Args... args)
{
	// Both tests are needed: a type that fills the slot but lacks ZUB_SOURCE_INTERACTION receives
	// no events. Unlike forward, null type data doesn't stop the call, so a slot must be able to
	// cope with it.
	if ((source->info.output_flags & ZUB_SOURCE_INTERACTION) && slot)
		slot(source->context.data, args...);
}

void zub_source_send_mouse_click(zub_source_t *source, const struct zub_mouse_event *event,
				 int32_t type, bool mouse_up, uint32_t click_count)
{
	CHECK_SOURCE();
	interact(source, source->info.mouse_click, event, type, mouse_up, click_count);
}

void zub_source_send_mouse_move(zub_source_t *source, const struct zub_mouse_event *event,
				bool mouse_leave)
{
	CHECK_SOURCE();
	interact(source, source->info.mouse_move, event, mouse_leave);
}

void zub_source_send_mouse_wheel(zub_source_t *source, const struct zub_mouse_event *event,
				 int x_delta, int y_delta)
{
	CHECK_SOURCE();
	interact(source, source->info.mouse_wheel, event, x_delta, y_delta);
}

void zub_source_send_focus(zub_source_t *source, bool focus)
{
	CHECK_SOURCE();
	interact(source, source->info.focus, focus);
}

void zub_source_send_key_click(zub_source_t *source, const struct zub_key_event *event, bool key_up)
{
	CHECK_SOURCE();
	interact(source, source->info.key_click, event, key_up);
}
