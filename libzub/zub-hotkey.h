/* Hotkeys: named actions that the host and core objects register, the key combinations
 * bound to them, the hotkey thread that presses and releases them, and the conversions
 * between key codes, their saved names, Windows virtual-key codes and the texts shown to
 * the user.
 *
 * Threads: the name and code conversions may be called from any thread.  The display
 * texts read the per-key translation texts that the hotkey settings install; call them
 * where those texts are not being replaced at the same time.
 *
 * Hotkey functions take the core's recursive hotkey lock and do nothing (or return the
 * invalid id or null) without a started core.  Hotkey callbacks run with that lock held:
 * on the hotkey thread for polled keys, on the injecting thread for injected events, and
 * on the caller's thread for rerouted calls.  A callback may register, unregister and
 * rebind hotkeys, but must not wait for another thread that needs the lock. */
#pragma once

#include "util/c99defs.h"
#include "zub-key-list.h"
#include "zub-data.h"

ZUB_EXTERN_C_BEGIN

struct dstr;
struct zub_weak_object;
typedef struct zub_source zub_source_t;
typedef struct zub_output zub_output_t;
typedef struct zub_encoder zub_encoder_t;
typedef struct zub_service zub_service_t;

/* Key codes 0..635; ZUB_KEY_NONE means no key.  ZUB_KEY_LAST_VALUE is the count. */
#define ZUB_KEY_ENUM_ENTRY(suffix) ZUB_KEY_##suffix,
enum zub_key { ZUB_KEY_LIST(ZUB_KEY_ENUM_ENTRY) ZUB_KEY_LAST_VALUE };
#undef ZUB_KEY_ENUM_ENTRY
typedef enum zub_key zub_key_t;

/* Modifier bits of a key combination; no other bits are used. */
enum {
	ZUB_KEY_MODIFIER_SHIFT = 0x2,
	ZUB_KEY_MODIFIER_CONTROL = 0x4,
	ZUB_KEY_MODIFIER_ALT = 0x8,
	ZUB_KEY_MODIFIER_COMMAND = 0x80, /* the Windows key */
};

/* A key with modifiers.  key ZUB_KEY_NONE is a modifiers-only combination.  As one
 * 64-bit value the modifiers are the low 32 bits and the key the high 32 bits. */
struct zub_key_combination {
	uint32_t modifiers;
	zub_key_t key;
};
typedef struct zub_key_combination zub_key_combination_t;

/* The saved name of a key, e.g. "ZUB_KEY_F1"; a static text.  For a code outside
 * 0..635 it logs "zub-hotkey: queried unknown key with code <code>" as an error and
 * returns "". */
EXPORT const char *zub_key_to_name(zub_key_t key);

/* The code of a saved name: exact and case-sensitive.  ZUB_KEY_NONE for an unknown or
 * null name.  Works with or without a started core (with one it uses the fast name map
 * built on first use; without, a scan of all names, with the same result). */
EXPORT zub_key_t zub_key_from_name(const char *name);

/* The Windows virtual-key code of a key (ZUB_KEY_META gives 0x5B, the left Windows key);
 * 0 for keys without one, for unknown codes, and when no core is started. */
EXPORT int zub_key_to_virtual_key(zub_key_t key);

/* The lowest key code whose virtual key is vk (so 0x30 gives ZUB_KEY_0, not
 * ZUB_KEY_0x30); ZUB_KEY_NONE when none has it, for vk 0, and without a started core. */
EXPORT zub_key_t zub_key_from_virtual_key(int vk);

/* Replaces the contents of str with the text shown for key: F13 to F24 and the mouse
 * buttons by a fixed rule, Pause and the Windows key by their translation texts or
 * "Pause" and "Windows", other keys by the keyboard layout's own name, and the saved name
 * ("ZUB_KEY_...") when the layout has none.  ZUB_KEY_NONE and unknown codes leave str
 * unchanged. */
EXPORT void zub_key_to_str(zub_key_t key, struct dstr *str);

/* Appends the text of a combination to str: the texts of control, command, alt, shift
 * and the key, those present, joined by " + " (e.g. "Ctrl + Shift + A").  An empty
 * combination appends nothing. */
EXPORT void zub_key_combination_to_str(zub_key_combination_t key, struct dstr *str);

/* ---------------------------------------------------------------------------------------
 * Hotkeys and hotkey pairs */

/* Ids count up from 0 per core, hotkeys and pairs separately, and are never reused.  All
 * bits set is the invalid id. */
