// Stand-in answers for the Windows keyboard queries (see README.md).
#include "keyboard.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/text-convert.h"

#include <bitset>
#include <map>
#include <mutex>
#include <string>

namespace
{

// Lies just above the 8-bit scan code, so keys that share a code get separate names: 0x1C is Enter
// and 0x11C is Num Enter.
constexpr uint32_t extended = 0x100;

/* Virtual key to scan code on the US English layout. */
const std::map<uint32_t, uint32_t> &scan_codes()
{
	// Built once, under the language's guarantee for static locals, and constant afterwards, so
	// lookups need no lock.
	static const std::map<uint32_t, uint32_t> table = [] {
		// Several virtual keys may share a scan code, and the extended flag is not part of the
		// result: 0x2D gives 0x52, which is named "Num 0" unless the caller adds the flag, when it
		// is "Insert".
		std::map<uint32_t, uint32_t> t = {
		    {0x08, 0x0E}, {0x09, 0x0F}, {0x0C, 0x4C}, {0x0D, 0x1C}, {0x10, 0x2A},
		    {0x11, 0x1D}, {0x12, 0x38}, {0x13, 0x45}, {0x14, 0x3A}, {0x1B, 0x01},
		    {0x20, 0x39}, {0x21, 0x49}, {0x22, 0x51}, {0x23, 0x4F}, {0x24, 0x47},
		    {0x25, 0x4B}, {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50}, {0x2C, 0x54},
		    {0x2D, 0x52}, {0x2E, 0x53}, {0x30, 0x0B}, {0x5B, 0x5B}, {0x5C, 0x5C},
		    {0x5D, 0x5D}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53},
		    {0x6F, 0x35}, {0x7A, 0x57}, {0x7B, 0x58}, {0x87, 0x76}, {0x90, 0x45},
		    {0x91, 0x46}, {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x1D},
		    {0xA4, 0x38}, {0xA5, 0x38}, {0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33},
		    {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x29}, {0xDB, 0x1A},
		    {0xDC, 0x2B}, {0xDD, 0x1B}, {0xDE, 0x28}, {0xE2, 0x56},
		};
		for (uint32_t d = 1; d <= 9; d++) /* digits 1-9 */
			t[0x30 + d] = 0x01 + d;
		// Indexed from A to Z, while scan codes follow the keyboard rows: Q (0x51) is entry 16 and
		// gives 0x10.
		const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
					     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
					     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
		for (uint32_t i = 0; i < 26; i++)
			t[0x41 + i] = letters[i];
		const uint8_t numpad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
					    0x4C, 0x4D, 0x47, 0x48, 0x49};
		for (uint32_t i = 0; i < 10; i++)
			t[0x60 + i] = numpad[i];
		// F1 to F10 are consecutive, 0x70 to 0x79 giving 0x3B to 0x44. F11, F12 and F24 break the
		// sequence and stand in the list above.
		for (uint32_t i = 0; i < 10; i++) /* F1-F10 */
			t[0x70 + i] = 0x3B + i;
		for (uint32_t i = 0; i < 11; i++) /* F13-F23 */
			t[0x7C + i] = 0x64 + i;
		return t;
	}();
	return table;
}

/* Key names of the US English layout by scan code (| extended). */
std::map<uint32_t, std::string> default_names()
{
	// Returned by value, because the state holds a copy that callers may edit and a reset builds
	// afresh.
	std::map<uint32_t, std::string> t = {
	    {0x01, "Esc"},
	    {0x0B, "0"},
	    {0x0C, "-"},
	    {0x0D, "="},
	    {0x0E, "Backspace"},
	    {0x0F, "Tab"},
	    {0x1A, "["},
	    {0x1B, "]"},
	    {0x1C, "Enter"},
	    {0x1D, "Ctrl"},
	    {0x27, ";"},
	    {0x28, "'"},
	    {0x29, "`"},
	    {0x2A, "Shift"},
	    {0x2B, "\\"},
	    {0x33, ","},
	    {0x34, "."},
	    {0x35, "/"},
	    {0x36, "Right Shift"},
	    {0x37, "Num *"},
	    {0x38, "Alt"},
	    {0x39, "Space"},
	    {0x3A, "Caps Lock"},
	    {0x45, "Pause"},
	    {0x46, "Scroll Lock"},
	    {0x47, "Num 7"},
	    {0x48, "Num 8"},
	    {0x49, "Num 9"},
	    {0x4A, "Num -"},
	    {0x4B, "Num 4"},
	    {0x4C, "Num 5"},
	    {0x4D, "Num 6"},
	    {0x4E, "Num +"},
	    {0x4F, "Num 1"},
	    {0x50, "Num 2"},
	    {0x51, "Num 3"},
	    {0x52, "Num 0"},
	    {0x53, "Num Del"},
	    {0x54, "Sys Req"},
	    {0x56, "\\"},
	    {0x57, "F11"},
	    {0x58, "F12"},
	    {0x76, "F24"},
	    {extended | 0x1C, "Num Enter"},
	    {extended | 0x1D, "Right Ctrl"},
	    {extended | 0x35, "Num /"},
	    {extended | 0x37, "Prnt Scrn"},
	    {extended | 0x38, "Right Alt"},
	    {extended | 0x45, "Num Lock"},
	    {extended | 0x47, "Home"},
	    {extended | 0x48, "Up"},
	    {extended | 0x49, "Page Up"},
	    {extended | 0x4B, "Left"},
	    {extended | 0x4D, "Right"},
	    {extended | 0x4F, "End"},
	    {extended | 0x50, "Down"},
	    {extended | 0x51, "Page Down"},
	    {extended | 0x52, "Insert"},
	    {extended | 0x53, "Delete"},
	    {extended | 0x5B, "Left Windows"},
	    {extended | 0x5C, "Right Windows"},
	    {extended | 0x5D, "Application"},
	};
	for (uint32_t d = 1; d <= 9; d++)
		t[0x01 + d] = std::string(1, (char)('0' + d));
	// Letters within a row have consecutive scan codes, so a row needs only its first: S is second
	// in the row from 0x1E and lands on 0x1F. These codes must agree with the letters table in
	// scan_codes.
	const char *rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
	const uint32_t row_start[] = {0x10, 0x1E, 0x2C};
	for (int r = 0; r < 3; r++)
		for (uint32_t i = 0; rows[r][i]; i++)
			t[row_start[r] + i] = std::string(1, rows[r][i]);
	for (uint32_t i = 0; i < 10; i++)
		t[0x3B + i] = "F" + std::to_string(i + 1);
	for (uint32_t i = 0; i < 11; i++)
		t[0x64 + i] = "F" + std::to_string(i + 13);
	return t;
}

