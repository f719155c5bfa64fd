/* Declaration-string parser: a small recursive-descent reader over the C-family tokens.
 *
 * Recovery skips ahead to the next "(" / "," / ")" so that one log entry lists every
 * problem of a declaration; any error still makes the whole declaration invalid. */
#include "callback/decl.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/cf-parser.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

const char *const type_words[] = {"int", "float", "bool", "ptr", "string"};

bool get_type(const struct cf_parser *cfp, enum call_param_type *type)
{
	for (size_t i = 0; i < sizeof(type_words) / sizeof(type_words[0]); i++) {
		if (cf_token_is(cfp, type_words[i])) {
			*type = (enum call_param_type)(CALL_PARAM_TYPE_INT + i);
			return true;
		}
	}
	return false;
}

bool is_reserved_name(const char *str)
{
	if (strcmp(str, "void") == 0 || strcmp(str, "return") == 0)
		return true;
	for (const char *word : type_words)
		if (strcmp(str, word) == 0)
			return true;
	return false;
}

bool name_exists(const struct parsed_decl *decl, const char *name)
{
	for (size_t i = 0; i < decl->params.num; i++)
		if (strcmp(decl->params.array[i].name, name) == 0)
			return true;
	return false;
}

/* How a parameter (or the parameter list) ended. */
enum class param_end {
	next,   /* a "," was found: another parameter may follow */
	closed, /* the closing ")" was read */
	stop,   /* the text ended: parsing stops */
};

/* Reads one parameter; the current token is its first (name) token. */
param_end parse_param(struct cf_parser *cfp, struct parsed_decl *decl)
{
	struct decl_parameter param = {};
	bool has_specifier = false;

	/* Storage specifiers. */
	for (;;) {
		uint32_t flag = 0;
		if (cf_token_is(cfp, "in"))
			flag = CALL_PARAM_IN;
		else if (cf_token_is(cfp, "out"))
			flag = CALL_PARAM_OUT;
		else
			break;

		if (param.flags & flag)
			cf_adderror(cfp, "'$1' specifier already exists", ERROR_LEVEL_ERROR,
				    flag == CALL_PARAM_IN ? "in" : "out", NULL, NULL);
		param.flags |= flag;
		has_specifier = true;

		if (!cf_parser_advance_token(cfp))
			return param_end::stop;
	}

	int code = cf_parser_expect_type(cfp, CF_TOKEN_NAME, "type or storage specifier", ",");
	if (code == PARSE_EOF)
		return param_end::stop;
	if (code != PARSE_OK)
		return param_end::next; /* skipped ahead to a "," */

	if (!get_type(cfp, &param.type)) {
		cf_adderror_expecting(cfp, "type");
		if (!cf_parser_skip_to_token(cfp, ",", ")"))
			return param_end::stop;
		return cf_token_is(cfp, ",") ? param_end::next : param_end::closed;
	}
	if (!has_specifier)
		param.flags = CALL_PARAM_IN;

	code = cf_parser_next_name(cfp, &param.name, "parameter name", ",");
	if (code == PARSE_EOF)
		return param_end::stop;
	if (code != PARSE_OK)
		return param_end::next; /* skipped ahead to a "," */

	if (name_exists(decl, param.name))
		cf_adderror(cfp, "'$1' already exists", ERROR_LEVEL_ERROR, param.name, NULL, NULL);
	if (is_reserved_name(param.name))
		cf_adderror(cfp, "'$1' is a reserved name", ERROR_LEVEL_ERROR, param.name, NULL,
			    NULL);
	da_push_back(decl->params, &param);

	if (!cf_parser_advance_token(cfp))
		return param_end::stop;
	if (cf_token_is(cfp, ")"))
		return param_end::closed;
	if (cf_token_is(cfp, ","))
		return param_end::next;

	/* A stray word: resume at the next parameter, or stop quietly at the end. */
	if (!cf_parser_skip_to_token(cfp, ",", NULL))
		return param_end::stop;
	cf_adderror_expecting(cfp, ",");
	return param_end::next;
}

void parse_params(struct cf_parser *cfp, struct parsed_decl *decl)
{
	for (;;) {
		if (!cf_parser_advance_token(cfp))
			return;
		if (cfp->cur_token->type != CF_TOKEN_NAME)
			break;

		param_end end = parse_param(cfp, decl);
		if (end == param_end::stop || end == param_end::closed)
			return;
	}

	if (!cf_token_is(cfp, ")"))
		cf_adderror_expecting(cfp, ")");
}