typedef size_t zub_hotkey_id;
typedef size_t zub_hotkey_pair_id;
#define ZUB_INVALID_HOTKEY_ID (~(zub_hotkey_id)0)
#define ZUB_INVALID_HOTKEY_PAIR_ID (~(zub_hotkey_pair_id)0)

/* A registered hotkey and one key combination bound to it, owned by the core.  Pointers
 * handed to callbacks are valid only during the call. */
struct zub_hotkey;
typedef struct zub_hotkey zub_hotkey_t;
struct zub_hotkey_binding;
typedef struct zub_hotkey_binding zub_hotkey_binding_t;

/* Who registered a hotkey. */
enum zub_hotkey_registerer_type {
	ZUB_HOTKEY_REGISTERER_FRONTEND, /* the host's main window */
	ZUB_HOTKEY_REGISTERER_SOURCE,
	ZUB_HOTKEY_REGISTERER_OUTPUT,
	ZUB_HOTKEY_REGISTERER_ENCODER,
	ZUB_HOTKEY_REGISTERER_SERVICE,
};
typedef enum zub_hotkey_registerer_type zub_hotkey_registerer_t;

/* Called with pressed true when the first binding of the hotkey goes down and false when
 * the last one comes up.  data is the registrant's pointer. */
typedef void (*zub_hotkey_func)(void *data, zub_hotkey_id id, zub_hotkey_t *hotkey, bool pressed);

/* One side of a pair: returns true when the action took effect, so that the other side
 * does nothing while this one is held. */
typedef bool (*zub_hotkey_active_func)(void *data, zub_hotkey_pair_id id, zub_hotkey_t *hotkey,
				       bool pressed);

/* Receives presses and releases instead of the callbacks while rerouting is on. */
typedef void (*zub_hotkey_callback_router_func)(void *data, zub_hotkey_id id, bool pressed);

/* Registers a hotkey of the host.  name is the key its bindings are saved under,
 * description the text shown to the user (both copied).  Emits "hotkey_register".
 * Returns the id, or the invalid id without a core. */
EXPORT zub_hotkey_id zub_hotkey_register_frontend(const char *name, const char *description,
						  zub_hotkey_func func, void *data);

/* Registers a hotkey owned by a core object: the bindings saved under name in the
 * object's hotkey data are bound at once, and the hotkey is unregistered when the object
 * is destroyed.  The invalid id for a null owner (and for a private source). */
EXPORT zub_hotkey_id zub_hotkey_register_source(zub_source_t *source, const char *name,
						const char *description, zub_hotkey_func func,
						void *data);
EXPORT zub_hotkey_id zub_hotkey_register_output(zub_output_t *output, const char *name,
						const char *description, zub_hotkey_func func,
						void *data);
EXPORT zub_hotkey_id zub_hotkey_register_encoder(zub_encoder_t *encoder, const char *name,
						 const char *description, zub_hotkey_func func,
						 void *data);
EXPORT zub_hotkey_id zub_hotkey_register_service(zub_service_t *service, const char *name,
						 const char *description, zub_hotkey_func func,
						 void *data);

/* Registers two hotkeys whose actions exclude each other (start and stop, show and hide):
 * while one side's action is held, the other side's events are ignored.  Returns the pair
 * id, or the invalid id without a core or (owner variants) for a null owner. */
EXPORT zub_hotkey_pair_id zub_hotkey_pair_register_frontend(
    const char *name0, const char *description0, const char *name1, const char *description1,
    zub_hotkey_active_func func0, zub_hotkey_active_func func1, void *data0, void *data1);
EXPORT zub_hotkey_pair_id zub_hotkey_pair_register_source(
    zub_source_t *source, const char *name0, const char *description0, const char *name1,
    const char *description1, zub_hotkey_active_func func0, zub_hotkey_active_func func1,
    void *data0, void *data1);
EXPORT zub_hotkey_pair_id zub_hotkey_pair_register_output(
    zub_output_t *output, const char *name0, const char *description0, const char *name1,
    const char *description1, zub_hotkey_active_func func0, zub_hotkey_active_func func1,
    void *data0, void *data1);
EXPORT zub_hotkey_pair_id zub_hotkey_pair_register_encoder(
    zub_encoder_t *encoder, const char *name0, const char *description0, const char *name1,
    const char *description1, zub_hotkey_active_func func0, zub_hotkey_active_func func1,
    void *data0, void *data1);
EXPORT zub_hotkey_pair_id zub_hotkey_pair_register_service(
    zub_service_t *service, const char *name0, const char *description0, const char *name1,
    const char *description1, zub_hotkey_active_func func0, zub_hotkey_active_func func1,
    void *data0, void *data1);

