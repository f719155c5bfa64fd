// JSON text of settings objects: member order, number kinds, round trips and damage.
#include "data-test-util.h"
#include "scene-collection-fixture.h"

#include <cmath>
#include <string>

namespace
{

// Copies the text, so the result stays valid after later calls on the object. A null text becomes
// "(null)", since a std::string cannot be built from a null pointer.
std::string JsonOf(zub_data_t *data)
{
	const char *json = zub_data_get_json(data);
	return json ? json : "(null)";
}

} // namespace

TEST_F(DataTest, JsonIsCompactAndOrderedByName)
{
	zub_data_t *data = zub_data_create();
	EXPECT_EQ(JsonOf(data), "{}");
	zub_data_set_int(data, "b", 1);
	zub_data_set_string(data, "a", "x");
	zub_data_set_double(data, "c", 2.5);
	// "b" was set before "a", so the order comes from the names and not from the order of the
	// calls.
	EXPECT_EQ(JsonOf(data), R"({"a":"x","b":1,"c":2.5})");

	// Default and autoselect values are not part of the JSON text. "d" appears after the next call
	// gives it a user value.
	zub_data_set_default_int(data, "d", 4);
	zub_data_set_autoselect_int(data, "e", 5);
	EXPECT_EQ(JsonOf(data), R"({"a":"x","b":1,"c":2.5})");
	zub_data_set_int(data, "d", 6);
	EXPECT_EQ(JsonOf(data), R"({"a":"x","b":1,"c":2.5,"d":6})");

	vec2 v = {{{1.0f, 2.0f}}};
	zub_data_clear(data);
	zub_data_set_vec2(data, "v", &v);
	zub_data_array_t *empty = zub_data_array_create();
	zub_data_set_array(data, "arr", empty);
	zub_data_array_release(empty);
	// A null object and a null array are stored all the same, and are written as {} and [].
	zub_data_set_obj(data, "nullobj", nullptr);
	zub_data_set_array(data, "nullarr", nullptr);
	zub_data_set_bool(data, "t", true);
	EXPECT_EQ(JsonOf(data),
		  R"({"arr":[],"nullarr":[],"nullobj":{},"t":true,"v":{"x":1.0,"y":2.0}})");
	zub_data_release(data);
}

TEST_F(DataTest, JsonTextLifetime)
{
	zub_data_t *data = zub_data_create();
	// There is no stored text until the first zub_data_get_json call.
	EXPECT_EQ(zub_data_get_last_json(data), nullptr);
	const char *first = zub_data_get_json(data);
	EXPECT_EQ(zub_data_get_last_json(data), first);
	zub_data_set_int(data, "a", 1);
	// A new call replaces the stored text, so first must not be read from here on.
	const char *second = zub_data_get_json(data);
	EXPECT_EQ(zub_data_get_last_json(data), second);
	EXPECT_STREQ(second, R"({"a":1})");
	zub_data_release(data); // frees the stored text (LeakSanitizer would say otherwise)
}

TEST_F(DataTest, NumberKindsSurviveARoundTrip)
{
	// Values at the edges of both number kinds: the largest and smallest 64-bit integers, a
	// negative zero, the smallest positive double, and 3 written both ways.
	zub_data_t *data = zub_data_create_from_json(
	    R"({"real":3.0,"int":3,"neg":-0.0,"max":9223372036854775807,"min":-9223372036854775808,"tiny":5e-324})");
	ASSERT_NE(data, nullptr);

	struct Case {
		const char *name;
		zub_data_number_kind kind;
	} cases[] = {
	    {"real", ZUB_DATA_NUMBER_DOUBLE}, {"int", ZUB_DATA_NUMBER_INT},
	    {"neg", ZUB_DATA_NUMBER_DOUBLE},  {"max", ZUB_DATA_NUMBER_INT},
	    {"min", ZUB_DATA_NUMBER_INT},     {"tiny", ZUB_DATA_NUMBER_DOUBLE},
	};
	std::string text = JsonOf(data);
	// The kinds are checked on this second object, so they have to survive writing as well as
	// reading.
	zub_data_t *again = zub_data_create_from_json(text.c_str());
	ASSERT_NE(again, nullptr);
	for (const Case &c : cases) {
		zub_data_item_t *item = zub_data_item_byname(again, c.name);
		EXPECT_EQ(zub_data_item_numtype(item), c.kind) << c.name;
		zub_data_item_release(&item);
	}
	EXPECT_EQ(zub_data_get_int(again, "max"), INT64_MAX);
	EXPECT_EQ(zub_data_get_int(again, "min"), INT64_MIN);
	// Without the ".0" the value would be read back as an integer.
	EXPECT_NE(text.find(R"("real":3.0)"), std::string::npos) << text;
	// The comma in the pattern matters: "int":3 alone would also match 3.0.
	EXPECT_NE(text.find(R"("int":3,)"), std::string::npos) << text;
	EXPECT_EQ(JsonOf(again), text);
	zub_data_release(again);
	zub_data_release(data);
}

