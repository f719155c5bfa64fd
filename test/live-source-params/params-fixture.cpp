/* The program's core with the real modules and the test camera type. */
#include "params-fixture.h"
#include "test-types.h"

#include "source-read-back.h"
#include "zub-module.h"
#include "zub-video.h"
#include "util/base.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Starts one core for the whole test program, with a 320 x 180 OpenGL video output, five real
// modules and the test types, and shuts it down after the last test. Around that,
// ParamsTest::TearDown removes the sources each test leaves behind, so that the shared core starts
// the next test without them.
class CoreEnvironment : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		unsetenv("DISPLAY");
		config_ = std::make_unique<TempDir>();
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		ASSERT_TRUE(zub_startup("en-US", (config_->path + "/config").c_str(), nullptr));
		ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 320, 180, 60),
			  ZUB_VIDEO_SUCCESS);
		for (const char *name : {"av-filters", "picture-sources", "gdiplus-text",
					 "ffmpeg-media", "scene-transitions"}) {
			zub_module_t *module = nullptr;
			const std::string path = std::string(TAVI_PLUGIN_DIR) + "/" + name + ".so";
			const std::string data = std::string(TAVI_PLUGIN_DATA_DIR) + "/" + name;
			ASSERT_EQ(zub_open_module(&module, path.c_str(), data.c_str()), 0) << path;
			ASSERT_TRUE(zub_init_module(module)) << path;
		}
		register_test_types();
	}

	void TearDown() override
	{
		// TearDown also runs after a failed SetUp, when the core may not have started.
		if (zub_initialized())
			zub_shutdown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
	}

      private:
	std::unique_ptr<TempDir> config_;
};

::testing::Environment *const core_environment =
    ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

// Takes a reference for each source, so the list stays valid once the enumeration is over; the
// caller releases them.
bool collect(void *param, zub_source_t *source)
{
	static_cast<std::vector<zub_source_t *> *>(param)->push_back(zub_source_get_ref(source));
	return true;
}

void noop(void *) {}

} // namespace

void settle(int cycles)
{
	for (int i = 0; i < cycles; i++)
		zub_queue_task(ZUB_TASK_GRAPHICS, noop, nullptr, true);
}

TempDir::TempDir()
{
	char tmpl[] = "/tmp/tavi-source-params-XXXXXX";
	// If no folder can be made, path stays empty and the destructor deletes nothing.
	if (mkdtemp(tmpl))
		path = tmpl;
}

TempDir::~TempDir()
{
	std::error_code ec;
	// The error code keeps remove_all from throwing inside a destructor.
	if (!path.empty())
		fs::remove_all(path, ec);
}

void ParamsTest::TearDown()
{
	std::vector<zub_source_t *> sources;
	zub_enum_sources(collect, &sources);
	for (zub_source_t *source : sources) {
		// Sources are removed only after the enumeration, not from within its callback.
		zub_source_remove(source);
		zub_source_release(source);
	}
	settle();
}
