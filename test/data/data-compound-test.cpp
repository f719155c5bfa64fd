// Vectors, frame rates, apply and defaults.
#include "data-test-util.h"

TEST_F(DataTest, VectorsRoundTripInEveryLayer)
{
	zub_data_t *data = zub_data_create();
	vec2 v2 = {{{1.5f, -2.0f}}};
	vec3 v3;
	vec3_set(&v3, 1.0f, 2.0f, 3.0f);
	vec4 v4;
	vec4_set(&v4, 4.0f, 5.0f, 6.0f, 7.0f);
	quat q;
	quat_set(&q, 0.1f, 0.2f, 0.3f, 0.9f);

	// The four values are spread over user, default and autoselect layers, and each is then read
	// back with the getter for its own layer.
	zub_data_set_vec2(data, "v2", &v2);
	zub_data_set_default_vec3(data, "v3", &v3);
	zub_data_set_autoselect_vec4(data, "v4", &v4);
	zub_data_set_quat(data, "q", &q);

	vec2 o2 = {};
	vec3 o3 = {};
	vec4 o4 = {};
	quat oq = {};
	zub_data_get_vec2(data, "v2", &o2);
	zub_data_get_default_vec3(data, "v3", &o3);
	zub_data_get_autoselect_vec4(data, "v4", &o4);
	zub_data_get_quat(data, "q", &oq);
	EXPECT_EQ(o2.x, 1.5f);
	EXPECT_EQ(o2.y, -2.0f);
	// A tolerance of zero is fair here: a float stored as a double converts back without loss.
	EXPECT_TRUE(vec3_close(&o3, &v3, 0.0f));
	EXPECT_TRUE(vec4_close(&o4, &v4, 0.0f));
	EXPECT_TRUE(quat_close(&oq, &q, 0.0f));

	// Plain getters fall back through the layers like every other value.
	vec3_zero(&o3);
	// v3 has just a default value, so this read succeeds by falling back. The output was zeroed
	// first so that the earlier read cannot hide a failure.
	zub_data_get_vec3(data, "v3", &o3);
	EXPECT_TRUE(vec3_close(&o3, &v3, 0.0f));

	// The nested form holds doubles under "x", "y"...
	zub_data_t *nested = zub_data_get_obj(data, "v2");
	EXPECT_EQ(zub_data_get_double(nested, "y"), -2.0);
	zub_data_item_t *x = zub_data_item_byname(nested, "x");
	EXPECT_EQ(zub_data_item_numtype(x), ZUB_DATA_NUMBER_DOUBLE);
	// Items are released through the address of the pointer, unlike settings objects.
	zub_data_item_release(&x);
	zub_data_release(nested);

	// The eight type and layer combinations not set above. Three of them, d4, aq and a3, are read
	// back below.
	zub_data_set_default_vec2(data, "d2", &v2);
	zub_data_set_default_vec4(data, "d4", &v4);
	zub_data_set_default_quat(data, "dq", &q);
	zub_data_set_autoselect_vec2(data, "a2", &v2);
	zub_data_set_autoselect_vec3(data, "a3", &v3);
	zub_data_set_autoselect_quat(data, "aq", &q);
	zub_data_set_vec3(data, "u3", &v3);
	zub_data_set_vec4(data, "u4", &v4);
	o4 = {};
	zub_data_get_default_vec4(data, "d4", &o4);
	EXPECT_TRUE(vec4_close(&o4, &v4, 0.0f));
	oq = {};
	zub_data_get_autoselect_quat(data, "aq", &oq);
	EXPECT_TRUE(quat_close(&oq, &q, 0.0f));
	o3 = {};
	zub_data_get_autoselect_vec3(data, "a3", &o3);
	EXPECT_TRUE(vec3_close(&o3, &v3, 0.0f));
	// vec3 has a fourth float besides its three components; the getter must not leave a stray
	// value there.
	EXPECT_EQ(o3.w, 0.0f);
	zub_data_release(data);
}

