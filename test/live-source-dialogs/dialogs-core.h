/* The core of a source dialog test program: started on the built OpenGL module with one
 * plug-in module of the run tree, its configuration root in a temporary folder; and ended
 * again.  The including target defines TAVI_CORE_DATA_DIR, TAVI_GFX_OPENGL_MODULE,
 * TAVI_PLUGIN_DIR and TAVI_PLUGIN_DATA_DIR. */
#pragma once

#include "source-read-back.h"
#include "zub-module.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

/* Starts the core under root with module ("ffmpeg-media", "av-filters", ...) loaded;
 * failures are the running environment's. */
inline void StartDialogsCore(const QTemporaryDir &root, const char *module)
{
	ASSERT_TRUE(root.isValid());
	setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", (root.path() + "/core").toUtf8().constData(), nullptr));
	ASSERT_EQ(reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 320, 180, 30), ZUB_VIDEO_SUCCESS);
	zub_module_t *loaded = nullptr;
	const std::string path = std::string(TAVI_PLUGIN_DIR) + "/" + module + ".so";
	const std::string data = std::string(TAVI_PLUGIN_DATA_DIR) + "/" + module;
	ASSERT_EQ(zub_open_module(&loaded, path.c_str(), data.c_str()), 0) << path;
	ASSERT_TRUE(zub_init_module(loaded)) << path;
}

inline void StopDialogsCore()
{
	if (zub_initialized())
		zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
}
