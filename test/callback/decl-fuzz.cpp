/* Fuzz entry point for declaration strings: any text must parse or be refused cleanly,
 * with nothing left allocated and well-formed results. */
#include "callback/decl.h"
#include "util/base.h"
#include "util/bmem.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void quiet_log(int, const char *, va_list, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool init = [] {
		base_set_log_handler(quiet_log, nullptr);
		return true;
	}();
	(void)init;

	std::string text(reinterpret_cast<const char *>(data), size);
	long before = bnum_allocs();

	struct parsed_decl decl = {};
	if (parse_decl_string(&decl, text.c_str())) {
		if (!decl.name || decl.decl_string != text.c_str())
			abort();
		for (size_t i = 0; i < decl.params.num; i++) {
			const struct decl_parameter &p = decl.params.array[i];
			if (!p.name || p.type > CALL_PARAM_TYPE_STRING || !p.flags ||
			    (p.flags & ~(CALL_PARAM_IN | CALL_PARAM_OUT)))
				abort();
		}
	} else if (decl.name || decl.params.array || decl.decl_string) {
		abort();
	}
	parsed_decl_free(&decl);

	if (bnum_allocs() != before)
		abort();
	return 0;
}
