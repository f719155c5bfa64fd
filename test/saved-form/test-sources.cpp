// One source's saved object: defaults of missing keys, the monitoring upgrade of old
// objects, the filter order, the save hook and fresh hotkey bindings, sources of missing
// plug-ins, which sources a collection saves and the two passes of loading.
#include "saved-test.h"

#include "zub-hotkey.h"
#include "zub-missing-files.h"

#include <algorithm>
#include <cstring>

namespace
{

// Invalid text fails the test without stopping it and gives null. The caller releases the result.
zub_data_t *parse(const std::string &json)
{
	zub_data_t *data = zub_data_create_from_json(json.c_str());
	EXPECT_NE(data, nullptr) << json;
	return data;
}

// The source does not need the parsed object to be kept by the caller, so it is released here. The
// returned reference belongs to the caller.
zub_source_t *load(const std::string &json)
{
	zub_data_t *data = parse(json);
	zub_source_t *source = zub_load_source(data);
	zub_data_release(data);
	return source;
}

// Gives the names in the order of the enumeration, which need not be the order in which the
// filters were added or saved.
std::vector<std::string> filter_names(zub_source_t *source)
{
	std::vector<std::string> names;
	zub_source_enum_filters(
	    source,
	    [](zub_source_t *, zub_source_t *filter, void *param) {
		    static_cast<std::vector<std::string> *>(param)->push_back(
			zub_source_get_name(filter));
	    },
	    &names);
	return names;
}

} // namespace

/* Keys that are missing or hold a value of another kind read as their defaults. */
TEST_F(SavedFormTest, MissingOrMistypedKeysLoadAsTheirDefaults)
{
	// The first object leaves out the optional keys, the second gives them values of the wrong
	// kind; both have to pass the same checks. Numbers do not count as booleans, so "muted":1
	// reads as not muted, and true is no number, so that delay stays 0.
	const char *objects[] = {
	    R"({"name":"mic","id":"test_tone"})",
	    R"({"name":"mic","id":"test_tone","volume":"loud","balance":[1],"sync":"late",)"
	    R"("mixers":"all","flags":{},"enabled":"yes","muted":1,"push-to-mute":"on",)"
	    R"("push-to-mute-delay":true,"push-to-talk":2,"push-to-talk-delay":"x",)"
	    R"("monitoring_type":"both","deinterlace_mode":[],"private_settings":"p"})",
	};
	for (const char *json : objects) {
		SCOPED_TRACE(json);
		zub_source_t *source = load(json);
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(zub_source_get_volume(source), 1.0f);
		EXPECT_EQ(zub_source_get_balance_value(source), 0.5f);
		EXPECT_EQ(zub_source_get_sync_offset(source), 0);
		// All six mixes, bits 0 to 5.
		EXPECT_EQ(zub_source_get_audio_mixers(source), 0x3Fu);
		EXPECT_EQ(zub_source_get_flags(source), source->default_flags);
		EXPECT_TRUE(zub_source_enabled(source));
		EXPECT_FALSE(zub_source_muted(source));
		EXPECT_FALSE(zub_source_push_to_mute_enabled(source));
		EXPECT_EQ(zub_source_get_push_to_mute_delay(source), 0u);
		EXPECT_FALSE(zub_source_push_to_talk_enabled(source));
		EXPECT_EQ(zub_source_get_push_to_talk_delay(source), 0u);
		EXPECT_EQ(zub_source_get_monitoring_type(source), ZUB_MONITORING_TYPE_NONE);
		EXPECT_EQ(zub_source_get_deinterlace_mode(source), ZUB_DEINTERLACE_MODE_DISABLE);
		// Even with an unusable saved value there is an empty object here and not null. The call
		// adds a reference, released below.
		zub_data_t *priv = zub_source_get_private_settings(source);
		ASSERT_NE(priv, nullptr);
		EXPECT_STREQ(zub_data_get_json(priv), "{}");
		zub_data_release(priv);
		zub_source_release(source);
	}
}

