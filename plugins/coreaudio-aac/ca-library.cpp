/* Finding and binding the converter library. */
#include "ca-library.h"
#include "ca-log.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "win-compat.h"

#include <cerrno>
#include <string>

struct ca_functions ca;

namespace
{

const char library_name[] = "CoreAudioToolbox.dll";
/* The design's path limit for the joined folder. */
constexpr size_t max_path = 260;

void *library;

/* Loads the library from a shell folder's subfolder; null when the folder is unknown or
 * the library is not there. */
void *load_from_known_folder(enum win_compat_known_folder id, const char *subfolder)
{
	char *root = win_compat_get_known_folder(id);
	if (!root) {
		blog(LOG_WARNING, CA_MODULE_PREFIX "Could not retrieve shell path");
		return nullptr;
	}
	const std::string folder = std::string(root) + "/" + subfolder;
	bfree(root);
	if (folder.size() > max_path)
		return nullptr;
	return os_dlopen((folder + "/" + library_name).c_str());
}

void *find_library()
{
	if (void *lib = os_dlopen(library_name))
		return lib;
	if (void *lib = load_from_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES_COMMON,
					       "Apple/Apple Application Support"))
		return lib;
	return load_from_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES, "iTunes");
}

template <typename T> bool bind(T &slot, const char *name)
{
	slot = reinterpret_cast<T>(os_dlsym(library, name));
	if (slot)
		return true;
	/* The loader keeps no error number for a missing symbol: report "not found". */
	const unsigned long error = ENOENT;
	blog(LOG_ERROR, CA_MODULE_PREFIX "Couldn't load %s from CoreAudioToolbox.dll: %lu (0x%lx)",
	     name, error, error);
	return false;
}

} // namespace

bool ca_library_load(void)
{
	library = find_library();
	if (!library)
		return false;
	const bool bound = bind(ca.AudioConverterNew, "AudioConverterNew") &&
			   bind(ca.AudioConverterDispose, "AudioConverterDispose") &&
			   bind(ca.AudioConverterReset, "AudioConverterReset") &&
			   bind(ca.AudioConverterGetProperty, "AudioConverterGetProperty") &&
			   bind(ca.AudioConverterGetPropertyInfo, "AudioConverterGetPropertyInfo") &&
			   bind(ca.AudioConverterSetProperty, "AudioConverterSetProperty") &&
			   bind(ca.AudioConverterFillComplexBuffer,
				"AudioConverterFillComplexBuffer") &&
			   bind(ca.AudioFormatGetProperty, "AudioFormatGetProperty") &&
			   bind(ca.AudioFormatGetPropertyInfo, "AudioFormatGetPropertyInfo");
	if (!bound)
		ca_library_unload();
	return bound;
}

void ca_library_unload(void)
{
	ca = {};
	if (library)
		os_dlclose(library);
	library = nullptr;
}
