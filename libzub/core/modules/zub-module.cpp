// Loaded plug-in modules: opening a library, calling its exports in order, the module
// list, queries, data and configuration paths, and module texts.
#include "zub-internal.h"
#include "zub-module-folders.h"
#include "util/base.h"
#include "util/platform.h"

#include <string.h>
#include <strings.h>

// Opens plug-in libraries, resolves their exports into a record and keeps the records in a linked
// list headed by zub->first_module. A module passes through zub_open_module, then zub_init_module,
// then zub_post_load_modules, and free_module ends its life. New records go to the front, so walks
// over the list meet the module opened last first. The path and text functions work from the
// strings kept in the record.
static const char *const required_exports[] = {
    "zub_module_load",
    "zub_module_set_pointer",
    "zub_module_ver",
};

// F is deduced from the field passed in, so the cast follows the field's own type. An export the
// library lacks leaves the field null, which is how callers recognise an optional one.
template <typename F> static void bind(void *lib, const char *name, F *func)
{
	*func = reinterpret_cast<F>(os_dlsym(lib, name));
}

// Returns 0 on success, -1 for bad arguments, -2 when the library is refused or cannot be loaded
// and -3 when a required export is absent. *module is written only on success.
int zub_open_module(zub_module_t **module, const char *path, const char *data_path)
{
	if (!module || !path || !zub)
		return -1;

	blog(LOG_DEBUG, "---------------------------------");

	// Must come before module_dlopen, because loading a library already runs its initialisers.
	if (!module_file_folder_trusted(path)) {
		blog(LOG_WARNING, "Module '%s' not loaded", path);
		return -2;
	}

	void *lib = module_dlopen(path);
	if (!lib) {
		blog(LOG_WARNING, "Module '%s' not loaded", path);
		return -2;
	}

	// load and set_pointer are later called without a null test, which relies on this check.
	for (const char *name : required_exports) {
		if (!os_dlsym(lib, name)) {
			blog(LOG_DEBUG,
			     "Required module function '%s' in module '%s' not found, loading of "
			     "module failed",
			     name, path);
			return -3;
		}
	}

	struct zub_module mod = {};
	mod.module = lib;
	bind(lib, "zub_module_load", &mod.load);
	bind(lib, "zub_module_set_pointer", &mod.set_pointer);
	bind(lib, "zub_module_ver", &mod.ver);
	bind(lib, "zub_module_unload", &mod.unload);
	bind(lib, "zub_module_post_load", &mod.post_load);
	bind(lib, "zub_module_set_locale", &mod.set_locale);
	bind(lib, "zub_module_free_locale", &mod.free_locale);
	bind(lib, "zub_module_name", &mod.name);
	bind(lib, "zub_module_description", &mod.description);
	bind(lib, "zub_module_author", &mod.author);
	bind(lib, "zub_module_get_string", &mod.get_string);

	mod.bin_path = bstrdup(path);
	const char *slash = strrchr(mod.bin_path, '/');
	// Points into bin_path, so it is valid as long as that string and is not freed separately.
	mod.file = slash ? slash + 1 : mod.bin_path;

	const size_t ext_len = strlen(ZUB_MODULE_EXTENSION);
	const size_t file_len = strlen(mod.file);
	// Cuts as many characters as the extension has: with a three-character extension, "abc.so" (6)
	// keeps its first 3, "abc". A name no longer than the extension gives null, and zub_get_module
	// passes over it.
	mod.mod_name = file_len > ext_len ? bstrdup_n(mod.file, file_len - ext_len) : nullptr;
	mod.data_path = bstrdup(data_path);
	mod.next = zub->first_module;

	blog(LOG_DEBUG, "Loading module: %s", mod.file);

	// A shallow copy: the record takes over the strings allocated for mod.
	struct zub_module *record = static_cast<struct zub_module *>(bmemdup(&mod, sizeof(mod)));
	*module = record;
	zub->first_module = record;

	// The module receives the address of the list record, not of the local mod, and receives it
	// before its locale and load calls.
	record->set_pointer(record);
	if (record->set_locale)
		record->set_locale(zub->locale);
	return 0;
}

// Calling it again after success does nothing and returns true. After a failure loaded stays
// false, so another call runs load again.
bool zub_init_module(zub_module_t *module)
{
	if (!module || !zub)
		return false;
	if (module->loaded)
		return true;

	const char *section =
	    profile_store_name(zub_get_profiler_name_store(), "zub_init_module(%s)", module->file);
	profile_start(section);

	module->loaded = module->load();
	if (!module->loaded)
		blog(LOG_WARNING, "Failed to initialize module '%s'", module->file);

	profile_end(section);
	return module->loaded;
}

void free_module(struct zub_module *mod)
{
	if (!mod)
		return;

	if (mod->module) {
		if (mod->free_locale)
			mod->free_locale();
		// unload runs only after a successful load, while free_locale does not depend on it, since
		// the locale was already set on opening.
		if (mod->loaded && mod->unload)
			mod->unload();
	}

	// link addresses the pointer that leads to each record, so removing the head needs no case of
	// its own.
	for (struct zub_module **link = &zub->first_module; *link; link = &(*link)->next) {
		if (*link == mod) {
			*link = mod->next;
			break;
		}
	}

	bfree(mod->mod_name);
	bfree(mod->bin_path);
	bfree(mod->data_path);
	bfree(mod);
}

