/* The "x264opts" text of the x264 encoder: split into name=value pairs and ignored words. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"

ZUB_EXTERN_C_BEGIN

/* One name=value word.  The name is an owned copy; the value points into the word list
 * of the option list that holds the pair. */
struct x264_option {
	char *name;
	const char *value;
};

/* The parsed options, in the order they were written.  Owns everything it points to;
 * free it with x264_options_free. */
struct x264_option_list {
	DARRAY(struct x264_option) pairs;
	DARRAY(const char *) ignored;
	char **words;
};

/* Splits `text` at spaces (empty words dropped).  A word is a pair when it does not start
 * with "=", contains "=" and has at least one character after the first "=": the name is
 * the text before that "=", the value everything after it.  Every other word goes to the
 * ignored list.  `text` may be null or empty (nothing parsed).  `list` is overwritten; any
 * thread. */
void x264_options_parse(struct x264_option_list *list, const char *text);

/* Frees what x264_options_parse allocated and leaves the list empty; an empty (zeroed)
 * list is accepted. */
void x264_options_free(struct x264_option_list *list);

ZUB_EXTERN_C_END
