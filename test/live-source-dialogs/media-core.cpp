/* The program's core with the media module, for the dialogs that grab pictures. */
#include "media-core.h"

#include "peer-process.h"
#include "source-read-back.h"
#include "zub-module.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace
{

QTemporaryDir *root = nullptr;

class MediaCore : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		root = new QTemporaryDir;
		ASSERT_TRUE(root->isValid());
		setenv("TAVI_CONFIG_ROOT", root->path().toUtf8().constData(), 1);
		unsetenv("DISPLAY");
		zub_add_data_path(TAVI_CORE_DATA_DIR);
		ASSERT_TRUE(zub_startup("en-US", (root->path() + "/core").toUtf8().constData(),
					nullptr));
		ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 320, 180, 30), ZUB_VIDEO_SUCCESS);
		zub_module_t *module = nullptr;
		const std::string path = std::string(TAVI_PLUGIN_DIR) + "/ffmpeg-media.so";
		ASSERT_EQ(zub_open_module(&module, path.c_str(),
					  TAVI_PLUGIN_DATA_DIR "/ffmpeg-media"),
			  0);
		ASSERT_TRUE(zub_init_module(module));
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

::testing::Environment *const media_core = ::testing::AddGlobalTestEnvironment(new MediaCore);

} // namespace

const std::string &media_core_root()
{
	static const std::string path = root->path().toStdString();
	return path;
}

bool make_clip(const std::string &folder, const std::vector<std::string> &args,
	       const std::string &name)
{
	std::vector<std::string> all = {"ffmpeg", "-v", "error", "-y"};
	all.insert(all.end(), args.begin(), args.end());
	all.push_back(folder + "/" + name);
	return peer::run(all).ok();
}