// The mutex covers every other member. The names stay empty until lock_state fills them, so each
// query or change of this state has to enter through that function.
struct state {
	std::mutex mutex;
	std::bitset<256> held;
	std::map<uint32_t, std::string> names;
	bool announced = false;
};

/* Never destroyed: the core's hotkey thread asks for key states until the core shuts
 * down, which a program that exits without shutting it down never does. */
state &get_state()
{
	static state *s = new state;
	return *s;
}

// Returns the held lock, which the caller must keep in a named variable: a discarded result would
// unlock at once. The defaults are filled in before the first caller proceeds, so they cannot
// overwrite a name set by a test.
std::unique_lock<std::mutex> lock_state(state &s)
{
	std::unique_lock<std::mutex> lock(s.mutex);
	if (!s.announced) {
		s.announced = true;
		s.names = default_names();
		blog(LOG_INFO, "keyboard: stand-in answers for key state and key name queries "
			       "(US English layout, no real input; see deps/keyboard)");
	}
	return lock;
}

} // namespace

int16_t win_keyboard_get_async_key_state(int vk)
{
	state &s = get_state();
	auto lock = lock_state(s);
	// The range is checked before the bitset is indexed, since operator[] does no check. A held
	// key sets only the top bit, which makes the 16-bit result negative.
	return vk >= 0 && vk < 256 && s.held[vk] ? (int16_t)0x8000 : 0;
}

uint32_t win_keyboard_map_virtual_key(uint32_t code, uint32_t map_type)
{
	// Only the translation from virtual key to scan code is answered. Other map types give 0, the
	// same as an unknown key.
	if (map_type != WIN_KEYBOARD_MAPVK_VK_TO_VSC)
		return 0;
	auto it = scan_codes().find(code);
	return it == scan_codes().end() ? 0 : it->second;
}

int win_keyboard_get_key_name_text(int32_t lparam, wchar_t *buf, int size)
{
	if (!buf || size <= 0)
		return 0;
	// Emptied before the lookup, so a key without a name leaves a valid empty string beside the 0
	// result.
	buf[0] = 0;

	// The scan code sits in bits 16 to 23, as in a key message: 0x001C0000 yields 0x1C, and the
	// extended flag turns that into 0x11C.
	uint32_t key = ((uint32_t)lparam >> 16) & 0xFF;
	if (lparam & WIN_KEYBOARD_EXTENDED_KEY)
		key |= extended;

	state &s = get_state();
	auto lock = lock_state(s);
	auto it = s.names.find(key);
	if (it == s.names.end())
		return 0;

	/* Like the system call, a name longer than the buffer is cut, not refused. */
	wchar_t *name = nullptr;
	size_t len = os_utf8_to_wcs_ptr(it->second.c_str(), it->second.size(), &name);
	// Leaves room for the terminator: with size 4, "Enter" becomes "Ent" and the result is 3, as
	// the terminator is not counted.
	if (len > (size_t)size - 1)
		len = (size_t)size - 1;
	for (size_t i = 0; i < len; i++)
		buf[i] = name[i];
	buf[len] = 0;
	bfree(name);
	return (int)len;
}

void win_keyboard_set_key_down(int vk, bool down)
{
	// Keys outside the table are ignored here and read as up in the query.
	if (vk < 0 || vk >= 256)
		return;
	state &s = get_state();
	auto lock = lock_state(s);
	s.held[vk] = down;
}

// The scan value must carry the extended bit itself, for example 0x11C for Num Enter. A null name
// removes the entry, after which the name query returns 0 for that key.
void win_keyboard_set_key_name(uint32_t scan, const char *name)
{
	state &s = get_state();
	auto lock = lock_state(s);
	if (name)
		s.names[scan] = name;
	else
		s.names.erase(scan);
}

// Releases all keys and brings back the default names, including erased ones. The announced flag
// stays set, so the log line is not repeated.
void win_keyboard_reset(void)
{
	state &s = get_state();
	auto lock = lock_state(s);
	s.held.reset();
	s.names = default_names();
}