TEST_F(DataTest, VectorGetterLeavesOutputForAbsentValues)
{
	zub_data_t *data = zub_data_create();
	vec3 out;
	// The nines are a marker: any component the getter writes would stop being 9.
	vec3_set(&out, 9.0f, 9.0f, 9.0f);
	zub_data_get_vec3(data, "missing", &out);
	EXPECT_EQ(out.x, 9.0f);
	// A number stored under the name counts as no vector at all, just like a missing name, for the
	// plain and the default getter.
	zub_data_set_int(data, "notobj", 1);
	zub_data_get_vec3(data, "notobj", &out);
	EXPECT_EQ(out.x, 9.0f);
	zub_data_get_default_vec3(data, "notobj", &out);
	EXPECT_EQ(out.y, 9.0f);

	// Once an object is present, the getter writes all three components: the integer 1 becomes
	// 1.0, while the string in y and the absent z become 0. The nines are therefore gone.
	zub_data_t *partial = zub_data_create();
	zub_data_set_int(partial, "x", 1);
	zub_data_set_string(partial, "y", "not a number");
	zub_data_set_obj(data, "p", partial);
	zub_data_release(partial);
	zub_data_get_vec3(data, "p", &out);
	EXPECT_EQ(out.x, 1.0f);
	EXPECT_EQ(out.y, 0.0f);
	EXPECT_EQ(out.z, 0.0f);
	zub_data_release(data);
}

TEST_F(DataTest, FrameRates)
{
	zub_data_t *data = zub_data_create();
	zub_frames_per_second fps = {30000, 1001}, out = {};
	const char *option = nullptr;

	// With no option given, the stored rate is what comes back, and option stays null.
	zub_data_set_frames_per_second(data, "ntsc", fps, nullptr);
	EXPECT_TRUE(zub_data_get_frames_per_second(data, "ntsc", &out, &option));
	EXPECT_EQ(out.numerator, 30000u);
	EXPECT_EQ(out.denominator, 1001u);
	EXPECT_EQ(option, nullptr);

	zub_data_set_frames_per_second(data, "zero", {30, 0}, nullptr);
	// A zero denominator makes no usable rate, so the getter reports false.
	EXPECT_FALSE(zub_data_get_frames_per_second(data, "zero", &out, nullptr));

	zub_data_set_frames_per_second(data, "opt", fps, "Best");
	// A stored option counts as a valid answer when the caller passes somewhere to put it.
	EXPECT_TRUE(zub_data_get_frames_per_second(data, "opt", &out, &option));
	EXPECT_STREQ(option, "Best");
	// The same value fails when the caller passes null for the option, because it would have no
	// way to learn that one was set.
	EXPECT_FALSE(zub_data_get_frames_per_second(data, "opt", &out, nullptr));
	EXPECT_FALSE(zub_data_get_frames_per_second(data, "missing", &out, &option));

	// Numerators that the typed setter cannot store, written straight into a nested object: 5e10
	// is capped at the largest 32-bit value, 60.9 is cut to 60, and -5.0 is refused.
	struct Case {
		double num;
		uint32_t expect;
		bool result;
	} cases[] = {
	    {-5.0, 0, false},
	    {5e10, 4294967295u, true},
	    {60.9, 60, true},
	};
	for (const Case &c : cases) {
		zub_data_t *nested = zub_data_create();
		zub_data_set_double(nested, "numerator", c.num);
		zub_data_set_int(nested, "denominator", 1);
		zub_data_set_obj(data, "raw", nested);
		zub_data_release(nested);
		// Zeroed for each case so that a numerator from an earlier read cannot pass the check.
		out = {};
		EXPECT_EQ(zub_data_get_frames_per_second(data, "raw", &out, nullptr), c.result);
		EXPECT_EQ(out.numerator, c.expect) << c.num;
	}

	// Layers and held items.
	zub_data_set_default_frames_per_second(data, "layered", {25, 1}, nullptr);
	zub_data_set_autoselect_frames_per_second(data, "layered", {50, 1}, nullptr);
	zub_data_item_t *item = zub_data_item_byname(data, "layered");
	// Without a user value the default of 25 wins; the autoselect value of 50 is not used by the
	// plain getter.
	EXPECT_TRUE(zub_data_item_get_frames_per_second(item, &out, nullptr));
	EXPECT_EQ(out.numerator, 25u);
	// The setter takes the address of the item pointer and so can replace it; go on with item
	// itself and not with an earlier copy.
	zub_data_item_set_frames_per_second(&item, {24, 1}, nullptr);
	EXPECT_TRUE(zub_data_item_get_frames_per_second(item, &out, nullptr));
	EXPECT_EQ(out.numerator, 24u);
	// Setting the user value to 24 leaves the default layer at 25.
	EXPECT_TRUE(zub_data_item_get_default_frames_per_second(item, &out, nullptr));
	EXPECT_EQ(out.numerator, 25u);
	zub_data_item_set_default_frames_per_second(&item, {23, 1}, nullptr);
	// A rate of 0/0 would be refused on its own, but the option makes the value valid, so the
	// getter below returns true.
	zub_data_item_set_autoselect_frames_per_second(&item, {0, 0}, "Auto");
	EXPECT_TRUE(zub_data_get_default_frames_per_second(data, "layered", &out, nullptr));
	EXPECT_EQ(out.numerator, 23u);
	EXPECT_TRUE(zub_data_get_autoselect_frames_per_second(data, "layered", &out, &option));
	EXPECT_STREQ(option, "Auto");
	// The rate pointer may be null when just the option is wanted.
	EXPECT_TRUE(zub_data_item_get_autoselect_frames_per_second(item, nullptr, &option));
	zub_data_item_release(&item);
	zub_data_release(data);
}

