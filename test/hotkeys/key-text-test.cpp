// Display texts of keys and key combinations on the stand-in's US English layout.
#include "key-test-util.h"

namespace
{

struct TextCase {
	zub_key_t key;
	const char *text;
};

// The texts come from different places: the layout's names (A), fixed texts that need no core
// (F13, Mouse 1, Windows), and the saved name when neither gives one. The extended keys share a
// scan code with another key and differ from it only by the extended flag, so losing that flag
// gives the neighbour's text.
const TextCase key_texts[] = {
    {ZUB_KEY_A, "A"},
    {ZUB_KEY_CONTROL, "Ctrl"},
    {ZUB_KEY_SHIFT, "Shift"},
    {ZUB_KEY_ALT, "Alt"},
    {ZUB_KEY_1, "1"},
    {ZUB_KEY_F1, "F1"},
    {ZUB_KEY_F12, "F12"},
    {ZUB_KEY_F13, "F13"},
    {ZUB_KEY_F24, "F24"},
    {ZUB_KEY_SPACE, "Space"},
    {ZUB_KEY_SEMICOLON, ";"},
    {ZUB_KEY_NUM7, "Num 7"},
    {ZUB_KEY_HOME, "Home"},        /* extended: not "Num 7" */
    {ZUB_KEY_PAGEUP, "Page Up"},   /* extended: not "Num 9" */
    {ZUB_KEY_DELETE, "Delete"},    /* extended: not "Num Del" */
    {ZUB_KEY_NUMLOCK, "Num Lock"}, /* extended: not "Pause" */
    {ZUB_KEY_PAUSE, "Pause"},
    {ZUB_KEY_META, "Windows"},
    {ZUB_KEY_MOUSE1, "Mouse 1"},
    {ZUB_KEY_MOUSE3, "Mouse 3"},
    {ZUB_KEY_MOUSE29, "Mouse 29"},
    /* No virtual key, or no scan code: the saved name. */
    {ZUB_KEY_ENTER, "ZUB_KEY_ENTER"},
    {ZUB_KEY_F25, "ZUB_KEY_F25"},
    {ZUB_KEY_BACKTAB, "ZUB_KEY_BACKTAB"},
    /* Raw virtual-key codes never use the layout's names. */
    {ZUB_KEY_VK_LWIN, "ZUB_KEY_VK_LWIN"},
    {ZUB_KEY_0x41, "ZUB_KEY_0x41"},
    {ZUB_KEY_VK_LSHIFT, "ZUB_KEY_VK_LSHIFT"},
};

} // namespace

TEST_F(KeyStateTest, KeyTexts)
{
	for (const TextCase &c : key_texts)
		EXPECT_EQ(KeyText(c.key), c.text) << zub_key_to_name(c.key);
}

TEST_F(KeyStateTest, FixedTextsDoNotAskTheLayout)
{
	// 0x64 is the scan code of F13. The layout now has a name for it, so getting "F13" back shows
	// that the fixed text comes first.
	win_keyboard_set_key_name(0x64, "Layout F13");
	EXPECT_EQ(KeyText(ZUB_KEY_F13), "F13");
	/* Without its layout name a key falls back to its saved name. */
	win_keyboard_set_key_name(0x1E, nullptr);
	// 0x1E is the scan code of A; a null name takes its text out of the layout.
	EXPECT_EQ(KeyText(ZUB_KEY_A), "ZUB_KEY_A");
	/* Names come through as UTF-8. */
	win_keyboard_set_key_name(0x1E, "Ä");
	EXPECT_EQ(KeyText(ZUB_KEY_A), "Ä");
	/* A name longer than the query's buffer is cut, not dropped. */
	win_keyboard_set_key_name(0x1E, std::string(300, 'k').c_str());
	EXPECT_EQ(KeyText(ZUB_KEY_A), std::string(127, 'k'));
}

TEST_F(KeyStateTest, TranslationsReplaceMousePauseAndWindowsTexts)
{
	zub_key_state_set_translation(&keys, ZUB_KEY_MOUSE3, "Maustaste 3");
	zub_key_state_set_translation(&keys, ZUB_KEY_PAUSE, "Pausa");
	zub_key_state_set_translation(&keys, ZUB_KEY_META, "Win");
	zub_key_state_set_translation(&keys, ZUB_KEY_A, "not used for layout keys");
	// This code is one past the last key and must be dropped without touching another key's text.
	zub_key_state_set_translation(&keys, ZUB_KEY_LAST_VALUE, "ignored");
	EXPECT_EQ(KeyText(ZUB_KEY_MOUSE3), "Maustaste 3");
	// A translation belongs to one key, so the neighbouring mouse button keeps its default.
	EXPECT_EQ(KeyText(ZUB_KEY_MOUSE4), "Mouse 4");
	EXPECT_EQ(KeyText(ZUB_KEY_PAUSE), "Pausa");
	EXPECT_EQ(KeyText(ZUB_KEY_META), "Win");
	EXPECT_EQ(KeyText(ZUB_KEY_A), "A");
	// The command modifier takes its text from ZUB_KEY_META, so translating that key changes
	// combinations too.
	EXPECT_EQ(CombinationText(ZUB_KEY_MODIFIER_COMMAND, ZUB_KEY_PAUSE), "Win + Pausa");

	// Null removes the translation, and the default text comes back.
	zub_key_state_set_translation(&keys, ZUB_KEY_PAUSE, nullptr);
	EXPECT_EQ(KeyText(ZUB_KEY_PAUSE), "Pause");
}

