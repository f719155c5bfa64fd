/* Stand-in for the Windows keyboard queries the hotkey code makes: the asynchronous key
 * state, virtual-key to scan-code mapping and the layout's key names.  Answers come from
 * a US English layout table and a held-key table that tests set; no real input is read.
 * The core library links it and exports these functions, so tests control the same
 * instance the hotkey code reads.  All functions are thread-safe. */
#pragma once

#include "util/c99defs.h"

ZUB_EXTERN_C_BEGIN

/* Map type of win_keyboard_map_virtual_key: virtual key to scan code. */
#define WIN_KEYBOARD_MAPVK_VK_TO_VSC 0

/* Extended-key bit of a key-name query's parameter (bit 24); the scan code is bits
 * 16-23. */
#define WIN_KEYBOARD_EXTENDED_KEY 0x1000000

/* The state of virtual key vk: the high bit (0x8000) set while it is held. */
EXPORT int16_t win_keyboard_get_async_key_state(int vk);

/* The scan code of virtual key code for map type WIN_KEYBOARD_MAPVK_VK_TO_VSC; 0 for
 * keys without one and for other map types. */
EXPORT uint32_t win_keyboard_map_virtual_key(uint32_t code, uint32_t map_type);

/* Writes the layout's name of the key in lparam (scan code in bits 16-23, extended bit
 * 24) into buf, at most size - 1 characters and a terminator.  Returns the characters
 * written, 0 when the key has no name (buf then holds an empty text). */
EXPORT int win_keyboard_get_key_name_text(int32_t lparam, wchar_t *buf, int size);

/* Test controls.  Holds or releases virtual key vk (0..255). */
EXPORT void win_keyboard_set_key_down(int vk, bool down);
/* Gives the key scan (+ WIN_KEYBOARD_EXTENDED_KEY >> 16 for an extended key, i.e.
 * 0x100 | scan) the UTF-8 name; null takes its name away. */
EXPORT void win_keyboard_set_key_name(uint32_t scan, const char *name);
/* All keys up, the US English names back. */
EXPORT void win_keyboard_reset(void);

ZUB_EXTERN_C_END
