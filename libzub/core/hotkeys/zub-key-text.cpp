/* The texts shown for keys and key combinations in the hotkey settings. */
#include "zub-key-internal.h"
#include "keyboard.h"
#include "util/dstr.h"

/* The translation text of key when one is set, else fallback. */
static const char *translated(zub_key_t key, const char *fallback)
{
	struct zub_key_state *keys = zub_key_state_active();
	const char *text = keys ? keys->translations[key] : nullptr;
	return text ? text : fallback;
}

/* Virtual keys whose names the layout keeps apart from the keypad's by the extended bit. */
static bool extended_virtual_key(int vk)
{
	return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x90;
}

/* The keyboard layout's own name of key into str; false when it has none.  The codes
 * from ZUB_KEY_VK_CANCEL on stand for raw virtual keys and keep their saved names. */
static bool layout_name(zub_key_t key, struct dstr *str)
{
	if (key >= ZUB_KEY_VK_CANCEL)
		return false;

	int vk = zub_key_to_virtual_key(key);
	int32_t lparam =
	    (int32_t)(win_keyboard_map_virtual_key((uint32_t)vk, WIN_KEYBOARD_MAPVK_VK_TO_VSC)
		      << 16);
	if (!lparam)
		return false;
	if (extended_virtual_key(vk))
		lparam |= WIN_KEYBOARD_EXTENDED_KEY;

	wchar_t name[128];
	if (win_keyboard_get_key_name_text(lparam, name, 128) <= 0)
		return false;
	dstr_from_wcs(str, name);
	return true;
}

void zub_key_to_str(zub_key_t key, struct dstr *str)
{
	if (!str || key == ZUB_KEY_NONE || (int)key < 0 || (int)key >= ZUB_KEY_LAST_VALUE)
		return;

	if (key >= ZUB_KEY_F13 && key <= ZUB_KEY_F24) {
		dstr_printf(str, "F%d", (int)(key - ZUB_KEY_F1 + 1));
		return;
	}
	if (key >= ZUB_KEY_MOUSE1 && key <= ZUB_KEY_MOUSE29) {
		const char *text = translated(key, nullptr);
		if (text)
			dstr_copy(str, text);
		else
			dstr_printf(str, "Mouse %d", (int)(key - ZUB_KEY_MOUSE1 + 1));
		return;
	}
	if (key == ZUB_KEY_PAUSE) {
		dstr_copy(str, translated(key, "Pause"));
		return;
	}
	if (key == ZUB_KEY_META) {
		dstr_copy(str, translated(key, "Windows"));
		return;
	}

	if (!layout_name(key, str))
		dstr_copy(str, zub_key_to_name(key));
}

/* Appends part's text to text, after " + " when text already has a part. */
static void add_part(struct dstr *text, zub_key_t part)
{
	struct dstr part_text = {0};
	zub_key_to_str(part, &part_text);
	if (!dstr_is_empty(&part_text)) {
		if (!dstr_is_empty(text))
			dstr_cat(text, " + ");
		dstr_cat_dstr(text, &part_text);
	}
	dstr_free(&part_text);
}

void zub_key_combination_to_str(zub_key_combination_t combination, struct dstr *str)
{
	if (!str)
		return;

	struct dstr text = {0};
	if (combination.modifiers & ZUB_KEY_MODIFIER_CONTROL)
		add_part(&text, ZUB_KEY_CONTROL);
	if (combination.modifiers & ZUB_KEY_MODIFIER_COMMAND)
		add_part(&text, ZUB_KEY_META);
	if (combination.modifiers & ZUB_KEY_MODIFIER_ALT)
		add_part(&text, ZUB_KEY_ALT);
	if (combination.modifiers & ZUB_KEY_MODIFIER_SHIFT)
		add_part(&text, ZUB_KEY_SHIFT);
	if (combination.key != ZUB_KEY_NONE)
		add_part(&text, combination.key);

	if (!dstr_is_empty(&text))
		dstr_cat_dstr(str, &text);
	dstr_free(&text);
}
