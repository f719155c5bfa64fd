/* Packing a list of names into the block the name-list exports return. */
#pragma once

#include <string>
#include <vector>

/* One bmalloc allocation: strings.size() + 1 pointers (the last null), then each string
 * with its zero byte, in order; pointer i points at string i inside the block.  An empty
 * list gives a block holding only the null pointer.  The caller frees it with one bfree. */
char **frontend_string_list_to_array(const std::vector<std::string> &strings);