// The limit is 386007042, which is 0x17020002 or 23.2.2 with the major number in the top byte. One
// less is still upgraded, the number itself no longer is, and an object without prev_ver counts as
// old. Types that are not monitored by default are left alone whatever their version.
TEST_F(SavedFormTest, OldObjectsOfMonitoredTypesMonitorOnAllMixes)
{
	const struct {
		const char *id;
		const char *prev_ver; /* the member as written, or "" for none */
		bool upgraded;
	} cases[] = {
	    {T_MONITORED, "", true},
	    {T_MONITORED, R"("prev_ver":369098752,)", true},
	    {T_MONITORED, R"("prev_ver":386007041,)", true},
	    {T_MONITORED, R"("prev_ver":386007042,)", false},
	    {T_MONITORED, R"("prev_ver":453115908,)", false},
	    {T_TONE, "", false},
	    {T_TONE, R"("prev_ver":369098752,)", false},
	};
	for (const auto &c : cases) {
		// prev_ver brings its own trailing comma, so the empty string leaves valid JSON. Mixers 6
		// and monitoring type 2 differ from what the upgrade sets, so both outcomes can be told
		// apart.
		std::string json = std::string("{") + c.prev_ver + R"("name":"aux","id":")" + c.id +
				   R"(","mixers":6,"monitoring_type":2})";
		SCOPED_TRACE(json);
		zub_source_t *source = load(json);
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(zub_source_get_monitoring_type(source),
			  c.upgraded ? ZUB_MONITORING_TYPE_MONITOR_ONLY
				     : ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT);
		// The upgrade also replaces the saved mix mask: 6, which is only bits 1 and 2, becomes all
		// six mixes.
		EXPECT_EQ(zub_source_get_audio_mixers(source), c.upgraded ? 0x3Fu : 6u);
		zub_source_release(source);
	}
}

TEST_F(SavedFormTest, FiltersAreSavedOldestFirstAndLoadAsTheSameChain)
{
	zub_source_t *mic = zub_source_create(T_TONE, "mic", nullptr, nullptr);
	// A source without filters writes no "filters" key at all, not an empty array.
	zub_data_t *bare = zub_save_source(mic);
	EXPECT_FALSE(zub_data_has_user_value(bare, "filters"));
	zub_data_release(bare);

	for (const char *name : {"a", "b", "c"}) {
		zub_source_t *filter = zub_source_create(T_GAIN, name, nullptr, nullptr);
		zub_source_filter_add(mic, filter);
		zub_source_release(filter);
	}
	// Taken while the first source still exists, to be compared with the enumeration of the loaded
	// one.
	const std::vector<std::string> chain = filter_names(mic);

	zub_data_t *saved = zub_save_source(mic);
	zub_data_array_t *filters = zub_data_get_array(saved, "filters");
	std::vector<std::string> saved_names;
	for (size_t i = 0; i < zub_data_array_count(filters); i++) {
		zub_data_t *filter = zub_data_array_item(filters, i);
		saved_names.push_back(zub_data_get_string(filter, "name"));
		zub_data_release(filter);
	}
	// The order of adding is the order saved, so adding them again one after another while loading
	// rebuilds the same chain.
	EXPECT_EQ(saved_names, (std::vector<std::string>{"a", "b", "c"}));
	zub_data_array_release(filters);
	zub_source_release(mic);

	zub_source_t *loaded = zub_load_source(saved);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(filter_names(loaded), chain);
	zub_source_release(loaded);
	zub_data_release(saved);
}

