/* The program's core with the filter module and the test camera type. */
#include "camera-core.h"

#include "dialogs-core.h"
#include "test-types.h"

namespace
{

// Starts the core once before the first test and stops it after the last, and makes the cameras
// the dialog tests work on. MakeCamera leaves one reference in cameras, which TearDown drops after
// each test. Filter readings find the filter by its display name, not by its type.
QTemporaryDir *root = nullptr;

class CameraCore : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		root = new QTemporaryDir;
		StartDialogsCore(*root, "av-filters");
		register_test_types();
	}

	void TearDown() override
	{
		// The core stops before its folder goes: deleting the QTemporaryDir removes the files
		// under it.
		StopDialogsCore();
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
	// The reference in cameras is now the only one held here, so a test that releases it must also
	// clear cameras.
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
