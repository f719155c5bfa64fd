// The key code table: its completeness, names to codes and back with and without a
// started core, virtual keys both ways, and the live key state.
#include "key-test-util.h"

#include <set>

namespace
{

// Codes are written as numbers, not enumerators, so an entry added or removed in the middle of the
// list shifts the later ones and fails here.
struct NamedCode {
	int code;
	const char *name;
};

/* Spot checks along the whole table, one or two per block of twenty. */
const NamedCode spot_names[] = {
    {0, "ZUB_KEY_NONE"},
    {2, "ZUB_KEY_ENTER"},
    {21, "ZUB_KEY_SHIFT"},
    {23, "ZUB_KEY_META"},
    {29, "ZUB_KEY_F1"},
    {40, "ZUB_KEY_F12"},
    {63, "ZUB_KEY_F35"},
    {70, "ZUB_KEY_SPACE"},
    {86, "ZUB_KEY_0"},
    {95, "ZUB_KEY_9"},
    {103, "ZUB_KEY_NUM0"},
    {121, "ZUB_KEY_A"},
    {144, "ZUB_KEY_X"},
    {146, "ZUB_KEY_Z"},
    {157, "ZUB_KEY_NOBREAKSPACE"},
    {222, "ZUB_KEY_YDIAERESIS"},
    {255, "ZUB_KEY_HANGUL_SPECIAL"},
    {275, "ZUB_KEY_BACK"},
    {319, "ZUB_KEY_MONBRIGHTNESSUP"},
    {380, "ZUB_KEY_TASKPANE"},
    {432, "ZUB_KEY_CANCEL"},
    {433, "ZUB_KEY_MOUSE1"},
    {461, "ZUB_KEY_MOUSE29"},
    {462, "ZUB_KEY_BACKSLASH_RT102"},
    {468, "ZUB_KEY_PROPS"},
    {469, "ZUB_KEY_VK_CANCEL"},
    {470, "ZUB_KEY_0x07"},
    {485, "ZUB_KEY_0x30"},
    {528, "ZUB_KEY_VK_LWIN"},
    {532, "ZUB_KEY_VK_SLEEP"},
    {554, "ZUB_KEY_VK_LSHIFT"},
    {580, "ZUB_KEY_0xC1"},
    {606, "ZUB_KEY_VK_OEM_8"},
    {627, "ZUB_KEY_VK_ATTN"},
    {635, "ZUB_KEY_VK_OEM_CLEAR"},
};

// Code 0 stands both for an unknown name and for "ZUB_KEY_NONE", because a lookup gives the same
// answer for the two.
struct LookupCase {
	const char *name;
	int code;
};

// The rows sit close to real names: wrong case, a bare prefix, one character too many, a trailing
// space. "ZUB_KEY_F1" is 29 and "ZUB_KEY_F12" is 40, but "ZUB_KEY_F123" is nothing. The same rows
// run with and without a core, which holds both ways of looking up to the same answers.
const LookupCase lookups[] = {
    {"ZUB_KEY_A", 121},       {"zub_key_a", 0},        {"ZUB_KEY_a", 0},
    {"ZUB_KEY_", 0},          {"ZUB_KEY", 0},          {"", 0},
    {"ZUB_KEY_F1", 29},       {"ZUB_KEY_F12", 40},     {"ZUB_KEY_F123", 0},
    {"ZUB_KEY_F1 ", 0},       {"ZUB_KEY_FF", 0},       {"ZUB_KEY_MOUSE2", 434},
    {"ZUB_KEY_MOUSE29", 461}, {"ZUB_KEY_MOUSE30", 0},  {"ZUB_KEY_NUM", 0},
    {"ZUB_KEY_NUMLOCK", 27},  {"ZUB_KEY_NUMLOCKX", 0}, {"ZUB_KEY_0", 86},
    {"ZUB_KEY_0x0A", 471},    {"ZUB_KEY_0X0A", 0},     {"ZUB_KEY_VK_OEM_CLEAR", 635},
    {"ZUB_KEY_NONE", 0},      {"ZUB_KEY_X", 144},      {"ZUB_KEY_XF86", 0},
};

// A virtual key of 0 means that the code has none.
struct CodeVirtualKey {
	int code;
	int vk;
};

/* Virtual keys of spot codes, including runs' first and last entries. */
const CodeVirtualKey spot_virtual_keys[] = {
    {ZUB_KEY_NONE, 0},
    {ZUB_KEY_RETURN, 0x0D},
    {ZUB_KEY_ENTER, 0},
    {ZUB_KEY_BACKTAB, 0xF5},
    {ZUB_KEY_DELETE, 0x2E},
    {ZUB_KEY_SYSREQ, 0},
    {ZUB_KEY_DOWN, 0x28},
    {ZUB_KEY_PAGEDOWN, 0x22},
    {ZUB_KEY_CONTROL, 0x11},
    {ZUB_KEY_META, 0x5B},
    {ZUB_KEY_ALT, 0x12},
    {ZUB_KEY_ALTGR, 0},
    {ZUB_KEY_SCROLLLOCK, 0x91},
    {ZUB_KEY_F24, 0x87},
    {ZUB_KEY_F25, 0},
    {ZUB_KEY_APOSTROPHE, 0xDE},
    {ZUB_KEY_SLASH, 0xBF},
    {ZUB_KEY_NUMEQUAL, 0},
    {ZUB_KEY_NUMPLUS, 0x6B},
    {ZUB_KEY_NUMCOMMA, 0},
    {ZUB_KEY_NUMSLASH, 0x6F},
    {ZUB_KEY_NUM9, 0x69},
    {ZUB_KEY_SEMICOLON, 0xBA},
    {ZUB_KEY_BRACKETRIGHT, 0xDD},
    {ZUB_KEY_ASCIITILDE, 0xC0},
    {ZUB_KEY_HENKAN, 0x1C},
    {ZUB_KEY_HANGUL, 0x15},
    {ZUB_KEY_MOUSE2, 0x02},
    {ZUB_KEY_MOUSE5, 0x06},
    {ZUB_KEY_MOUSE6, 0},
    {ZUB_KEY_BACKSLASH_RT102, 0xE2},
    {ZUB_KEY_VK_FINAL, 0x18},
    {ZUB_KEY_VK_HELP, 0x2F},
    {ZUB_KEY_VK_LWIN, 0x5B},
    {ZUB_KEY_VK_SLEEP, 0x5F},
    {ZUB_KEY_VK_SEPARATOR, 0x6C},
    {ZUB_KEY_VK_OEM_FJ_JISHO, 0x92},
    {ZUB_KEY_VK_RMENU, 0xA5},
    {ZUB_KEY_0xB9, 0xB9},
    {ZUB_KEY_VK_OEM_AX, 0xE1},
    {ZUB_KEY_VK_OEM_ENLW, 0xF4},
    {ZUB_KEY_VK_OEM_CLEAR, 0xFE},
};

} // namespace

