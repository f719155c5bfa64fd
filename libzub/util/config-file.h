/* INI configuration files held in memory (config_t).
 *
 * A configuration has two layers of sections holding key=value texts: the user layer,
 * read from and saved to the file, and the defaults layer, filled in code (or from a
 * second file) and never saved.  Every getter falls back from the user layer to the
 * defaults.  Section and key names compare without regard to ASCII case; the first match
 * wins and the order of reading or first setting is kept on saving.
 *
 * Files are UTF-8 and saved with a byte-order mark; readers skip one.  In values "\\",
 * "\r" and "\n" (backslash sequences) stand for a backslash, CR and LF.
 *
 * Every call that reads or changes a layer, and the saves, hold the configuration's own
 * recursive mutex, so one configuration may be shared between threads.  Texts returned by
 * the string getters are not protected after the call: a caller that reads a text while
 * another thread sets or removes that key must copy it under its own coordination. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

struct config_data;
typedef struct config_data config_t;

enum config_open_type {
	CONFIG_OPEN_EXISTING = 0, /* a missing file is an error */
	CONFIG_OPEN_ALWAYS = 1,   /* a missing file is created empty */
};

#define CONFIG_OK 0
#define CONFIG_FILE_NOT_FOUND -1
#define CONFIG_ERROR -2
/* The file holds bytes that are no text (a NUL byte or malformed UTF-8): it is not read,
 * so that nothing saves a layer of garbage over it.  The caller decides whether to keep
 * it aside before starting afresh. */
#define CONFIG_FILE_DAMAGED -3

/* Creates or empties the file at once and returns an empty configuration bound to it;
 * null when the file cannot be created. */
EXPORT config_t *config_create(const char *file);

/* Reads file into a new configuration's user layer.  CONFIG_ERROR for a null config out
 * or a mutex failure, CONFIG_FILE_NOT_FOUND when the file cannot be opened (or, with
 * CONFIG_OPEN_ALWAYS, created) or read, CONFIG_FILE_DAMAGED when it holds no text (the
 * file is left as it is), else CONFIG_OK.  On failure *config is null. */
EXPORT int config_open(config_t **config, const char *file, enum config_open_type open_type);

/* A configuration without a file whose user layer is read from a copy of str. */
EXPORT int config_open_string(config_t **config, const char *str);

/* Reads a second file into the defaults layer; the results of config_open. */
EXPORT int config_open_defaults(config_t *config, const char *file);

/* Writes the user layer to the file (truncating it).  CONFIG_ERROR without a
 * configuration or file name or when a write fails, CONFIG_FILE_NOT_FOUND when the file
 * cannot be opened, else CONFIG_OK. */
EXPORT int config_save(config_t *config);

/* Saves to the file name plus temp_ext ("." added unless it starts with one), flushed
 * to disk, then puts that file in place with os_safe_replace, keeping the old file under
 * the backup extension when one is given.  The file is untouched when writing the
 * temporary file fails.  CONFIG_OK or a failure code. */
EXPORT int config_save_safe(config_t *config, const char *temp_ext, const char *backup_ext);

/* Releases everything; null is ignored. */
EXPORT void config_close(config_t *config);

/* Lines of the text read into the user layer by config_open or config_open_string that
 * could not be read as a section header, a comment, a key line or a blank line (key
 * lines before the first header, lines without "=", headers without a name): the reader
 * skipped them, so a save would lose what they hold.  0 for a text read whole. */
EXPORT size_t config_unread_lines(config_t *config);

/* Sections of the user layer (read without the mutex). */
EXPORT size_t config_num_sections(config_t *config);
/* Name of the user-layer section at idx, or null past the end. */
EXPORT const char *config_get_section(config_t *config, size_t idx);

/* Setters store text; null strings are stored as "".  Doubles are stored as the shortest
 * text that reads back exactly ("." as decimal point). */
EXPORT void config_set_string(config_t *config, const char *section, const char *name,
			      const char *value);
EXPORT void config_set_int(config_t *config, const char *section, const char *name,
			   int64_t value);
EXPORT void config_set_uint(config_t *config, const char *section, const char *name,
			    uint64_t value);
EXPORT void config_set_bool(config_t *config, const char *section, const char *name,
			    bool value);
EXPORT void config_set_double(config_t *config, const char *section, const char *name,
			      double value);

/* Defaults; doubles are stored with "%g" (six significant digits). */
EXPORT void config_set_default_string(config_t *config, const char *section, const char *name,
				      const char *value);
EXPORT void config_set_default_int(config_t *config, const char *section, const char *name,
				   int64_t value);
EXPORT void config_set_default_uint(config_t *config, const char *section, const char *name,
				    uint64_t value);
EXPORT void config_set_default_bool(config_t *config, const char *section, const char *name,
				    bool value);
EXPORT void config_set_default_double(config_t *config, const char *section, const char *name,
				      double value);

/* The user value, else the default, else null.  Owned by the configuration: valid until
 * the key is set or removed or the configuration is closed. */
EXPORT const char *config_get_string(config_t *config, const char *section, const char *name);
/* 0 for a missing or empty value; "0x" starts a hexadecimal number, anything else is
 * decimal; reading stops at the first character outside the number. */
EXPORT int64_t config_get_int(config_t *config, const char *section, const char *name);
EXPORT uint64_t config_get_uint(config_t *config, const char *section, const char *name);
/* "true" in any case, or a non-zero number. */
EXPORT bool config_get_bool(config_t *config, const char *section, const char *name);
/* "." is the decimal point whatever the locale. */
EXPORT double config_get_double(config_t *config, const char *section, const char *name);

EXPORT const char *config_get_default_string(config_t *config, const char *section,
					     const char *name);
EXPORT int64_t config_get_default_int(config_t *config, const char *section, const char *name);
EXPORT uint64_t config_get_default_uint(config_t *config, const char *section,
					const char *name);
EXPORT bool config_get_default_bool(config_t *config, const char *section, const char *name);
EXPORT double config_get_default_double(config_t *config, const char *section,
					const char *name);

/* Removes the first matching key of the user layer; true when one was removed. */
EXPORT bool config_remove_value(config_t *config, const char *section, const char *name);

EXPORT bool config_has_user_value(config_t *config, const char *section, const char *name);
EXPORT bool config_has_default_value(config_t *config, const char *section, const char *name);

ZUB_EXTERN_C_END
