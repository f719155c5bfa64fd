/* Dynamic strings and plain-string helpers.
 *
 * struct dstr owns a terminated UTF-8 byte string (array, len, capacity).  An empty
 * string normally holds no storage (null, 0, 0); a zero-filled dstr is a valid empty
 * string.  Appends grow the storage by doubling; the copy operations allocate exactly.
 * No operation fails (out of memory ends the process).  A dstr has no lock.
 *
 * Plain-string functions read null arguments as empty strings unless stated otherwise.
 * Comparisons return -1, 0 or 1; bytes compare as signed 8-bit values. */
#pragma once

#include "c99defs.h"
#include "bmem.h"
#include <string.h>
#include <wchar.h>

ZUB_EXTERN_C_BEGIN

struct strref;

struct dstr {
	char *array;
	size_t len;      /* characters before the terminator */
	size_t capacity; /* bytes allocated; 0 when array is null */
};

/* --- plain strings ------------------------------------------------------------------ */

EXPORT int astrcmpi(const char *str1, const char *str2);
EXPORT int wstrcmpi(const wchar_t *str1, const wchar_t *str2);
EXPORT int astrcmp_n(const char *str1, const char *str2, size_t n);
EXPORT int wstrcmp_n(const wchar_t *str1, const wchar_t *str2, size_t n);
EXPORT int astrcmpi_n(const char *str1, const char *str2, size_t n);
EXPORT int wstrcmpi_n(const wchar_t *str1, const wchar_t *str2, size_t n);

/* First case-insensitive occurrence of find in str, or null; an empty find gives str. */
EXPORT char *astrstri(const char *str, const char *find);
EXPORT wchar_t *wstrstri(const wchar_t *str, const wchar_t *find);

/* Trims leading and trailing tab, LF, CR and space in place; returns str. */
EXPORT char *strdepad(char *str);
EXPORT wchar_t *wcsdepad(wchar_t *str);

/* Splits str at split_ch into a null-terminated list held in one block (strlist_free). */
EXPORT char **strlist_split(const char *str, char split_ch, bool include_empty);
EXPORT void strlist_free(char **strlist);

/* Optionally signed decimal integer / decimal number; n = 0 means the whole text. */
EXPORT bool valid_int_str(const char *str, size_t n);
EXPORT bool valid_float_str(const char *str, size_t n);

/* --- dstr --------------------------------------------------------------------------- */

static inline void dstr_init(struct dstr *dst)
{
	dst->array = NULL;
	dst->len = 0;
	dst->capacity = 0;
}

static inline void dstr_free(struct dstr *dst)
{
	bfree(dst->array);
	dst->array = NULL;
	dst->len = 0;
	dst->capacity = 0;
}

static inline bool dstr_is_empty(const struct dstr *str)
{
	return !str->array || !str->len || !*str->array;
}

/* Makes room for new_size bytes (length + terminator) by the doubling rule. */
EXPORT void dstr_ensure_capacity(struct dstr *dst, const size_t new_size);
/* Exact reservation of capacity bytes. */
EXPORT void dstr_reserve(struct dstr *dst, const size_t capacity);
/* Sets the length to n (terminator written there); n = 0 releases the string.  Returns
 * the storage, or null for n = 0. */
EXPORT char *dstr_set_length(struct dstr *dst, const size_t n);
/* Legacy spelling kept for callers that size a string before writing into it. */
static inline void dstr_resize(struct dstr *dst, const size_t num)
{
	dstr_set_length(dst, num);
}

EXPORT void dstr_copy(struct dstr *dst, const char *array);
EXPORT void dstr_ncopy(struct dstr *dst, const char *array, const size_t len);
EXPORT void dstr_ncopy_dstr(struct dstr *dst, const struct dstr *src, const size_t len);
EXPORT void dstr_copy_strref(struct dstr *dst, const struct strref *src);
EXPORT void dstr_init_copy_strref(struct dstr *dst, const struct strref *src);

static inline void dstr_copy_dstr(struct dstr *dst, const struct dstr *src)
{
	dstr_ncopy_dstr(dst, src, src->len);
}

static inline void dstr_init_copy(struct dstr *dst, const char *src)
{
	dstr_init(dst);
	dstr_copy(dst, src);
}

static inline void dstr_init_copy_dstr(struct dstr *dst, const struct dstr *src)
{
	dstr_init(dst);
	dstr_copy_dstr(dst, src);
}

