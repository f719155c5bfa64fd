/* The built module gfx-opengl.so as the graphics interface sees it: it loads with every
 * symbol resolved and exports the backend functions by name. */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <set>
#include <string>

#include "graphics/graphics-internal.h"

namespace
{

struct backend_name {
	bool required;
	const char *name;
};

const backend_name backend_names[] = {
#define GS_NAME(req, ret, name, params) {req != 0, #name},
    GS_BACKEND_FUNCTIONS(GS_NAME)
#undef GS_NAME
};

struct module_handle {
	explicit module_handle(const char *path = TAVI_GFX_OPENGL_PATH)
	    : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
	{
	}
	void *handle;
	~module_handle()
	{
		if (handle)
			dlclose(handle);
	}
	template <typename F> F get(const char *name) { return (F)dlsym(handle, name); }
};

} // namespace

TEST(gl_module, LoadsAndExportsTheBackendFunctions)
{
	module_handle module;
	ASSERT_NE(module.handle, nullptr) << dlerror();
	ASSERT_EQ(sizeof(backend_names) / sizeof(backend_names[0]), 167u);

	/* A lookup also reaches the module's dependencies; the core exports gs_ names of its
	 * own, which do not count as the module's. */
	Dl_info info;
	void *own = dlsym(module.handle, "device_create");
	ASSERT_TRUE(own && dladdr(own, &info));
	void *module_base = info.dli_fbase;
	auto exported = [&](const char *name) {
		void *addr = dlsym(module.handle, name);
		return addr && dladdr(addr, &info) && info.dli_fbase == module_base;
	};

	std::set<std::string> missing_required, optional_exported;
	for (const backend_name &b : backend_names) {
		bool found = exported(b.name);
		if (b.required && !found)
			missing_required.insert(b.name);
		if (!b.required && found)
			optional_exported.insert(b.name);
	}
	/* All 141 required functions; of the optional ones only the rectangle query. */
	EXPECT_EQ(missing_required, std::set<std::string>{});
	EXPECT_EQ(optional_exported, std::set<std::string>{"gs_texture_is_rect"});
	EXPECT_TRUE(exported("device_load_texture_srgb"));
}

/* The shipped module exports no test hook; the test build (outside the run tree) is where
 * the stage fault and its control live. */
TEST(gl_module, ShipsNoTestHookWhichItsTestBuildCarries)
{
	module_handle shipped;
	ASSERT_NE(shipped.handle, nullptr) << dlerror();
	EXPECT_EQ(shipped.get<void *>("gl_test_fail_stagings"), nullptr);
	EXPECT_EQ(shipped.get<void *>("gl_stage_fault"), nullptr);

	module_handle test_build(TAVI_GFX_OPENGL_TEST_PATH);
	ASSERT_NE(test_build.handle, nullptr) << dlerror();
	EXPECT_NE(test_build.get<void *>("gl_test_fail_stagings"), nullptr);
	EXPECT_NE(std::string(TAVI_GFX_OPENGL_TEST_PATH).find("/gfx-opengl-test/"),
		  std::string::npos);
}

/* The module on its own: a device, a cleared target and its read-back, all through the
 * names the graphics interface binds. */
TEST(gl_module, RendersThroughItsExports)
{
	unsetenv("DISPLAY");
	module_handle module;
	ASSERT_NE(module.handle, nullptr) << dlerror();

	auto create = module.get<int (*)(gs_device_t **, uint32_t)>("device_create");
	auto destroy = module.get<void (*)(gs_device_t *)>("device_destroy");
	auto enter = module.get<void (*)(gs_device_t *)>("device_enter_context");
	auto tex_create =
	    module.get<gs_texture_t *(*)(gs_device_t *, uint32_t, uint32_t, enum gs_color_format,
					 uint32_t, const uint8_t **, uint32_t)>(
		"device_texture_create");
	auto set_target = module.get<void (*)(gs_device_t *, gs_texture_t *, gs_zstencil_t *)>(
	    "device_set_render_target");
	auto clear =
	    module.get<void (*)(gs_device_t *, uint32_t, const struct vec4 *, float, uint8_t)>(
		"device_clear");
	auto surf_create =
	    module
		.get<gs_stagesurf_t *(*)(gs_device_t *, uint32_t, uint32_t, enum gs_color_format)>(
		    "device_stagesurface_create");
	auto stage = module.get<void (*)(gs_device_t *, gs_stagesurf_t *, gs_texture_t *)>(
	    "device_stage_texture");
	auto map =
	    module.get<bool (*)(gs_stagesurf_t *, uint8_t **, uint32_t *)>("gs_stagesurface_map");
	auto unmap = module.get<void (*)(gs_stagesurf_t *)>("gs_stagesurface_unmap");
	auto surf_destroy = module.get<void (*)(gs_stagesurf_t *)>("gs_stagesurface_destroy");
	auto tex_destroy = module.get<void (*)(gs_texture_t *)>("gs_texture_destroy");
	auto tex_width = module.get<uint32_t (*)(const gs_texture_t *)>("gs_texture_get_width");
	ASSERT_TRUE(create && destroy && enter && tex_create && set_target && clear &&
		    surf_create && stage && map && unmap && surf_destroy && tex_destroy &&
		    tex_width);

	gs_device_t *device = nullptr;
	ASSERT_EQ(create(&device, 0), 0);
	enter(device);
	gs_texture_t *target =
	    tex_create(device, 16, 8, GS_BGRA_UNORM, 1, nullptr, GS_RENDER_TARGET);
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(tex_width(target), 16u);
	set_target(device, target, nullptr);
	struct vec4 color;
	vec4_set(&color, 0.2f, 0.4f, 0.6f, 1.0f);
	clear(device, GS_CLEAR_COLOR, &color, 1.0f, 0);
	set_target(device, nullptr, nullptr);

	gs_stagesurf_t *surf = surf_create(device, 16, 8, GS_BGRA_UNORM);
	ASSERT_NE(surf, nullptr);
	stage(device, surf, target);
	uint8_t *data = nullptr;
	uint32_t linesize = 0;
	ASSERT_TRUE(map(surf, &data, &linesize));
	EXPECT_EQ(linesize, 64u);
	EXPECT_EQ(data[linesize * 7 + 15 * 4 + 0], 153); /* blue */
	EXPECT_EQ(data[linesize * 7 + 15 * 4 + 1], 102);
	EXPECT_EQ(data[linesize * 7 + 15 * 4 + 2], 51); /* red */
	EXPECT_EQ(data[linesize * 7 + 15 * 4 + 3], 255);
	unmap(surf);

	surf_destroy(surf);
	tex_destroy(target);
	destroy(device);
}
