/* The C-family lexer and preprocessor for effect files, shader sources and declaration
 * strings.
 *
 * cf_lexer turns a text into cf_token records (names, numbers, strings, runs of blanks,
 * line breaks and single characters) with line splices and comments removed.
 * cf_preprocessor runs #include, #define, #undef, #ifdef, #ifndef, #else and #endif over
 * those tokens and writes a new list with macros expanded.  Problems go to an error_data
 * list with the file, row and column of the token concerned; the preprocessor reports and
 * carries on, and the caller decides by the list's errors.
 *
 * Tokens point into the texts of the lexers they came from (the top lexer, the lexers of
 * included files, which the preprocessor keeps at fixed addresses, and its definitions),
 * so the preprocessor's output stays valid until the preprocessor and the top lexer are
 * freed.  Both types belong to the one thread that parses. */
#pragma once

#include "c99defs.h"
#include "lexer.h"

ZUB_EXTERN_C_BEGIN

/* --- tokens ------------------------------------------------------------------------------ */

enum cf_token_type {
	CF_TOKEN_NONE = 0,     /* end of a token list */
	CF_TOKEN_NAME = 1,     /* letter or '_', then letters, digits and '_' */
	CF_TOKEN_NUMBER = 2,   /* digit (or '.' and a digit), then letters, digits, '_', '.' */
	CF_TOKEN_SPACETAB = 3, /* run of spaces, tabs and comments */
	CF_TOKEN_NEWLINE = 4,  /* one line break */
	CF_TOKEN_STRING = 5,   /* quoted literal, or <name> in an include line */
	CF_TOKEN_OTHER = 6,    /* any other single character */
};

struct cf_lexer;

struct cf_token {
	const struct cf_lexer *lex; /* source of file name and error positions */
	struct strref str;          /* text in the lexer's reformatted text */
	struct strref unmerged_str; /* span in the source text, splices and comments included */
	enum cf_token_type type;
};

static inline void cf_token_clear(struct cf_token *t)
{
	memset(t, 0, sizeof(*t));
}

static inline void cf_token_copy(struct cf_token *dst, const struct cf_token *src)
{
	memcpy(dst, src, sizeof(*dst));
}

/* Joins add, which follows dst directly, into dst. */
static inline void cf_token_add(struct cf_token *dst, const struct cf_token *add)
{
	strref_add(&dst->str, &add->str);
	strref_add(&dst->unmerged_str, &add->unmerged_str);
}

/* --- lexer ---------------------------------------------------------------------------------- */

struct cf_lexer {
	char *file;               /* owned copy of the file name, may be null */
	struct lexer base_lexer;  /* over an owned copy of the source text */
	char *reformatted;        /* owned, source length + 1 bytes: the token texts */
	char *write_offset;       /* next free byte of reformatted */
	DARRAY(struct cf_token) tokens; /* ends with one CF_TOKEN_NONE after a run */
	bool unexpected_eof;      /* set while a block comment is open */
};

static inline struct cf_token *cf_lexer_get_tokens(struct cf_lexer *lex)
{
	return lex->tokens.array;
}

EXPORT void cf_lexer_init(struct cf_lexer *lex);
EXPORT void cf_lexer_free(struct cf_lexer *lex);

/* Releases earlier results and lexes str; file may be null.  False for a null or empty
 * text (then there are no tokens at all) or when a block comment is left open (the
 * tokens are still produced). */
EXPORT bool cf_lexer_lex(struct cf_lexer *lex, const char *str, const char *file);

/* A new text (bfree) holding the literal without its quotes, escapes resolved; null when
 * it is not a literal in matching double quotes or apostrophes.  len 0 means strlen.
 * Escapes never read past the closing quote. */
EXPORT char *cf_literal_to_str(const char *literal, size_t len);

/* --- definitions ------------------------------------------------------------------------------ */

struct cf_def {
	struct cf_token name;
	DARRAY(struct cf_token) params; /* parameter names */
	DARRAY(struct cf_token) tokens; /* body */
	bool macro;                     /* takes arguments */
};

static inline void cf_def_init(struct cf_def *cfd)
{
	cf_token_clear(&cfd->name);
	da_init(cfd->params);
	da_init(cfd->tokens);
	cfd->macro = false;
}

static inline void cf_def_addparam(struct cf_def *cfd, const struct cf_token *param)
{
	da_push_back(cfd->params, param);
}

static inline void cf_def_addtoken(struct cf_def *cfd, const struct cf_token *token)
{
	da_push_back(cfd->tokens, token);
}

static inline void cf_def_free(struct cf_def *cfd)
{
	cf_token_clear(&cfd->name);
	da_free(cfd->params);
	da_free(cfd->tokens);
}

/* --- preprocessor --------------------------------------------------------------------------- */

/* How deep #include may nest before the preprocessor reports an error and stops going
 * deeper (a file that includes itself under another spelling of its name ends here). */
#define CF_MAX_INCLUDE_DEPTH 64
/* How deep conditional blocks and macro uses (inside macro arguments and bodies) may nest;
 * deeper ones are reported and not entered, so no text can exhaust the stack. */
#define CF_MAX_NESTING 256
/* How many tokens one run may produce (output and macro arguments together).  Macros and
 * includes can multiply a short text many times over; past this the preprocessor reports
 * an error and produces nothing more. */
#define CF_MAX_TOKENS (1u << 18)

struct cf_preprocessor {
	struct cf_lexer *lex;        /* borrowed: the lexer being preprocessed */
	struct error_data *ed;       /* borrowed */
	DARRAY(struct cf_def) defines;
	DARRAY(char *) sys_include_dirs; /* owned strings; includes in <> are skipped */
	/* Lexers of included files, each in its own block so that the tokens pointing at
	 * them stay valid while more files are included. */
	DARRAY(struct cf_lexer *) dependencies;
	DARRAY(struct cf_token) tokens; /* the output, ending with a CF_TOKEN_NONE */
	bool ignore_state;              /* inside a conditional block that is off */

	DARRAY(const char *) include_stack; /* names of the files being preprocessed */
	DARRAY(struct strref) expanding;    /* names of the macros being expanded */
	uint32_t nesting;                   /* conditional blocks and macro uses entered */
	size_t produced;                    /* tokens produced, against CF_MAX_TOKENS */
	bool overflow;                      /* CF_MAX_TOKENS reached */
};

static inline struct cf_token *cf_preprocessor_get_tokens(struct cf_preprocessor *pp)
{
	return pp->tokens.array;
}

EXPORT void cf_preprocessor_init(struct cf_preprocessor *pp);
EXPORT void cf_preprocessor_free(struct cf_preprocessor *pp);

/* Preprocesses the lexer's tokens into pp's output.  False when the lexer has no tokens
 * or reported an open block comment; directive and macro errors only go to ed. */
EXPORT bool cf_preprocess(struct cf_preprocessor *pp, struct cf_lexer *lex,
			  struct error_data *ed);

/* Takes over def (a predefined name).  A definition of the same name is replaced in its
 * place, with the warnings "Token $1 already defined" and "Previous definition of $1 is
 * here". */
EXPORT void cf_preprocessor_add_def(struct cf_preprocessor *pp, struct cf_def *def);

/* Removes the first definition named def_name, if any. */
EXPORT void cf_preprocessor_remove_def(struct cf_preprocessor *pp, const char *def_name);

ZUB_EXTERN_C_END
