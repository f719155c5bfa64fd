// Loading libraries at run time and the mapping of module file names to Linux ones.
#include "platform.h"
#include "base.h"
#include "bmem.h"

#include <dlfcn.h>
#include <unistd.h>
#include <errno.h>
#include <string.h>

#include <string>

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

void *os_dlopen(const char *path)
{
	if (!path)
		return nullptr;

	/* A name with a "/" is loaded from that path; its own dependencies are found through
	 * its run path ($ORIGIN), the Linux form of the design's per-load library folder.  A
	 * bare name is looked for beside the core library first (the program folder comes
	 * first on the design's platform too), then through the system search order.  The
	 * first step is explicit because the loader only honours the core's run path when the
	 * core itself calls dlopen, which is not so under sanitizer runtimes. */
	std::string file = module_file_name(path);
	if (file.find('/') == std::string::npos) {
		std::string beside = core_folder();
		if (!beside.empty() && access((beside + file).c_str(), F_OK) == 0)
			file = beside + file;
	}
	dlerror();
	void *module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (module)
		return module;

	const char *err = dlerror();
	std::string message = err ? err : "unknown error";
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
