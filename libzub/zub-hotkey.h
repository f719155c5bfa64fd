/* Hotkeys: key codes, key combinations, and the conversions between key codes, their
 * saved names, Windows virtual-key codes and the texts shown to the user.
 *
 * Threads: the name and code conversions may be called from any thread.  The display
 * texts read the per-key translation texts that the hotkey settings install; call them
 * where those texts are not being replaced at the same time. */
#pragma once

#include "util/c99defs.h"
#include "zub-key-list.h"

ZUB_EXTERN_C_BEGIN

struct dstr;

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

ZUB_EXTERN_C_END