TEST(KeyTable, HasEveryCodeOnceUnderItsName)
{
	ASSERT_EQ(ZUB_KEY_LAST_VALUE, 636);
	std::set<std::string> names;
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++) {
		std::string name = zub_key_to_name((zub_key_t)code);
		// rfind from position 0 is a starts-with test. The prefix has 8 characters, so a longer
		// name has something after it.
		EXPECT_EQ(name.rfind("ZUB_KEY_", 0), 0u) << code;
		EXPECT_GT(name.size(), 8u) << code;
		names.insert(name);
	}
	// A set drops repeats, so 636 entries after 636 codes means that no two codes share a name.
	EXPECT_EQ(names.size(), 636u);

	for (const NamedCode &c : spot_names)
		EXPECT_STREQ(zub_key_to_name((zub_key_t)c.code), c.name) << c.code;
	EXPECT_EQ(ZUB_KEY_A, 121);
	EXPECT_EQ(ZUB_KEY_VK_LWIN, 528);
	EXPECT_EQ(ZUB_KEY_VK_OEM_CLEAR, 635);
}

/* The list read by a macro of the test's own: every entry, the one spelt like the list's
 * parameter included, gives its enumerator, its code and its name, both ways. */
TEST(KeyTable, EveryListEntryNamesItsOwnCode)
{
	struct ListRow {
		int code;
		const char *name;
	};
// Pasting and quoting the same suffix ties enumerator to text: F1 gives {ZUB_KEY_F1,
// "ZUB_KEY_F1"}. The comma belongs to the row, so the entries follow one another as array
// elements.
#define KEY_ROW(suffix) {ZUB_KEY_##suffix, "ZUB_KEY_" #suffix},
	const ListRow rows[] = {ZUB_KEY_LIST(KEY_ROW)};
#undef KEY_ROW
	// Must hold before the loop, which indexes the rows by code.
	ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 636u);
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++) {
		EXPECT_EQ(rows[code].code, code) << rows[code].name;
		EXPECT_STREQ(zub_key_to_name((zub_key_t)code), rows[code].name) << code;
		EXPECT_EQ(zub_key_from_name(rows[code].name), code) << rows[code].name;
	}
	EXPECT_EQ(ZUB_KEY_X, 144);
}