TEST_F(SavedFormTest, SavingRunsTheSaveHookAndKeepsTheFreshBindings)
{
	// The saved count of 1 is wrong on purpose: "four" has 4 letters, so finding 4 below shows
	// that the hook ran before the settings were written.
	zub_source_t *note =
	    load(R"({"name":"note","id":"test_note","versioned_id":"test_note_v2",)"
		 R"("settings":{"text":"four","chars":1}})");
	zub_data_t *saved = zub_save_source(note);
	zub_data_t *settings = zub_data_get_obj(saved, "settings");
	EXPECT_EQ(zub_data_get_int(settings, "chars"), 4);
	EXPECT_STREQ(zub_data_get_string(saved, "id"), "test_note");
	EXPECT_STREQ(zub_data_get_string(saved, "versioned_id"), "test_note_v2");
	zub_data_release(settings);
	zub_data_release(saved);
	zub_source_release(note);

	zub_source_t *mic = zub_source_create(T_TONE, "mic", nullptr, nullptr);
	zub_key_combination_t f5 = {0, ZUB_KEY_F5};
	// Changes the binding on the live hotkey only. The saved object can contain F5 only if saving
	// collects the current bindings first.
	zub_hotkey_load_bindings(mic->push_to_talk_key, &f5, 1);
	saved = zub_save_source(mic);
	zub_data_t *hotkeys = zub_data_get_obj(saved, "hotkeys");
	// The saved object shares the source's own hotkey data instead of holding a copy, so the
	// pointers are equal. The reference it holds keeps the bindings alive after the source is
	// released below.
	EXPECT_EQ(hotkeys, mic->context.hotkey_data);
	zub_data_array_t *bindings = zub_data_get_array(hotkeys, "libzub.push-to-talk");
	ASSERT_EQ(zub_data_array_count(bindings), 1u);
	zub_data_t *binding = zub_data_array_item(bindings, 0);
	EXPECT_STREQ(zub_data_get_string(binding, "key"), "ZUB_KEY_F5");
	zub_data_release(binding);
	zub_data_array_release(bindings);
	zub_data_release(hotkeys);
	zub_source_release(mic);

	/* The binding comes back with the source. */
	zub_source_t *loaded = zub_load_source(saved);
	zub_data_t *again = zub_save_source(loaded);
	zub_data_t *hotkeys_again = zub_data_get_obj(again, "hotkeys");
	hotkeys = zub_data_get_obj(saved, "hotkeys");
	// One side is made a std::string so that the texts are compared and not the pointers.
	EXPECT_EQ(std::string(zub_data_get_json(hotkeys_again)), zub_data_get_json(hotkeys));
	zub_data_release(hotkeys);
	zub_data_release(hotkeys_again);
	zub_data_release(again);
	zub_source_release(loaded);
	zub_data_release(saved);
}

/* Without its plug-in a source keeps what was saved, mix mask included, so that the next
 * save writes it back unchanged. */
TEST_F(SavedFormTest, SourceOfAMissingPlugInIsWrittenBackUnchanged)
{
	const char *json =
	    R"({"prev_ver":453115908,"name":"media","id":"gone_source","versioned_id":"gone_source_v3",)"
	    R"("settings":{"file":"a.mp4"},"mixers":9,"sync":-5,"volume":0.25,"balance":0.75,)"
	    R"("hotkeys":{"gone.restart":[{"key":"ZUB_KEY_R"}]},"monitoring_type":2,)"
	    R"("filters":[{"name":"f","id":"gone_filter","settings":{"k":1}}]})";
	zub_source_t *source = load(json);
	ASSERT_NE(source, nullptr);
	// The message names the versioned id, since that is the type looked up, and not the plain
	// "gone_source".
	EXPECT_TRUE(log.has(LOG_ERROR, "Source ID 'gone_source_v3' not found"));
	zub_data_t *saved = zub_save_source(source);
	zub_source_release(source);

	zub_data_t *original = parse(json);
	for (const char *key : {"id", "versioned_id"})
		EXPECT_STREQ(zub_data_get_string(saved, key), zub_data_get_string(original, key));
	// Mixers 9, bits 0 and 3, is neither empty nor the default of all six, so a mask that was
	// reset would be noticed.
	for (const char *key : {"mixers", "sync", "monitoring_type"})
		EXPECT_EQ(zub_data_get_int(saved, key), zub_data_get_int(original, key)) << key;
	for (const char *key : {"volume", "balance"})
		EXPECT_EQ(zub_data_get_double(saved, key), zub_data_get_double(original, key));
	for (const char *key : {"settings", "hotkeys"}) {
		zub_data_t *a = zub_data_get_obj(saved, key), *b = zub_data_get_obj(original, key);
		EXPECT_EQ(std::string(zub_data_get_json(a)), zub_data_get_json(b)) << key;
		zub_data_release(a);
		zub_data_release(b);
	}
	zub_data_array_t *filters = zub_data_get_array(saved, "filters");
	zub_data_t *filter = zub_data_array_item(filters, 0);
	// The filter's type is missing as well, and it still has to stay in the chain and be saved.
	EXPECT_STREQ(zub_data_get_string(filter, "id"), "gone_filter");
	zub_data_release(filter);
	zub_data_array_release(filters);
	zub_data_release(original);
	zub_data_release(saved);
}

