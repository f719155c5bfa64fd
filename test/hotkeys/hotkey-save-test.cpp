// The saved form of bindings: per hotkey, per pair and per core object, loading with its
// signal, and saved text that names unknown keys.
#include "hotkey-test-util.h"

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

/* The array as the compact JSON text the settings tree writes (names in its order). */
std::string ArrayJson(zub_data_array_t *array)
{
	// The array is put into an object under "a" to get at its JSON text. The caller keeps its own
	// reference and still has to release the array.
	zub_data_t *wrapper = zub_data_create();
	zub_data_set_array(wrapper, "a", array);
	std::string json = zub_data_get_json(wrapper);
	zub_data_release(wrapper);
	// Cuts the five characters before the value and the closing brace after it. For an empty array
	// the text has 8 characters, and substr(5, 2) leaves "[]".
	return json.substr(5, json.size() - 6); /* {"a":...} */
}

/* An array parsed from JSON text; release it. */
zub_data_array_t *ArrayFrom(const char *json)
{
	zub_data_t *wrapper =
	    zub_data_create_from_json((std::string("{\"a\":") + json + "}").c_str());
	// This reference is separate from the wrapper's, so the array outlives the release of the
	// wrapper on the next line.
	zub_data_array_t *array = zub_data_get_array(wrapper, "a");
	zub_data_release(wrapper);
	return array;
}

// Tells two cases apart: "(null)" when there is no such hotkey, and "[]" for a hotkey without
// bindings. The saved array is released here.
std::string SavedJson(zub_hotkey_id id)
{
	zub_data_array_t *array = zub_hotkey_save(id);
	if (!array)
		return "(null)";
	std::string json = ArrayJson(array);
	zub_data_array_release(array);
	return json;
}

// Takes over the reference it is given and releases it, so a fresh save result can be passed
// straight in. Do not use the object afterwards.
std::string ObjectJson(zub_data_t *data)
{
	if (!data)
		return "(null)";
	std::string json = zub_data_get_json(data);
	zub_data_release(data);
	return json;
}

// A copy of one binding that can be compared as a whole, so that a list of bindings can be checked
// in a single expectation.
struct Bound {
	zub_hotkey_id id;
	uint32_t modifiers;
	zub_key_t key;
	bool operator==(const Bound &o) const
	{
		return id == o.id && modifiers == o.modifiers && key == o.key;
	}
};

// Lets a failed expectation print readable values. The stream is set back to decimal after the
// modifiers, or the key and later numbers would come out in hex.
std::ostream &operator<<(std::ostream &os, const Bound &b)
{
	return os << "{" << b.id << ", 0x" << std::hex << b.modifiers << std::dec << ", " << b.key
		  << "}";
}

// Copies the bindings in the order in which the core enumerates them. The tests compare that order
// too, so it shows where newly loaded bindings are placed.
std::vector<Bound> AllBindings()
{
	std::vector<Bound> bound;
	zub_enum_hotkey_bindings(
	    [](void *data, size_t, zub_hotkey_binding_t *binding) {
		    zub_key_combination_t key = zub_hotkey_binding_get_key_combination(binding);
		    static_cast<std::vector<Bound> *>(data)->push_back(
			{zub_hotkey_binding_get_hotkey_id(binding), key.modifiers, key.key});
		    return true;
	    },
	    &bound);
	return bound;
}

void release(void *obj)
{
	zub_object_release(static_cast<zub_object_t *>(obj));
}

// Fills the callback parameters of the pairs; no test here presses them.
bool Accept(void *, zub_hotkey_pair_id, zub_hotkey_t *, bool)
{
	return true;
}

} // namespace

