/* Reading the IM units' JSON: a member at a dotted path, and scalars that leave their
 * target untouched when the key is missing or of another kind. */
#pragma once

#include <cjson/cJSON.h>

#include <string>

namespace im_json
{
/* The member at "a.b.c" under obj, or null. */
const cJSON *At(const cJSON *obj, const char *path);
/* Each sets out only when the key holds a value of that kind; true then. */
bool Text(const cJSON *obj, const char *key, std::string &out);
bool Int(const cJSON *obj, const char *key, int &out);
bool Float(const cJSON *obj, const char *key, float &out);
/* A number member, non-zero as true. */
bool Flag(const cJSON *obj, const char *key, bool &out);
} // namespace im_json
