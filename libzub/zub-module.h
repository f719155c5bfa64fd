/* Plug-in modules: the functions a module exports for the core to call, the core's
 * functions that modules and the host use to find, load and query modules, and two
 * macros that give a plug-in the usual exports.
 *
 * A module is a shared library ("name.so") in a module search location.  It must export
 * zub_module_load, zub_module_set_pointer and zub_module_ver; the rest are optional.  The
 * core calls the exports on the thread that starts it and loads the modules (the host's
 * start-up thread); the module list and the search locations are touched only there.  A
 * module library is never unloaded. */
#pragma once

#include "util/c99defs.h"
#include "util/text-lookup.h"

ZUB_EXTERN_C_BEGIN

struct zub_module;
typedef struct zub_module zub_module_t;

/* The core API version, packed as major << 24 | minor << 16 | patch. */
#define LIBZUB_API_MAJOR_VER 27
#define LIBZUB_API_MINOR_VER 2
#define LIBZUB_API_PATCH_VER 4
#define LIBZUB_API_VER                                                                             \
	((uint32_t)((LIBZUB_API_MAJOR_VER << 24) | (LIBZUB_API_MINOR_VER << 16) |                  \
		    LIBZUB_API_PATCH_VER))

/* ---------------------------------------------------------------------------------------
 * Exports of a module (defined by the plug-in) */

/* Registers the module's types; false refuses loading.  Required. */
EXPORT bool zub_module_load(void);
/* Called once at core shutdown for a module whose load returned true.  Optional. */
EXPORT void zub_module_unload(void);
/* Called once after every module is loaded.  Optional. */
EXPORT void zub_module_post_load(void);
/* Stores the record the core keeps for this module.  Required. */
EXPORT void zub_module_set_pointer(zub_module_t *module);
/* The API version the module was built for (LIBZUB_API_VER).  Required. */
EXPORT uint32_t zub_module_ver(void);
/* Loads the module's texts for a locale such as "en-US".  Optional. */
EXPORT void zub_module_set_locale(const char *locale);
/* Frees the module's texts.  Optional. */
EXPORT void zub_module_free_locale(void);
/* Looks up a text of the module; false when it has none.  Optional. */
EXPORT bool zub_module_get_string(const char *key, const char **translated);
/* Display name, description and author.  Optional. */
EXPORT const char *zub_module_name(void);
EXPORT const char *zub_module_description(void);
EXPORT const char *zub_module_author(void);

/* ---------------------------------------------------------------------------------------
 * Finding and loading modules (host start-up thread) */

/* A module found in a search location; both paths are valid during the callback only. */
struct zub_module_location {
	const char *bin_path;
	const char *data_path;
};

typedef void (*zub_find_module_callback_t)(void *param, const struct zub_module_location *info);
typedef void (*zub_enum_module_callback_t)(void *param, zub_module_t *module);

/* Adds a search location: bin is a folder of modules, or with "%module%" a pattern of
 * module folders; data is the pattern of the modules' data folders ("%module%" stands for
 * the module name).  Besides the default location one user location is accepted; later
 * ones are refused with a log line.  Does nothing without a core or with a null
 * argument. */
EXPORT void zub_add_module_path(const char *bin, const char *data);

/* Calls callback once for every module found in the search locations, in order.  A
 * folder writable by other users is skipped with a log line.  Nothing without a core. */
EXPORT void zub_find_modules(zub_find_module_callback_t callback, void *param);

/* Finds, opens and initialises every module; failures are logged and skipped. */
EXPORT void zub_load_all_modules(void);

/* Opens the library at path and makes its module record, the new head of the module
 * list (also in *module).  Libraries the module needs that sit in its own folder are
 * loaded from there first.  Returns 0 on success, -1 for a missing out pointer, path or
 * core, -2 when the library cannot be loaded (or sits in a folder writable by other
 * users), -3 when a required export is missing (the library then stays loaded). */
EXPORT int zub_open_module(zub_module_t **module, const char *path, const char *data_path);

/* Calls the module's zub_module_load once; true when it is (already) loaded.  A module
 * whose load fails stays in the list: the caller frees it (zub_load_all_modules does). */
EXPORT bool zub_init_module(zub_module_t *module);

/* Calls zub_module_post_load of every module, newest first. */
EXPORT void zub_post_load_modules(void);

/* Logs "  Loaded Modules:" and one line per module file name (info). */
EXPORT void zub_log_loaded_modules(void);

