/* The one way the IM client and the local server put a value into a fixed JSON template:
 * the value printed as a JSON string by cJSON, so quotes and control characters are escaped
 * and an ordinary id gives the same bytes as pasting it between quotes. */
#pragma once

#include <string>

/* text as a JSON string literal, quotes included ("\"\"" when memory ran out). */
std::string ImJsonQuoted(const std::string &text);
