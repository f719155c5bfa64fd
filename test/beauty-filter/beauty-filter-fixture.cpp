/* The beauty filter tests' fixture. */
#include "beauty-filter-fixture.h"

#include "peer-process.h"

#include <util/platform.h>
#include <zub-video.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

/* The filter's display name comes from the module's text table; the tests register the
 * record without the module, so the key stands for itself. */
const char *module_text(const char *key)
{
	return key;
}

namespace
{

// Holds no reference of its own: the sources list keeps the filter alive, so this must be cleared
// before that list is released.
std::atomic<zub_source_t *> modelFilter{nullptr};

zub_source_t *Lookup()
{
	// Loaded once, so the null check and the new reference concern the same source even if the
	// pointer changes in between. The caller owns the reference returned.
	zub_source_t *source = modelFilter.load();
	return source ? zub_source_get_ref(source) : nullptr;
}

} // namespace

std::string QuietConfig(bool enabled)
{
	// The makeup style list has an entry with values of 0.5, but the selected id is
	// MakeupStyle_None, so nothing is applied.
	return std::string("{\"enableBeauty\": ") + (enabled ? "true" : "false") +
	       R"(, "userBeauty": {}, "tavicast": {"beauty": [
	         {"key": "whiten", "value": 0, "defaultValue": 0},
	         {"key": "smooth", "value": 0, "defaultValue": 0}],
	       "filter": {"id": "TV_origin", "list": []}, "makeup": [],
	       "makeupStyle": {"key": "Makeup_ALL", "id": "MakeupStyle_None", "list": [
	         {"id": "MakeupStyle_QS", "value": 0.5, "filterValue": 0.5}]}}})";
}

void BeautyFilterTest::SetUp()
{
	std::string skip;
	// A skip text means the display is not available here; a refusal without one is a real
	// failure.
	if (!enter_display_row(row, skip)) {
		if (!skip.empty())
			GTEST_SKIP() << skip;
		FAIL() << "the display row could not be entered";
	}
	// A writable array, because mkdtemp puts the final name into it.
	char tmpl[] = "/tmp/tavi-beauty-filter-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir = tmpl;
	// Set before the core starts and before a configuration is loaded, so the test's files stay in
	// its own folder.
	setenv("TAVI_CONFIG_ROOT", dir.c_str(), 1);
	Singleton<chatRoomManager>::get_instance().SetTaviid("");
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	ASSERT_EQ(zub_open_module(&module, PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	zub_register_source(&beauty_effect_filter_info);
	ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 640, 360, 30), ZUB_VIDEO_SUCCESS);
	picture = MakePicture(320, 180);
	// Both sources show the same file, so a difference between their renders comes from the
	// filter.
	plain = ImageSource(picture);
	filtered = ImageSource(picture, &filter);
	modelFilter.store(filter);
	BeautySetting::SetFilterLookup(Lookup);
	// Done last, so calls made during the set-up are not counted by the tests.
	tavi_effect_sdk_reset_record();
}

// Also runs after a set-up that skipped or failed early, which is why the core and the folder are
// checked first.
void BeautyFilterTest::TearDown()
{
	// The model loses its way to the filter before the sources are released.
	BeautySetting::SetFilterLookup(nullptr);
	modelFilter.store(nullptr);
	beauty_effect_set_clock(nullptr);
	tavi_effect_sdk_set_failures(nullptr);
	if (zub_initialized()) {
		// References must be given back while the core is still running.
		for (zub_source_t *source : sources)
			zub_source_release(source);
		zub_shutdown();
	}
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	if (!dir.empty())
		fs::remove_all(dir);
}

std::string BeautyFilterTest::MakePicture(int cx, int cy)
{
	const std::string size = std::to_string(cx) + "x" + std::to_string(cy);
	const std::string file = dir + "/picture-" + size + ".png";
	peer::Result r = peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
				    "testsrc2=size=" + size + ":rate=1", "-frames:v", "1", file});
	EXPECT_TRUE(r.ok()) << "ffmpeg did not make the picture";
	return file;
}

