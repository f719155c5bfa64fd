/* The Media Foundation encoder module: it keeps its place among the shipped modules and
 * offers nothing.  It links against no library of ours, so it declares the five exports
 * the module loader looks up itself. */
#include <cstdint>

#define MF_EXPORT extern "C" __attribute__((visibility("default")))

/* The core's module handle, opaque here; the loader calls the exports with its own types. */
struct zub_module;

namespace
{
/* The core API version the module was built for: 27.2.4. */
constexpr uint32_t api_version = (27u << 24) | (2u << 16) | 4u;
zub_module *module_pointer;
} // namespace

MF_EXPORT bool zub_module_load(void)
{
	return true;
}

MF_EXPORT void zub_module_set_pointer(zub_module *module)
{
	module_pointer = module;
}

MF_EXPORT uint32_t zub_module_ver(void)
{
	return api_version;
}

MF_EXPORT void zub_module_unload(void) {}

MF_EXPORT const char *zub_module_description(void)
{
	return "Windows Media Foundations H.264/AAC encoder";
}