TEST_F(HotkeyTest, BindingsSaveTheKeyAndOnlyTheModifiersThatAreSet)
{
	// The properties come out sorted by name, so "key" stands between "control" and "shift". A
	// modifier that is not set is left out instead of being written as false, and a binding
	// without a key still saves its key as ZUB_KEY_NONE.
	struct Case {
		zub_key_combination_t key;
		const char *json;
	} cases[] = {
	    {{SHIFT, ZUB_KEY_F1}, R"([{"key":"ZUB_KEY_F1","shift":true}])"},
	    {{0, ZUB_KEY_F1}, R"([{"key":"ZUB_KEY_F1"}])"},
	    {{CMD | ALT | CTRL | SHIFT, ZUB_KEY_A},
	     R"([{"alt":true,"command":true,"control":true,"key":"ZUB_KEY_A","shift":true}])"},
	    {{CTRL, ZUB_KEY_NONE}, R"([{"control":true,"key":"ZUB_KEY_NONE"}])"},
	    {{ALT, ZUB_KEY_VK_OEM_CLEAR}, R"([{"alt":true,"key":"ZUB_KEY_VK_OEM_CLEAR"}])"},
	};
	zub_hotkey_id id = Register("h");
	for (const Case &c : cases) {
		// Binding replaces what the hotkey had before, so each save shows this case's combination
		// alone.
		Bind(id, {c.key});
		EXPECT_EQ(SavedJson(id), c.json);
	}

	// Several bindings are saved in the order given, not sorted: B stays ahead of A.
	Bind(id, {Combo(0, ZUB_KEY_B), Combo(CTRL, ZUB_KEY_A)});
	EXPECT_EQ(SavedJson(id), R"([{"key":"ZUB_KEY_B"},{"control":true,"key":"ZUB_KEY_A"}])");
	Bind(id, {});
	EXPECT_EQ(SavedJson(id), "[]");
	// The next id was never handed out, so there is no array at all.
	EXPECT_EQ(SavedJson(id + 1), "(null)");
}

TEST_F(HotkeyTest, LoadingReadsEachSavedBindingInOrder)
{
	zub_hotkey_id id = Register("h");
	// No entry is dropped, however odd. A modifier saved as false counts as not set; an unknown or
	// missing key name becomes ZUB_KEY_NONE with the modifiers kept; and "zub_key_a" is not
	// recognised, because names must match in case.
	zub_data_array_t *saved = ArrayFrom(R"([
		{"key": "ZUB_KEY_F1", "shift": false, "command": true},
		{"control": true, "key": "ZUB_KEY_NO_SUCH_KEY"},
		{"alt": true},
		{"key": "zub_key_a"},
		{"key": "ZUB_KEY_F12", "shift": true, "control": true, "alt": true}
	])");
	zub_hotkey_load(id, saved);
	zub_data_array_release(saved);

	EXPECT_THAT(AllBindings(),
		    ElementsAre(Bound{id, CMD, ZUB_KEY_F1}, Bound{id, CTRL, ZUB_KEY_NONE},
				Bound{id, ALT, ZUB_KEY_NONE}, Bound{id, 0, ZUB_KEY_NONE},
				Bound{id, SHIFT | CTRL | ALT, ZUB_KEY_F12}));
	// Five bindings were loaded, but the change is announced once for the whole load.
	EXPECT_THAT(Signals(), ElementsAre("register:h", "bindings:h"));
}

TEST_F(HotkeyTest, LoadingReplacesOnlyThatHotkeysBindings)
{
	zub_hotkey_id a = Register("a");
	zub_hotkey_id b = Register("b");
	Bind(a, {Combo(0, ZUB_KEY_F1)});
	Bind(b, {Combo(0, ZUB_KEY_F2)});

	zub_data_array_t *saved = ArrayFrom(R"([{"key": "ZUB_KEY_F3"}])");
	zub_hotkey_load(a, saved);
	zub_hotkey_load(99, saved); /* unknown: nothing, no signal */
	zub_data_array_release(saved);
	// The old F1 binding of a is removed and the new one goes to the end, so b now comes first.
	EXPECT_THAT(AllBindings(), ElementsAre(Bound{b, 0, ZUB_KEY_F2}, Bound{a, 0, ZUB_KEY_F3}));

	events.Clear();
	// A null array clears the bindings. So does a null list with a count of 3, which must not be
	// read. Both still announce the change.
	zub_hotkey_load(a, nullptr);
	zub_hotkey_load_bindings(b, nullptr, 3);
	EXPECT_THAT(AllBindings(), IsEmpty());
	EXPECT_THAT(Signals(), ElementsAre("bindings:a", "bindings:b"));
}

