// The three value layers: precedence, exact bytes across layout changes, type rules.
#include "data-test-util.h"

#include <array>
#include <optional>
#include <random>

// Sets, unsets and reads values through the user, default and autoselect layers of an item, by
// name on the object and through item handles. A plain read takes the first layer that holds a
// value, in the order user, default, autoselect; a layer's own getter reads that layer alone. The
// layers of one item share a type, so a setter of another type either drops what the others hold
// or, for defaults, does nothing. Each test builds its own tree and must give back every reference
// it takes, because the fixture compares the count of live blocks before and after.
TEST_F(DataTest, UserFallsBackToDefaultThenAutoselect)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_default_int(data, "n", 5);
	EXPECT_EQ(zub_data_get_int(data, "n"), 5);
	zub_data_set_int(data, "n", 7);
	EXPECT_EQ(zub_data_get_int(data, "n"), 7);
	EXPECT_EQ(zub_data_get_default_int(data, "n"), 5);
	// Just the user layer goes. The 5 was stored before the 7 and was never overwritten, so it
	// shows again.
	zub_data_unset_user_value(data, "n");
	EXPECT_EQ(zub_data_get_int(data, "n"), 5);

	zub_data_set_autoselect_string(data, "auto", "picked");
	EXPECT_STREQ(zub_data_get_string(data, "auto"), "picked");
	EXPECT_STREQ(zub_data_get_autoselect_string(data, "auto"), "picked");
	EXPECT_FALSE(zub_data_has_user_value(data, "auto"));
	EXPECT_FALSE(zub_data_has_default_value(data, "auto"));
	EXPECT_TRUE(zub_data_has_autoselect_value(data, "auto"));
	// A layer's own getter does not fall through: the autoselect layer holds "picked", yet the
	// default getter gives an empty string.
	EXPECT_STREQ(zub_data_get_default_string(data, "auto"), "");

	// With no value left the item stays but reads as absent everywhere.
	zub_data_unset_autoselect_value(data, "auto");
	// The lookup hands out a counted reference, which the release below has to give back.
	zub_data_item_t *item = zub_data_item_byname(data, "auto");
	ASSERT_NE(item, nullptr);
	EXPECT_STREQ(zub_data_item_get_string(item), "");
	EXPECT_FALSE(zub_data_item_has_autoselect_value(item));
	zub_data_item_release(&item);

	// clear removes user values only.
	zub_data_set_default_string(data, "s", "def");
	zub_data_set_string(data, "s", "user");
	zub_data_set_int(data, "n", 9);
	// Item "n" still has the default 5 from the start of the test, so the user value 9 goes and 5
	// is read again.
	zub_data_clear(data);
	EXPECT_STREQ(zub_data_get_string(data, "s"), "def");
	EXPECT_EQ(zub_data_get_int(data, "n"), 5);
	EXPECT_FALSE(zub_data_has_user_value(data, "s"));
	zub_data_release(data);
}

TEST_F(DataTest, NumbersKeepTheirKindAndConvertOnRead)
{
	// Reading a double as an integer cuts toward zero, so -2.9 gives -2 where rounding down would
	// give -3. Values beyond the 64-bit range, such as 1e30, stop at the nearest limit instead of
	// wrapping.
	struct Case {
		double set;
		long long as_int;
	} cases[] = {
	    {2.9, 2}, {-2.9, -2}, {0.5, 0}, {1e30, INT64_MAX}, {-1e30, INT64_MIN},
	};
	zub_data_t *data = zub_data_create();
	for (const Case &c : cases) {
		zub_data_set_double(data, "d", c.set);
		EXPECT_EQ(zub_data_get_int(data, "d"), c.as_int) << c.set;
		// The integer read before this must leave the stored double as it was. Exact comparison is
		// right here, since no arithmetic touches the value.
		EXPECT_EQ(zub_data_get_double(data, "d"), c.set);
	}
	zub_data_item_t *item = zub_data_item_byname(data, "d");
	EXPECT_EQ(zub_data_item_numtype(item), ZUB_DATA_NUMBER_DOUBLE);
	zub_data_item_set_int(&item, 3);
	EXPECT_EQ(zub_data_item_numtype(item), ZUB_DATA_NUMBER_INT);
	EXPECT_EQ(zub_data_item_get_double(item), 3.0);
	// This was the only layer with a value, so the item stays but no longer has a number kind.
	zub_data_item_unset_user_value(item);
	EXPECT_EQ(zub_data_item_numtype(item), ZUB_DATA_NUMBER_INVALID);
	zub_data_item_release(&item);

	// A double has 53 bits of precision and would round INT64_MAX up to 2^63, so an exact result
	// shows that integers are not kept as doubles.
	zub_data_set_int(data, "big", INT64_MAX);
	EXPECT_EQ(zub_data_get_int(data, "big"), INT64_MAX);
	zub_data_set_bool(data, "b", true);
	EXPECT_TRUE(zub_data_get_bool(data, "b"));
	EXPECT_EQ(zub_data_get_int(data, "b"), 0) << "another type reads as absent";
	zub_data_release(data);
}

