/* Splitting "name=value" option texts into options and ignored words. */
#include "ffmpeg-options.h"

#include "util/bmem.h"
#include "util/dstr.h"

#include <cstring>

struct ffmpeg_options ffmpeg_parse_options(const char *text)
{
	struct ffmpeg_options opts = {};
	if (!text || !*text)
		return opts;

	opts.input_words = strlist_split(text, ' ', false);
	size_t words = 0;
	while (opts.input_words && opts.input_words[words])
		words++;
	if (!words)
		return opts;

	// Each word ends up in exactly one of the two arrays, so room for all words in both is enough.
	opts.options = (struct ffmpeg_option *)bzalloc(sizeof(struct ffmpeg_option) * words);
	opts.ignored_words = (const char **)bzalloc(sizeof(const char *) * words);
	for (size_t i = 0; i < words; i++) {
		const char *word = opts.input_words[i];
		const char *eq = strchr(word, '=');
		// "crf=20 fast tune= a=b=c" gives crf the value 20 and a the value b=c, while fast and
		// tune= are ignored.
		if (word[0] == '=' || !eq || !eq[1]) {
			opts.ignored_words[opts.ignored_word_count++] = word;
			continue;
		}
		struct ffmpeg_option *opt = &opts.options[opts.count++];
		opt->name = bstrdup_n(word, (size_t)(eq - word));
		opt->value = eq + 1;
	}
	return opts;
}

void ffmpeg_free_options(struct ffmpeg_options *opts)
{
	// Only the names are copies; values and ignored words point into the split text.
	for (size_t i = 0; i < opts->count; i++)
		bfree(opts->options[i].name);
	bfree(opts->options);
	bfree(opts->ignored_words);
	strlist_free(opts->input_words);
	*opts = {};
}
