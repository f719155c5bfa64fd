// Fuzz entry point for the C-family lexer, preprocessor and token parser.  The input is
// lexed and preprocessed as a file in a scratch folder that holds a few headers (one
// including itself, two including each other, one with macros), then walked with the
// parser operations; every string literal goes through cf_literal_to_str.
//
// Build:  CC=clang CXX=clang++ BUILD_DIR=build-fuzz tools/build.sh -DTAVI_ASAN=ON -DTAVI_FUZZ=ON
// Run:    build-fuzz/fuzz/fuzz-preprocessor -max_total_time=60 -max_len=4096 -len_control=0 -timeout=5
//         -dict=test/fuzz-text/effect.dict CORPUS test/fuzz-text/fuzz-seeds/preprocessor
#include "util/base.h"
#include "util/bmem.h"
#include "util/cf-parser.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string top_file;

void quiet(int, const char *, va_list, void *) {}

void write_file(const std::string &path, const char *text)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f) {
		fputs(text, f);
		fclose(f);
	}
}

char scratch[] = "/tmp/tavi-fuzz-pp-XXXXXX";
const char *const headers[] = {"self.h", "a.h", "b.h", "m.h", "e.h"};

void remove_scratch()
{
	for (const char *name : headers)
		unlink((std::string(scratch) + "/" + name).c_str());
	rmdir(scratch);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (!mkdtemp(scratch))
		abort();
	atexit(remove_scratch);
	std::string base = scratch;
	write_file(base + "/self.h", "#include \"self.h\"\nself\n");
	write_file(base + "/a.h", "#define A(x) B(x) x\n#include \"b.h\"\n");
	write_file(base + "/b.h", "#define B(y) A(y)\n#include \"a.h\"\n");
	write_file(base + "/m.h", "#ifndef M\n#define M(a, b) a##b (a) \"s\\x41\"\n#endif\n");
	write_file(base + "/e.h", "");
	top_file = base + "/top.effect";
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	base_set_log_handler(quiet, nullptr);

	std::string text(reinterpret_cast<const char *>(data), size);
	struct cf_parser parser;
	cf_parser_init(&parser);

	if (cf_parser_parse(&parser, text.c_str(), top_file.c_str())) {
		for (struct cf_token *t = parser.cur_token; t->type != CF_TOKEN_NONE; t++) {
			if (t->type == CF_TOKEN_STRING)
				bfree(cf_literal_to_str(t->str.array, t->str.len));
		}

		cf_pass_pair(&parser, '{', '}');
		while (parser.cur_token->type != CF_TOKEN_NONE) {
			struct cf_token peek;
			if (cf_parser_peek_token(&parser, &peek) && *peek.str.array == '(') {
				cf_parser_next_token(&parser);
				cf_pass_pair(&parser, '(', ')');
				continue;
			}
			if (cf_parser_require_next(&parser, ";", "}", nullptr) == PARSE_EOF)
				break;
		}
	}

	char *report = error_data_buildstring(&parser.error_list);
	bfree(report);
	cf_parser_free(&parser);
	return 0;
}
