// Registering hotkeys and pairs: ids, owners, saved bindings picked up at registration,
// unregistering (also by destroying the owner), the records' readers and the signals.
#include "hotkey-test-util.h"

#include <functional>

using ::testing::ElementsAre;

namespace
{

// Takes a plain void pointer so one helper can release a source, output, encoder or service. The
// cast needs a pointer to the start of the object.
void release(void *obj)
{
	zub_object_release(static_cast<zub_object_t *>(obj));
}

// Reports each pair press as handled. The pairs in these tests are never pressed; they are looked
// at through their ids, names and signals, so the answer is there to fill the parameter.
bool Accept(void *, zub_hotkey_pair_id, zub_hotkey_t *, bool)
{
	return true;
}

// Appends to the vector passed as data and returns true so that the enumeration goes on. A null
// name is stored as "(null)", because a std::string cannot be built from a null pointer.
bool CollectNames(void *data, zub_hotkey_id, zub_hotkey_t *key)
{
	const char *name = zub_hotkey_get_name(key);
	static_cast<std::vector<std::string> *>(data)->push_back(name ? name : "(null)");
	return true;
}

} // namespace

TEST_F(HotkeyTest, IdsCountUpPerKindAndAreNeverReused)
{
	// Ids 0 and 1 are handed out and 0 is given back, yet the next hotkey gets 2: the counter does
	// not return to freed ids.
	EXPECT_EQ(Register("a"), 0u);
	EXPECT_EQ(Register("b"), 1u);
	zub_hotkey_unregister(0);
	EXPECT_EQ(Register("c"), 2u);

	/* Pairs count on their own; their hotkeys take ids from the hotkey counter. */
	EXPECT_EQ(
	    zub_hotkey_pair_register_frontend("p0", "", "p1", "", Accept, Accept, nullptr, nullptr),
	    0u);
	// The first pair took hotkey ids 3 and 4 for p0 and p1, so the next single hotkey is 5, while
	// the pair counter has moved from 0 to 1.
	EXPECT_EQ(Register("d"), 5u);
	EXPECT_EQ(
	    zub_hotkey_pair_register_frontend("q0", "", "q1", "", Accept, Accept, nullptr, nullptr),
	    1u);
}

TEST_F(HotkeyTest, ExhaustedIdsWarnButRegistrationGoesOn)
{
	// Both counters are set to their last usable value, so a single registration uses each of them
	// up. That registration must still return the id and merely log a warning.
	zub->hotkeys.next_id = ZUB_INVALID_HOTKEY_ID - 1;
	zub->hotkeys.next_pair_id = ZUB_INVALID_HOTKEY_PAIR_ID - 1;

	EXPECT_EQ(Register("last"), ZUB_INVALID_HOTKEY_ID - 1);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub-hotkey: Available hotkey ids exhausted"));
	// By now the hotkey counter has run out as well, and the pair's own two hotkeys are registered
	// in that state. The pair still gets its id.
	EXPECT_EQ(
	    zub_hotkey_pair_register_frontend("p0", "", "p1", "", Accept, Accept, nullptr, nullptr),
	    ZUB_INVALID_HOTKEY_PAIR_ID - 1);
	EXPECT_TRUE(log.has(LOG_WARNING, "zub-hotkey: Available hotkey pair ids exhausted"));
}