TEST_F(HotkeyTest, PairsSaveAndLoadBothSides)
{
	zub_hotkey_pair_id pair = zub_hotkey_pair_register_frontend("show", "", "hide", "", Accept,
								    Accept, nullptr, nullptr);
	// In a fresh core the pair's hotkeys have ids 0 and 1, for "show" and "hide".
	Bind(0, {Combo(0, ZUB_KEY_F1)});
	Bind(1, {Combo(0, ZUB_KEY_F2)});

	zub_data_array_t *first = nullptr;
	zub_data_array_t *second = nullptr;
	// A caller may ask for one side only: the null output is skipped and the other is filled.
	zub_hotkey_pair_save(pair, nullptr, &second);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(ArrayJson(second), R"([{"key":"ZUB_KEY_F2"}])");
	zub_data_array_release(second);

	zub_hotkey_pair_save(pair, &first, &second);
	EXPECT_EQ(ArrayJson(first), R"([{"key":"ZUB_KEY_F1"}])");
	zub_data_array_release(first);
	zub_data_array_release(second);

	/* Both null: nothing changes and nothing is announced. */
	events.Clear();
	zub_hotkey_pair_load(pair, nullptr, nullptr);
	EXPECT_EQ(AllBindings().size(), 2u);
	EXPECT_THAT(Signals(), IsEmpty());

	/* A null side clears that hotkey's bindings. */
	zub_data_array_t *saved = ArrayFrom(R"([{"key": "ZUB_KEY_F5", "alt": true}])");
	zub_hotkey_pair_load(pair, nullptr, saved);
	zub_data_array_release(saved);
	// F1 of "show" is gone, and F2 of "hide" has been replaced by alt with F5.
	EXPECT_THAT(AllBindings(), ElementsAre(Bound{1, ALT, ZUB_KEY_F5}));
	EXPECT_THAT(Signals(), ElementsAre("bindings:show", "bindings:hide"));

	/* An unknown pair gives no arrays. */
	first = second = reinterpret_cast<zub_data_array_t *>(&pair);
	// Both pointers start out non-null and are never followed, so finding them null proves that
	// the call itself wrote to them.
	zub_hotkey_pair_save(7, &first, &second);
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(second, nullptr);
}

TEST_F(HotkeyTest, ObjectsSaveOneArrayPerHotkeyUnderItsName)
{
	// Hides the four owner types behind void pointers, so that one loop can put them through the
	// same steps. The registering functions capture the fixture for its event log.
	struct Kind {
		const char *name;
		std::function<void *()> make;
		std::function<zub_hotkey_id(void *, const char *)> reg;
		std::function<zub_data_t *(void *)> save;
	} kinds[] = {
	    {"source", [] { return (void *)make_source("s"); },
	     [this](void *o, const char *n) {
		     return zub_hotkey_register_source((zub_source_t *)o, n, "", LogHotkey,
						       &events);
	     },
	     [](void *o) { return zub_hotkeys_save_source((zub_source_t *)o); }},
	    {"output", [] { return (void *)make_output("o"); },
	     [this](void *o, const char *n) {
		     return zub_hotkey_register_output((zub_output_t *)o, n, "", LogHotkey,
						       &events);
	     },
	     [](void *o) { return zub_hotkeys_save_output((zub_output_t *)o); }},
	    {"encoder", [] { return (void *)make_encoder("e"); },
	     [this](void *o, const char *n) {
		     return zub_hotkey_register_encoder((zub_encoder_t *)o, n, "", LogHotkey,
							&events);
	     },
	     [](void *o) { return zub_hotkeys_save_encoder((zub_encoder_t *)o); }},
	    {"service", [] { return (void *)make_service("v"); },
	     [this](void *o, const char *n) {
		     return zub_hotkey_register_service((zub_service_t *)o, n, "", LogHotkey,
							&events);
	     },
	     [](void *o) { return zub_hotkeys_save_service((zub_service_t *)o); }},
	};
	for (const Kind &kind : kinds) {
		SCOPED_TRACE(kind.name);
		void *obj = kind.make();
		EXPECT_EQ(ObjectJson(kind.save(obj)), "(null)") << "no hotkeys, no object";

		// Registered in the opposite order of their names. The saved object lists "first" first
		// all the same, so registration order does not show in the text.
		zub_hotkey_id second = kind.reg(obj, "second");
		zub_hotkey_id first = kind.reg(obj, "first");
		Bind(first, {Combo(SHIFT, ZUB_KEY_F1)});
		// A hotkey without bindings still gets an entry, an empty array. It disappears from the
		// object once the hotkey is unregistered.
		Bind(second, {});
		EXPECT_EQ(ObjectJson(kind.save(obj)),
			  R"({"first":[{"key":"ZUB_KEY_F1","shift":true}],"second":[]})");

		zub_hotkey_unregister(second);
		EXPECT_EQ(ObjectJson(kind.save(obj)),
			  R"({"first":[{"key":"ZUB_KEY_F1","shift":true}]})");
		release(obj);
	}
}

