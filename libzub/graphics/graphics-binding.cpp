/* Binding a backend library's functions by name into the graphics object's table. */
#include "graphics-internal.h"
#include "util/base.h"
#include "util/platform.h"

#include <cstddef>
#include <dlfcn.h>
#include <type_traits>

namespace
{

struct backend_function {
	const char *name;
	size_t offset;
	bool required;
};

#define GS_EXPORT_ENTRY(req, ret, name, params) {#name, offsetof(graphics_exports, name), req},
constexpr backend_function backend_functions[] = {GS_BACKEND_FUNCTIONS(GS_EXPORT_ENTRY)};
#undef GS_EXPORT_ENTRY

/* Every slot must have exactly the type a backend declares, or calls through the table
 * would silently pass the wrong arguments. */
#define GS_EXPORT_CHECK(req, ret, name, params)                                                    \
	static_assert(std::is_same<decltype(&::name), decltype(graphics_exports::name)>::value,    \
		      "backend slot " #name " does not match its declaration");
GS_BACKEND_FUNCTIONS(GS_EXPORT_CHECK)
#undef GS_EXPORT_CHECK

constexpr size_t count_required()
{
	size_t n = 0;
	for (const backend_function &f : backend_functions)
		n += f.required ? 1 : 0;
	return n;
}

static_assert(sizeof(backend_functions) / sizeof(backend_functions[0]) == GS_BACKEND_FUNCTION_COUNT,
	      "backend function count");
static_assert(count_required() == GS_BACKEND_REQUIRED_COUNT, "required backend function count");
static_assert(sizeof(graphics_exports) == GS_BACKEND_FUNCTION_COUNT * sizeof(void *),
	      "backend table layout");

/* A name looked up in a library is also found in the libraries it depends on, and the core
 * itself exports the gs_ object functions a backend must provide.  Binding the core's own
 * function in place of a missing backend one would make it call itself, so only addresses
 * outside the core count as found. */
void *backend_symbol(void *module, const char *name)
{
	static const void *core_base = [] {
		Dl_info info;
		return dladdr((const void *)&gs_bind_backend_functions, &info) ? info.dli_fbase
									       : nullptr;
	}();

	void *addr = os_dlsym(module, name);
	Dl_info info;
	if (addr && core_base && dladdr(addr, &info) && info.dli_fbase == core_base)
		return nullptr;
	return addr;
}

} // namespace

bool gs_bind_backend_functions(struct graphics_exports *exports, void *module,
			       const char *module_name)
{
	bool success = true;

	for (const backend_function &f : backend_functions) {
		void *addr = backend_symbol(module, f.name);
		*reinterpret_cast<void **>(reinterpret_cast<char *>(exports) + f.offset) = addr;
		if (!addr && f.required) {
			blog(LOG_ERROR, "Could not load function '%s' from module '%s'", f.name,
			     module_name);
			success = false;
		}
	}

	return success;
}