// Creates one source for each reason to be left out: refused by the callback, hidden, removed,
// private, or being a filter. Only "kept" may end up in the array.
TEST_F(SavedFormTest, CollectionsSaveOnlyTheListedSourcesTheCallerAccepts)
{
	zub_source_t *kept = zub_source_create(T_TONE, "kept", nullptr, nullptr);
	zub_source_t *refused = zub_source_create(T_TONE, "refused", nullptr, nullptr);
	zub_source_t *hidden = zub_source_create(T_TONE, "hidden", nullptr, nullptr);
	zub_source_set_hidden(hidden, true);
	zub_source_t *removed = zub_source_create(T_TONE, "removed", nullptr, nullptr);
	zub_source_remove(removed);
	zub_source_t *priv = zub_source_create_private(T_TONE, "private", nullptr);
	zub_source_t *filter = zub_source_create(T_GAIN, "filter", nullptr, nullptr);
	zub_source_filter_add(kept, filter);

	std::vector<std::string> asked;
	struct Param {
		std::vector<std::string> *asked;
	} param = {&asked};
	// The callback records each source it is asked about and returns false only for "refused". It
	// has no captures, so the list reaches it through the parameter.
	zub_data_array_t *saved = zub_save_sources_filtered(
	    [](void *p, zub_source_t *source) {
		    static_cast<Param *>(p)->asked->push_back(zub_source_get_name(source));
		    return strcmp(zub_source_get_name(source), "refused") != 0;
	    },
	    &param);
	std::sort(asked.begin(), asked.end());
	// The hidden, removed, private and filter sources are dropped before the callback is asked, so
	// their names must not appear here.
	EXPECT_EQ(asked, (std::vector<std::string>{"kept", "refused"}));
	ASSERT_EQ(zub_data_array_count(saved), 1u);
	zub_data_t *object = zub_data_array_item(saved, 0);
	EXPECT_STREQ(zub_data_get_string(object, "name"), "kept");
	zub_data_release(object);
	zub_data_array_release(saved);

	// Each of the six was created here and still has the creator's reference, including the
	// removed one: removing a source does not release it.
	for (zub_source_t *s : {kept, refused, hidden, removed, priv, filter})
		zub_source_release(s);
}

/* Every source exists before any is completed, so a load callback finds sources listed
 * after its own; elements that give no source are skipped. */
TEST_F(SavedFormTest, LoadingCreatesEverySourceBeforeCompletingAny)
{
	// "first" needs a source listed after it, "last" needs one that does not exist, and the 7
	// between them is no object.
	const char *json =
	    R"({"sources":[{"name":"first","id":"test_note","versioned_id":"test_note_v2",)"
	    R"("settings":{"needs":"last"}},7,)"
	    R"({"name":"last","id":"test_note","versioned_id":"test_note_v2",)"
	    R"("settings":{"needs":"nobody"}}]})";
	ASSERT_TRUE(collection.load(json));
	// The plus stands for a needed source that was found, the minus for one that was not.
	// Completing "first" directly after creating it would give "first-", since "last" would not
	// exist yet.
	EXPECT_EQ(note_loads(), (std::vector<std::string>{"first+", "last-"}));
	// The 7 leaves no null entry behind, so the list holds just the two sources in saved order.
	ASSERT_EQ(collection.sources().size(), 2u);
	EXPECT_STREQ(zub_source_get_name(collection.sources()[0]), "first");
	EXPECT_STREQ(zub_source_get_name(collection.sources()[1]), "last");
}

/* A source that names a file that is not there loads and reports it. */
TEST_F(SavedFormTest, SourceNamingAMissingFileLoadsAndReportsIt)
{
	ASSERT_TRUE(
	    collection.load(R"({"sources":[{"name":"n","id":"test_note","versioned_id":)"
			    R"("test_note_v2","settings":{"file":"/nonexistent/clip.mp4"}}]})"));
	ASSERT_EQ(collection.sources().size(), 1u);
	// The list belongs to the caller and is destroyed at the end; the path is read from it before
	// that.
	zub_missing_files_t *files = zub_source_get_missing_files(collection.sources()[0]);
	ASSERT_EQ(zub_missing_files_count(files), 1u);
	EXPECT_STREQ(zub_missing_file_get_path(zub_missing_files_get_file(files, 0)),
		     "/nonexistent/clip.mp4");
	zub_missing_files_destroy(files);
}
