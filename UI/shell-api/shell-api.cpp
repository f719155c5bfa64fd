/* The exports of shell-api: each hands its arguments to the installed callbacks object, or
 * logs that none is installed and returns its default.  The three name lists are packed
 * into one bmalloc block each. */
#include "shell-api.h"
#include "frontend-operations.h"
#include "string-list-block.h"
#include "util/base.h"

#include <memory>

namespace
{

/* Owns the installed object; the static's destructor runs when the library unloads. */
struct InstalledCallbacks {
	zub_frontend_callbacks *object = nullptr;
	~InstalledCallbacks() { delete object; }
};
InstalledCallbacks installed;

/* The installed object, or null after logging that name was called without one. */
zub_frontend_callbacks *callbacks_for(const char *name)
{
	if (!installed.object)
		blog(LOG_WARNING, "Tried to call %s with no callbacks!", name);
	return installed.object;
}

/* The block of the names that operation appends, or null without an object. */
char **names_from(const char *name,
		  void (zub_frontend_callbacks::*operation)(std::vector<std::string> &))
{
	zub_frontend_callbacks *cb = callbacks_for(name);
	if (!cb)
		return nullptr;
	std::vector<std::string> names;
	(cb->*operation)(names);
	return frontend_string_list_to_array(names);
}

} // namespace

#define ZUB_FRONTEND_FORWARD(result, name, fallback, params, args)                                 \
	result name params                                                                         \
	{                                                                                          \
		zub_frontend_callbacks *cb_ = callbacks_for(#name);                                \
		if (!cb_)                                                                          \
			return fallback;                                                           \
		return cb_->name args;                                                             \
	}

extern "C" {

ZUB_FRONTEND_FORWARDED(ZUB_FRONTEND_FORWARD)

char **zub_frontend_get_scene_collections(void)
{
	return names_from(__func__, &zub_frontend_callbacks::zub_frontend_get_scene_collections);
}

char **zub_frontend_get_profiles(void)
{
	return names_from(__func__, &zub_frontend_callbacks::zub_frontend_get_profiles);
}

char **zub_frontend_get_scene_names(void)
{
	zub_frontend_callbacks *c = callbacks_for(__func__);
	if (!c)
		return nullptr;
	zub_frontend_source_list sources = {};
	c->zub_frontend_get_scenes(&sources);
	std::vector<std::string> names;
	for (size_t i = 0; i < sources.count; i++) {
		const char *name = zub_source_get_name(sources.array[i]);
		names.push_back(name ? name : "");
		zub_source_release(sources.array[i]);
	}
	bfree(sources.array);
	return frontend_string_list_to_array(names);
}

} // extern "C"

void zub_frontend_set_callbacks_internal(zub_frontend_callbacks *callbacks)
{
	std::unique_ptr<zub_frontend_callbacks> previous(installed.object);
	installed.object = callbacks;
}
