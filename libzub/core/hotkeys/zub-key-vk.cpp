/* Key codes and Windows virtual keys: the table between them and the live key state. */
#include "zub-key-internal.h"
#include "keyboard.h"
#include "util/bmem.h"

/* Runs of consecutive key codes with consecutive virtual keys; every other code has
 * none.  ZUB_KEY_META has none here: it stands for either Windows key. */
static const struct {
	// Both ends belong to the run, so a single key has first_code equal to last_code.
	int first_code;
	int last_code;
	// The virtual key of first_code; later codes add their distance from it. In the F1 run, F13 is
	// 12 codes on, giving 0x70 + 12 = 0x7C.
	int first_vk;
} virtual_key_runs[] = {
    {ZUB_KEY_RETURN, ZUB_KEY_RETURN, 0x0D},
    {ZUB_KEY_ESCAPE, ZUB_KEY_ESCAPE, 0x1B},
    {ZUB_KEY_TAB, ZUB_KEY_TAB, 0x09},
    {ZUB_KEY_BACKTAB, ZUB_KEY_BACKTAB, 0xF5},
    {ZUB_KEY_BACKSPACE, ZUB_KEY_BACKSPACE, 0x08},
    {ZUB_KEY_INSERT, ZUB_KEY_DELETE, 0x2D},
    {ZUB_KEY_PAUSE, ZUB_KEY_PAUSE, 0x13},
    {ZUB_KEY_PRINT, ZUB_KEY_PRINT, 0x2C},
    {ZUB_KEY_CLEAR, ZUB_KEY_CLEAR, 0x0C},
    {ZUB_KEY_HOME, ZUB_KEY_HOME, 0x24},
    {ZUB_KEY_END, ZUB_KEY_END, 0x23},
    {ZUB_KEY_LEFT, ZUB_KEY_DOWN, 0x25},
    {ZUB_KEY_PAGEUP, ZUB_KEY_PAGEDOWN, 0x21},
    {ZUB_KEY_SHIFT, ZUB_KEY_CONTROL, 0x10},
    {ZUB_KEY_ALT, ZUB_KEY_ALT, 0x12},
    {ZUB_KEY_CAPSLOCK, ZUB_KEY_CAPSLOCK, 0x14},
    {ZUB_KEY_NUMLOCK, ZUB_KEY_SCROLLLOCK, 0x90},
    {ZUB_KEY_F1, ZUB_KEY_F24, 0x70},
    {ZUB_KEY_SPACE, ZUB_KEY_SPACE, 0x20},
    {ZUB_KEY_APOSTROPHE, ZUB_KEY_APOSTROPHE, 0xDE},
    {ZUB_KEY_PLUS, ZUB_KEY_SLASH, 0xBB},
    {ZUB_KEY_0, ZUB_KEY_9, 0x30},
    {ZUB_KEY_NUMASTERISK, ZUB_KEY_NUMPLUS, 0x6A},
    {ZUB_KEY_NUMMINUS, ZUB_KEY_NUMSLASH, 0x6D},
    {ZUB_KEY_NUM0, ZUB_KEY_NUM9, 0x60},
    {ZUB_KEY_SEMICOLON, ZUB_KEY_SEMICOLON, 0xBA},
    {ZUB_KEY_A, ZUB_KEY_Z, 0x41},
    {ZUB_KEY_BRACKETLEFT, ZUB_KEY_BRACKETRIGHT, 0xDB},
    {ZUB_KEY_ASCIITILDE, ZUB_KEY_ASCIITILDE, 0xC0},
    {ZUB_KEY_KANJI, ZUB_KEY_KANJI, 0x19},
    {ZUB_KEY_MUHENKAN, ZUB_KEY_MUHENKAN, 0x1D},
    {ZUB_KEY_HENKAN, ZUB_KEY_HENKAN, 0x1C},
    {ZUB_KEY_TOUROKU, ZUB_KEY_TOUROKU, 0x94},
    {ZUB_KEY_MASSYO, ZUB_KEY_MASSYO, 0x93},
    {ZUB_KEY_HANGUL, ZUB_KEY_HANGUL, 0x15},
    {ZUB_KEY_MOUSE1, ZUB_KEY_MOUSE2, 0x01},
    {ZUB_KEY_MOUSE3, ZUB_KEY_MOUSE5, 0x04},
    {ZUB_KEY_BACKSLASH_RT102, ZUB_KEY_BACKSLASH_RT102, 0xE2},
    {ZUB_KEY_VK_CANCEL, ZUB_KEY_VK_CANCEL, 0x03},
    {ZUB_KEY_0x07, ZUB_KEY_0x07, 0x07},
    {ZUB_KEY_0x0A, ZUB_KEY_0x0B, 0x0A},
    {ZUB_KEY_0x0E, ZUB_KEY_0x0F, 0x0E},
    {ZUB_KEY_0x16, ZUB_KEY_VK_FINAL, 0x16},
    {ZUB_KEY_0x1A, ZUB_KEY_0x1A, 0x1A},
    {ZUB_KEY_VK_ACCEPT, ZUB_KEY_VK_MODECHANGE, 0x1E},
    {ZUB_KEY_VK_SELECT, ZUB_KEY_VK_EXECUTE, 0x29},
    {ZUB_KEY_VK_HELP, ZUB_KEY_VK_SLEEP, 0x2F},
    {ZUB_KEY_VK_SEPARATOR, ZUB_KEY_VK_SEPARATOR, 0x6C},
    {ZUB_KEY_0x88, ZUB_KEY_0x8F, 0x88},
    {ZUB_KEY_VK_OEM_FJ_JISHO, ZUB_KEY_VK_OEM_FJ_JISHO, 0x92},
    {ZUB_KEY_VK_OEM_FJ_LOYA, ZUB_KEY_0xB9, 0x95},
    {ZUB_KEY_0xC1, ZUB_KEY_0xDA, 0xC1},
    {ZUB_KEY_VK_OEM_8, ZUB_KEY_VK_OEM_AX, 0xDF},
    {ZUB_KEY_VK_ICO_HELP, ZUB_KEY_VK_OEM_ENLW, 0xE3},
    {ZUB_KEY_VK_ATTN, ZUB_KEY_VK_OEM_CLEAR, 0xF6},
};