TEST_F(KeyStateTest, KeyTextReplacesTheStringExceptForNoKey)
{
	struct dstr text = {0};
	// Starting from some text makes a string left alone differ from one that was emptied.
	dstr_copy(&text, "old text");
	zub_key_to_str(ZUB_KEY_NONE, &text);
	EXPECT_STREQ(text.array, "old text");
	zub_key_to_str(ZUB_KEY_LAST_VALUE, &text);
	EXPECT_STREQ(text.array, "old text");
	// A known key overwrites the string, whatever its old length: "old text" becomes "B" and then
	// "F20", with nothing appended.
	zub_key_to_str(ZUB_KEY_B, &text);
	EXPECT_STREQ(text.array, "B");
	zub_key_to_str(ZUB_KEY_F20, &text);
	EXPECT_STREQ(text.array, "F20");
	dstr_free(&text);
	// There is no result to compare; the call only has to return.
	zub_key_to_str(ZUB_KEY_B, nullptr);
}

TEST_F(KeyStateTest, CombinationTexts)
{
	const uint32_t ctrl = ZUB_KEY_MODIFIER_CONTROL, shift = ZUB_KEY_MODIFIER_SHIFT,
		       alt = ZUB_KEY_MODIFIER_ALT, cmd = ZUB_KEY_MODIFIER_COMMAND;
	// The order of the text is fixed as Ctrl, Windows, Alt, Shift and then the key, however the
	// bits are combined. " + " stands only between parts, so modifiers without a key leave none at
	// the end. Bits that are not modifiers add nothing.
	struct {
		uint32_t modifiers;
		zub_key_t key;
		const char *text;
	} cases[] = {
	    {ctrl | shift, ZUB_KEY_A, "Ctrl + Shift + A"},
	    {shift | alt | cmd | ctrl, ZUB_KEY_F1, "Ctrl + Windows + Alt + Shift + F1"},
	    {alt | shift, ZUB_KEY_NONE, "Alt + Shift"},
	    {ctrl, ZUB_KEY_NONE, "Ctrl"},
	    {0, ZUB_KEY_HOME, "Home"},
	    {0, ZUB_KEY_NONE, ""},
	    {0x1 | 0x10, ZUB_KEY_NONE, ""}, /* not modifier bits */
	    {ctrl, ZUB_KEY_VK_OEM_CLEAR, "Ctrl + ZUB_KEY_VK_OEM_CLEAR"},
	    {cmd, ZUB_KEY_MOUSE5, "Windows + Mouse 5"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(CombinationText(c.modifiers, c.key), c.text) << c.text;
}

TEST_F(KeyStateTest, CombinationTextIsAppended)
{
	struct dstr text = {0};
	// Unlike zub_key_to_str, which replaces the string, the combination is added after what is
	// already there.
	dstr_copy(&text, "Start: ");
	zub_key_combination_to_str({ZUB_KEY_MODIFIER_CONTROL, ZUB_KEY_S}, &text);
	EXPECT_STREQ(text.array, "Start: Ctrl + S");
	// An empty combination adds neither text nor a separator.
	zub_key_combination_to_str({0, ZUB_KEY_NONE}, &text);
	EXPECT_STREQ(text.array, "Start: Ctrl + S");
	dstr_free(&text);
	zub_key_combination_to_str({ZUB_KEY_MODIFIER_CONTROL, ZUB_KEY_S}, nullptr);
}

TEST(KeyTexts, WithoutACoreOnlyFixedTextsAndNames)
{
	ASSERT_EQ(zub_key_state_active(), nullptr);
	EXPECT_EQ(KeyText(ZUB_KEY_F13), "F13");
	EXPECT_EQ(KeyText(ZUB_KEY_MOUSE2), "Mouse 2");
	EXPECT_EQ(KeyText(ZUB_KEY_META), "Windows");
	// The layout is reached through the key's virtual key, which is 0 without a core, so the saved
	// name is used. The Shift modifier below falls back in the same way, while F14 keeps its fixed
	// text.
	EXPECT_EQ(KeyText(ZUB_KEY_A), "ZUB_KEY_A");
	EXPECT_EQ(CombinationText(ZUB_KEY_MODIFIER_SHIFT, ZUB_KEY_F14), "ZUB_KEY_SHIFT + F14");
}
