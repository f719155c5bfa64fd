// Dynamic strings and the plain-string helpers.
#include "dstr.h"
#include "text-convert.h"

#include <cctype>
#include <cstdio>
#include <cwctype>
#include <locale.h>

namespace {

// Bytes compare as signed 8-bit values, so bytes >= 0x80 order before ASCII.
inline int sign_of(int diff)
{
	return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
}

inline int char_cmp(char a, char b)
{
	// The signed char casts fix the order even where plain char is unsigned: 0xE9 counts as -23
	// and sorts before 'A' (65).
	return sign_of((int)(signed char)a - (int)(signed char)b);
}

inline int char_upper(char c)
{
	// Only a to z change, so the bytes of multi-byte UTF-8 characters pass through and compare
	// exactly.
	return (signed char)((c >= 'a' && c <= 'z') ? c - 32 : c);
}

// Wide case mapping covers every script regardless of the process locale, which is the
// plain "C" locale (ASCII-only mappings) unless the program changes it.
locale_t case_locale()
{
	// Created once on first use and kept for the life of the process. If the locale does not exist
	// the result is null, and the wide mappings below fall back to the process locale.
	static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
	return loc;
}

inline wchar_t wide_upper(wchar_t c)
{
	locale_t loc = case_locale();
	return (wchar_t)(loc ? towupper_l((wint_t)c, loc) : towupper((wint_t)c));
}

inline wchar_t wide_lower(wchar_t c)
{
	locale_t loc = case_locale();
	return (wchar_t)(loc ? towlower_l((wint_t)c, loc) : towlower((wint_t)c));
}

inline int wide_cmp(wchar_t a, wchar_t b)
{
	// Compared as unsigned so the order does not depend on whether wchar_t is signed.
	uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
	return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

inline bool is_pad(int c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Shared body of every bounded/unbounded, case-sensitive/insensitive comparison.
template <typename Ch, typename Fold, typename Cmp>
int compare(const Ch *a, const Ch *b, size_t n, bool bounded, Fold fold, Cmp cmp)
{
	// Null arguments are pointed at this empty string, so null and "" compare as equal.
	static const Ch empty[1] = {0};
	if (!a)
		a = empty;
	if (!b)
		b = empty;
	// The loop below tests its bound only after comparing a pair, so a zero bound has to be
	// settled here.
	if (bounded && n == 0)
		return 0;

	size_t i = 0;
	do {
		int r = cmp((Ch)fold(a[i]), (Ch)fold(b[i]));
		if (r != 0)
			return r;
		// Both folded characters are equal at this point, so the end of a is also the end of b.
		if (!a[i])
			return 0;
		i++;
	} while (!bounded || i < n);
	return 0;
}

template <typename Ch, typename Fold>
Ch *find_case_insensitive(const Ch *str, const Ch *find, Fold fold)
{
	if (!str || !find)
		return nullptr;
	if (!*find)
		return (Ch *)str;

	for (; *str; str++) {
		size_t i = 0;
		// A terminator in either string stops the scan, so a match attempt near the end of str
		// never reads past it.
		while (find[i] && str[i] && fold(str[i]) == fold(find[i]))
			i++;
		// Reaching the end of find means every character matched from this start.
		if (!find[i])
			return (Ch *)str;
	}
	return nullptr;
}

template <typename Ch>
Ch *depad(Ch *str)
{
	if (!str || !*str)
		return str;

	// Finds the first character to keep, then trims the length from the back. For "  ab " start
	// skips 2, len falls from 3 to 2, and "ab" moves to the front.
	Ch *start = str;
	while (*start && is_pad((int)*start))
		start++;

	size_t len = 0;
	while (start[len])
		len++;
	// The len test ends the loop when nothing is left to trim.
	while (len && is_pad((int)start[len - 1]))
		len--;

	// Source and destination overlap, which memmove allows and memcpy does not.
	if (start != str)
		memmove(str, start, len * sizeof(Ch));
	str[len] = 0;
	return str;
}

// Takes over a freshly formatted length, or releases the string when it came out empty.
void settle_empty(struct dstr *dst)
{
	// Restores the convention that an empty string holds no storage.
	if (dst->array && !dst->array[0])
		dstr_free(dst);
}

// Formats in two passes: the first only measures, the second writes at offset once there is room.
// Text before offset is kept, which lets the same code serve both printing and appending.
int format_at(struct dstr *dst, size_t offset, const char *format, va_list args)
{
	va_list measure;
	// vsnprintf consumes its argument list, so measuring uses a copy and leaves args for the real
	// write.
	va_copy(measure, args);
	int len = vsnprintf(nullptr, 0, format, measure);
	va_end(measure);
	bool failed = len < 0;
	if (failed)
		len = 4095;

	// With offset 3 and a formatted length of 5 this asks for 9 bytes, the last one for the
	// terminator.
	dstr_ensure_capacity(dst, offset + (size_t)len + 1);
	int written = vsnprintf(dst->array + offset, (size_t)len + 1, format, args);
	if (failed || written < 0) {
		dst->array[offset + (size_t)len] = 0;
		dst->len = offset + strlen(dst->array + offset);
		return -1;
	}
	dst->len = offset + (size_t)len;
	return len;
}

} // namespace

/* --- plain strings ------------------------------------------------------------------ */

int astrcmpi(const char *str1, const char *str2)
{
	// The 0 is ignored because the comparison is unbounded.
	return compare(str1, str2, 0, false, char_upper, char_cmp);
}

int astrcmp_n(const char *str1, const char *str2, size_t n)
{
	// The identity fold makes the shared comparison case-sensitive.
	return compare(str1, str2, n, true, [](char c) { return c; }, char_cmp);
}

int astrcmpi_n(const char *str1, const char *str2, size_t n)
{
	return compare(str1, str2, n, true, char_upper, char_cmp);
}

int wstrcmpi(const wchar_t *str1, const wchar_t *str2)
{
	return compare(str1, str2, 0, false, wide_upper, wide_cmp);
}

int wstrcmp_n(const wchar_t *str1, const wchar_t *str2, size_t n)
{
	return compare(str1, str2, n, true, [](wchar_t c) { return c; }, wide_cmp);
}

int wstrcmpi_n(const wchar_t *str1, const wchar_t *str2, size_t n)
{
	return compare(str1, str2, n, true, wide_upper, wide_cmp);
}

char *astrstri(const char *str, const char *find)
{
	return find_case_insensitive(str, find, char_upper);
}

wchar_t *wstrstri(const wchar_t *str, const wchar_t *find)
{
	return find_case_insensitive(str, find, wide_upper);
}

char *strdepad(char *str)
{
	return depad(str);
}

wchar_t *wcsdepad(wchar_t *str)
{
	return depad(str);
}

// Walks the text twice with the same rules: first to count parts and bytes, then to fill one block
// holding the pointer table followed by the strings. Splitting "a,,b" at ',' gives 2 parts and 4
// bytes, or 3 parts and 5 bytes when empty parts are included.
char **strlist_split(const char *str, char split_ch, bool include_empty)
{
	if (!str)
		return nullptr;

	size_t count = 0;
	size_t size = 0;
	const char *part = str;
	for (;;) {
		const char *next = strchr(part, split_ch);
		size_t len = next ? (size_t)(next - part) : strlen(part);
		if (len || include_empty) {
			count++;
			size += len + 1;
		}
		// The part after the last separator has been counted by now, so "a," ends with an empty
		// part.
		if (!next)
			break;
		part = next + 1;
	}

	// One extra pointer slot holds the null that ends the list.
	size_t table = (count + 1) * sizeof(char *);
	char **list = (char **)bmalloc(table + size);
	char *out = (char *)list + table;
	size_t idx = 0;
	part = str;
	for (;;) {
		const char *next = strchr(part, split_ch);
		size_t len = next ? (size_t)(next - part) : strlen(part);
		if (len || include_empty) {
			memcpy(out, part, len);
			out[len] = 0;
			list[idx++] = out;
			out += len + 1;
		}
		if (!next)
			break;
		part = next + 1;
	}
	list[idx] = nullptr;
	return list;
}

void strlist_free(char **strlist)
{
	// The strings live in the same block as the table, so one call releases everything; the parts
	// must not be freed singly.
	bfree(strlist);
}

bool valid_int_str(const char *str, size_t n)
{
	if (!str || !*str)
		return false;
	if (*str == '-' || *str == '+')
		str++;
	// A sign with no digits after it is not a number.
	if (!*str)
		return false;

	const char *end = n ? str + n : nullptr;
	for (; *str && (!end || str < end); str++) {
		if (*str < '0' || *str > '9')
			return false;
	}
	return true;
}

// A sign is accepted only right after the exponent mark; the exponent still needs digits.
bool valid_float_str(const char *str, size_t n)
{
	if (!str || !*str)
		return false;
	if (*str == '-' || *str == '+')
		str++;

	// Tracks digits in the current section, mantissa or exponent. In "1.5e-3" it is set by 1,
	// cleared at e and set again by 3.
	bool digit_seen = false;
	bool dot_seen = false;
	bool exp_seen = false;
	const char *begin = str;
	const char *end = n ? str + n : nullptr;
	for (; *str && (!end || str < end); str++) {
		char c = *str;
		if (c >= '0' && c <= '9') {
			digit_seen = true;
		} else if (c == '.') {
			// A dot needs a digit before it and cannot appear in the exponent: "5." passes, ".5"
			// does not.
			if (dot_seen || exp_seen || !digit_seen)
				return false;
			dot_seen = true;
		} else if (c == 'e') {
			if (exp_seen || !digit_seen)
				return false;
			exp_seen = true;
			// The exponent needs digits of its own, so "1e" fails at the final return.
			digit_seen = false;
		} else if (c == '-' || c == '+') {
			if (str == begin || str[-1] != 'e')
				return false;
		} else {
			return false;
		}
	}
	return digit_seen;
}

/* --- dstr storage ------------------------------------------------------------------- */

void dstr_ensure_capacity(struct dstr *dst, const size_t new_size)
{
	if (new_size <= dst->capacity)
		return;
	// From a capacity of 6, a request for 8 gives 12, while a request for 20 gives exactly 20. The
	// block may move, so pointers into the old storage must not be used afterwards.
	size_t new_cap = dst->capacity * 2;
	if (!dst->capacity || new_cap < new_size)
		new_cap = new_size;
	dst->array = (char *)brealloc(dst->array, new_cap);
	dst->capacity = new_cap;
}

void dstr_reserve(struct dstr *dst, const size_t capacity)
{
	// The test is against len, not capacity, so this can also drop spare room: with len 5 and
	// capacity 20, reserving 6 leaves exactly 6. Requiring more than len keeps space for the
	// terminator.
	if (capacity == 0 || capacity <= dst->len)
		return;
	dst->array = (char *)brealloc(dst->array, capacity);
	dst->capacity = capacity;
}

char *dstr_set_length(struct dstr *dst, const size_t n)
{
	if (n == 0) {
		dstr_free(dst);
		return nullptr;
	}
	// Only the terminator is written; the caller fills any bytes added between the old length and
	// n.
	dstr_ensure_capacity(dst, n + 1);
	dst->array[n] = 0;
	dst->len = n;
	return dst->array;
}

/* --- copying ------------------------------------------------------------------------ */

void dstr_copy(struct dstr *dst, const char *array)
{
	if (!array || !*array) {
		dstr_free(dst);
		return;
	}
	size_t len = strlen(array);
	// Existing storage is reused when large enough, whereas dstr_ncopy replaces the block each
	// time.
	dstr_ensure_capacity(dst, len + 1);
	memcpy(dst->array, array, len + 1);
	dst->len = len;
}

void dstr_ncopy(struct dstr *dst, const char *array, const size_t len)
{
	// The old storage goes before array is read, so array must not point into dst.
	dstr_free(dst);
	if (!len)
		return;
	dst->array = (char *)bmemdup(array, len + 1);
	dst->array[len] = 0;
	dst->len = len;
	dst->capacity = len + 1;
}

void dstr_ncopy_dstr(struct dstr *dst, const struct dstr *str, const size_t len)
{
	// Freeing dst would destroy the source when both are the same string, so that case is cut in
	// place.
	if (dst == str) {
		dstr_left(dst, str, len < str->len ? len : str->len);
		return;
	}
	dstr_free(dst);
	if (!len || !str->len)
		return;
	size_t copy_len = len < str->len ? len : str->len;
	dst->array = (char *)bmemdup(str->array, copy_len + 1);
	dst->array[copy_len] = 0;
	dst->len = copy_len;
	dst->capacity = copy_len + 1;
}

/* --- appending and editing ---------------------------------------------------------- */

void dstr_ncat(struct dstr *dst, const char *array, const size_t len)
{
	if (!array || !*array || !len)
		return;
	size_t new_len = dst->len + len;
	dstr_ensure_capacity(dst, new_len + 1);
	memcpy(dst->array + dst->len, array, len);
	dst->len = new_len;
	// Only len bytes were copied, so the terminator is added separately.
	dst->array[new_len] = 0;
}

void dstr_cat_dstr(struct dstr *dst, const struct dstr *str)
{
	if (!str->len)
		return;
	dstr_ncat(dst, str->array, str->len);
}

void dstr_ncat_dstr(struct dstr *dst, const struct dstr *str, const size_t len)
{
	if (!str->array || !*str->array || !len)
		return;
	dstr_ncat(dst, str->array, len < str->len ? len : str->len);
}

void dstr_insert(struct dstr *dst, const size_t idx, const char *array)
{
	if (!array || !*array)
		return;
	// Appending also covers an empty dst, whose null storage could not be shifted. The index must
	// not exceed the length.
	if (idx == dst->len) {
		dstr_cat(dst, array);
		return;
	}
	size_t len = strlen(array);
	size_t new_len = dst->len + len;
	dstr_ensure_capacity(dst, new_len + 1);
	// The extra byte carries the terminator along. Inserting "cd" at 2 in "abef" moves "ef" and
	// its terminator to index 4.
	memmove(dst->array + idx + len, dst->array + idx, dst->len - idx + 1);
	memcpy(dst->array + idx, array, len);
	dst->len = new_len;
}

void dstr_insert_dstr(struct dstr *dst, const size_t idx, const struct dstr *str)
{
	if (!str->len)
		return;
	// Growing and shifting dst would disturb the text being inserted, so a string inserted into
	// itself is copied first.
	if (dst == str) {
		struct dstr copy = {};
		dstr_copy_dstr(&copy, str);
		dstr_insert(dst, idx, copy.array);
		dstr_free(&copy);
		return;
	}
	dstr_insert(dst, idx, str->array);
}

void dstr_insert_ch(struct dstr *dst, const size_t idx, const char ch)
{
	if (idx == dst->len) {
		dstr_cat_ch(dst, ch);
		return;
	}
	// Room for the new character and the terminator.
	dstr_ensure_capacity(dst, dst->len + 2);
	memmove(dst->array + idx + 1, dst->array + idx, dst->len - idx + 1);
	dst->array[idx] = ch;
	dst->len++;
}

void dstr_remove(struct dstr *dst, const size_t idx, const size_t count)
{
	if (!count)
		return;
	if (count == dst->len) {
		dstr_free(dst);
		return;
	}
	// The range must lie within the string, as nothing here checks it.
	size_t end = idx + count;
	if (end == dst->len) {
		dst->len = idx;
		dst->array[idx] = 0;
		return;
	}
	// Removing 2 characters at index 1 of "abcdef" moves "def" and its terminator, 4 bytes,
	// leaving length 4.
	memmove(dst->array + idx, dst->array + end, dst->len - end + 1);
	dst->len -= count;
}

/* --- formatting --------------------------------------------------------------------- */

int dstr_vprintf(struct dstr *dst, const char *format, va_list args)
{
	// Offset 0 overwrites the old contents, so the arguments must not point into dst.
	int result = format_at(dst, 0, format, args);
	settle_empty(dst);
	return result;
}

int dstr_printf(struct dstr *dst, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int result = dstr_vprintf(dst, format, args);
	va_end(args);
	return result;
}

int dstr_vcatf(struct dstr *dst, const char *format, va_list args)
{
	// Starting at the current length overwrites the old terminator and keeps the earlier text.
	int result = format_at(dst, dst->len, format, args);
	settle_empty(dst);
	return result;
}

int dstr_catf(struct dstr *dst, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int result = dstr_vcatf(dst, format, args);
	va_end(args);
	return result;
}

void dstr_safe_printf(struct dstr *dst, const char *format, const char *val1, const char *val2,
		      const char *val3, const char *val4)
{
	dstr_copy(dst, format);
	const char *vals[4] = {val1, val2, val3, val4};
	const char *marks[4] = {"$1", "$2", "$3", "$4"};
	for (int i = 0; i < 4; i++) {
		// A null value leaves its mark in the text.
		if (vals[i])
			dstr_replace(dst, marks[i], vals[i]);
	}
}

void dstr_replace(struct dstr *str, const char *find, const char *replace)
{
	if (!str->array || !str->len)
		return;
	if (!replace)
		replace = "";

	size_t find_len = strlen(find);
	size_t rep_len = strlen(replace);
	char *pos;

	// A shorter replacement closes the gap at each match, in place. Replacing "XX" with "Y" in
	// "aXXbXX" finds 2 matches and takes the length from 6 to 4.
	if (rep_len < find_len) {
		size_t count = 0;
		char *search = str->array;
		while ((pos = strstr(search, find)) != nullptr) {
			char *tail = pos + find_len;
			memmove(pos + rep_len, tail, strlen(tail) + 1);
			memcpy(pos, replace, rep_len);
			// Searching resumes after the inserted text, so a replacement that contains find is
			// not replaced again.
			search = pos + rep_len;
			count++;
		}
		str->len -= count * (find_len - rep_len);
	} else if (rep_len > find_len) {
		size_t count = 0;
		const char *search = str->array;
		while ((pos = (char *)strstr(search, find)) != nullptr) {
			search = pos + find_len;
			count++;
		}
		if (!count)
			return;

		// Matches are counted first so storage grows only once. Replacing "." with "--" in "a.b.c"
		// adds 2 bytes, for a length of 7.
		size_t grow = count * (rep_len - find_len);
		dstr_ensure_capacity(str, str->len + grow + 1);
		size_t cur_len = str->len;
		// Taken after the reservation, which may have moved the storage.
		char *cursor = str->array;
		while ((pos = strstr(cursor, find)) != nullptr) {
			char *tail = pos + find_len;
			// cur_len follows the growing text, so the tail length needs no rescan; the first
			// match in "a.b.c" has a tail of 3.
			size_t tail_len = cur_len - (size_t)(tail - str->array);
			memmove(pos + rep_len, tail, tail_len + 1);
			memcpy(pos, replace, rep_len);
			cur_len += rep_len - find_len;
			cursor = pos + rep_len;
		}
		str->len = cur_len;
	} else {
		char *search = str->array;
		while ((pos = strstr(search, find)) != nullptr) {
			memcpy(pos, replace, rep_len);
			search = pos + rep_len;
		}
	}
}

void dstr_depad(struct dstr *str)
{
	if (!str->array)
		return;
	depad(str->array);
	// Trimming works on the raw text, so the stored length has to be recomputed.
	str->len = strlen(str->array);
	if (!str->len)
		dstr_free(str);
}

/* --- sub-strings -------------------------------------------------------------------- */

void dstr_left(struct dstr *dst, const struct dstr *str, const size_t pos)
{
	if (!pos) {
		dstr_free(dst);
		return;
	}
	// dstr_ncopy would free the source here, so the string is truncated where it stands; pos must
	// not exceed its length.
	if (dst == str) {
		dst->len = pos;
		dst->array[pos] = 0;
		return;
	}
	dstr_ncopy(dst, str->array, pos);
}

void dstr_mid(struct dstr *dst, const struct dstr *str, const size_t start, const size_t count)
{
	if (!count) {
		dstr_free(dst);
		return;
	}
	// dst may be the same string as str, and dstr_ncopy frees dst before reading, so the source
	// text is held in a temporary copy.
	struct dstr copy = {};
	dstr_copy_dstr(&copy, str);
	dstr_ncopy(dst, copy.array + start, count);
	dstr_free(&copy);
}

void dstr_right(struct dstr *dst, const struct dstr *str, const size_t pos)
{
	if (pos >= str->len) {
		dstr_free(dst);
		return;
	}
	// pos is where the kept text starts, not how much to keep: 2 on "hello" gives "llo".
	dstr_mid(dst, str, pos, str->len - pos);
}

/* --- conversions -------------------------------------------------------------------- */

void dstr_from_mbs(struct dstr *dst, const char *mbstr)
{
	dstr_free(dst);
	char *utf8 = nullptr;
	size_t len = os_mbs_to_utf8_ptr(mbstr, 0, &utf8);
	if (utf8 && len) {
		// The converted buffer is adopted rather than copied, so dst now owns it.
		dst->array = utf8;
		dst->len = len;
		dst->capacity = len + 1;
	} else {
		bfree(utf8);
	}
}

char *dstr_to_mbs(const struct dstr *str)
{
	char *out = nullptr;
	os_utf8_to_mbs_ptr(str->array, str->len, &out);
	return out;
}

void dstr_from_wcs(struct dstr *dst, const wchar_t *wstr)
{
	// The call without a buffer only measures; the second call writes into storage sized from that
	// result.
	size_t len = wstr ? os_wcs_to_utf8(wstr, 0, nullptr, 0) : 0;
	if (!len) {
		dstr_free(dst);
		return;
	}
	dstr_set_length(dst, len);
	os_wcs_to_utf8(wstr, 0, dst->array, len + 1);
}

wchar_t *dstr_to_wcs(const struct dstr *str)
{
	wchar_t *out = nullptr;
	if (!str->array) {
		// An empty string still yields a terminated wide string, one zero character that the
		// caller must free.
		out = (wchar_t *)bzalloc(sizeof(wchar_t));
		return out;
	}
	os_utf8_to_wcs_ptr(str->array, str->len, &out);
	return out;
}

static void change_case(struct dstr *str, wchar_t (*map)(wchar_t))
{
	if (dstr_is_empty(str))
		return;
	// Case mapping works on whole characters, which may span several UTF-8 bytes, so the text goes
	// through a wide copy. Converting back sets the length anew because a mapped character may
	// need a different number of bytes.
	wchar_t *wstr = dstr_to_wcs(str);
	for (wchar_t *p = wstr; *p; p++)
		*p = map(*p);
	dstr_from_wcs(str, wstr);
	bfree(wstr);
}

void dstr_to_upper(struct dstr *str)
{
	change_case(str, wide_upper);
}

void dstr_to_lower(struct dstr *str)
{
	change_case(str, wide_lower);
}