/* Calls callback for every module, newest first. */
EXPORT void zub_enum_modules(zub_enum_module_callback_t callback, void *param);

/* ---------------------------------------------------------------------------------------
 * Module queries (any module, any time after loading; results belong to the module) */

/* The newest module with exactly that module name (file name without extension). */
EXPORT zub_module_t *zub_get_module(const char *name);
/* Results of the module's name, description and author exports; null without them. */
EXPORT const char *zub_get_module_name(zub_module_t *module);
EXPORT const char *zub_get_module_description(zub_module_t *module);
EXPORT const char *zub_get_module_author(zub_module_t *module);
/* The library handle and the data folder; null for a null module. */
EXPORT void *zub_get_module_lib(zub_module_t *module);
EXPORT const char *zub_get_module_data_path(zub_module_t *module);

/* Path of file in the module's data folder when it exists (new text, bfree), else null.
 * An empty or null file gives the data folder itself. */
EXPORT char *zub_find_module_file(zub_module_t *module, const char *file);

/* The module's configuration path: the core's module configuration folder, the module
 * name, then file (new text, bfree).  The path need not exist.  Null for a null module
 * or without a core. */
EXPORT char *zub_module_get_config_path(zub_module_t *module, const char *file);

/* Reads "locale/<default_locale>.ini" from the module's data folder and overlays
 * "locale/<locale>.ini" key by key.  Returns a new table (text_lookup_destroy), or null
 * with a warning when the default file is missing or an argument is null. */
EXPORT text_lookup_t *zub_module_load_locale(zub_module_t *module, const char *default_locale,
					     const char *locale);

/* Result of the module's zub_module_get_string; false when it has none. */
EXPORT bool zub_module_get_locale_string(const zub_module_t *module, const char *key,
					 const char **translated);
/* The translated text, or key itself when there is none. */
EXPORT const char *zub_module_get_locale_text(const zub_module_t *module, const char *key);

/* ---------------------------------------------------------------------------------------
 * Plug-in side helpers */

/* Defines zub_module_set_pointer, zub_module_ver and zub_current_module() for a plug-in;
 * use once in the module's entry file. */
#define ZUB_DECLARE_MODULE()                                                                       \
	static zub_module_t *zub_module_pointer;                                                   \
	void zub_module_set_pointer(zub_module_t *module)                                          \
	{                                                                                          \
		zub_module_pointer = module;                                                       \
	}                                                                                          \
	zub_module_t *zub_current_module(void)                                                     \
	{                                                                                          \
		return zub_module_pointer;                                                         \
	}                                                                                          \
	uint32_t zub_module_ver(void)                                                              \
	{                                                                                          \
		return LIBZUB_API_VER;                                                             \
	}

/* Defines the locale exports over a text table read from the module's data folder, with
 * default_locale ("en-US") under the current locale, and module_text(key), which gives
 * the key itself when it has no text.  Use once after ZUB_DECLARE_MODULE(). */
#define ZUB_MODULE_USE_DEFAULT_LOCALE(default_locale)                                              \
	static text_lookup_t *zub_module_lookup = NULL;                                            \
	const char *module_text(const char *key)                                                   \
	{                                                                                          \
		const char *out = key;                                                             \
		text_lookup_getstr(zub_module_lookup, key, &out);                                  \
		return out;                                                                        \
	}                                                                                          \
	bool zub_module_get_string(const char *key, const char **translated)                       \
	{                                                                                          \
		return text_lookup_getstr(zub_module_lookup, key, translated);                     \
	}                                                                                          \
	void zub_module_set_locale(const char *locale)                                             \
	{                                                                                          \
		if (zub_module_lookup)                                                             \
			text_lookup_destroy(zub_module_lookup);                                    \
		zub_module_lookup =                                                                \
		    zub_module_load_locale(zub_current_module(), default_locale, locale);          \
	}                                                                                          \
	void zub_module_free_locale(void)                                                          \
	{                                                                                          \
		text_lookup_destroy(zub_module_lookup);                                            \
		zub_module_lookup = NULL;                                                          \
	}

/* Declared by ZUB_DECLARE_MODULE() and ZUB_MODULE_USE_DEFAULT_LOCALE() in the plug-in. */
zub_module_t *zub_current_module(void);
const char *module_text(const char *key);

ZUB_EXTERN_C_END