TEST_F(HotkeyTest, WithoutCoreEverythingIsInvalidOrNothing)
{
	// From here on there is no core to register with. Calls that return something must give the
	// invalid id or null, and the others must come back without doing anything.
	zub_shutdown();

	EXPECT_EQ(Register("a"), ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(
	    zub_hotkey_pair_register_frontend("p0", "", "p1", "", Accept, Accept, nullptr, nullptr),
	    ZUB_INVALID_HOTKEY_PAIR_ID);
	EXPECT_EQ(zub_hotkey_save(0), nullptr);
	// These calls return nothing, so they are checked by the test getting past them and by the
	// empty list and log at the end.
	zub_hotkey_unregister(0);
	zub_hotkey_set_name(0, "x");
	Inject(0, ZUB_KEY_A, true);
	zub_hotkey_enable_strict_modifiers(true);
	std::vector<std::string> names;
	zub_enum_hotkeys(CollectNames, &names);
	EXPECT_TRUE(names.empty());
	EXPECT_TRUE(events.Events().empty());
}

TEST_F(HotkeyTest, OwnersMustExistAndPrivateSourcesGetNoHotkeys)
{
	// A null owner is refused for the four owner kinds, for single hotkeys and pairs alike, with
	// the invalid id of the matching kind.
	EXPECT_EQ(zub_hotkey_register_source(nullptr, "a", "", LogHotkey, &events),
		  ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(zub_hotkey_register_output(nullptr, "a", "", LogHotkey, &events),
		  ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(zub_hotkey_register_encoder(nullptr, "a", "", LogHotkey, &events),
		  ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(zub_hotkey_register_service(nullptr, "a", "", LogHotkey, &events),
		  ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(zub_hotkey_pair_register_source(nullptr, "a", "", "b", "", Accept, Accept,
						  nullptr, nullptr),
		  ZUB_INVALID_HOTKEY_PAIR_ID);
	EXPECT_EQ(zub_hotkey_pair_register_output(nullptr, "a", "", "b", "", Accept, Accept,
						  nullptr, nullptr),
		  ZUB_INVALID_HOTKEY_PAIR_ID);
	EXPECT_EQ(zub_hotkey_pair_register_encoder(nullptr, "a", "", "b", "", Accept, Accept,
						   nullptr, nullptr),
		  ZUB_INVALID_HOTKEY_PAIR_ID);
	EXPECT_EQ(zub_hotkey_pair_register_service(nullptr, "a", "", "b", "", Accept, Accept,
						   nullptr, nullptr),
		  ZUB_INVALID_HOTKEY_PAIR_ID);

	// The last argument makes the source private. A single hotkey is refused for it, while the
	// pair below is accepted.
	zub_source_t *filter = make_source("filter", ZUB_SOURCE_TYPE_FILTER, "f", true);
	EXPECT_EQ(zub_hotkey_register_source(filter, "a", "", LogHotkey, &events),
		  ZUB_INVALID_HOTKEY_ID);
	EXPECT_NE(zub_hotkey_pair_register_source(filter, "a", "", "b", "", Accept, Accept, nullptr,
						  nullptr),
		  ZUB_INVALID_HOTKEY_PAIR_ID)
	    << "pairs are not refused for private sources";
	release(filter);
}

/* The record of the hotkey with that id, for the readers. */
static zub_hotkey_t *Find(zub_hotkey_id id)
{
	// Carries the wanted id into the callback and the record back out. The callback is a plain
	// function pointer, so the lambda cannot capture and everything goes through its data pointer.
	struct Search {
		zub_hotkey_id id;
		zub_hotkey_t *found;
	} search = {id, nullptr};
	zub_enum_hotkeys(
	    [](void *data, zub_hotkey_id id, zub_hotkey_t *key) {
		    auto *s = static_cast<Search *>(data);
		    if (id != s->id)
			    return true;
		    // Returning false ends the enumeration at the match.
		    s->found = key;
		    return false;
	    },
	    &search);
	// Null when no hotkey has that id. The records move when the array grows or shrinks, so look a
	// hotkey up again after registering or unregistering instead of keeping this pointer.
	return search.found;
}

TEST_F(HotkeyTest, EachOwnerKindIsRecordedWithAWeakReference)
{
	zub_source_t *source = make_source("source");
	zub_output_t *output = make_output("output");
	zub_encoder_t *encoder = make_encoder("encoder");
	zub_service_t *service = make_service("service");

	// One row per owner kind. The registration is stored as a function and runs inside the loop,
	// so each record is looked up right after it was made, before a later registration can move
	// it.
	struct Case {
		void *owner;
		zub_hotkey_registerer_t type;
		std::function<zub_hotkey_id()> reg;
	} cases[] = {
	    {nullptr, ZUB_HOTKEY_REGISTERER_FRONTEND, [&] { return Register("h"); }},
	    {source, ZUB_HOTKEY_REGISTERER_SOURCE,
	     [&] { return zub_hotkey_register_source(source, "h", "", LogHotkey, &events); }},
	    {output, ZUB_HOTKEY_REGISTERER_OUTPUT,
	     [&] { return zub_hotkey_register_output(output, "h", "", LogHotkey, &events); }},
	    {encoder, ZUB_HOTKEY_REGISTERER_ENCODER,
	     [&] { return zub_hotkey_register_encoder(encoder, "h", "", LogHotkey, &events); }},
	    {service, ZUB_HOTKEY_REGISTERER_SERVICE,
	     [&] { return zub_hotkey_register_service(service, "h", "", LogHotkey, &events); }},
	};
	for (const Case &c : cases) {
		zub_hotkey_id id = c.reg();
		zub_hotkey_t *key = Find(id);
		ASSERT_NE(key, nullptr);
		EXPECT_EQ(zub_hotkey_get_id(key), id);
		EXPECT_EQ(zub_hotkey_get_registerer_type(key), c.type);
		EXPECT_EQ(zub_hotkey_get_pair_partner_id(key), ZUB_INVALID_HOTKEY_ID);
		// A frontend hotkey has no owning object: its registerer is null and there is no context
		// list to check, so the rest of the loop is skipped.
		if (!c.owner) {
			EXPECT_EQ(zub_hotkey_get_registerer(key), nullptr);
			continue;
		}
		// The registerer is a weak reference, not the object's own address, so it has to be
		// resolved against the owner; comparing the pointers would not work.
		EXPECT_TRUE(zub_weak_object_references_object(
		    zub_hotkey_get_registerer(key), static_cast<zub_object_t *>(c.owner)));
		// The cast relies on the context data standing at the very start of all four object types.
		auto *context = static_cast<struct zub_context_data *>(c.owner);
		// Each owner registers one hotkey here, so its list must hold exactly that id.
		EXPECT_THAT(std::vector<size_t>(context->hotkeys.array,
						context->hotkeys.array + context->hotkeys.num),
			    ElementsAre(id));
	}

	// The casts give the four different pointer types a common one for the list. The objects must
	// be released by hand, or their blocks would show up in the fixture's allocation check.
	for (void *obj : {(void *)source, (void *)output, (void *)encoder, (void *)service})
		release(obj);
}

TEST_F(HotkeyTest, ReadersOfNullRecordsGiveNeutralValues)
{
	EXPECT_EQ(zub_hotkey_get_id(nullptr), ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(zub_hotkey_get_name(nullptr), nullptr);
	EXPECT_EQ(zub_hotkey_get_description(nullptr), nullptr);
	EXPECT_EQ(zub_hotkey_get_registerer(nullptr), nullptr);
	EXPECT_EQ(zub_hotkey_get_pair_partner_id(nullptr), ZUB_INVALID_HOTKEY_ID);
	EXPECT_EQ(zub_hotkey_binding_get_hotkey(nullptr), nullptr);
	EXPECT_EQ(zub_hotkey_binding_get_hotkey_id(nullptr), ZUB_INVALID_HOTKEY_ID);
	// The combination is returned by value, so there is no null to give back; ZUB_KEY_NONE as the
	// key takes that place.
	EXPECT_EQ(zub_hotkey_binding_get_key_combination(nullptr).key, ZUB_KEY_NONE);
}

TEST_F(HotkeyTest, OwnersSavedBindingsAreBoundAtRegistration)
{
	zub_source_t *source = make_source("mic");
	// The source already holds a hotkey data object. It is released before being replaced, or it
	// would be left over at the allocation check; the new one then goes with the source.
	zub_data_release(source->context.hotkey_data);
	// The data must be in place before registering, since that is when it is read. "other" belongs
	// to no hotkey that gets registered and must bind nothing.
	source->context.hotkey_data = zub_data_create_from_json(
	    R"({"libzub.mute": [{"key": "ZUB_KEY_M", "control": true}], "other": []})");

	zub_hotkey_id id =
	    zub_hotkey_register_source(source, "libzub.mute", "Mute", LogHotkey, &events);
	zub_hotkey_id plain =
	    zub_hotkey_register_source(source, "libzub.unmute", "Unmute", LogHotkey, &events);

	// Holds copies of the id and the combination, so that they can be compared after the
	// enumeration has ended.
	struct Binding {
		zub_hotkey_id id;
		zub_key_combination_t key;
	};
	std::vector<Binding> bindings;
	zub_enum_hotkey_bindings(
	    [](void *data, size_t, zub_hotkey_binding_t *binding) {
		    static_cast<std::vector<Binding> *>(data)->push_back(
			{zub_hotkey_binding_get_hotkey_id(binding),
			 zub_hotkey_binding_get_key_combination(binding)});
		    return true;
	    },
	    &bindings);
	// One binding in all: "libzub.mute" has one saved entry, and "libzub.unmute" has none.
	ASSERT_EQ(bindings.size(), 1u);
	EXPECT_EQ(bindings[0].id, id);
	EXPECT_EQ(bindings[0].key.modifiers, CTRL);
	EXPECT_EQ(bindings[0].key.key, ZUB_KEY_M);

	/* The binding is announced before the hotkey; a hotkey without saved bindings only
	 * registers. */
	EXPECT_THAT(Signals(), ElementsAre("bindings:libzub.mute", "register:libzub.mute",
					   "register:libzub.unmute"));

	// Sends control alone first and then control with M. The first step must not fire the hotkey,
	// and no release is sent, so a single "+" is expected.
	Type(CTRL, ZUB_KEY_M);
	EXPECT_THAT(Presses(), ElementsAre("libzub.mute+"));
	(void)plain;
	release(source);
}

TEST_F(HotkeyTest, DestroyingTheOwnerUnregistersItsHotkeysAndPairs)
{
	zub_source_t *source = make_source("cam");
	zub_hotkey_id kept = Register("host");
	zub_hotkey_register_source(source, "own", "", LogHotkey, &events);
	zub_hotkey_pair_id pair = zub_hotkey_pair_register_source(source, "show", "", "hide", "",
								  Accept, Accept, nullptr, nullptr);
	ASSERT_NE(pair, ZUB_INVALID_HOTKEY_PAIR_ID);
	// The pair counts twice among the hotkeys, as show and hide, and once among the pairs: 1 + 2 =
	// 3 hotkeys.
	EXPECT_EQ(source->context.hotkeys.num, 3u);
	EXPECT_EQ(source->context.hotkey_pairs.num, 1u);
	// Drops the registration signals, so that what follows holds just the effects of the release.
	events.Clear();

	release(source);

	// The pair's hotkeys go first, although "own" was registered before them. The frontend hotkey
	// is untouched.
	EXPECT_THAT(Signals(), ElementsAre("unregister:show", "unregister:hide", "unregister:own"));
	std::vector<std::string> names;
	zub_enum_hotkeys(CollectNames, &names);
	EXPECT_THAT(names, ElementsAre("host"));
	EXPECT_EQ(zub->hotkeys.hotkey_pairs.num, 0u);
	EXPECT_NE(Find(kept), nullptr);
}

TEST_F(HotkeyTest, UnregisteringDropsTheIdFromItsOwner)
{
	zub_output_t *output = make_output("out");
	zub_hotkey_id a = zub_hotkey_register_output(output, "start", "", LogHotkey, &events);
	zub_hotkey_id b = zub_hotkey_register_output(output, "stop", "", LogHotkey, &events);
	zub_hotkey_pair_id pair = zub_hotkey_pair_register_output(output, "p0", "", "p1", "",
								  Accept, Accept, nullptr, nullptr);

	zub_hotkey_unregister(a);
	zub_hotkey_pair_unregister(pair);
	zub_hotkey_unregister(a); /* again: nothing */
	zub_hotkey_pair_unregister(pair);
	zub_hotkey_unregister(1000); /* never issued */

	auto *context = &output->context;
	// The first hotkey and both hotkeys of the pair have left the owner's list, and b stays in it.
	EXPECT_THAT(std::vector<size_t>(context->hotkeys.array,
					context->hotkeys.array + context->hotkeys.num),
		    ElementsAre(b));
	EXPECT_EQ(context->hotkey_pairs.num, 0u);
	// Four registrations and three removals: the repeated calls and the unknown id add no signal.
	// This is read before the output is released, because destroying it would add
	// "unregister:stop".
	EXPECT_THAT(Signals(),
		    ElementsAre("register:start", "register:stop", "register:p0", "register:p1",
				"unregister:start", "unregister:p0", "unregister:p1"));
	release(output);
}

TEST_F(HotkeyTest, PairHotkeysKnowEachOther)
{
	zub_hotkey_pair_id pair = zub_hotkey_pair_register_frontend(
	    "start", "Start", "stop", "Stop", Accept, Accept, nullptr, nullptr);
	// In a fresh core the pair gets id 0 and its hotkeys get 0 and 1, which the fixed ids below
	// depend on.
	ASSERT_EQ(pair, 0u);
	zub_hotkey_t *start = Find(0);
	zub_hotkey_t *stop = Find(1);
	ASSERT_TRUE(start && stop);
	EXPECT_EQ(zub_hotkey_get_pair_partner_id(start), 1u);
	EXPECT_EQ(zub_hotkey_get_pair_partner_id(stop), 0u);
	EXPECT_STREQ(zub_hotkey_get_description(stop), "Stop");
}

TEST_F(HotkeyTest, NamesAndDescriptionsAreReplacedByCopies)
{
	zub_hotkey_id id = Register("old");
	zub_hotkey_pair_id pair =
	    zub_hotkey_pair_register_frontend("a", "A", "b", "B", Accept, Accept, nullptr, nullptr);
	std::string name = "new";
	zub_hotkey_set_name(id, name.c_str());
	zub_hotkey_set_description(id, nullptr);
	// A null name is not "leave as it is": the second hotkey loses its name "b" and is listed as
	// "(null)".
	zub_hotkey_pair_set_names(pair, "a2", nullptr);
	zub_hotkey_pair_set_descriptions(pair, "A2", "B2");
	// Overwrites the caller's string after the call. Had the core kept the pointer, the name read
	// below would no longer be "new".
	name = "changed afterwards";

	std::vector<std::string> names;
	zub_enum_hotkeys(CollectNames, &names);
	EXPECT_THAT(names, ElementsAre("new", "a2", "(null)"));
	EXPECT_EQ(zub_hotkey_get_description(Find(id)), nullptr);
	EXPECT_STREQ(zub_hotkey_get_description(Find(1)), "A2");
	EXPECT_STREQ(zub_hotkey_get_description(Find(2)), "B2");
}

TEST_F(HotkeyTest, EnumerationsGoInOrderAndStopWhenAsked)
{
	for (const char *name : {"one", "two", "three"})
		Bind(Register(name), {Combo(0, ZUB_KEY_F1), Combo(0, ZUB_KEY_F2)});

	std::vector<std::string> names;
	zub_enum_hotkeys(CollectNames, &names);
	EXPECT_THAT(names, ElementsAre("one", "two", "three"));

	std::vector<size_t> seen;
	zub_enum_hotkey_bindings(
	    [](void *data, size_t idx, zub_hotkey_binding_t *) {
		    auto *list = static_cast<std::vector<size_t> *>(data);
		    list->push_back(idx);
		    // Two bindings for each of three hotkeys make six, indexed 0 to 5. The fourth call
		    // returns false, so indexes 4 and 5 are never visited.
		    return list->size() < 4;
	    },
	    &seen);
	EXPECT_THAT(seen, ElementsAre(0u, 1u, 2u, 3u));

	names.clear();
	zub_enum_hotkeys(
	    [](void *data, zub_hotkey_id, zub_hotkey_t *key) {
		    // The id is passed as 0 because CollectNames ignores it.
		    CollectNames(data, 0, key);
		    return false;
	    },
	    &names);
	EXPECT_THAT(names, ElementsAre("one"));
}

TEST_F(HotkeyTest, BindingsFollowTheirHotkeysWhenTheArrayMoves)
{
	/* Enough hotkeys to make the array grow several times, then remove from the front,
	 * so that every binding's hotkey moves. */
	std::vector<zub_hotkey_id> ids;
	// Hotkey k(i) is bound to letter i % 26, so k0 and k26 share A, while k14 to k25 have a letter
	// to themselves.
	for (int i = 0; i < 40; i++) {
		std::string name = "k" + std::to_string(i);
		ids.push_back(Register(name.c_str()));
		Bind(ids.back(), {Combo(0, (zub_key_t)(ZUB_KEY_A + i % 26))});
	}
	for (int i = 0; i < 10; i++)
		zub_hotkey_unregister(ids[i]);

	// Visits 10, 17, 24, 31 and 38. Letter 10 is shared by k10 and k36; 31 falls on letter 5,
	// whose other hotkey k5 was removed, so k31 must answer alone.
	for (int i = 10; i < 40; i += 7) {
		events.Clear();
		Inject(0, (zub_key_t)(ZUB_KEY_A + i % 26), true);
		Inject(0, (zub_key_t)(ZUB_KEY_A + i % 26), false);
		/* Hotkeys k10.. and, for the same letter, k(i+26) share the key. */
		std::vector<std::string> expected;
		// The press reaches all sharers in registration order before the release does. For i = 10
		// that gives k10+, k36+, k10-, k36-.
		for (int j = 10; j < 40; j++)
			if (j % 26 == i % 26)
				expected.push_back("k" + std::to_string(j) + "+");
		for (int j = 10; j < 40; j++)
			if (j % 26 == i % 26)
				expected.push_back("k" + std::to_string(j) + "-");
		EXPECT_EQ(Presses(), expected) << "key of k" << i;
	}
}

TEST_F(HotkeyTest, ABindingToAnUnknownHotkeyEndsTheProcess)
{
	// In this style the child is a newly started process that runs this test again up to the death
	// statement, so the setup below happens there too.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	zub_hotkey_id id = Register("a");
	zub_hotkey_id other = Register("b");
	Bind(id, {Combo(SHIFT, ZUB_KEY_F3)});
	// The binding is damaged inside the death statement, so the damage stays in the child and the
	// parent can shut down normally. Removing a different hotkey makes the core look up the
	// hotkeys of the remaining bindings, which fails for 77. The expected text is a regular
	// expression, hence the escaped parentheses.
	EXPECT_DEATH(
	    {
		    zub->hotkeys.bindings.array[0].hotkey_id = 77;
		    zub_hotkey_unregister(other);
	    },
	    "zub-hotkey: Could not find hotkey id '77' for binding 'ZUB_KEY_F3' \\(modifiers "
	    "0x2\\)");
}

TEST_F(HotkeyTest, CallbacksMayRegisterAndUnregisterWhilePressed)
{
	// What the callback needs, passed through its data pointer. It lives on the test's stack and
	// so must outlast the key events below.
	struct Reentrant {
		HotkeyTest *test;
		zub_hotkey_id self;
		std::vector<zub_hotkey_id> made;
	} state = {this, 0, {}};
	// Registered and bound first, so it comes before the reentrant hotkey when Q is matched.
	zub_hotkey_id other = Register("other");
	Bind(other, {Combo(0, ZUB_KEY_Q)});

	state.self = zub_hotkey_register_frontend(
	    "reentrant", "",
	    [](void *data, zub_hotkey_id id, zub_hotkey_t *, bool pressed) {
		    auto *s = static_cast<Reentrant *>(data);
		    if (!pressed)
			    return;
		    /* Grows both arrays while the matcher walks the bindings. */
		    for (int i = 0; i < 20; i++) {
			    // The new hotkeys are bound to Z, so the Q press being handled does not reach
			    // them. If it did, "made+" would appear in the log.
			    zub_hotkey_id made = s->test->Register("made");
			    s->test->Bind(made, {Combo(0, ZUB_KEY_Z)});
			    s->made.push_back(made);
		    }
		    // The hotkey removes itself from within its own callback, as the last step.
		    zub_hotkey_unregister(id);
	    },
	    &state);
	Bind(state.self, {Combo(0, ZUB_KEY_Q)});

	Inject(0, ZUB_KEY_Q, true);
	// Exactly 20 shows that the callback ran once for the press; a second run would have added 20
	// more.
	EXPECT_EQ(state.made.size(), 20u);
	EXPECT_EQ(Find(state.self), nullptr);

	/* The hotkey bound before it on the same key was pressed once and still works. */
	Inject(0, ZUB_KEY_Q, false);
	// No "made" entry appears, and the release finds the earlier hotkey still bound although both
	// arrays grew and a hotkey vanished during the press.
	EXPECT_THAT(Presses(), ElementsAre("other+", "other-"));
}
