/* Reading the IM units' JSON: a member by its whole name, and scalars that leave their
 * target untouched when the key is missing or of another kind. */
#pragma once

#include <cjson/cJSON.h>

#include <string>

namespace im_json
{
/* The member of obj named key, or null.  The units' keys are single names that hold dots
 * ("Pay.Thumbs.data" is one member, not "Pay" -> "Thumbs" -> "data"). */
const cJSON *At(const cJSON *obj, const char *key);
/* Each sets out only when the key holds a value of that kind; true then. */
bool Text(const cJSON *obj, const char *key, std::string &out);
bool Int(const cJSON *obj, const char *key, int &out);
bool Float(const cJSON *obj, const char *key, float &out);
/* A number member, non-zero as true. */
bool Flag(const cJSON *obj, const char *key, bool &out);
} // namespace im_json
