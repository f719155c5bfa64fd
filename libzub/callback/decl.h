/* Declaration strings of signals and procedures.
 *
 * Every signal and procedure is declared by one line of C-like text, for example
 *     "void volume(ptr source, in out float volume)"
 * Grammar (tokens of the C-family lexer; blanks between tokens are free, but the text must
 * not start with one):
 *     declaration = return-type name "(" [ parameter { "," parameter } [ "," ] ] ")"
 *     return-type = "void" | type
 *     parameter   = { "in" | "out" } type name
 *     type        = "int" | "float" | "bool" | "ptr" | "string"
 * The type words and "return" are reserved and may not be used as names.  Text after the
 * closing parenthesis is ignored. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"

ZUB_EXTERN_C_BEGIN

enum call_param_type {
	CALL_PARAM_TYPE_VOID = 0, /* return type only */
	CALL_PARAM_TYPE_INT = 1,
	CALL_PARAM_TYPE_FLOAT = 2,
	CALL_PARAM_TYPE_BOOL = 3,
	CALL_PARAM_TYPE_PTR = 4,
	CALL_PARAM_TYPE_STRING = 5,
};

#define CALL_PARAM_IN (1 << 0)
#define CALL_PARAM_OUT (1 << 1)

struct decl_parameter {
	char *name;                /* owned; "return" for the return value */
	enum call_param_type type;
	uint32_t flags;            /* CALL_PARAM_IN | CALL_PARAM_OUT */
};

struct parsed_decl {
	char *name;               /* owned function name */
	const char *decl_string;  /* the caller's text, borrowed: it must outlive the record */
	DARRAY(struct decl_parameter) params; /* declared order, then "return" if not void */
};

/* Parses decl_string into decl, which must be zeroed.  True: decl holds the name, the
 * borrowed text and the parameters (a non-void return type adds a final out parameter
 * named "return").  False (invalid, null or empty text): decl is emptied.  Any problem
 * found, whatever the result, is logged once at warning level with row and column. */
EXPORT bool parse_decl_string(struct parsed_decl *decl, const char *decl_string);

/* Frees the name, every parameter name and the parameter array, and zeroes decl.  Null is
 * ignored. */
EXPORT void parsed_decl_free(struct parsed_decl *decl);

/* The function name of decl_string, for holders that need nothing else (signals and
 * procedures).  A text found valid before is not parsed again: its name comes from a
 * process-wide cache keyed by the text, whose entries are immutable and kept until the
 * process ends (so the result may be held for good; the caller's text need not be).
 * Otherwise the text is parsed as by parse_decl_string, with the same log lines; one whose
 * parse reports problems is parsed (and reported) again on every call.  Null when the
 * text is invalid, null or empty.  Any thread. */
EXPORT const char *decl_function_name(const char *decl_string);

ZUB_EXTERN_C_END
