// Loading libraries at run time and the mapping of module file names to Linux ones.
#include "platform.h"
#include "platform-elf-internal.h"
#include "base.h"
#include "bmem.h"

#include <dlfcn.h>
#include <unistd.h>
#include <errno.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

static bool ends_with(const std::string &text, const char *suffix)
{
	size_t len = strlen(suffix);
	return text.size() >= len && text.compare(text.size() - len, len, suffix) == 0;
}

/* The design names modules "name.dll"; here they are "name.so".  Like the design's test for
 * ".dll", the test for an extension already present looks anywhere in the name and is
 * case-sensitive. */
static std::string module_file_name(const char *name)
{
	std::string out(name);
	for (char &c : out)
		if (c == '\\')
			c = '/';
	if (ends_with(out, ".dll"))
		out.replace(out.size() - 4, 4, ".so");
	else if (out.find(".so") == std::string::npos && out.find(".dll") == std::string::npos)
		out += ".so";
	return out;
}

char *os_module_file_name(const char *name)
{
	if (!name)
		return nullptr;
	return bstrdup(module_file_name(name).c_str());
}

/* The loader does not leave its error number behind, but ends its message with the
 * number's text when there is one ("...: No such file or directory"); a file that is
 * there but no loadable library has none and counts as ENOEXEC. */
static int error_code(const std::string &message)
{
	size_t sep = message.rfind(": ");
	std::string tail = sep == std::string::npos ? message : message.substr(sep + 2);
	for (int code = 1; code < 200; code++) {
		if (tail == strerror(code))
			return code;
	}
	return ENOEXEC;
}

/* The folder holding the core library, with a trailing "/"; empty when unknown.  Programs,
 * the core and the graphics backends share it, as they share the program folder in the
 * shipped layout. */
static std::string core_folder()
{
	Dl_info info;
	if (!dladdr(reinterpret_cast<void *>(&os_dlopen), &info) || !info.dli_fname)
		return std::string();
	std::string file = info.dli_fname;
	size_t slash = file.rfind('/');
	return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

/* The library's folder is its extra library folder while it loads: the libraries it needs
 * (by DT_NEEDED name, and theirs in turn, deepest first) that sit in folder are loaded
 * from there before it, so the loader takes them for those names whatever run path the
 * library was linked with.  Their handles go to held; the library keeps its own
 * references, so the caller releases held once the library is loaded (or failed). */
static void load_needed_beside(const std::string &file, const std::string &folder,
			       std::set<std::string> &visited, std::vector<void *> &held)
{
	std::vector<std::string> needed;
	if (!os_elf_needed_libraries(file.c_str(), &needed))
		return;
	for (const std::string &name : needed) {
		if (name.find('/') != std::string::npos)
			continue;
		const std::string dep = folder + name;
		if (!visited.insert(dep).second || access(dep.c_str(), F_OK) != 0)
			continue;
		/* Already loaded under that name: nothing to find. */
		if (void *loaded = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
			dlclose(loaded);
			continue;
		}
		load_needed_beside(dep, folder, visited, held);
		/* A cut file is left to the loader's own search (the loader maps segments
		 * without checking them against the file). */
		if (!os_elf_segments_complete(dep.c_str()))
			continue;
		if (void *handle = dlopen(dep.c_str(), RTLD_NOW | RTLD_LOCAL))
			held.push_back(handle);
	}
}

/* Besides what platform.h says: the libraries a path's library needs (and theirs) are found
 * in its folder first, with or without a run path of its own. */
void *os_dlopen(const char *path)
{
	if (!path)
		return nullptr;

	/* A name with a "/" is loaded from that path, its folder serving as the extra library
	 * folder for its own dependencies (load_needed_beside).  A bare name is looked for
	 * beside the core library first (the program folder comes first on the design's
	 * platform too), then through the system search order.  The first step is explicit
	 * because the loader only honours the core's run path when the core itself calls
	 * dlopen, which is not so under sanitizer runtimes. */
	std::string file = module_file_name(path);
	std::vector<void *> held;
	const size_t slash = file.rfind('/');
	if (slash == std::string::npos) {
		std::string beside = core_folder();
		if (!beside.empty() && access((beside + file).c_str(), F_OK) == 0)
			file = beside + file;
	} else {
		std::set<std::string> visited = {file};
		load_needed_beside(file, file.substr(0, slash + 1), visited, held);
	}
	dlerror();
	void *module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
	const char *err = module ? nullptr : dlerror();
	std::string message = err ? err : "unknown error";
	for (auto it = held.rbegin(); it != held.rend(); ++it)
		dlclose(*it);
	if (module)
		return module;

	/* A symbol missing from a dependency is the design's quiet "procedure not found". */
	if (message.find("undefined symbol") != std::string::npos)
		return nullptr;

	blog(LOG_INFO, "LoadLibrary failed for '%s': %s (%lu)", path, message.c_str(),
	     (unsigned long)error_code(message));
	return nullptr;
}

void *os_dlsym(void *module, const char *func)
{
	if (!module || !func)
		return nullptr;
	return dlsym(module, func);
}

int os_dlclose(void *module)
{
	if (!module)
		return 0;
	return dlclose(module) == 0 ? 1 : 0;
}
