// Texts of the hotkey settings: the names shown for some keys, installed from the host's
// translations, and the action texts of the audio and scene item hotkeys.
#include "zub-internal.h"

#include <stddef.h>

#define HOTKEYS (zub->hotkeys)

namespace
{

enum key_pattern {
	SINGLE_KEY,
	NUMPAD_DIGITS, /* ZUB_KEY_NUM0 .. ZUB_KEY_NUM9 with "%1" the digit */
	MOUSE_BUTTONS, /* ZUB_KEY_MOUSE1 .. ZUB_KEY_MOUSE29 with "%1" the number */
};

struct translated_key {
	size_t offset;
	key_pattern pattern;
	zub_key_t key;
};

#define TEXT(field, pattern, key)                                                                  \
	{                                                                                          \
		offsetof(struct zub_hotkeys_translations, field), pattern, key                     \
	}

/* The record's texts that name keys here; the arrows and the other keyboard family's
 * keypad are not used. */
const translated_key translated_keys[] = {
    TEXT(insert, SINGLE_KEY, ZUB_KEY_INSERT),
    TEXT(del, SINGLE_KEY, ZUB_KEY_DELETE),
    TEXT(home, SINGLE_KEY, ZUB_KEY_HOME),
    TEXT(end, SINGLE_KEY, ZUB_KEY_END),
    TEXT(page_up, SINGLE_KEY, ZUB_KEY_PAGEUP),
    TEXT(page_down, SINGLE_KEY, ZUB_KEY_PAGEDOWN),
    TEXT(num_lock, SINGLE_KEY, ZUB_KEY_NUMLOCK),
    TEXT(scroll_lock, SINGLE_KEY, ZUB_KEY_SCROLLLOCK),
    TEXT(caps_lock, SINGLE_KEY, ZUB_KEY_CAPSLOCK),
    TEXT(backspace, SINGLE_KEY, ZUB_KEY_BACKSPACE),
    TEXT(tab, SINGLE_KEY, ZUB_KEY_TAB),
    TEXT(print, SINGLE_KEY, ZUB_KEY_PRINT),
    TEXT(pause, SINGLE_KEY, ZUB_KEY_PAUSE),
    TEXT(shift, SINGLE_KEY, ZUB_KEY_SHIFT),
    TEXT(alt, SINGLE_KEY, ZUB_KEY_ALT),
    TEXT(control, SINGLE_KEY, ZUB_KEY_CONTROL),
    TEXT(meta, SINGLE_KEY, ZUB_KEY_META),
    TEXT(menu, SINGLE_KEY, ZUB_KEY_MENU),
    TEXT(space, SINGLE_KEY, ZUB_KEY_SPACE),
    TEXT(numpad_num, NUMPAD_DIGITS, ZUB_KEY_NUM0),
    TEXT(numpad_divide, SINGLE_KEY, ZUB_KEY_NUMSLASH),
    TEXT(numpad_multiply, SINGLE_KEY, ZUB_KEY_NUMASTERISK),
    TEXT(numpad_minus, SINGLE_KEY, ZUB_KEY_NUMMINUS),
    TEXT(numpad_plus, SINGLE_KEY, ZUB_KEY_NUMPLUS),
    TEXT(numpad_decimal, SINGLE_KEY, ZUB_KEY_NUMPERIOD),
    TEXT(mouse_num, MOUSE_BUTTONS, ZUB_KEY_MOUSE1),
    TEXT(escape, SINGLE_KEY, ZUB_KEY_ESCAPE),
};

#undef TEXT

/* Gives keys first, first + 1, ... the pattern with "%1" replaced by first_number,
 * first_number + 1, ...; the pattern's outer blanks are dropped and " %1" is added when
 * it has none. */
void set_numbered_texts(const char *pattern, zub_key_t first, int first_number, int count)
{
	struct dstr format = {0};
	dstr_copy(&format, pattern);
	dstr_depad(&format);
	if (!dstr_find(&format, "%1"))
		dstr_cat(&format, " %1");

	struct dstr text = {0};
	struct dstr number = {0};
	for (int i = 0; i < count; i++) {
		dstr_copy_dstr(&text, &format);
		dstr_printf(&number, "%d", first_number + i);
		dstr_replace(&text, "%1", number.array);
		zub_key_state_set_translation(&HOTKEYS.keys, (zub_key_t)(first + i), text.array);
	}
	dstr_free(&number);
	dstr_free(&text);
	dstr_free(&format);
}

void replace_text(char **text, const char *value)
{
	bfree(*text);
	*text = bstrdup(value);
}

} // namespace

void zub_hotkeys_set_translations_s(struct zub_hotkeys_translations *translations, size_t size)
{
	if (!translations || !zub_hotkeys_lock())
		return;

	const char *record = reinterpret_cast<const char *>(translations);
	for (const translated_key &entry : translated_keys) {
		/* A shorter record from an older host ends before this text. */
		if (entry.offset + sizeof(const char *) > size)
			continue;
		const char *text = *reinterpret_cast<const char *const *>(record + entry.offset);
		if (!text)
			continue;

		switch (entry.pattern) {
		case SINGLE_KEY:
			zub_key_state_set_translation(&HOTKEYS.keys, entry.key, text);
			break;
		case NUMPAD_DIGITS:
			set_numbered_texts(text, entry.key, 0, 10);
			break;
		case MOUSE_BUTTONS:
			set_numbered_texts(text, entry.key, 1, 29);
			break;
		}
	}
	zub_hotkeys_unlock();
}

void zub_hotkeys_set_audio_hotkeys_translations(const char *mute, const char *unmute,
						const char *push_to_mute, const char *push_to_talk)
{
	if (!zub_hotkeys_lock())
		return;
	replace_text(&HOTKEYS.mute, mute);
	replace_text(&HOTKEYS.unmute, unmute);
	replace_text(&HOTKEYS.push_to_mute, push_to_mute);
	replace_text(&HOTKEYS.push_to_talk, push_to_talk);
	zub_hotkeys_unlock();
}

void zub_hotkeys_set_sceneitem_hotkeys_translations(const char *show, const char *hide)
{
	if (!zub_hotkeys_lock())
		return;
	replace_text(&HOTKEYS.sceneitem_show, show);
	replace_text(&HOTKEYS.sceneitem_hide, hide);
	zub_hotkeys_unlock();
}