static inline void dstr_init_move(struct dstr *dst, struct dstr *src)
{
	*dst = *src;
	dstr_init(src);
}

static inline void dstr_init_move_array(struct dstr *dst, char *str)
{
	dst->array = str;
	dst->len = str ? strlen(str) : 0;
	dst->capacity = str ? dst->len + 1 : 0;
}

static inline void dstr_move(struct dstr *dst, struct dstr *src)
{
	dstr_free(dst);
	dstr_init_move(dst, src);
}

static inline void dstr_move_array(struct dstr *dst, char *str)
{
	dstr_free(dst);
	dstr_init_move_array(dst, str);
}

EXPORT void dstr_ncat(struct dstr *dst, const char *array, const size_t len);
EXPORT void dstr_cat_dstr(struct dstr *dst, const struct dstr *str);
EXPORT void dstr_ncat_dstr(struct dstr *dst, const struct dstr *str, const size_t len);
EXPORT void dstr_cat_strref(struct dstr *dst, const struct strref *str);

static inline void dstr_cat(struct dstr *dst, const char *array)
{
	if (array && *array)
		dstr_ncat(dst, array, strlen(array));
}

static inline void dstr_cat_ch(struct dstr *dst, char ch)
{
	dstr_ensure_capacity(dst, dst->len + 2);
	dst->array[dst->len++] = ch;
	dst->array[dst->len] = 0;
}

EXPORT void dstr_insert(struct dstr *dst, const size_t idx, const char *array);
EXPORT void dstr_insert_dstr(struct dstr *dst, const size_t idx, const struct dstr *str);
EXPORT void dstr_insert_ch(struct dstr *dst, const size_t idx, const char ch);
EXPORT void dstr_remove(struct dstr *dst, const size_t idx, const size_t count);

EXPORT int dstr_printf(struct dstr *dst, const char *format, ...) PRINTFATTR(2, 3);
EXPORT int dstr_catf(struct dstr *dst, const char *format, ...) PRINTFATTR(2, 3);
EXPORT int dstr_vprintf(struct dstr *dst, const char *format, va_list args);
EXPORT int dstr_vcatf(struct dstr *dst, const char *format, va_list args);

/* Copies format into dst and replaces "$1".."$4" with the non-null texts, in order.
 * No printf conversion: texts from files are inserted safely. */
EXPORT void dstr_safe_printf(struct dstr *dst, const char *format, const char *val1,
			     const char *val2, const char *val3, const char *val4);

/* Replaces every occurrence of find (non-empty) with replace (null = empty). */
EXPORT void dstr_replace(struct dstr *str, const char *find, const char *replace);

EXPORT void dstr_depad(struct dstr *dst);

EXPORT void dstr_left(struct dstr *dst, const struct dstr *str, const size_t pos);
EXPORT void dstr_mid(struct dstr *dst, const struct dstr *str, const size_t start,
		     const size_t count);
EXPORT void dstr_right(struct dstr *dst, const struct dstr *str, const size_t pos);

EXPORT void dstr_from_mbs(struct dstr *dst, const char *mbstr);
EXPORT char *dstr_to_mbs(const struct dstr *str);
EXPORT void dstr_from_wcs(struct dstr *dst, const wchar_t *wstr);
EXPORT wchar_t *dstr_to_wcs(const struct dstr *str);

EXPORT void dstr_to_upper(struct dstr *str);
EXPORT void dstr_to_lower(struct dstr *str);

static inline char dstr_end(const struct dstr *str)
{
	return dstr_is_empty(str) ? 0 : str->array[str->len - 1];
}

static inline int dstr_cmp(const struct dstr *str1, const char *str2)
{
	return strcmp(str1->array ? str1->array : "", str2 ? str2 : "");
}

static inline int dstr_cmpi(const struct dstr *str1, const char *str2)
{
	return astrcmpi(str1->array, str2);
}

static inline int dstr_ncmp(const struct dstr *str1, const char *str2, const size_t n)
{
	return astrcmp_n(str1->array, str2, n);
}

static inline int dstr_ncmpi(const struct dstr *str1, const char *str2, const size_t n)
{
	return astrcmpi_n(str1->array, str2, n);
}

static inline const char *dstr_find(const struct dstr *str, const char *find)
{
	return str->array ? strstr(str->array, find) : NULL;
}

static inline const char *dstr_findi(const struct dstr *str, const char *find)
{
	return astrstri(str->array, find);
}

ZUB_EXTERN_C_END
