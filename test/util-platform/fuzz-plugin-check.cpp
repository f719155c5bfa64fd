// Fuzz entry for the library-file readers (the plug-in check and the list of needed
// libraries): any file content must give an answer, never a crash.
#include "util/platform.h"
#include "util/platform-elf-internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace
{
/* One scratch file per fuzzer process, removed when it ends. */
struct scratch_file {
	std::string path = "/tmp/tavi-fuzz-plugin-" + std::to_string(getpid()) + ".so";
	~scratch_file() { unlink(path.c_str()); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const scratch_file scratch;
	const std::string &path = scratch.path;
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		return 0;
	fwrite(data, 1, size, f);
	fclose(f);
	os_is_zub_plugin(path.c_str());
	std::vector<std::string> needed;
	os_elf_needed_libraries(path.c_str(), &needed);
	return 0;
}