TEST_F(DataTest, ApplyCopiesUserValuesDeeply)
{
	zub_data_t *src = zub_data_create();
	zub_data_t *nested = zub_data_create();
	zub_data_array_t *arr = zub_data_array_create();
	zub_data_t *element = zub_data_create();
	zub_data_set_string(nested, "inner", "A");
	// Apply copies user values, also inside nested objects, so this default must be absent from
	// the copy.
	zub_data_set_default_string(nested, "inner_default", "not copied");
	zub_data_set_int(element, "e", 1);
	zub_data_array_push_back(arr, element);
	zub_data_set_obj(src, "obj", nested);
	zub_data_set_array(src, "arr", arr);
	zub_data_set_double(src, "d", 3.0);
	zub_data_set_bool(src, "b", true);
	zub_data_set_default_int(src, "only_default", 4);

	zub_data_t *target = zub_data_create();
	// A string default under the same name as the source's number, to see what happens when the
	// types differ.
	zub_data_set_default_string(target, "d", "target default");
	zub_data_set_string(target, "keep", "kept");
	zub_data_apply(target, src);

	zub_data_t *copy = zub_data_get_obj(target, "obj");
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, nested);
	EXPECT_STREQ(zub_data_get_string(copy, "inner"), "A");
	EXPECT_FALSE(zub_data_has_default_value(copy, "inner_default"));
	// Changing the source after the copy shows that the two objects share no storage; different
	// pointers alone would not prove it.
	zub_data_set_string(nested, "inner", "changed");
	EXPECT_STREQ(zub_data_get_string(copy, "inner"), "A");
	zub_data_release(copy);

	zub_data_array_t *arr_copy = zub_data_get_array(target, "arr");
	ASSERT_EQ(zub_data_array_count(arr_copy), 1u);
	EXPECT_NE(arr_copy, arr);
	zub_data_t *el_copy = zub_data_array_item(arr_copy, 0);
	// Array elements are copied as new objects too, not shared through another reference.
	EXPECT_NE(el_copy, element);
	EXPECT_EQ(zub_data_get_int(el_copy, "e"), 1);
	zub_data_release(el_copy);
	zub_data_array_release(arr_copy);

	// The number keeps its kind; the target item was retyped and lost its default.
	zub_data_item_t *d = zub_data_item_byname(target, "d");
	EXPECT_EQ(zub_data_item_numtype(d), ZUB_DATA_NUMBER_DOUBLE);
	EXPECT_FALSE(zub_data_item_has_default_value(d));
	zub_data_item_release(&d);
	EXPECT_TRUE(zub_data_get_bool(target, "b"));
	EXPECT_FALSE(zub_data_has_user_value(target, "only_default"));
	// Names that the source lacks keep their values in the target.
	EXPECT_STREQ(zub_data_get_string(target, "keep"), "kept");

	zub_data_apply(target, target); // no effect
	zub_data_release(element);
	zub_data_release(nested);
	zub_data_array_release(arr);
	zub_data_release(src);
	zub_data_release(target);
}

