/* The program's core with the filter module and the test camera type. */
#include "camera-core.h"

#include "source-read-back.h"
#include "test-types.h"
#include "zub-module.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace
{

QTemporaryDir *root = nullptr;

class CameraCore : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		root = new QTemporaryDir;
		ASSERT_TRUE(root->isValid());
		setenv("TAVI_CONFIG_ROOT", root->path().toUtf8().constData(), 1);
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		ASSERT_TRUE(zub_startup("en-US", (root->path() + "/core").toUtf8().constData(),
					nullptr));
		ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 320, 180, 30), ZUB_VIDEO_SUCCESS);
		zub_module_t *module = nullptr;
		const std::string path = std::string(TAVI_PLUGIN_DIR) + "/av-filters.so";
		ASSERT_EQ(zub_open_module(&module, path.c_str(), TAVI_PLUGIN_DATA_DIR "/av-filters"),
			  0);
		ASSERT_TRUE(zub_init_module(module));
		register_test_types();
	}

	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
		zub_remove_data_path(TAVI_CORE_DATA_DIR);
		delete root;
		root = nullptr;
	}
};

::testing::Environment *const camera_core = ::testing::AddGlobalTestEnvironment(new CameraCore);

} // namespace

zub_source_t *ChromaKeyFilterOf(zub_source_t *camera)
{
	return zub_source_get_filter_by_name(camera,
					     zub_source_get_display_name("chroma_key_filter"));
}

void CameraDialogTest::TearDown()
{
	for (zub_source_t *camera : cameras) {
		zub_source_remove(camera);
		zub_source_release(camera);
	}
	cameras.clear();
}

zub_source_t *CameraDialogTest::MakeCamera(CameraSourceParam param)
{
	zub_source_t *camera = param.CreateSource();
	if (camera)
		cameras.push_back(zub_source_get_ref(camera));
	zub_source_release(camera);
	return camera;
}

long long CameraDialogTest::FilterInt(zub_source_t *camera, const char *key)
{
	zub_source_t *filter = ChromaKeyFilterOf(camera);
	if (!filter)
		return -1;
	zub_data_t *settings = zub_source_get_settings(filter);
	const long long value = zub_data_get_int(settings, key);
	zub_data_release(settings);
	zub_source_release(filter);
	return value;
}