void zub_free_modules(void)
{
	// free_module unlinks the record it frees, so the head moves on with each pass until the list
	// is empty.
	while (zub->first_module)
		free_module(zub->first_module);
}

void zub_post_load_modules(void)
{
	if (!zub)
		return;
	for (struct zub_module *mod = zub->first_module; mod; mod = mod->next) {
		if (mod->post_load)
			mod->post_load();
	}
}

void zub_log_loaded_modules(void)
{
	if (!zub)
		return;
	blog(LOG_INFO, "  Loaded Modules:");
	for (struct zub_module *mod = zub->first_module; mod; mod = mod->next)
		blog(LOG_INFO, "    %s", mod->file);
}

void zub_enum_modules(zub_enum_module_callback_t callback, void *param)
{
	if (!zub || !callback)
		return;
	// next is read after the callback returns, so the callback must not free the module it is
	// given.
	for (struct zub_module *mod = zub->first_module; mod; mod = mod->next)
		callback(param, mod);
}

zub_module_t *zub_get_module(const char *name)
{
	if (!zub || !name)
		return nullptr;
	for (struct zub_module *mod = zub->first_module; mod; mod = mod->next) {
		if (mod->mod_name && strcmp(mod->mod_name, name) == 0)
			return mod;
	}
	return nullptr;
}

const char *zub_get_module_name(zub_module_t *module)
{
	return module && module->name ? module->name() : nullptr;
}

const char *zub_get_module_description(zub_module_t *module)
{
	return module && module->description ? module->description() : nullptr;
}

const char *zub_get_module_author(zub_module_t *module)
{
	return module && module->author ? module->author() : nullptr;
}

void *zub_get_module_lib(zub_module_t *module)
{
	return module ? module->module : nullptr;
}

const char *zub_get_module_data_path(zub_module_t *module)
{
	return module ? module->data_path : nullptr;
}

static bool ends_with_slash(const struct dstr &text)
{
	return text.len && text.array[text.len - 1] == '/';
}

// The caller frees the returned path with bfree. Null means no such file exists in the module's
// data folder.
char *zub_find_module_file(zub_module_t *module, const char *file)
{
	if (!module)
		return nullptr;

	struct dstr output = {0};
	dstr_copy(&output, module->data_path);
	if (!dstr_is_empty(&output) && !ends_with_slash(output) && file && *file)
		dstr_cat_ch(&output, '/');
	dstr_cat(&output, file);

	if (output.array && os_file_exists(output.array))
		return output.array;
	dstr_free(&output);
	return nullptr;
}

// Joins configuration folder, module name and file, as in "cfg" + "abc" + "a.json" giving
// "cfg/abc/a.json". Unlike zub_find_module_file, it does not test whether the file exists.
char *zub_module_get_config_path(zub_module_t *module, const char *file)
{
	if (!zub || !module)
		return nullptr;

	struct dstr output = {0};
	dstr_copy(&output, zub->module_config_path);
	if (!dstr_is_empty(&output) && !ends_with_slash(output))
		dstr_cat_ch(&output, '/');
	dstr_cat(&output, module->mod_name);
	dstr_cat_ch(&output, '/');
	dstr_cat(&output, file);
	return output.array;
}

// With onto, the file's texts are added to that lookup and onto is returned; without it, a new
// lookup is created. Null reports failure, but onto is not freed then and still belongs to the
// caller.
static text_lookup_t *load_locale_file(zub_module_t *module, const char *locale,
				       text_lookup_t *onto)
{
	struct dstr name = {0};
	dstr_printf(&name, "locale/%s.ini", locale);
	char *file = zub_find_module_file(module, name.array);
	dstr_free(&name);

	text_lookup_t *lookup = nullptr;
	if (file) {
		if (onto)
			lookup = text_lookup_add(onto, file) ? onto : nullptr;
		else
			lookup = text_lookup_create(file);
		bfree(file);
	}
	if (!lookup)
		blog(LOG_WARNING, "Failed to load '%s' text for module: '%s'", locale,
		     module->file);
	return lookup;
}

text_lookup_t *zub_module_load_locale(zub_module_t *module, const char *default_locale,
				      const char *locale)
{
	if (!module || !default_locale || !locale) {
		blog(LOG_WARNING, "zub_module_load_locale: Invalid parameters");
		return nullptr;
	}

	text_lookup_t *lookup = load_locale_file(module, default_locale, nullptr);
	if (!lookup || strcasecmp(locale, default_locale) == 0)
		return lookup;

	// The result is ignored on purpose: if this file fails, a warning is logged and the default
	// locale's texts are still returned.
	load_locale_file(module, locale, lookup);
	return lookup;
}

bool zub_module_get_locale_string(const zub_module_t *module, const char *key,
				  const char **translated)
{
	if (!module || !module->get_string)
		return false;
	return module->get_string(key, translated);
}

const char *zub_module_get_locale_text(const zub_module_t *module, const char *key)
{
	// Starting from key means that a module without get_string yields the key itself as the text.
	const char *text = key;
	zub_module_get_locale_string(module, key, &text);
	return text;
}
