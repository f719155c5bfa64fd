/* The beauty configuration file: where each account's file lives, the shipped default,
 * item lookups inside "tavicast" and the number text of "userBeauty".  Pure functions
 * over the objects given; any thread (the model calls them under its mutex). */
#pragma once

#include <zub-data.h>

#include <string>

/* "%f" of a single-precision value (six decimals) in the C locale, whatever the
 * process locale: 0.35f gives "0.350000". */
std::string FormatFloat(float value);

/* The folder of the account's file: GetProgramDataPath("tavi/beauty/<id>/tavi_beauty/")
 * with "default_config" for an empty id.  The account id is outside data: it is kept to
 * [A-Za-z0-9_-] (its MD5 text when that would change it) and the folder must stay below
 * "tavi/beauty/".  Empty when the data folder cannot be determined. */
std::string BeautyAccountFolder(const std::string &account);
/* The file name inside that folder. */
extern const char *const kBeautyConfigFile;

/* The first element of the array `array` of object whose text `field` equals value
 * (one reference for the caller), null when none. */
zub_data_t *FindConfigItem(zub_data_t *object, const char *array, const char *field,
			   const std::string &value);
