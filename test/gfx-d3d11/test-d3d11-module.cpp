/* The built module gfx-d3d11.so as the graphics interface sees it: it loads with every
 * symbol resolved and exports every required backend function by name. */
#include <gtest/gtest.h>

#include <dlfcn.h>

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

} // namespace

TEST(d3d11_module, LoadsAndExportsTheBackendFunctions)
{
	void *handle = dlopen(TAVI_GFX_D3D11_PATH, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(handle, nullptr) << dlerror();

	/* A lookup also reaches the module's dependencies; the core exports gs_ names of its
	 * own, which do not count as the module's. */
	Dl_info info;
	void *own = dlsym(handle, "device_create");
	ASSERT_TRUE(own && dladdr(own, &info));
	void *module_base = info.dli_fbase;
	auto exported = [&](const char *name) {
		void *addr = dlsym(handle, name);
		return addr && dladdr(addr, &info) && info.dli_fbase == module_base;
	};

	std::set<std::string> missing_required, missing_optional;
	for (const backend_name &b : backend_names) {
		if (exported(b.name))
			continue;
		(b.required ? missing_required : missing_optional).insert(b.name);
	}
	EXPECT_EQ(missing_required, std::set<std::string>());
	/* Rectangle textures exist only in OpenGL. */
	EXPECT_EQ(missing_optional, std::set<std::string>{"gs_texture_is_rect"});
	EXPECT_TRUE(exported("device_load_texture_srgb"));
	dlclose(handle);
}