TEST(KeyTable, UnknownCodesAreLoggedAndHaveNoName)
{
	// The recorder has to exist before the two calls that log. 636 is the first code past the
	// table, and -1 must be logged as a signed number.
	LogRecorder rec;
	EXPECT_STREQ(zub_key_to_name(ZUB_KEY_LAST_VALUE), "");
	EXPECT_STREQ(zub_key_to_name((zub_key_t)-1), "");
	EXPECT_EQ(rec.count_containing("zub-hotkey: queried unknown key with code 636", LOG_ERROR),
		  1u);
	EXPECT_EQ(rec.count_containing("zub-hotkey: queried unknown key with code -1", LOG_ERROR),
		  1u);
}

TEST(KeyTable, NamesGiveCodesWithoutACore)
{
	// With a key state active the lookups could go through its name map, and this test would no
	// longer cover the path without one.
	ASSERT_EQ(zub_key_state_active(), nullptr);
	for (const LookupCase &c : lookups)
		EXPECT_EQ(zub_key_from_name(c.name), c.code) << c.name;
	EXPECT_EQ(zub_key_from_name(nullptr), ZUB_KEY_NONE);
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++)
		EXPECT_EQ(zub_key_from_name(zub_key_to_name((zub_key_t)code)), code);
}

TEST_F(KeyStateTest, NamesGiveTheSameCodesThroughTheNameMap)
{
	for (const LookupCase &c : lookups)
		EXPECT_EQ(zub_key_from_name(c.name), c.code) << c.name;
	// The map is made on demand, so the pointer is checked only after the lookups above.
	EXPECT_NE(keys.name_map, nullptr) << "the first lookup builds the map";
	EXPECT_EQ(zub_key_from_name(nullptr), ZUB_KEY_NONE);
	for (int code = 0; code < ZUB_KEY_LAST_VALUE; code++)
		EXPECT_EQ(zub_key_from_name(zub_key_to_name((zub_key_t)code)), code);
}

TEST_F(KeyStateTest, NameMapIsBuiltAgainAfterARestart)
{
	EXPECT_EQ(zub_key_from_name("ZUB_KEY_F12"), ZUB_KEY_F12);
	zub_key_state_free(&keys);
	EXPECT_EQ(zub_key_state_active(), nullptr);
	// Starting again also gives the fixture's TearDown a live state to free.
	ASSERT_TRUE(zub_key_state_init(&keys));
	// Freeing must not leave the old map's pointer behind, or the next lookup would read released
	// memory. The map stays null until a name is asked for.
	EXPECT_EQ(keys.name_map, nullptr);
	EXPECT_EQ(zub_key_from_name("ZUB_KEY_F12"), ZUB_KEY_F12);
	EXPECT_NE(keys.name_map, nullptr);
}

TEST_F(KeyStateTest, VirtualKeysOfCodes)
{
	for (const CodeVirtualKey &c : spot_virtual_keys)
		EXPECT_EQ(zub_key_to_virtual_key((zub_key_t)c.code), c.vk)
		    << zub_key_to_name((zub_key_t)c.code);
}

TEST_F(KeyStateTest, VirtualKeysMatchTheNamesOfRawCodes)
{
	/* Codes named after their virtual key ("ZUB_KEY_0x88") carry exactly that key. */
	size_t checked = 0;
	// Codes from ZUB_KEY_VK_CANCEL (469) on are the raw ones; those with a hexadecimal name carry
	// their own expected value.
	for (int code = ZUB_KEY_VK_CANCEL; code < ZUB_KEY_LAST_VALUE; code++) {
		std::string name = zub_key_to_name((zub_key_t)code);
		if (name.rfind("ZUB_KEY_0x", 0) != 0)
			continue;
		// The first 10 characters are "ZUB_KEY_0x". For "ZUB_KEY_0xC1" the rest, "C1", is read in
		// base 16 as 193.
		int vk = std::stoi(name.substr(10), nullptr, 16);
		EXPECT_EQ(zub_key_to_virtual_key((zub_key_t)code), vk) << name;
		checked++;
	}
	// Without the count, a change in the naming that made the loop skip every code would still
	// pass.
	EXPECT_EQ(checked, 98u);
}

