/* JSON string literals for the IM templates. */
#include "im-json-quote.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>

// Lets cJSON do the escaping; since it receives c_str(), text after a zero byte is left out.
std::string ImJsonQuoted(const std::string &text)
{
	cJSON *item = cJSON_CreateString(text.c_str());
	std::unique_ptr<char, decltype(&free)> printed(
	    item ? cJSON_PrintUnformatted(item) : nullptr, &free);
	cJSON_Delete(item);
	return printed ? printed.get() : "\"\"";
}