TEST_F(DataTest, JsonReadingRules)
{
	// Null members are dropped, as are array elements that are not objects, so the five elements
	// in "arr" shrink to one. A top-level array reads as an empty object. Refused are names used
	// twice in one object, even in a nested one, an integer one past INT64_MAX, an escaped NUL,
	// cut-off text, and the bytes C3 28, where 28 cannot continue the sequence that C3 opens.
	struct Case {
		const char *text;
		bool valid;
		const char *rewritten;
	} cases[] = {
	    {R"({"b":1,"a":{"d":true,"c":"x"}})", true, R"({"a":{"c":"x","d":true},"b":1})"},
	    {R"({"arr":[1,{"a":true},"s",null,[{"x":1}]]})", true, R"({"arr":[{"a":true}]})"},
	    {R"({"gone":null,"kept":false})", true, R"({"kept":false})"},
	    {"[]", true, "{}"},
	    {R"([{"a":1}])", true, "{}"},
	    {R"({"a":1,"a":2})", false, nullptr},
	    {R"({"o":{"x":1,"x":1}})", false, nullptr},
	    {R"({"a":9223372036854775808})", false, nullptr},
	    {R"({"a":"\u0000"})", false, nullptr},
	    {R"({"a":1)", false, nullptr},
	    {"42", false, nullptr},
	    {"", false, nullptr},
	    {"{\"a\":\"\xC3\x28\"}", false, nullptr},
	};
	for (const Case &c : cases) {
		LogRecorder log;
		zub_data_t *data = zub_data_create_from_json(c.text);
		EXPECT_EQ(data != nullptr, c.valid) << c.text;
		if (data) {
			EXPECT_EQ(JsonOf(data), c.rewritten) << c.text;
			// Dropped elements are not reported; valid input leaves the log empty.
			EXPECT_EQ(log.lines.size(), 0u);
		} else {
			// A failed parse logs exactly one error of this form.
			EXPECT_EQ(
			    log.count_containing("zub-data: [zub_data_create_from_json] Failed "
						 "reading json string (",
						 LOG_ERROR),
			    1u)
			    << c.text;
		}
		zub_data_release(data);
	}
	LogRecorder log;
	EXPECT_EQ(zub_data_create_from_json(nullptr), nullptr);
	// Null text is refused with one log line too.
	EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(DataTest, SceneCollectionRoundTripIsByteIdentical)
{
	zub_data_t *data = zub_data_create_from_json(scene_collection_json);
	ASSERT_NE(data, nullptr);
	// This holds because the fixture is already compact and sorted by name; text in any other form
	// would be rewritten.
	EXPECT_EQ(JsonOf(data), scene_collection_json);

	// The tree really holds the values, not just text.
	zub_data_array_t *sources = zub_data_get_array(data, "sources");
	ASSERT_EQ(zub_data_array_count(sources), 2u);
	zub_data_t *media = zub_data_array_item(sources, 1);
	EXPECT_STREQ(zub_data_get_string(media, "name"), "媒体源");
	EXPECT_EQ(zub_data_get_int(media, "mixers"), 255);
	EXPECT_EQ(zub_data_get_double(media, "volume"), 1.0e-05);
	zub_data_release(media);
	zub_data_array_release(sources);

	// A copy made with apply writes the same text.
	zub_data_t *copy = zub_data_create();
	// Apply has to carry over each value and number kind, or the text would differ.
	zub_data_apply(copy, data);
	EXPECT_EQ(JsonOf(copy), scene_collection_json);
	zub_data_release(copy);
	zub_data_release(data);
}

// Members the JSON library cannot represent are left out, and each is named in the log
// instead of vanishing from the saved file unnoticed.
TEST_F(DataTest, UnwritableMembersAreLoggedWithTheirNames)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_int(data, "fine", 1);
	// The value is not valid UTF-8, which JSON text requires; NaN and infinity below have no JSON
	// form either.
	zub_data_set_string(data, "bad_text", "\xC3\x28");
	zub_data_set_double(data, "nan", NAN);
	zub_data_set_double(data, "inf", INFINITY);
	// Here the name is the invalid part, although the value is an ordinary integer. The log is
	// expected to show the byte as the readable text \xFF.
	zub_data_set_int(data, "bad\xFFname", 2);
	zub_data_t *nested = zub_data_create();
	zub_data_set_double(nested, "deep_nan", -NAN);
	zub_data_set_obj(data, "nested", nested);
	zub_data_release(nested);

	// Starts after the values are set, so what it records comes from writing the JSON.
	LogRecorder log;
	// The nested object stays as {} when its one member is left out.
	EXPECT_EQ(JsonOf(data), R"({"fine":1,"nested":{}})");
	// One line for each member left out, including the one inside "nested", and none for the
	// object around it.
	EXPECT_EQ(log.lines.size(), 5u);
	for (const char *name :
	     {"\"bad_text\"", "\"nan\"", "\"inf\"", "\"bad\\xFFname\"", "\"deep_nan\""})
		EXPECT_EQ(log.count_containing(name, LOG_WARNING), 1u) << name;
	zub_data_release(data);
}