TEST_F(DataTest, StringsNeverReadAsNull)
{
	zub_data_t *data = zub_data_create();
	// A null string is stored as an empty one, and it counts as a set value, unlike the name
	// "missing" below, which reads the same but has no item.
	zub_data_set_string(data, "s", nullptr);
	EXPECT_TRUE(zub_data_has_user_value(data, "s"));
	EXPECT_STREQ(zub_data_get_string(data, "s"), "");
	ASSERT_NE(zub_data_get_string(data, "missing"), nullptr);
	EXPECT_STREQ(zub_data_get_string(data, "missing"), "");

	// Setting a string from the item's own current value (storage that moves).
	zub_data_set_string(data, "s", "abc");
	zub_data_set_default_string(data, "s", "default");
	// The argument points at what the getter returned, and the new value is longer than the old (7
	// characters against 3). The setter has to keep those bytes intact while it makes room for
	// them.
	zub_data_set_string(data, "s", zub_data_get_default_string(data, "s"));
	EXPECT_STREQ(zub_data_get_string(data, "s"), "default");
	// The temporary std::string dies at the end of this statement, so the setter must copy the
	// bytes; the next line already reads them back from the item.
	zub_data_set_string(data, "s", std::string(300, 'q').c_str());
	zub_data_set_default_string(data, "s", zub_data_get_string(data, "s"));
	EXPECT_EQ(std::string(zub_data_get_default_string(data, "s")), std::string(300, 'q'));
	zub_data_release(data);
}

TEST_F(DataTest, DefaultsNeverRetypeButUserAndAutoselectDo)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "x", "text");
	// The item is already a string, so an integer default is ignored: the text stays and no
	// default appears.
	zub_data_set_default_int(data, "x", 4);
	EXPECT_STREQ(zub_data_get_string(data, "x"), "text");
	EXPECT_FALSE(zub_data_has_default_value(data, "x"));

	// A user value may change the type. The old text is dropped with it, so the string getter then
	// finds nothing.
	zub_data_set_int(data, "x", 12);
	EXPECT_EQ(zub_data_get_int(data, "x"), 12);
	EXPECT_STREQ(zub_data_get_string(data, "x"), "");

	zub_data_item_t *item = zub_data_item_byname(data, "x");
	zub_data_item_set_default_string(&item, "no");
	EXPECT_FALSE(zub_data_item_has_default_value(item));
	EXPECT_EQ(zub_data_item_gettype(item), ZUB_DATA_VALUE_NUMBER);
	zub_data_item_release(&item);
	zub_data_release(data);
}

