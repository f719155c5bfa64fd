/* The built module gfx-d3d11.so as the graphics interface sees it: it loads with every
 * symbol resolved and exports the backend functions by name.  The swap-chain functions
 * belong to the swap chains and are listed apart until they exist; the core refuses the
 * module while any required name is missing, so it stays out of the run tree until then. */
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
	const std::set<std::string> swap_chains = {
	    "device_swapchain_create", "device_resize",	 "device_update_color_space",
	    "device_get_size",	       "device_get_width", "device_get_height",
	    "device_load_swapchain",   "device_present",	 "gs_swapchain_destroy",
	    "device_is_monitor_hdr"};
	EXPECT_EQ(missing_required, swap_chains);
	const std::set<std::string> duplicators = {
	    "gs_texture_is_rect",	   "device_get_duplicator_monitor_info",
	    "device_duplicator_get_monitor_index", "device_duplicator_create",
	    "gs_duplicator_destroy",	   "gs_duplicator_update_frame",
	    "gs_duplicator_get_texture"};
	EXPECT_EQ(missing_optional, duplicators)
	    << "every optional function but the rectangle query, once duplication exists";
	EXPECT_TRUE(exported("device_load_texture_srgb"));
	dlclose(handle);
}