/* Removes a hotkey and its bindings (emitting "hotkey_unregister" first).  A binding held
 * at that moment goes with it: the hotkey's callback gets no release call.  Unknown ids
 * are ignored.  The pair variant removes both hotkeys and the pair. */
EXPORT void zub_hotkey_unregister(zub_hotkey_id id);
EXPORT void zub_hotkey_pair_unregister(zub_hotkey_pair_id id);

/* Replace a hotkey's name or description with a copy (null clears it).  They take no
 * lock: call them on the registering thread or inside zub_hotkey_update_atomic. */
EXPORT void zub_hotkey_set_name(zub_hotkey_id id, const char *name);
EXPORT void zub_hotkey_set_description(zub_hotkey_id id, const char *desc);
EXPORT void zub_hotkey_pair_set_names(zub_hotkey_pair_id id, const char *name0, const char *name1);
EXPORT void zub_hotkey_pair_set_descriptions(zub_hotkey_pair_id id, const char *desc0,
					     const char *desc1);

/* Calls func(data, id, hotkey) for each hotkey in registration order, under the lock,
 * until it returns false. */
typedef bool (*zub_hotkey_enum_func)(void *data, zub_hotkey_id id, zub_hotkey_t *key);
EXPORT void zub_enum_hotkeys(zub_hotkey_enum_func func, void *data);

/* Calls func(data, index, binding) for each binding, under the lock, until it returns
 * false. */
typedef bool (*zub_hotkey_binding_enum_func)(void *data, size_t idx, zub_hotkey_binding_t *binding);
EXPORT void zub_enum_hotkey_bindings(zub_hotkey_binding_enum_func func, void *data);

/* Readers of the records handed to the enumeration callbacks; they take no lock.  Texts
 * belong to the hotkey.  The registerer is the owner's weak reference (null for the
 * host's hotkeys); take a strong one from it to use the owner. */
EXPORT zub_hotkey_id zub_hotkey_get_id(const zub_hotkey_t *key);
EXPORT const char *zub_hotkey_get_name(const zub_hotkey_t *key);
EXPORT const char *zub_hotkey_get_description(const zub_hotkey_t *key);
EXPORT zub_hotkey_registerer_t zub_hotkey_get_registerer_type(const zub_hotkey_t *key);
EXPORT struct zub_weak_object *zub_hotkey_get_registerer(const zub_hotkey_t *key);
/* The other hotkey of its pair, or the invalid id. */
EXPORT zub_hotkey_id zub_hotkey_get_pair_partner_id(const zub_hotkey_t *key);
EXPORT zub_key_combination_t zub_hotkey_binding_get_key_combination(zub_hotkey_binding_t *binding);
EXPORT zub_hotkey_id zub_hotkey_binding_get_hotkey_id(zub_hotkey_binding_t *binding);
EXPORT zub_hotkey_t *zub_hotkey_binding_get_hotkey(zub_hotkey_binding_t *binding);

/* Runs func(data) with the hotkey lock held, so that several changes appear at once. */
typedef void (*zub_hotkey_atomic_update_func)(void *data);
EXPORT void zub_hotkey_update_atomic(zub_hotkey_atomic_update_func func, void *data);

/* ---------------------------------------------------------------------------------------
 * Bindings and their saved form: an array of objects {"key": key name, "shift",
 * "control", "alt", "command": true when set}; unset modifiers are left out. */

/* A new array of the hotkey's bindings (release it), or null for an unknown id. */
EXPORT zub_data_array_t *zub_hotkey_save(zub_hotkey_id id);
/* Replaces the hotkey's bindings by those of data (null: none) and emits
 * "hotkey_bindings_changed".  A binding held at that moment is released first.  Unknown
 * key names bind modifiers only. */
EXPORT void zub_hotkey_load(zub_hotkey_id id, zub_data_array_t *data);
/* The same from num combinations. */
EXPORT void zub_hotkey_load_bindings(zub_hotkey_id id, zub_key_combination_t *combinations,
				     size_t num);

/* Both hotkeys of a pair: new arrays into the given pointers (either may be null); loading
 * replaces both hotkeys' bindings, a null array clearing that side.  Nothing happens when
 * both pointers (or both arrays) are null. */
EXPORT void zub_hotkey_pair_save(zub_hotkey_pair_id id, zub_data_array_t **p_data0,
				 zub_data_array_t **p_data1);
EXPORT void zub_hotkey_pair_load(zub_hotkey_pair_id id, zub_data_array_t *data0,
				 zub_data_array_t *data1);

/* A new settings object (release it) with one binding array per hotkey of the object,
 * under the hotkey's name; null when the object has none. */
