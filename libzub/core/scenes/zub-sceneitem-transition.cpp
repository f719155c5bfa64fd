// Show and hide transitions of scene items: starting the one for a visibility change,
// which of them stands in for the item's source while it runs, and its end.
#include "zub-scene-internal.h"

// Runs once per start: it takes the transition off the scene's active children and disconnects
// itself. The disconnect has to name the same callback and param as the connect, and it happens
// even when the item had no parent.
static void sceneitem_transition_stopped(void *param, calldata_t *data)
{
	auto *parent = static_cast<zub_source_t *>(param);
	auto *transition = static_cast<zub_source_t *>(calldata_ptr(data, "source"));
	if (parent && transition)
		zub_source_remove_active_child(parent, transition);
	if (transition)
		signal_handler_disconnect(transition->context.signals, "transition_stop",
					  sceneitem_transition_stopped, param);
}

void zub_sceneitem_do_transition(zub_sceneitem_t *item, bool visible)
{
	if (!item)
		return;

	// Both slots are stopped before anything new is set up, so a show cut short by a hide does not
	// go on beside it.
	for (zub_source_t *t : {item->show_transition, item->hide_transition}) {
		if (transition_active(t))
			zub_transition_force_stop(t);
	}

	zub_source_t *t = visible ? item->show_transition : item->hide_transition;
	if (!t)
		return;
	uint32_t duration =
	    visible ? item->show_transition_duration : item->hide_transition_duration;
	if (!duration)
		duration = 300;

	zub_transition_set_size(t, zub_source_get_width(item->source),
				zub_source_get_height(item->source));
	zub_transition_set_alignment(t, 0);
	zub_transition_set_scale_type(t, ZUB_TRANSITION_SCALE_ASPECT);

	zub_source_t *parent = item->parent ? item->parent->source : nullptr;
	if (parent)
		zub_source_add_active_child(parent, t);
	// Connected before the start, so that a stop signal cannot come before its handler.
	signal_handler_connect(t->context.signals, "transition_stop", sceneitem_transition_stopped,
			       parent);

	// Showing goes from nothing to the source, hiding from the source to nothing.
	if (visible) {
		zub_transition_set(t, nullptr);
		zub_transition_start(t, ZUB_TRANSITION_MODE_AUTO, duration, item->source);
	} else {
		zub_transition_set(t, item->source);
		zub_transition_start(t, ZUB_TRANSITION_MODE_AUTO, duration, nullptr);
	}
}

// Returns the slot's own pointer without a new reference, or null when that transition is not
// running.
zub_source_t *sceneitem_running_transition(const zub_sceneitem_t *item, bool visible)
{
	zub_source_t *t = visible ? item->show_transition : item->hide_transition;
	return transition_active(t) ? t : nullptr;
}