TEST_F(KeyStateTest, VirtualKeysGiveTheLowestCode)
{
	// Several codes may share a virtual key: 0x41 belongs to ZUB_KEY_A (121) and to ZUB_KEY_0x41.
	// The way back has to choose one, and the lower code wins.
	EXPECT_EQ(zub_key_from_virtual_key(0x30), ZUB_KEY_0);
	EXPECT_EQ(zub_key_from_virtual_key(0x41), ZUB_KEY_A);
	EXPECT_EQ(zub_key_from_virtual_key(0x5B), ZUB_KEY_VK_LWIN);
	EXPECT_EQ(zub_key_from_virtual_key(0x01), ZUB_KEY_MOUSE1);
	EXPECT_EQ(zub_key_from_virtual_key(0), ZUB_KEY_NONE);
	EXPECT_EQ(zub_key_from_virtual_key(0xFF), ZUB_KEY_NONE);
	EXPECT_EQ(zub_key_from_virtual_key(0x1234), ZUB_KEY_NONE);

	for (int code = 1; code < ZUB_KEY_LAST_VALUE; code++) {
		int vk = zub_key_to_virtual_key((zub_key_t)code);
		// ZUB_KEY_META (23) is the exception to the lowest-code rule. It has virtual key 0x5B, but
		// 0x5B leads back to ZUB_KEY_VK_LWIN (528), so the comparison below would fail for it.
		// Codes without a virtual key have no way back.
		if (!vk || code == ZUB_KEY_META)
			continue;
		zub_key_t back = zub_key_from_virtual_key(vk);
		EXPECT_LE((int)back, code) << zub_key_to_name((zub_key_t)code);
		// A low code alone proves little; it must also carry the same virtual key as the code the
		// loop started from.
		EXPECT_EQ(zub_key_to_virtual_key(back), vk);
	}
}

TEST(KeyTable, VirtualKeysNeedAStartedCore)
{
	ASSERT_EQ(zub_key_state_active(), nullptr);
	// The key is held so that the false below comes from the missing core and not from a released
	// key.
	win_keyboard_set_key_down(0x41, true);
	EXPECT_EQ(zub_key_to_virtual_key(ZUB_KEY_A), 0);
	EXPECT_EQ(zub_key_to_virtual_key(ZUB_KEY_META), 0);
	EXPECT_EQ(zub_key_from_virtual_key(0x41), ZUB_KEY_NONE);
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_A));
	// No fixture resets the keyboard for a plain TEST, and a key left down would be seen by later
	// tests.
	win_keyboard_reset();
}

TEST_F(KeyStateTest, UnknownCodesHaveNoVirtualKey)
{
	EXPECT_EQ(zub_key_to_virtual_key(ZUB_KEY_LAST_VALUE), 0);
	EXPECT_EQ(zub_key_to_virtual_key((zub_key_t)-5), 0);
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_LAST_VALUE));
	EXPECT_FALSE(zub_key_is_down((zub_key_t)-5));
}

TEST_F(KeyStateTest, KeyIsDownByItsVirtualKey)
{
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_A));
	win_keyboard_set_key_down(0x41, true);
	EXPECT_TRUE(zub_key_is_down(ZUB_KEY_A));
	// Both codes map to 0x41, so holding that one virtual key puts both down.
	EXPECT_TRUE(zub_key_is_down(ZUB_KEY_0x41)) << "codes sharing a virtual key";
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_B));
	win_keyboard_set_key_down(0x41, false);
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_A));

	/* Keys without a virtual key never count as down, whatever is held. */
	for (int vk = 0; vk < 256; vk++)
		win_keyboard_set_key_down(vk, true);
	// The loop also holds virtual key 0, which is what a code without a virtual key maps to.
	// Asking the keyboard about 0 would therefore give true, so such codes have to be answered
	// before it is asked.
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_ENTER));
	EXPECT_FALSE(zub_key_is_down(ZUB_KEY_NONE));
	// Shows that the loop really held the keys, so the two results above are not false for want of
	// a pressed key.
	EXPECT_TRUE(zub_key_is_down(ZUB_KEY_VK_OEM_CLEAR));
}

TEST_F(KeyStateTest, WindowsKeyIsDownWhenEitherIs)
{
	struct {
		bool left, right, down;
	} cases[] = {
	    {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
	// Both keys are set in every round, so nothing carries over from the row before. ZUB_KEY_META
	// maps to 0x5B alone, so the row with only the right key down fails if just the mapped key is
	// read.
	for (const auto &c : cases) {
		win_keyboard_set_key_down(0x5B, c.left);
		win_keyboard_set_key_down(0x5C, c.right);
		EXPECT_EQ(zub_key_is_down(ZUB_KEY_META), c.down) << c.left << c.right;
	}
	// The last row leaves both keys down. The right key, 0x5C, also has a code of its own.
	EXPECT_TRUE(zub_key_is_down(ZUB_KEY_VK_RWIN));
}
