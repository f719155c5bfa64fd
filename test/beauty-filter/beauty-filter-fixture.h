/* The beauty filter tests' fixture: the core on Mesa (surfaceless) at 30 fps with the
 * picture-sources module and the filter record registered (without a display, or on an
 * Xvfb server of its own), a picture made with ffmpeg
 * shown by two image sources (one plain, one carrying the filter), the beauty settings
 * model finding the filter, and helpers that wait for the graphics thread, render the
 * sources and read the stand-in's record. */
#pragma once

#include "beauty-effect-filter.h"
#include "beauty-setting.h"
#include "chat-room-manager.h"
#include "engine-fixture.h"
#include "source-read-back.h"

#include <gtest/gtest.h>
#include <zub-module.h>
#include <zub.h>

#include <string>
#include <vector>

class BeautyFilterTest : public testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	static BeautySetting &Model() { return Singleton<BeautySetting>::get_instance(); }
	/* An image source of the picture, with or without a beauty filter (kept by the
	 * fixture; released at tear-down). */
	zub_source_t *ImageSource(const std::string &file, zub_source_t **filterOut = nullptr);
	/* A cx x cy picture made by ffmpeg's testsrc2 (PNG); its path. */
	std::string MakePicture(int cx, int cy);
	/* Waits for two frames of the graphics thread: queued writes and the next tick. */
	static void WaitFrames();
	/* The source drawn at cx x cy and read back. */
	static Picture Render(zub_source_t *source, uint32_t cx, uint32_t cy);
	/* Draws the source n times without reading back. */
	static void Draw(zub_source_t *source, int n);
	/* Makes filter the one the model writes to. */
	static void UseFilter(zub_source_t *filter);
	/* Writes the signed-out account's configuration and loads it. */
	void LoadConfig(const std::string &json);
	/* The filter's instance record. */
	static beauty_effect_filter_data *Data(zub_source_t *filter)
	{
		return static_cast<beauty_effect_filter_data *>(zub_obj_get_data(filter));
	}
	/* The flag's value in the filter's own "beauty" object. */
	static bool Flag(zub_source_t *filter, const char *flag);
	/* The tint file's three gains. */
	static std::array<float, 3> Tint(const std::string &folder);
	/* How many times the stand-in saw call since its last reset. */
	static int Calls(const char *call);

	/* The display the core and the engine use (set before SetUp). */
	DisplayRow row = DisplayRow::Surfaceless;
	std::string dir;
	zub_module_t *module = nullptr;
	std::string picture;
	zub_source_t *plain = nullptr;
	zub_source_t *filtered = nullptr;
	zub_source_t *filter = nullptr;
	std::vector<zub_source_t *> sources;
};

/* The fixture on each display row: an Xvfb server of the process's own, or none. */
class BeautyFilterRowTest : public BeautyFilterTest, public testing::WithParamInterface<DisplayRow>
{
      protected:
	void SetUp() override
	{
		row = GetParam();
		BeautyFilterTest::SetUp();
	}
};

/* A configuration with nothing applied and beauty on or off. */
std::string QuietConfig(bool enabled);