#define VK_LWIN 0x5B
#define VK_RWIN 0x5C

// Expands the runs into an array indexed by key code. The memory starts zeroed, so a code outside
// the runs reads as 0, which the functions below take as "no virtual key". The caller owns the
// array and releases it with bfree.
int32_t *zub_key_virtual_key_table_create(void)
{
	int32_t *table = (int32_t *)bzalloc(sizeof(int32_t) * ZUB_KEY_LAST_VALUE);
	for (const auto &run : virtual_key_runs)
		for (int code = run.first_code; code <= run.last_code; code++)
			table[code] = run.first_vk + (code - run.first_code);
	return table;
}

static bool valid_key(zub_key_t key)
{
	return (int)key >= 0 && (int)key < ZUB_KEY_LAST_VALUE;
}

// Gives 0 without an active state, for a code out of range and for a key without a virtual key.
// ZUB_KEY_META has to yield a single value here, so it gives the left Windows key.
int zub_key_to_virtual_key(zub_key_t key)
{
	struct zub_key_state *keys = zub_key_state_active();
	if (!keys || !valid_key(key))
		return 0;
	return key == ZUB_KEY_META ? VK_LWIN : keys->virtual_keys[key];
}

// Searches the table from code 0 upwards, so if two codes shared a virtual key the lower one would
// win.
zub_key_t zub_key_from_virtual_key(int vk)
{
	struct zub_key_state *keys = zub_key_state_active();
	// A vk of 0 must stop here: it would match the first code that has no virtual key.
	if (!keys || !vk)
		return ZUB_KEY_NONE;
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++)
		if (keys->virtual_keys[code] == vk)
			return (zub_key_t)code;
	return ZUB_KEY_NONE;
}

static bool vk_down(int vk)
{
	// Bit 0x8000 is the one that says the key is held at this moment; the other bits are ignored.
	return (win_keyboard_get_async_key_state(vk) & 0x8000) != 0;
}

bool zub_key_is_down(zub_key_t key)
{
	// The ZUB_KEY_META branch uses constants and not the table, so without this test it would
	// report keys even with no active state.
	if (!zub_key_state_active())
		return false;
	if (key == ZUB_KEY_META)
		return vk_down(VK_LWIN) || vk_down(VK_RWIN);

	int vk = zub_key_to_virtual_key(key);
	// 0 stands for no virtual key, so the system is not asked about it.
	return vk != 0 && vk_down(vk);
}
