/* The shared fixture of the picture-source tests. */
#include "picture-test.h"

#include "image-source.h"
#include "zub-module.h"
#include "zub-video.h"
#include "graphics/graphics.h"

#include <dlfcn.h>
#include <stdlib.h>

// Brings the core up around each test and gives the tests their drawing, ticking and
// picture-making helpers. SetUp makes a folder, starts the core, loads the module and hands it a
// clock that reads this variable; TearDown stops the core before it removes the folder. The clock
// is static because the module takes a plain function pointer, which cannot carry an object. Tests
// that draw call start_video first, which also moves tick_source from direct calls to the graphics
// thread.
uint64_t PictureTest::clock_ns = 0;

static uint64_t test_clock(void)
{
	return PictureTest::clock_ns;
}

void PictureTest::SetUp()
{
	char tmpl[] = "/tmp/tavi-picture-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir = tmpl;
	unsetenv("DISPLAY");
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	ASSERT_EQ(zub_open_module(&module, PICTURE_SOURCES_MODULE, PICTURE_SOURCES_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));

	auto set_clock = reinterpret_cast<void (*)(uint64_t(*)(void))>(
	    dlsym(zub_get_module_lib(module), "picture_sources_set_clock"));
	ASSERT_NE(set_clock, nullptr);
	// The static clock keeps its value from one test to the next, so each test sets it back to one
	// second.
	clock_ns = 1000000000ULL;
	set_clock(test_clock);
}

void PictureTest::TearDown()
{
	// TearDown also runs after SetUp gave up at a failed assertion, when the core may not be up.
	if (zub_initialized())
		zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	fs::remove_all(dir);
}

void PictureTest::tick_source(zub_source_t *source, float seconds)
{
	if (!zub_get_video()) {
		zub_source_video_tick(source, seconds);
		return;
	}
	struct call {
		zub_source_t *source;
		float seconds;
	} c = {source, seconds};
	// The task takes a single pointer, so both arguments travel in c. It lives on this stack,
	// hence the final true: the call waits until the task has run.
	zub_queue_task(
	    ZUB_TASK_GRAPHICS,
	    [](void *param) {
		    auto *c = static_cast<call *>(param);
		    zub_source_video_tick(c->source, c->seconds);
	    },
	    &c, true);
}

bool PictureTest::start_video(uint32_t cx, uint32_t cy)
{
	const int result = reset_rgba_video(TAVI_GFX_OPENGL_MODULE, cx, cy, 60);
	EXPECT_EQ(result, ZUB_VIDEO_SUCCESS);
	return result == ZUB_VIDEO_SUCCESS;
}

Picture PictureTest::render(zub_source_t *source, uint32_t cx, uint32_t cy, uint32_t clear_rgba)
{
	struct vec4 clear;
	// Red is the lowest byte: 0xFF102030 clears to red 0x30, green 0x20, blue 0x10 and full alpha.
	vec4_set(&clear, (clear_rgba & 0xFF) / 255.0f, ((clear_rgba >> 8) & 0xFF) / 255.0f,
		 ((clear_rgba >> 16) & 0xFF) / 255.0f, ((clear_rgba >> 24) & 0xFF) / 255.0f);
	return read_back_picture(source, cx, cy, clear);
}

std::vector<float> PictureTest::render_linear(zub_source_t *source, uint32_t cx, uint32_t cy)
{
	std::vector<float> values;
	struct vec4 clear;
	vec4_zero(&clear);
	read_back_source(source, cx, cy, GS_RGBA32F, GS_CS_SRGB_16F, clear,
			 [&](const uint8_t *data, uint32_t linesize) {
				 // Rows may be padded up to linesize, so they are copied one at a time. Pixel (x,
				 // y) then starts at (y * cx + x) * 4.
				 for (uint32_t y = 0; y < cy; y++) {
					 const float *row =
					     reinterpret_cast<const float *>(data + y * linesize);
					 values.insert(values.end(), row, row + cx * 4);
				 }
			 });
	return values;
}

std::string PictureTest::ffmpeg(const std::vector<std::string> &args, const std::string &out)
{
	std::vector<std::string> argv = {"ffmpeg", "-y", "-loglevel", "error"};
	argv.insert(argv.end(), args.begin(), args.end());
	argv.push_back(path(out));
	peer::Result result = peer::run(argv);
	// A fatal assertion needs a void function, so a failed run is recorded here and the path is
	// returned all the same.
	EXPECT_TRUE(result.ok()) << result.output;
	return path(out);
}

std::string PictureTest::make_png(const std::string &name, int w, int h, const std::string &color)
{
	const std::string size = std::to_string(w) + "x" + std::to_string(h);
	const std::string input =
	    color.empty() ? "testsrc2=size=" + size : "color=c=" + color + ":size=" + size;
	return ffmpeg({"-f", "lavfi", "-i", input, "-frames:v", "1"}, name);
}

uint64_t image_memory(zub_source_t *image)
{
	auto *context = static_cast<struct image_source *>(zub_obj_get_data(image));
	return context->if3.image2.mem_usage;
}

int image_frame(zub_source_t *image)
{
	auto *context = static_cast<struct image_source *>(zub_obj_get_data(image));
	return context->if3.image2.image.cur_frame;
}