// A value of a new type cannot live beside values of the old type: they are released
// and dropped, so no layer is later read or released as the wrong type.
TEST_F(DataTest, TypeChangeDropsTheOtherLayers)
{
	zub_data_t *data = zub_data_create();
	zub_data_t *def_obj = zub_data_create();
	zub_data_t *auto_obj = zub_data_create();
	zub_data_set_default_obj(data, "v", def_obj);
	zub_data_set_autoselect_obj(data, "v", auto_obj);
	// After these two releases the tree holds the last references, so the type change below is
	// what frees both objects.
	zub_data_release(def_obj);
	zub_data_release(auto_obj);

	zub_data_set_string(data, "v", "now a string");
	EXPECT_FALSE(zub_data_has_default_value(data, "v"));
	EXPECT_FALSE(zub_data_has_autoselect_value(data, "v"));
	EXPECT_STREQ(zub_data_get_default_string(data, "v"), "");
	EXPECT_STREQ(zub_data_get_autoselect_string(data, "v"), "");
	EXPECT_EQ(zub_data_get_default_obj(data, "v"), nullptr);

	// The same through the autoselect layer.
	zub_data_set_default_string(data, "v", "d");
	// At this point the user layer holds "now a string" and the default layer "d". A bool in the
	// lowest layer removes both, which is why the plain read then reaches it.
	zub_data_set_autoselect_bool(data, "v", true);
	EXPECT_FALSE(zub_data_has_user_value(data, "v"));
	EXPECT_FALSE(zub_data_has_default_value(data, "v"));
	EXPECT_TRUE(zub_data_get_bool(data, "v"));
	zub_data_release(data); // the fixture checks that both objects were freed
}

// Random sequences of set and unset on the three layers, checked against a model after
// every step, with value lengths around the 32-byte slot boundaries.
TEST_F(DataTest, LayersKeepExactBytesThroughAnySequence)
{
	// The fixed seed makes every run take the same steps, so the round and step printed on a
	// failure can be reproduced.
	std::mt19937 rng(20261213);
	// With its terminating zero a text of 31 characters takes 32 bytes and one of 32 takes 33, so
	// the neighbouring lengths fall on both sides of a boundary.
	const size_t lengths[] = {0, 1, 7, 30, 31, 32, 33, 63, 64, 65, 200};

	for (int round = 0; round < 50; round++) {
		zub_data_t *data = zub_data_create();
		// These names sort just before and after "key"; their values are read again after the 40
		// steps to show that the changes between them did not spill over.
		zub_data_set_int(data, "before", 1);
		zub_data_set_int(data, "zafter", 2);
		// Index 0 is the user layer, 1 the default and 2 the autoselect layer, so walking the
		// array from the front follows the read precedence.
		std::array<std::optional<std::string>, 3> model;
		zub_data_item_t *held = nullptr;

		for (int step = 0; step < 40; step++) {
			int layer = rng() % 3;
			bool set = rng() % 3 != 0;
			std::string val(lengths[rng() % 11], (char)('a' + rng() % 26));
			if (set) {
				if (layer == 0)
					zub_data_set_string(data, "key", val.c_str());
				else if (layer == 1)
					zub_data_set_default_string(data, "key", val.c_str());
				else
					zub_data_set_autoselect_string(data, "key", val.c_str());
				model[layer] = val;
			} else {
				if (layer == 0)
					zub_data_unset_user_value(data, "key");
				else if (layer == 1)
					zub_data_unset_default_value(data, "key");
				else
					zub_data_unset_autoselect_value(data, "key");
				model[layer].reset();
			}
			// Until the first set there may be no item and the handle stays null, which reads as
			// an empty string just as the empty model does. Once found, the same handle is kept
			// for the rest of the round.
			if (!held)
				held = zub_data_item_byname(data, "key");

			std::string first;
			for (auto &m : model)
				if (m) {
					first = *m;
					break;
				}
			ASSERT_EQ(zub_data_get_string(data, "key"), first) << round << "/" << step;
			ASSERT_EQ(zub_data_get_default_string(data, "key"), model[1].value_or(""));
			ASSERT_EQ(zub_data_get_autoselect_string(data, "key"),
				  model[2].value_or(""));
			// Length 0 is among the choices, and an empty value reads the same as none. Only these
			// checks tell the two apart.
			ASSERT_EQ(zub_data_has_user_value(data, "key"), model[0].has_value());
			ASSERT_EQ(zub_data_has_default_value(data, "key"), model[1].has_value());
			ASSERT_EQ(zub_data_has_autoselect_value(data, "key"), model[2].has_value());
			ASSERT_EQ(zub_data_item_get_string(held), first);
		}
		EXPECT_EQ(zub_data_get_int(data, "before"), 1);
		EXPECT_EQ(zub_data_get_int(data, "zafter"), 2);
		zub_data_item_release(&held);
		zub_data_release(data);
	}
}

