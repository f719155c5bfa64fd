/* The model tests' fixture. */
#include "beauty-fixture.h"

#include "source-read-back.h"
#include "zub-internal.h"

#include <util/platform.h>
#include <zub-display.h>
#include <zub-video.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// Written by the test thread and read by whichever thread runs the lookup, hence atomic. It holds
// no reference: the fixture's filter member owns the source, so TearDown clears this before
// releasing it.
std::atomic<zub_source_t *> heldFilter{nullptr};

zub_source_t *TestLookup()
{
	// Loaded once, so the null check and the new reference concern the same pointer. The caller
	// gets a reference of its own.
	zub_source_t *source = heldFilter.load();
	return source ? zub_source_get_ref(source) : nullptr;
}

} // namespace

json_t *ParseJson(const std::string &text)
{
	return json_loads(text.c_str(), 0, nullptr);
}

JsonRef JsonMember(const std::string &text, const char *key, const char *inner)
{
	json_t *root = ParseJson(text);
	// json_object_get lends its result and gives null for a null or non-object argument, so
	// unparsable text or a missing key ends as an empty JsonRef.
	json_t *value = json_object_get(root, key);
	if (inner)
		value = json_object_get(value, inner);
	// Taken before root is dropped, which would otherwise free the value with it.
	json_incref(value);
	json_decref(root);
	return JsonRef(value);
}

double JsonNumber(const std::string &text, const char *key, const char *inner)
{
	// Gives 0 for an absent or non-numeric value, so a test expecting 0 cannot tell the two apart.
	return json_number_value(JsonMember(text, key, inner).get());
}

std::string JsonText(const std::string &text, const char *key, const char *inner)
{
	const JsonRef value = JsonMember(text, key, inner);
	const char *s = json_string_value(value.get());
	return s ? s : "";
}

void BeautyTest::SetUp()
{
	// mkdtemp writes the final name into this buffer, so it must be a writable array.
	char tmpl[] = "/tmp/tavi-beauty-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	configRoot = tmpl;
	setenv("TAVI_CONFIG_ROOT", configRoot.c_str(), 1);
	unsetenv("DISPLAY");
	SignIn("");
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	ASSERT_EQ(zub_open_module(&module, PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	// The filter type has to be registered before the source with this id is created below.
	register_recording_beauty_filter();
	ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 320, 180, 60), ZUB_VIDEO_SUCCESS);

	zub_data_t *settings = zub_data_create_from_json("{\"width\": 320, \"height\": 180}");
	colour = zub_source_create("color_source", "camera", settings, nullptr);
	zub_data_release(settings);
	ASSERT_NE(colour, nullptr);
	filter = zub_source_create_private("beauty_effect_filter", "Tavi美颜", nullptr);
	ASSERT_NE(filter, nullptr);
	zub_source_filter_add(colour, filter);
	zub_set_output_source(0, colour);
	BeautySetting::SetFilterLookup(TestLookup);
	SetFilterPresent(true);
	// Creating the filter already counts as an update, so the record is emptied once everything
	// queued has run; each test starts from zero.
	Flush();
	clear_recorded_passes();
}

void BeautyTest::TearDown()
{
	// The model must stop finding the filter before its last reference goes.
	SetFilterPresent(false);
	BeautySetting::SetFilterLookup(nullptr);
	Model().SetResourceRootForTests("");
	/* As the window's close does: the next test's first load is a first load. */
	Model().Release();
	// TearDown also runs when an assertion ended SetUp early, possibly before the core started.
	if (zub_initialized()) {
		zub_set_output_source(0, nullptr);
		zub_source_release(filter);
		zub_source_release(colour);
		zub_shutdown();
	}
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	fs::remove_all(configRoot);
}

void BeautyTest::Flush()
{
	/* A waited graphics task runs after every task queued before it, at the end of a
	 * frame; the next frame ticks the filter before the second one runs. */
	Model().InspectCommand([](zub_data_t *) {});
	Model().InspectCommand([](zub_data_t *) {});
}

void BeautyTest::SetFilterPresent(bool present)
{
	heldFilter.store(present ? filter : nullptr);
}

void BeautyTest::SignIn(const std::string &account)
{
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	session.SetTaviid(account);
	session.SetLoginStatus(!account.empty());
}

std::string BeautyTest::Root()
{
	// The path is allocated by the core, so it is copied and then freed with bfree.
	char *path = os_get_executable_path_ptr("beauty_res");
	std::string root = path;
	bfree(path);
	return root;
}

std::vector<std::string> BeautyTest::Applied(const std::string &flag) const
{
	// Repeats are kept: [0] is the oldest payload since the last clear and back() the newest.
	std::vector<std::string> payloads;
	for (const CommandPass &pass : recorded_passes())
		for (const AppliedCommand &command : pass)
			if (command.flag == flag)
				payloads.push_back(command.payload);
	return payloads;
}

std::vector<std::string> BeautyTest::AppliedFlags() const
{
	std::vector<std::string> flags;
	for (const CommandPass &pass : recorded_passes())
		for (const AppliedCommand &command : pass)
			flags.push_back(command.flag);
	return flags;
}

std::string BeautyTest::CommandJson()
{
	std::string json;
	// The call waits for the task, so the lambda may write to the local json by reference. Without
	// a command object the result is empty.
	Model().InspectCommand([&json](zub_data_t *command) {
		json = command ? zub_data_get_json(command) : "";
	});
	return json;
}

json_t *BeautyTest::ReadJson(const std::string &path)
{
	return json_load_file(path.c_str(), 0, nullptr);
}

void BeautyTest::WriteFile(const std::string &path, const std::string &text)
{
	fs::create_directories(fs::path(path).parent_path());
	// The temporary stream is closed at the end of the statement, so the file is complete on
	// return.
	std::ofstream(path) << text;
}