EXPORT zub_data_t *zub_hotkeys_save_source(zub_source_t *source);
EXPORT zub_data_t *zub_hotkeys_save_output(zub_output_t *output);
EXPORT zub_data_t *zub_hotkeys_save_encoder(zub_encoder_t *encoder);
EXPORT zub_data_t *zub_hotkeys_save_service(zub_service_t *service);

/* Adds to each hotkey of the object the bindings found under its name in hotkeys (its
 * existing bindings stay) and emits "hotkey_bindings_changed" for each hotkey found. */
EXPORT void zub_hotkeys_load_source(zub_source_t *source, zub_data_t *hotkeys);
EXPORT void zub_hotkeys_load_output(zub_output_t *output, zub_data_t *hotkeys);
EXPORT void zub_hotkeys_load_encoder(zub_encoder_t *encoder, zub_data_t *hotkeys);
EXPORT void zub_hotkeys_load_service(zub_service_t *service, zub_data_t *hotkeys);

/* ---------------------------------------------------------------------------------------
 * Input and routing */

/* Feeds one key event that the host's own window received.  Bindings whose modifiers
 * match the event's are pressed when the event presses their key and released
 * otherwise; the others are left as they are.  Presses count here even while background
 * presses are off. */
EXPORT void zub_hotkey_inject_event(zub_key_combination_t hotkey, bool pressed);

/* false: the hotkey thread releases bindings but never presses one (the host's window is
 * in the background); true (the default): it presses them too. */
EXPORT void zub_hotkey_enable_background_press(bool enable);

/* true: modifiers match only when exactly the binding's are held; false (the default):
 * when at least the binding's are held. */
EXPORT void zub_hotkey_enable_strict_modifiers(bool enable);

/* true: presses and releases go to the router (when set) instead of the callbacks; the
 * host then runs them with zub_hotkey_trigger_routed_callback.  false by default. */
EXPORT void zub_hotkey_enable_callback_rerouting(bool enable);
EXPORT void zub_hotkey_set_callback_routing_func(zub_hotkey_callback_router_func func, void *data);
/* While rerouting is on, calls the hotkey's callback on the calling thread under the
 * lock; otherwise, or for an unknown id, nothing. */
EXPORT void zub_hotkey_trigger_routed_callback(zub_hotkey_id id, bool pressed);

/* ---------------------------------------------------------------------------------------
 * Texts */

/* Texts shown for some keys; a null entry leaves that key's text as it is. */
struct zub_hotkeys_translations {
	const char *insert;
	const char *del;
	const char *home;
	const char *end;
	const char *page_up;
	const char *page_down;
	const char *num_lock;
	const char *scroll_lock;
	const char *caps_lock;
	const char *backspace;
	const char *tab;
	const char *print;
	const char *pause;
	const char *left;  /* not used */
	const char *right; /* not used */
	const char *up;    /* not used */
	const char *down;  /* not used */
	const char *shift;
	const char *alt;
	const char *control;
	const char *meta;
	const char *menu;
	const char *space;
	/* Text of the keypad digits, "%1" standing for the digit (" %1" is appended when
	 * missing): "Numpad %1". */
	const char *numpad_num;
	const char *numpad_divide;
	const char *numpad_multiply;
	const char *numpad_minus;
	const char *numpad_plus;
	const char *numpad_decimal;
	/* Keypad texts of another keyboard family; not used. */
	const char *keypad_num;
	const char *keypad_divide;
	const char *keypad_multiply;
	const char *keypad_minus;
	const char *keypad_plus;
	const char *keypad_decimal;
	const char *keypad_equal;
	/* Text of the mouse buttons 1 to 29, "%1" standing for the number. */
	const char *mouse_num;
	const char *escape;
};

/* Installs the texts of translations; only the first size bytes of the record are read,
 * so a shorter record from an older host works.  Null does nothing. */
EXPORT void zub_hotkeys_set_translations_s(struct zub_hotkeys_translations *translations,
					   size_t size);

/* Replace the action texts of the sources' audio hotkeys and the scene items' show and
 * hide hotkeys with copies (null clears a text).  "%1" in show and hide stands for the
 * source's name.  Defaults "Mute", "Unmute", "Push-to-mute", "Push-to-talk", "Show '%1'"
 * and "Hide '%1'". */
EXPORT void zub_hotkeys_set_audio_hotkeys_translations(const char *mute, const char *unmute,
						       const char *push_to_mute,
						       const char *push_to_talk);
EXPORT void zub_hotkeys_set_sceneitem_hotkeys_translations(const char *show, const char *hide);

ZUB_EXTERN_C_END