TEST_F(DataTest, ItemSettersCoverEveryLayerAndType)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_int(data, "i", 0);
	zub_data_item_t *item = zub_data_item_byname(data, "i");

	zub_data_item_set_default_int(&item, 10);
	zub_data_item_set_autoselect_int(&item, 20);
	// A user value of 0 is still a value and hides the default 10.
	EXPECT_EQ(zub_data_item_get_int(item), 0);
	EXPECT_EQ(zub_data_item_get_default_int(item), 10);
	EXPECT_EQ(zub_data_item_get_autoselect_int(item), 20);
	zub_data_item_set_double(&item, 1.5);
	zub_data_item_set_default_double(&item, 2.5);
	zub_data_item_set_autoselect_double(&item, 3.5);
	EXPECT_EQ(zub_data_item_get_double(item), 1.5);
	EXPECT_EQ(zub_data_item_get_default_double(item), 2.5);
	EXPECT_EQ(zub_data_item_get_autoselect_double(item), 3.5);

	zub_data_item_set_bool(&item, true);
	zub_data_item_set_default_bool(&item, false);
	zub_data_item_set_autoselect_bool(&item, true);
	EXPECT_TRUE(zub_data_item_get_bool(item));
	EXPECT_FALSE(zub_data_item_get_default_bool(item));
	EXPECT_TRUE(zub_data_item_get_autoselect_bool(item));
	EXPECT_TRUE(zub_data_item_has_default_value(item));

	zub_data_t *o = zub_data_create();
	zub_data_array_t *a = zub_data_array_create();
	// The user value goes first because it may change the type from bool to object; a default set
	// before it would be ignored.
	zub_data_item_set_obj(&item, o);
	zub_data_item_set_default_obj(&item, o);
	zub_data_item_set_autoselect_obj(&item, o);
	// Each getter adds a reference, so each result is released even though all three are the same
	// object.
	for (zub_data_t *got : {zub_data_item_get_obj(item), zub_data_item_get_default_obj(item),
				zub_data_item_get_autoselect_obj(item)}) {
		EXPECT_EQ(got, o);
		zub_data_release(got);
	}
	// Changing the type to array also drops the object references held in the item's three layers.
	zub_data_item_set_array(&item, a);
	zub_data_item_set_default_array(&item, a);
	zub_data_item_set_autoselect_array(&item, a);
	for (zub_data_array_t *got :
	     {zub_data_item_get_array(item), zub_data_item_get_default_array(item),
	      zub_data_item_get_autoselect_array(item), zub_data_get_array(data, "i"),
	      zub_data_get_default_array(data, "i"), zub_data_get_autoselect_array(data, "i")}) {
		EXPECT_EQ(got, a);
		zub_data_array_release(got);
	}
	zub_data_release(o);
	zub_data_array_release(a);

	zub_data_item_set_string(&item, "u");
	zub_data_item_set_default_string(&item, "d");
	zub_data_item_set_autoselect_string(&item, "a");
	EXPECT_STREQ(zub_data_get_string(data, "i"), "u");
	EXPECT_STREQ(zub_data_get_default_string(data, "i"), "d");
	EXPECT_STREQ(zub_data_get_autoselect_string(data, "i"), "a");
	// With the default and then the user value gone, the plain read reaches "a" in the autoselect
	// layer.
	zub_data_item_unset_default_value(item);
	zub_data_item_unset_user_value(item);
	EXPECT_STREQ(zub_data_get_string(data, "i"), "a");
	zub_data_item_release(&item);
	zub_data_release(data);
}
