/* The shared fixture of the picture-source tests. */
#include "picture-test.h"

#include "image-source.h"
#include "zub-module.h"
#include "zub-video.h"
#include "graphics/graphics.h"

#include <dlfcn.h>
#include <stdlib.h>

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
	clock_ns = 1000000000ULL;
	set_clock(test_clock);
}

void PictureTest::TearDown()
{
	if (zub_initialized())
		zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	fs::remove_all(dir);
}

bool PictureTest::start_video(uint32_t cx, uint32_t cy)
{
	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = 60;
	ovi.fps_den = 1;
	ovi.base_width = cx;
	ovi.base_height = cy;
	ovi.output_width = cx;
	ovi.output_height = cy;
	ovi.output_format = VIDEO_FORMAT_RGBA;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_FULL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	const int result = zub_reset_video(&ovi);
	EXPECT_EQ(result, ZUB_VIDEO_SUCCESS);
	return result == ZUB_VIDEO_SUCCESS;
}

Picture PictureTest::render(zub_source_t *source, uint32_t cx, uint32_t cy, uint32_t clear_rgba)
{
	Picture picture;
	zub_enter_graphics();
	gs_texrender_t *target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	gs_stagesurf_t *stage = gs_stagesurface_create(cx, cy, GS_RGBA);
	if (gs_texrender_begin(target, cx, cy)) {
		struct vec4 clear;
		vec4_set(&clear, (clear_rgba & 0xFF) / 255.0f, ((clear_rgba >> 8) & 0xFF) / 255.0f,
			 ((clear_rgba >> 16) & 0xFF) / 255.0f,
			 ((clear_rgba >> 24) & 0xFF) / 255.0f);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_enable_depth_test(false);
		gs_set_cull_mode(GS_NEITHER);
		gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
		gs_blend_state_push();
		gs_reset_blend_state();
		if (source)
			zub_source_video_render(source);
		gs_blend_state_pop();
		gs_texrender_end(target);

		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data;
		uint32_t linesize;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			picture.cx = cx;
			picture.cy = cy;
			for (uint32_t y = 0; y < cy; y++)
				picture.rgba.insert(picture.rgba.end(), data + y * linesize,
						    data + y * linesize + cx * 4);
			gs_stagesurface_unmap(stage);
		}
	}
	gs_stagesurface_destroy(stage);
	gs_texrender_destroy(target);
	zub_leave_graphics();
	return picture;
}

std::vector<float> PictureTest::render_linear(zub_source_t *source, uint32_t cx, uint32_t cy)
{
	std::vector<float> values;
	zub_enter_graphics();
	gs_texrender_t *target = gs_texrender_create(GS_RGBA32F, GS_ZS_NONE);
	gs_stagesurf_t *stage = gs_stagesurface_create(cx, cy, GS_RGBA32F);
	if (gs_texrender_begin_with_color_space(target, cx, cy, GS_CS_SRGB_16F)) {
		struct vec4 clear;
		vec4_zero(&clear);
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		gs_enable_depth_test(false);
		gs_set_cull_mode(GS_NEITHER);
		gs_ortho(0.0f, (float)cx, 0.0f, (float)cy, -100.0f, 100.0f);
		gs_blend_state_push();
		gs_reset_blend_state();
		if (source)
			zub_source_video_render(source);
		gs_blend_state_pop();
		gs_texrender_end(target);

		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data;
		uint32_t linesize;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			for (uint32_t y = 0; y < cy; y++) {
				const float *row =
				    reinterpret_cast<const float *>(data + y * linesize);
				values.insert(values.end(), row, row + cx * 4);
			}
			gs_stagesurface_unmap(stage);
		}
	}
	gs_stagesurface_destroy(stage);
	gs_texrender_destroy(target);
	zub_leave_graphics();
	return values;
}

std::string PictureTest::ffmpeg(const std::vector<std::string> &args, const std::string &out)
{
	std::vector<std::string> argv = {"ffmpeg", "-y", "-loglevel", "error"};
	argv.insert(argv.end(), args.begin(), args.end());
	argv.push_back(path(out));
	peer::Result result = peer::run(argv);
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
