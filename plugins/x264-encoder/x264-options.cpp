/* Parsing of the free-form x264 option text into pairs and ignored words. */
#include "x264-options.h"

#include "util/bmem.h"
#include "util/dstr.h"

#include <cstring>

// Copies each pair's name so that it can end before the "=", while values and ignored words stay
// pointers into the split text; the word list is therefore kept as long as the pairs.
static bool option_is_pair(const char *word)
{
	if (!*word || *word == '=')
		return false;
	const char *eq = strchr(word, '=');
	return eq && eq[1] != 0;
}

void x264_options_parse(struct x264_option_list *list, const char *text)
{
	memset(list, 0, sizeof(*list));
	list->words = strlist_split(text ? text : "", ' ', false);
	if (!list->words)
		return;

	for (char **word = list->words; *word; word++) {
		if (!option_is_pair(*word)) {
			const char *ignored = *word;
			da_push_back(list->ignored, &ignored);
			continue;
		}
		const char *eq = strchr(*word, '=');
		struct x264_option option;
		// For "a=b=c" the first "=" is two characters in, so the name is "a" and the value "b=c".
		option.name = bstrdup_n(*word, (size_t)(eq - *word));
		option.value = eq + 1;
		da_push_back(list->pairs, &option);
	}
}

void x264_options_free(struct x264_option_list *list)
{
	for (size_t i = 0; i < list->pairs.num; i++)
		bfree(list->pairs.array[i].name);
	da_free(list->pairs);
	da_free(list->ignored);
	strlist_free(list->words);
	memset(list, 0, sizeof(*list));
}
