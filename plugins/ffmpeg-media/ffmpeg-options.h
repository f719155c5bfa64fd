/* The parser of free-form FFmpeg option texts ("name=value" words separated by spaces)
 * that the AV1 encoders take in their "ffmpeg_opts" setting. */
#pragma once

#include <cstddef>

struct ffmpeg_option {
	char *name;        /* own copy */
	const char *value; /* points into the split text */
};

struct ffmpeg_options {
	size_t count;
	struct ffmpeg_option *options;
	size_t ignored_word_count;
	const char **ignored_words; /* point into the split text */
	char **input_words;         /* the split text (strlist) */
};

/* Splits text at spaces (empty pieces dropped).  A piece that does not start with "=",
 * holds "=" and has at least one character after the first "=" is an option; every
 * other piece goes, in order, to the ignored words.  Null or empty text gives an empty
 * result.  Free with ffmpeg_free_options.  Any thread. */
struct ffmpeg_options ffmpeg_parse_options(const char *text);

/* Frees the option names, both arrays and the split text, and zeroes opts. */
void ffmpeg_free_options(struct ffmpeg_options *opts);
