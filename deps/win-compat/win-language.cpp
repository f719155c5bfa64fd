// Language ids, locale names and English language names of the win-compat stand-in, and
// the user's interface language from the environment.
#include "win-language.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

namespace
{

// Translates between language ids, locale names and English names by searching one constant table,
// and derives the user's language from environment variables. Lookups that yield text end in
// copy_out, which applies the buffer rules. Failures are recorded in a per-thread error that a
// later success does not clear, so read it only after a call has returned 0.
struct Language {
	LCID id;
	const wchar_t *name;
	const wchar_t *english;
};

// Order matters where a language appears twice: "zh" alone finds zh-TW before zh-CN.
const Language table[] = {
    {0x0401, L"ar-SA", L"Arabic"},    {0x0402, L"bg-BG", L"Bulgarian"},
    {0x0403, L"ca-ES", L"Catalan"},   {0x0404, L"zh-TW", L"Chinese"},
    {0x0405, L"cs-CZ", L"Czech"},     {0x0406, L"da-DK", L"Danish"},
    {0x0407, L"de-DE", L"German"},    {0x0408, L"el-GR", L"Greek"},
    {0x0409, L"en-US", L"English"},   {0x040A, L"es-ES_tradnl", L"Spanish"},
    {0x040B, L"fi-FI", L"Finnish"},   {0x040C, L"fr-FR", L"French"},
    {0x040D, L"he-IL", L"Hebrew"},    {0x040E, L"hu-HU", L"Hungarian"},
    {0x040F, L"is-IS", L"Icelandic"}, {0x0410, L"it-IT", L"Italian"},
    {0x0411, L"ja-JP", L"Japanese"},  {0x0412, L"ko-KR", L"Korean"},
    {0x0413, L"nl-NL", L"Dutch"},     {0x0414, L"nb-NO", L"Norwegian Bokm\u00e5l"},
    {0x0415, L"pl-PL", L"Polish"},    {0x0416, L"pt-BR", L"Portuguese"},
    {0x0417, L"rm-CH", L"Romansh"},   {0x0418, L"ro-RO", L"Romanian"},
    {0x0419, L"ru-RU", L"Russian"},   {0x041A, L"hr-HR", L"Croatian"},
    {0x0804, L"zh-CN", L"Chinese"},
};

thread_local uint32_t last_error = 0;

const Language *find(LCID id)
{
	for (const Language &l : table)
		if (l.id == id)
			return &l;
	return nullptr;
}

/* Copies text (with its terminator) as the Windows calls do. */
int copy_out(const wchar_t *text, wchar_t *out, int size)
{
	int needed = (int)wcslen(text) + 1;
	// A size query: out may be null and no error is set. "en-US" answers 6.
	if (size == 0)
		return needed;
	if (!out || size < needed) {
		last_error = WIN_COMPAT_ERROR_INSUFFICIENT_BUFFER;
		return 0;
	}
	wmemcpy(out, text, (size_t)needed);
	return needed;
}

/* "en_US.UTF-8@euro" -> language "en", country "US"; the id of that pair, else of the
 * language's first entry, else 0. */
LCID id_of_posix_locale(const std::string &value)
{
	// Cuts the encoding and modifier, then turns "_" into "-" to match the table's spelling:
	// "zh_CN.UTF-8" becomes "zh-CN" and gives 0x0804.
	std::string tag = value.substr(0, value.find_first_of(".@"));
	std::string language = tag.substr(0, tag.find('_'));
	std::wstring wide_tag(tag.begin(), tag.end());
	for (wchar_t &c : wide_tag)
		if (c == L'_')
			c = L'-';
	for (const Language &l : table)
		if (wcscasecmp(l.name, wide_tag.c_str()) == 0)
			return l.id;
	// Compares only the part before "-", so "en_GB" gives 0x0409, and "es_ES" reaches 0x040A
	// although its full name differs from the table's.
	for (const Language &l : table) {
		std::wstring name = l.name;
		std::wstring wide_language(language.begin(), language.end());
		if (wcscasecmp(name.substr(0, name.find(L'-')).c_str(), wide_language.c_str()) == 0)
			return l.id;
	}
	return 0;
}

} // namespace

LANGID GetUserDefaultUILanguage(void)
{
	for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
		const char *value = getenv(variable);
		std::string first = value ? value : "";
		// LANGUAGE may hold a list such as "de:en"; only its first entry counts.
		first = first.substr(0, first.find(':'));
		if (first.empty() || first == "C" || first == "POSIX")
			continue;
		// The first usable variable decides: if its language is unknown, the answer is 0x0409 and
		// later variables are not tried.
		return (LANGID)(id_of_posix_locale(first) ?: 0x0409);
	}
	return 0x0409;
}

int LCIDToLocaleName(LCID id, wchar_t *name, int size, uint32_t)
{
	const Language *l = find(id);
	if (!l) {
		last_error = WIN_COMPAT_ERROR_INVALID_PARAMETER;
		return 0;
	}
	return copy_out(l->name, name, size);
}

LCID LocaleNameToLCID(const wchar_t *name, uint32_t)
{
	// A null name matches nothing and takes the error path below.
	for (const Language &l : table)
		if (name && wcscasecmp(l.name, name) == 0)
			return l.id;
	last_error = WIN_COMPAT_ERROR_INVALID_PARAMETER;
	return 0;
}

int GetLocaleInfoW(LCID id, uint32_t type, wchar_t *data, int size)
{
	const Language *l = find(id);
	// An unknown id and an unsupported type give the same error, before data or size is looked at.
	if (!l || type != LOCALE_SENGLISHLANGUAGENAME) {
		last_error = WIN_COMPAT_ERROR_INVALID_PARAMETER;
		return 0;
	}
	return copy_out(l->english, data, size);
}

uint32_t GetLastError(void)
{
	return last_error;
}
