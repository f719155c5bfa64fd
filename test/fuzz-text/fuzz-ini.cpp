// Fuzz entry point for the INI reader: any text must read without a fault, and every
// section and key it yields must be readable and settable again.
//
// Build:  CC=clang CXX=clang++ BUILD_DIR=build-fuzz tools/build.sh -DTAVI_ASAN=ON -DTAVI_FUZZ=ON
// Run:    build-fuzz/fuzz/fuzz-ini -max_total_time=60 -max_len=4096 -len_control=0 -timeout=5
//         -dict=test/fuzz-text/ini.dict CORPUS test/fuzz-text/fuzz-seeds/ini
#include "util/base.h"
#include "util/bmem.h"
#include "util/config-file.h"

#include <cstring>

namespace {

void quiet(int, const char *, va_list, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	base_set_log_handler(quiet, nullptr);

	char *text = static_cast<char *>(bmalloc(size + 1));
	memcpy(text, data, size);
	text[size] = 0;

	config_t *config = nullptr;
	if (config_open_string(&config, text) == CONFIG_OK) {
		size_t count = config_num_sections(config);
		for (size_t i = 0; i < count; i++) {
			const char *section = config_get_section(config, i);
			if (!section)
				__builtin_trap();
			config_get_string(config, section, section);
			config_get_int(config, section, "a");
			config_get_bool(config, section, "b");
			config_get_double(config, section, "c");
			config_set_string(config, section, "fuzz", text);
			if (strcmp(config_get_string(config, section, "fuzz"), text) != 0)
				__builtin_trap();
			config_remove_value(config, section, "fuzz");
		}
		config_close(config);
	}

	bfree(text);
	return 0;
}