TEST_F(HotkeyTest, ObjectsLoadAddingToWhatIsBound)
{
	zub_source_t *source = make_source("s");
	zub_hotkey_id mute = zub_hotkey_register_source(source, "mute", "", LogHotkey, &events);
	zub_hotkey_id talk = zub_hotkey_register_source(source, "talk", "", LogHotkey, &events);
	zub_hotkey_id host = Register("mute"); /* same name, not the source's */
	Bind(mute, {Combo(0, ZUB_KEY_M)});
	events.Clear();

	// "stranger" matches no hotkey of the source and must be ignored.
	zub_data_t *saved = zub_data_create_from_json(
	    R"({"mute": [{"key": "ZUB_KEY_N"}], "stranger": [{"key": "ZUB_KEY_O"}]})");
	zub_hotkeys_load_source(source, saved);
	// Null data or a null source changes nothing and sends no signal.
	zub_hotkeys_load_source(source, nullptr);
	zub_hotkeys_load_source(nullptr, saved);
	zub_data_release(saved);

	// Loading for an object adds: M stays and N comes after it, whereas zub_hotkey_load replaces.
	// The frontend hotkey that is also called "mute" gets nothing.
	EXPECT_THAT(AllBindings(),
		    ElementsAre(Bound{mute, 0, ZUB_KEY_M}, Bound{mute, 0, ZUB_KEY_N}));
	// "talk" has no saved entry, so no change is announced for it.
	EXPECT_THAT(Signals(), ElementsAre("bindings:mute"));
	(void)talk;
	(void)host;
	release(source);
}

TEST_F(HotkeyTest, SavedObjectBindingsComeBackThroughJsonText)
{
	zub_source_t *source = make_source("mic");
	zub_hotkey_pair_id pair = zub_hotkey_pair_register_source(source, "show", "", "hide", "",
								  Accept, Accept, nullptr, nullptr);
	Bind(0, {Combo(CTRL, ZUB_KEY_S), Combo(0, ZUB_KEY_MOUSE4)});
	Bind(1, {Combo(CTRL | SHIFT, ZUB_KEY_S)});
	// Must be taken before the release, because the hotkeys and their bindings go away with the
	// source.
	std::string json = ObjectJson(zub_hotkeys_save_source(source));
	(void)pair;
	release(source);

	/* A source made again with that text as its hotkey data binds at registration. */
	zub_source_t *again = make_source("mic");
	// The data object made with the source is released first, so that replacing it leaves nothing
	// behind.
	zub_data_release(again->context.hotkey_data);
	again->context.hotkey_data = zub_data_create_from_json(json.c_str());
	zub_hotkey_pair_register_source(again, "show", "", "hide", "", Accept, Accept, nullptr,
					nullptr);
	// The new hotkeys have ids 2 and 3, since 0 and 1 are not reused. Both bindings of "show"
	// return in their saved order, and none of the first source's bindings remain.
	EXPECT_THAT(AllBindings(),
		    ElementsAre(Bound{2, CTRL, ZUB_KEY_S}, Bound{2, 0, ZUB_KEY_MOUSE4},
				Bound{3, CTRL | SHIFT, ZUB_KEY_S}));
	release(again);
}