zub_source_t *BeautyFilterTest::ImageSource(const std::string &file, zub_source_t **filterOut)
{
	Settings settings("{\"file\": \"" + file + "\"}");
	const std::string name = "image " + std::to_string(sources.size());
	zub_source_t *source = zub_source_create_private("image_source", name.c_str(), settings);
	EXPECT_NE(source, nullptr);
	sources.push_back(source);
	// Waits at most 200 x 10 ms, two seconds, for the picture to be loaded and have a width.
	for (int i = 0; i < 200 && !zub_source_get_base_width(source); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_GT(zub_source_get_base_width(source), 0u);
	if (filterOut) {
		zub_source_t *added =
		    zub_source_create_private("beauty_effect_filter", "Tavi美颜", nullptr);
		zub_source_filter_add(source, added);
		// Kept for the release at tear-down; filterOut hands out a borrowed pointer.
		sources.push_back(added);
		*filterOut = added;
	}
	return source;
}

void BeautyFilterTest::WaitFrames()
{
	// Each task is waited for, so the second is queued only after the graphics thread has run the
	// first.
	for (int i = 0; i < 2; i++)
		zub_queue_task(ZUB_TASK_GRAPHICS, [](void *) {}, nullptr, true);
}

Picture BeautyFilterTest::Render(zub_source_t *source, uint32_t cx, uint32_t cy)
{
	struct vec4 clear;
	vec4_set(&clear, 0.0f, 0.0f, 0.0f, 1.0f);
	return read_back_picture(source, cx, cy, clear);
}

void BeautyFilterTest::Draw(zub_source_t *source, int n)
{
	zub_enter_graphics();
	gs_texrender_t *target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	for (int i = 0; i < n; i++) {
		// Without the reset, begin would refuse to draw into the same target again.
		gs_texrender_reset(target);
		if (gs_texrender_begin(target, 64, 64)) {
			gs_ortho(0.0f, 64.0f, 0.0f, 64.0f, -100.0f, 100.0f);
			zub_source_video_render(source);
			gs_texrender_end(target);
		}
	}
	gs_texrender_destroy(target);
	zub_leave_graphics();
}

void BeautyFilterTest::UseFilter(zub_source_t *source)
{
	modelFilter.store(source);
}

void BeautyFilterTest::LoadConfig(const std::string &json)
{
	const std::string file = dir + "/tavi/beauty/default_config/tavi_beauty/beautyConfig.json";
	fs::create_directories(fs::path(file).parent_path());
	// The temporary stream is closed at the end of this statement, so the file is complete before
	// the model reads it.
	std::ofstream(file) << json;
	Model().LoadEngine();
	WaitFrames();
}

bool BeautyFilterTest::Flag(zub_source_t *source, const char *flag)
{
	zub_data_t *settings = zub_source_get_settings(source);
	zub_data_t *beauty = zub_data_get_obj(settings, "beauty");
	// Read before the releases below; both getters return references that belong to this function.
	const bool raised = zub_data_get_bool(beauty, flag);
	zub_data_release(beauty);
	zub_data_release(settings);
	return raised;
}

std::array<float, 3> BeautyFilterTest::Tint(const std::string &folder)
{
	std::array<float, 3> gain = {1, 1, 1};
	// If the file cannot be opened the gains stay at 1, which means no tint.
	std::ifstream(folder + "/" BEF_TINT_FILE) >> gain[0] >> gain[1] >> gain[2];
	return gain;
}

int BeautyFilterTest::Calls(const char *call)
{
	SdkState state;
	int n = 0;
	// Each comparison adds 1 or 0, so the sum is the number of matching names.
	for (const std::string &name : state.list("calls"))
		n += name == call;
	return n;
}
