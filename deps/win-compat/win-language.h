/* Stand-in for the Windows language calls: the user's interface language from the
 * environment, language ids to locale names and back, and English language names, for
 * the language ids the captions tool lists (0x0401 to 0x041A and 0x0804).  Exported by the
 * core library.  Thread-safe. */
#pragma once

#include "util/c99defs.h"

#include <stdint.h>
#include <wchar.h>

ZUB_EXTERN_C_BEGIN

typedef uint16_t LANGID;
typedef uint32_t LCID;

#define LOCALE_SENGLISHLANGUAGENAME 0x00001001u
#define LOCALE_NAME_MAX_LENGTH 85
#define WIN_COMPAT_ERROR_INVALID_PARAMETER 87
#define WIN_COMPAT_ERROR_INSUFFICIENT_BUFFER 122

/* The first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is set and
 * not "C" or "POSIX", as a language id ("en_US.UTF-8" gives 0x0409; a country not in the
 * table gives the language's first id in it); 0x0409 when none names a known language. */
EXPORT LANGID GetUserDefaultUILanguage(void);
/* The locale name ("en-US") into name (size wide characters with the terminator); the
 * characters written with the terminator, or 0 with the last error set (87 for an id not
 * in the table, 122 for a short buffer). */
EXPORT int LCIDToLocaleName(LCID id, wchar_t *name, int size, uint32_t flags);
/* The id of a locale name (case ignored); 0 with the last error 87 when unknown. */
EXPORT LCID LocaleNameToLCID(const wchar_t *name, uint32_t flags);
/* LOCALE_SENGLISHLANGUAGENAME only: the English name ("English") into data, as
 * LCIDToLocaleName writes; size 0 asks for the size needed. */
EXPORT int GetLocaleInfoW(LCID id, uint32_t type, wchar_t *data, int size);
/* The calling thread's last error of the calls above. */
EXPORT uint32_t GetLastError(void);

ZUB_EXTERN_C_END
