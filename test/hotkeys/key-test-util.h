/* Helpers of the key tests: a fixture with a started key state (as core start-up makes
 * it) and a released keyboard, which fails a test that leaves counted blocks behind. */
#pragma once

#include "data/data-test-util.h"
#include "keyboard.h"
#include "zub-hotkey.h"
#include "zub-key-internal.h"
#include "util/dstr.h"

#include <string>

class KeyStateTest : public DataTest
{
      protected:
	void SetUp() override
	{
		DataTest::SetUp();
		win_keyboard_reset();
		ASSERT_TRUE(zub_key_state_init(&keys));
	}
	void TearDown() override
	{
		zub_key_state_free(&keys);
		win_keyboard_reset();
		DataTest::TearDown();
	}
	zub_key_state keys;
};

/* The display text of a key as a string. */
inline std::string KeyText(zub_key_t key)
{
	struct dstr text = {0};
	zub_key_to_str(key, &text);
	std::string out = text.array ? text.array : "";
	dstr_free(&text);
	return out;
}

inline std::string CombinationText(uint32_t modifiers, zub_key_t key)
{
	struct dstr text = {0};
	zub_key_combination_to_str({modifiers, key}, &text);
	std::string out = text.array ? text.array : "";
	dstr_free(&text);
	return out;
}