/* The grammar proper; fills decl and ret_type, reporting into cfp's error list. */
void parse_decl(struct cf_parser *cfp, struct parsed_decl *decl, enum call_param_type *ret_type)
{
	/* No blank may precede the return type: the first token itself must be the word. */
	if (cfp->cur_token->type != CF_TOKEN_NAME) {
		cf_adderror_expecting(cfp, "return type");
		return;
	}
	if (cf_token_is(cfp, "void")) {
		*ret_type = CALL_PARAM_TYPE_VOID;
	} else if (!get_type(cfp, ret_type)) {
		cf_adderror_expecting(cfp, "return type");
		return;
	}

	int code = cf_parser_next_name(cfp, &decl->name, "function name", "(");
	if (code == PARSE_EOF)
		return;
	if (code == PARSE_OK && is_reserved_name(decl->name))
		cf_adderror(cfp, "'$1' is a reserved name", ERROR_LEVEL_ERROR, decl->name, NULL,
			    NULL);

	code = cf_parser_require_next(cfp, "(", "(", NULL);
	if (code == PARSE_EOF)
		return;

	parse_params(cfp, decl);
}

} // namespace

void parsed_decl_free(struct parsed_decl *decl)
{
	if (!decl)
		return;
	for (size_t i = 0; i < decl->params.num; i++)
		bfree(decl->params.array[i].name);
	da_free(decl->params);
	bfree(decl->name);
	memset(decl, 0, sizeof(*decl));
}

namespace {

/* parse_decl_string; *logged tells whether it wrote the problem report. */
bool parse_logged(struct parsed_decl *decl, const char *decl_string, bool *logged)
{
	struct cf_parser cfp;
	enum call_param_type ret_type = CALL_PARAM_TYPE_VOID;
	bool success;

	decl->decl_string = decl_string;

	cf_parser_init(&cfp);
	if (decl_string && *decl_string && cf_parser_parse(&cfp, decl_string, "declaration")) {
		parse_decl(&cfp, decl, &ret_type);
		success = !error_data_has_errors(&cfp.error_list);
	} else {
		success = false;
	}

	*logged = cfp.error_list.errors.num != 0;
	if (cfp.error_list.errors.num) {
		char *errors = error_data_buildstring(&cfp.error_list);
		blog(LOG_WARNING, "Errors/warnings for '%s':\n\n%s", decl_string, errors);
		bfree(errors);
	}
	cf_parser_free(&cfp);

	if (!success) {
		parsed_decl_free(decl);
		return false;
	}

	if (ret_type != CALL_PARAM_TYPE_VOID) {
		struct decl_parameter ret = {bstrdup("return"), ret_type, CALL_PARAM_OUT};
		da_push_back(decl->params, &ret);
	}
	return true;
}

/* Function names of the valid declarations seen so far, by text.  Entries are never
 * changed or removed, so the names stay where they are; plain (not bmem) memory, as the
 * cache lives as long as the process. */
struct name_cache {
	struct entry {
		std::string name;
		bool logged; /* parsing reports problems: every use must report them again */
	};
	std::shared_mutex lock;
	std::unordered_map<std::string, entry> entries;
};

name_cache &names()
{
	/* Never destroyed: threads may still add signals while the process exits. */
	static name_cache *cache = new name_cache;
	return *cache;
}

} // namespace

bool parse_decl_string(struct parsed_decl *decl, const char *decl_string)
{
	bool logged;
	return parse_logged(decl, decl_string, &logged);
}

const char *decl_function_name(const char *decl_string)
{
	if (!decl_string || !*decl_string)
		return nullptr;
	name_cache &cache = names();
	const std::string text(decl_string);
	{
		std::shared_lock<std::shared_mutex> read(cache.lock);
		auto it = cache.entries.find(text);
		if (it != cache.entries.end() && !it->second.logged)
			return it->second.name.c_str();
	}

	struct parsed_decl decl = {};
	bool logged;
	if (!parse_logged(&decl, decl_string, &logged))
		return nullptr;
	std::unique_lock<std::shared_mutex> write(cache.lock);
	auto it = cache.entries.emplace(text, name_cache::entry{decl.name, logged}).first;
	write.unlock();
	parsed_decl_free(&decl);
	return it->second.name.c_str();
}