TEST_F(DataTest, DefaultsBecomeUserValues)
{
	zub_data_t *src = zub_data_create();
	// The source items cover the combinations of user, default and autoselect values. Each one
	// must appear in the result as a user value that holds its default, or the empty value of its
	// type where it has none.
	zub_data_set_int(src, "int_no_default", 8);
	zub_data_set_double(src, "dbl", 1.0);
	zub_data_set_default_double(src, "dbl", 2.5);
	zub_data_set_string(src, "str", "user");
	zub_data_set_default_bool(src, "flag", true);
	// Has neither a user value nor a default, yet the name must still turn up in the result, as an
	// empty string.
	zub_data_set_autoselect_string(src, "auto_only", "a");

	zub_data_t *def_obj = zub_data_create();
	zub_data_set_default_int(def_obj, "deep", 3);
	zub_data_set_default_obj(src, "obj", def_obj);
	zub_data_array_t *def_arr = zub_data_array_create();
	// One object serves both as a default object and as an element of the default array; both
	// holders keep it alive after the release below.
	zub_data_array_push_back(def_arr, def_obj);
	zub_data_set_default_array(src, "arr", def_arr);
	zub_data_release(def_obj);
	zub_data_array_release(def_arr);
	zub_data_t *user_obj = zub_data_create();
	zub_data_set_obj(src, "user_obj", user_obj);
	zub_data_release(user_obj);

	zub_data_t *defaults = zub_data_get_defaults(src);
	zub_data_item_t *n = zub_data_item_byname(defaults, "int_no_default");
	ASSERT_NE(n, nullptr);
	// A missing default becomes 0 of the same number kind, so an integer does not turn into a
	// double.
	EXPECT_EQ(zub_data_item_numtype(n), ZUB_DATA_NUMBER_INT);
	EXPECT_EQ(zub_data_item_get_int(n), 0);
	zub_data_item_release(&n);
	// The default of 2.5 is taken and the user value of 1.0 is ignored.
	EXPECT_EQ(zub_data_get_double(defaults, "dbl"), 2.5);
	EXPECT_TRUE(zub_data_has_user_value(defaults, "str"));
	EXPECT_STREQ(zub_data_get_string(defaults, "str"), "");
	EXPECT_TRUE(zub_data_get_bool(defaults, "flag"));
	EXPECT_STREQ(zub_data_get_string(defaults, "auto_only"), "");

	zub_data_t *obj = zub_data_get_obj(defaults, "obj");
	EXPECT_EQ(zub_data_get_int(obj, "deep"), 3);
	// The conversion goes down into nested objects: the default of "deep" is now a user value
	// there.
	EXPECT_TRUE(zub_data_has_user_value(obj, "deep"));
	zub_data_release(obj);
	zub_data_t *empty = zub_data_get_obj(defaults, "user_obj");
	ASSERT_NE(empty, nullptr);
	// The source had a user object without a default, which gives an empty object here and not
	// null.
	EXPECT_EQ(zub_data_first(empty), nullptr);
	zub_data_release(empty);

	zub_data_array_t *arr = zub_data_get_array(defaults, "arr");
	ASSERT_EQ(zub_data_array_count(arr), 1u);
	zub_data_t *el = zub_data_array_item(arr, 0);
	EXPECT_EQ(zub_data_get_int(el, "deep"), 3);
	zub_data_release(el);
	zub_data_array_release(arr);

	zub_data_release(defaults);
	zub_data_release(src);
}
