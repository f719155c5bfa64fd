/* Reading the profile's text values for the output handler: a key without a value (and
 * without a default) reads as the empty text. */
#pragma once

#include <util/config-file.h>

#include <string>

inline std::string ProfileString(config_t *config, const char *section, const char *name)
{
	const char *value = config ? config_get_string(config, section, name) : nullptr;
	return value ? value : "";
}
