/* Shared by the effect engine tests: the display row (an Xvfb server of the test's own, so
 * the default display works, or no DISPLAY, so the surfaceless one is used), engines of
 * the tests' own, frames in memory, a model and composer tree, and the SDK stand-in's
 * recorded state.
 *
 * EGL picks its default display once per process, so one process serves one row: ctest
 * runs every case in a process of its own; a case that finds the process already on the
 * other row is skipped with a note. */
#pragma once

#include "effect-handle.h"
#include "egl-library.h"
#include "temp-tree.h"
#include "x11-test-server.h"

#include <effect-sdk.h>
#include <zub-source-frame.h>

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <jansson.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

enum class DisplayRow { Xvfb, Surfaceless };

inline std::string row_name(const testing::TestParamInfo<DisplayRow> &info)
{
	return info.param == DisplayRow::Xvfb ? "Xvfb" : "Surfaceless";
}

/* An engine of the test's own (the program has only the singleton). */
class TestEngine : public EffectHandle
{
      public:
	TestEngine() = default;
};

/* A picture of width x height RGBA in a frame as the beauty filter hands it over. */
struct TestFrame {
	std::vector<uint8_t> pixels;
	zub_source_frame frame = {};

	/* A pattern that differs per seed: gradients, a checker and noise, opaque. */
	TestFrame(int width, int height, unsigned seed)
	{
		pixels.resize((size_t)width * height * 4);
		unsigned state = seed * 2654435761u + 1;
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				state = state * 1103515245u + 12345u;
				uint8_t *p = &pixels[((size_t)y * width + x) * 4];
				p[0] = (uint8_t)(x * 255 / std::max(1, width - 1));
				p[1] = (uint8_t)(((x / 4 + y / 4) % 2) ? 200 : 40 + seed * 7);
				p[2] = (uint8_t)((state >> 16) & 0xff);
				p[3] = 255;
			}
		}
		frame.data[0] = pixels.data();
		frame.linesize[0] = (uint32_t)width * 4;
		frame.width = (uint32_t)width;
		frame.height = (uint32_t)height;
		frame.format = VIDEO_FORMAT_RGBA;
	}
	TestFrame(const TestFrame &) = delete;
	TestFrame &operator=(const TestFrame &) = delete;
};

/* The largest difference of one channel between two pictures of the same size. */
inline int max_channel_diff(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
	if (a.size() != b.size())
		return 256;
	int worst = 0;
	for (size_t i = 0; i < a.size(); i++)
		worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
	return worst;
}

/* The stand-in's recorded state, parsed. */
struct SdkState {
	json_t *root = nullptr;
	SdkState()
	{
		char *text = tavi_effect_sdk_state_json();
		root = json_loads(text, 0, nullptr);
		tavi_effect_sdk_free(text);
	}
	~SdkState() { json_decref(root); }
	SdkState(const SdkState &) = delete;
	SdkState &operator=(const SdkState &) = delete;

	json_int_t integer(const char *key) const
	{
		return json_integer_value(json_object_get(root, key));
	}
	double number(const char *key) const
	{
		return json_number_value(json_object_get(root, key));
	}
	std::string text(const char *key) const
	{
		const char *s = json_string_value(json_object_get(root, key));
		return s ? s : "";
	}
	std::vector<std::string> list(const char *key) const
	{
		std::vector<std::string> out;
		size_t i;
		json_t *v;
		json_array_foreach(json_object_get(root, key), i, v)
		    out.push_back(json_string_value(v));
		return out;
	}
	/* The value of key on the active node path, NAN when not set. */
	double node_value(const std::string &path, const char *key) const
	{
		json_t *v = json_object_get(
		    json_object_get(json_object_get(root, "values"), path.c_str()), key);
		return v ? json_number_value(v) : NAN;
	}
	int last_code(const char *call) const
	{
		return (int)json_integer_value(
		    json_object_get(json_object_get(root, "last_codes"), call));
	}
};

/* A model folder with the SDK's marker and a composer folder whose style and LUT folders
 * hold tints. */
struct EffectTree {
	TempTree tree;
	std::string model, empty_model, composer, lut, style;

	EffectTree()
	{
		tree.write("model/" BEF_MODEL_MARKER, "stand-in models\n");
		fs::create_directories(tree / "empty-model");
		tree.write("composer/beauty_Android_live/config.json", "{}\n");
		tree.write("lut/TV_test/" BEF_TINT_FILE, "1.20 0.95 0.70\n");
		tree.write("composer/style/MakeupStyle_T/" BEF_TINT_FILE, "0.80 1.10 1.30\n");
		model = (tree / "model").string();
		empty_model = (tree / "empty-model").string();
		composer = (tree / "composer").string();
		lut = (tree / "lut/TV_test").string();
		style = composer + "/style/MakeupStyle_T";
	}
	std::string node(const std::string &resource) const { return composer + "/" + resource; }
};

/* Puts the process on the row's display (DISPLAY set to an Xvfb server of the process's
 * own, or unset) before any engine exists; false with a reason in `skip` when the process
 * already uses the other row, false with a failure when Xvfb does not start. */
inline bool enter_display_row(DisplayRow row, std::string &skip)
{
	static int process_row = -1;
	/* Kept for the process (the default display is bound to the first server it saw)
	 * and ended with it; a connection of the test's own keeps the server from ending
	 * when EGL's probing connections close. */
	static x11test::xvfb_server xvfb;
	static Display *keep_alive = nullptr;
	if (process_row >= 0 && process_row != (int)row) {
		skip = "this process already uses the other display row; ctest runs each case "
		       "in a process of its own";
		return false;
	}
	process_row = (int)row;
	unsetenv("EGL_PLATFORM");
	if (row == DisplayRow::Surfaceless) {
		unsetenv("DISPLAY");
		return true;
	}
	if (!xvfb.pid) {
		if (!xvfb.start()) {
			ADD_FAILURE() << "Xvfb did not start";
			return false;
		}
		keep_alive = XOpenDisplay(xvfb.display.c_str());
		if (!keep_alive) {
			ADD_FAILURE() << "no connection to Xvfb";
			return false;
		}
	}
	setenv("DISPLAY", xvfb.display.c_str(), 1);
	return true;
}

class DisplayRowTest : public testing::TestWithParam<DisplayRow>
{
      protected:
	void SetUp() override
	{
		std::string skip;
		if (!enter_display_row(GetParam(), skip)) {
			if (!skip.empty())
				GTEST_SKIP() << skip;
			FAIL() << "the display row could not be entered";
		}
	}
	bool default_display() const { return GetParam() == DisplayRow::Xvfb; }
	void TearDown() override
	{
		gl_context_test_hooks() = GLContextTestHooks();
		tavi_effect_sdk_set_failures(nullptr);
	}
};
