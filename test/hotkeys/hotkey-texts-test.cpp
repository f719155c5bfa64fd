// The hotkey state a started core owns: its key state, the key texts installed from the
// host's translations record, and the action texts of audio and scene item hotkeys.
#include "hotkey-test-util.h"

#include <stddef.h>

namespace
{

// Reads the core's table directly, indexed by key, and gives "(null)" for a key without a text.
std::string Text(zub_key_t key)
{
	const char *text = zub->hotkeys.keys.translations[key];
	return text ? text : "(null)";
}

} // namespace

TEST_F(HotkeyTest, StartUpMakesTheKeyStateAndTheNameMapComesWithTheFirstName)
{
	EXPECT_NE(zub->hotkeys.keys.virtual_keys, nullptr);
	EXPECT_EQ(zub->hotkeys.keys.name_map, nullptr);

	zub_hotkey_id id = Register("h");
	// Turning the saved name "ZUB_KEY_F12" back into a key is what needs the name map, so loading
	// this array brings it into being.
	zub_data_t *wrapper = zub_data_create_from_json(R"({"a": [{"key": "ZUB_KEY_F12"}]})");
	zub_data_array_t *saved = zub_data_get_array(wrapper, "a");
	zub_hotkey_load(id, saved);
	zub_data_array_release(saved);
	zub_data_release(wrapper);

	EXPECT_NE(zub->hotkeys.keys.name_map, nullptr);
	/* Shutdown frees both; the fixture checks that nothing is left. */
}

TEST_F(HotkeyTest, TranslationsSetKeyTextsAndNumberedPatterns)
{
	// Starts with all entries null, so just the texts set below can have an effect.
	zub_hotkeys_translations t = {};
	t.insert = "Einfg";
	t.pause = "Pausa";
	t.left = "never used";
	t.meta = "Win";
	// The outer spaces are dropped and "%1" becomes the digit, giving "Num 0" to "Num 9".
	t.numpad_num = "  Num %1 ";
	t.numpad_divide = "Num /";
	t.keypad_num = "never used";
	// A pattern without "%1" gets a space and the number added at its end: "Button 1".
	t.mouse_num = "Button";
	t.escape = "Esc";
	zub_hotkeys_set_translations_s(&t, sizeof(t));

	// ZUB_KEY_LEFT stays without a text although the record has one for it; ZUB_KEY_DELETE has
	// none because its entry was null.
	struct Case {
		zub_key_t key;
		const char *text;
	} cases[] = {
	    {ZUB_KEY_INSERT, "Einfg"},
	    {ZUB_KEY_PAUSE, "Pausa"},
	    {ZUB_KEY_META, "Win"},
	    {ZUB_KEY_NUM0, "Num 0"},
	    {ZUB_KEY_NUM9, "Num 9"},
	    {ZUB_KEY_NUMSLASH, "Num /"},
	    {ZUB_KEY_MOUSE1, "Button 1"},
	    {ZUB_KEY_MOUSE29, "Button 29"},
	    {ZUB_KEY_ESCAPE, "Esc"},
	    {ZUB_KEY_LEFT, "(null)"},
	    {ZUB_KEY_DELETE, "(null)"},
	    {ZUB_KEY_NUMEQUAL, "(null)"},
	    {ZUB_KEY_BACKSLASH_RT102, "(null)"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(Text(c.key), c.text) << zub_key_to_name(c.key);

	/* Null entries keep the earlier texts; every "%1" of a pattern is replaced. */
	zub_hotkeys_translations again = {};
	again.mouse_num = "M%1 (%1)";
	zub_hotkeys_set_translations_s(&again, sizeof(again));
	EXPECT_EQ(Text(ZUB_KEY_INSERT), "Einfg");
	EXPECT_EQ(Text(ZUB_KEY_MOUSE12), "M12 (12)");
	// A null record must be ignored even when the size given with it is not zero.
	zub_hotkeys_set_translations_s(nullptr, sizeof(again));
}

TEST_F(HotkeyTest, AShorterTranslationsRecordIsReadOnlyAsFarAsItGoes)
{
	zub_hotkeys_translations t = {};
	t.insert = "Ins";
	t.space = "Space bar";
	t.numpad_num = "Pad %1";
	t.escape = "Esc";
	// The size ends the record just before numpad_num. That entry and escape are filled in memory
	// but lie past the end, so their keys must stay without texts.
	zub_hotkeys_set_translations_s(&t, offsetof(zub_hotkeys_translations, numpad_num));

	EXPECT_EQ(Text(ZUB_KEY_INSERT), "Ins");
	EXPECT_EQ(Text(ZUB_KEY_SPACE), "Space bar");
	EXPECT_EQ(Text(ZUB_KEY_NUM1), "(null)");
	EXPECT_EQ(Text(ZUB_KEY_ESCAPE), "(null)");
}

TEST_F(HotkeyTest, ActionTextsHaveDefaultsAndAreReplacedByCopies)
{
	// Reads the six texts afresh at each call, so the same function serves before and after the
	// change.
	auto texts = [] {
		std::vector<std::string> all;
		for (const char *text : {zub->hotkeys.mute, zub->hotkeys.unmute,
					 zub->hotkeys.push_to_mute, zub->hotkeys.push_to_talk,
					 zub->hotkeys.sceneitem_show, zub->hotkeys.sceneitem_hide})
			all.push_back(text ? text : "(null)");
		return all;
	};
	EXPECT_THAT(texts(), ::testing::ElementsAre("Mute", "Unmute", "Push-to-mute",
						    "Push-to-talk", "Show '%1'", "Hide '%1'"));

	std::string mute = "Stumm";
	// Null clears an action text instead of keeping the default, unlike the null entries of the
	// key translations.
	zub_hotkeys_set_audio_hotkeys_translations(mute.c_str(), "Laut", nullptr, "Sprechen");
	zub_hotkeys_set_sceneitem_hotkeys_translations(nullptr, "'%1' ausblenden");
	// Changes the caller's string; "Stumm" must still be there, which a kept pointer would not
	// give.
	mute = "changed afterwards";
	EXPECT_THAT(texts(), ::testing::ElementsAre("Stumm", "Laut", "(null)", "Sprechen", "(null)",
						    "'%1' ausblenden"));
}
