// Pressing and releasing bindings: the matcher, injected key events, the hotkey thread
// that polls the keyboard, and the switches and router that steer the callbacks.
#include "zub-internal.h"
#include "util/platform.h"
#include "util/profiler.h"

#define HOTKEYS (zub->hotkeys)

void zub_hotkeys_call(zub_hotkey_t *hotkey, bool pressed)
{
	if (!HOTKEYS.reroute_hotkeys) {
		if (hotkey->func)
			hotkey->func(hotkey->data, hotkey->id, hotkey, pressed);
	} else if (HOTKEYS.router_func) {
		HOTKEYS.router_func(HOTKEYS.router_func_data, hotkey->id, pressed);
	}
}

bool zub_hotkeys_modifiers_match(uint32_t binding_modifiers, uint32_t modifiers, bool strict)
{
	if (!binding_modifiers)
		return true;
	if (strict)
		return modifiers == binding_modifiers;
	return (modifiers & binding_modifiers) == binding_modifiers;
}

/* Only the first binding down presses the hotkey and only the last one up releases it.
 * The callback comes last: it may change the arrays this binding lives in. */
static void press(zub_hotkey_binding_t *binding)
{
	if (binding->pressed)
		return;
	binding->pressed = true;
	if (binding->hotkey->pressed++ == 0)
		zub_hotkeys_call(binding->hotkey, true);
}

static void release(zub_hotkey_binding_t *binding)
{
	if (!binding->pressed)
		return;
	binding->pressed = false;
	if (--binding->hotkey->pressed == 0)
		zub_hotkeys_call(binding->hotkey, false);
}

void zub_hotkeys_match_binding(zub_hotkey_binding_t *binding, uint32_t modifiers, bool no_press,
			       bool strict, int key_down)
{
	bool match = zub_hotkeys_modifiers_match(binding->key.modifiers, modifiers, strict);
	bool has_key = binding->key.key != ZUB_KEY_NONE;
	if (!binding->key.modifiers)
		binding->modifiers_match = true;

	/* A keyed binding presses only when its modifiers already matched on the pass
	 * before, so a key that goes down before its modifiers fires one pass after they
	 * match. */
	bool down;
	if (!binding->key.modifiers && !has_key)
		down = false;
	else if ((has_key && !binding->modifiers_match) || !match)
		down = false;
	else if (!has_key)
		down = true;
	else if (key_down >= 0)
		down = key_down != 0;
	else
		down = zub_key_is_down(binding->key.key);

	if (down) {
		if (!no_press)
			press(binding);
	} else {
		binding->modifiers_match = match;
		release(binding);
	}
}

void zub_hotkey_inject_event(zub_key_combination_t hotkey, bool pressed)
{
	if (!zub_hotkeys_lock())
		return;

	/* Indexes, not pointers: a callback may change the binding array. */
	for (size_t i = 0; i < HOTKEYS.bindings.num; i++) {
		zub_hotkey_binding_t *binding = &HOTKEYS.bindings.array[i];
		if (!zub_hotkeys_modifiers_match(binding->key.modifiers, hotkey.modifiers,
						 HOTKEYS.strict_modifiers))
			continue;
		bool down = pressed && binding->key.key == hotkey.key;
		zub_hotkeys_match_binding(binding, hotkey.modifiers, false,
					  HOTKEYS.strict_modifiers, down);
	}
	zub_hotkeys_unlock();
}

static uint32_t held_modifiers(void)
{
	uint32_t modifiers = 0;
	if (zub_key_is_down(ZUB_KEY_SHIFT))
		modifiers |= ZUB_KEY_MODIFIER_SHIFT;
	if (zub_key_is_down(ZUB_KEY_CONTROL))
		modifiers |= ZUB_KEY_MODIFIER_CONTROL;
	if (zub_key_is_down(ZUB_KEY_ALT))
		modifiers |= ZUB_KEY_MODIFIER_ALT;
	if (zub_key_is_down(ZUB_KEY_META))
		modifiers |= ZUB_KEY_MODIFIER_COMMAND;
	return modifiers;
}

void *zub_hotkey_thread(void *param)
{
	struct zub_core_hotkeys *hotkeys = static_cast<struct zub_core_hotkeys *>(param);
	const uint32_t interval_ms = 25;

	os_set_thread_name("libzub: hotkey thread");
	const char *profiler_name = profile_store_name(zub_get_profiler_name_store(),
						       "zub_hotkey_thread(%g\xC2\xA0ms)", 25.);
	profile_register_root(profiler_name, interval_ms * 1000000ULL);

	while (os_event_timedwait(hotkeys->stop_event, interval_ms) == OS_EVENT_TIMEDOUT) {
		profile_start(profiler_name);
		pthread_mutex_lock(&hotkeys->mutex);

		uint32_t modifiers = held_modifiers();
		for (size_t i = 0; i < hotkeys->bindings.num; i++)
			zub_hotkeys_match_binding(&hotkeys->bindings.array[i], modifiers,
						  hotkeys->thread_disable_press,
						  hotkeys->strict_modifiers, -1);

		pthread_mutex_unlock(&hotkeys->mutex);
		profile_end(profiler_name);
		profile_reenable_thread();
	}
	return nullptr;
}

/* ---------------------------------------------------------------------------------------
 * Switches and routing */

void zub_hotkey_enable_background_press(bool enable)
{
	if (!zub_hotkeys_lock())
		return;
	HOTKEYS.thread_disable_press = !enable;
	zub_hotkeys_unlock();
}

void zub_hotkey_enable_strict_modifiers(bool enable)
{
	if (!zub_hotkeys_lock())
		return;
	HOTKEYS.strict_modifiers = enable;
	zub_hotkeys_unlock();
}

void zub_hotkey_enable_callback_rerouting(bool enable)
{
	if (!zub_hotkeys_lock())
		return;
	HOTKEYS.reroute_hotkeys = enable;
	zub_hotkeys_unlock();
}

void zub_hotkey_set_callback_routing_func(zub_hotkey_callback_router_func func, void *data)
{
	if (!zub_hotkeys_lock())
		return;
	HOTKEYS.router_func = func;
	HOTKEYS.router_func_data = data;
	zub_hotkeys_unlock();
}

void zub_hotkey_trigger_routed_callback(zub_hotkey_id id, bool pressed)
{
	if (!zub_hotkeys_lock())
		return;
	zub_hotkey_t *hotkey = HOTKEYS.reroute_hotkeys ? zub_hotkeys_find(id) : nullptr;
	if (hotkey && hotkey->func)
		hotkey->func(hotkey->data, id, hotkey, pressed);
	zub_hotkeys_unlock();
}
