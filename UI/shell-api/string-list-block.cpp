/* The string-list block of the name-list exports. */
#include "string-list-block.h"

#include "util/bmem.h"

#include <cstring>

char **frontend_string_list_to_array(const std::vector<std::string> &strings)
{
	// With 8-byte pointers, the names "ab" and "c" take 3 * 8 = 24 bytes for the pointers, then 3
	// + 2 for the text: 29 in all.
	size_t size = (strings.size() + 1) * sizeof(char *);
	for (const std::string &s : strings)
		size += s.size() + 1;

	char **block = static_cast<char **>(bmalloc(size));
	char *text = reinterpret_cast<char *>(block + strings.size() + 1);
	for (size_t i = 0; i < strings.size(); i++) {
		block[i] = text;
		// The extra byte copied is the zero that c_str() puts after the text.
		memcpy(text, strings[i].c_str(), strings[i].size() + 1);
		text += strings[i].size() + 1;
	}
	block[strings.size()] = nullptr;
	return block;
}
