/* The win-compat language calls: the interface language from the environment, locale
 * names and English names of language ids, and their failures. */
#include <gtest/gtest.h>

#include "win-language.h"

#include <cstdlib>
#include <string>

namespace
{

/* Sets the four variables for a scope (null: unset), restoring them afterwards. */
class Environment
{
      public:
	// Remembers each variable before changing it. A null argument unsets the variable, so values
	// from the machine running the test cannot leak into a case.
	Environment(const char *language, const char *lc_all, const char *lc_messages,
		    const char *lang)
	{
		const char *values[] = {language, lc_all, lc_messages, lang};
		for (int i = 0; i < 4; i++) {
			const char *old = getenv(names[i]);
			// Copied into a string, because the pointer from getenv may become invalid once setenv
			// or unsetenv changes the variable.
			saved[i] = old ? old : "";
			had[i] = old != nullptr;
			if (values[i])
				setenv(names[i], values[i], 1);
			else
				unsetenv(names[i]);
		}
	}
	~Environment()
	{
		// The flag separates a variable that was unset from one that was set to nothing, so the
		// former is removed again instead of being left defined.
		for (int i = 0; i < 4; i++) {
			if (had[i])
				setenv(names[i], saved[i].c_str(), 1);
			else
				unsetenv(names[i]);
		}
	}

      private:
	// Listed in the order of the constructor's arguments; one index links a name, its saved text
	// and its flag.
	const char *names[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
	std::string saved[4];
	bool had[4];
};

} // namespace

TEST(WinLanguage, UserInterfaceLanguageFromTheEnvironment)
{
	// The variables are tried in the order of the fields. LANGUAGE may be a list, whose first
	// entry counts: fr_FR:de_DE gives French, 0x040C. Encoding and modifier suffixes are ignored.
	// A value of C in LC_ALL is passed over for LC_MESSAGES, and 0x0409 is the fallback when
	// nothing usable is found.
	struct {
		const char *language, *lc_all, *lc_messages, *lang;
		LANGID id;
	} cases[] = {
	    {nullptr, nullptr, nullptr, "en_US.UTF-8", 0x0409},
	    {nullptr, nullptr, nullptr, "de_DE.UTF-8@euro", 0x0407},
	    {"fr_FR:de_DE", "ru_RU.UTF-8", nullptr, "en_US.UTF-8", 0x040C},
	    {"", "ru_RU.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8", 0x0419},
	    {nullptr, "C", "zh_CN.UTF-8", nullptr, 0x0804},
	    {nullptr, nullptr, nullptr, "zh_TW.UTF-8", 0x0404},
	    /* A country not in the table: the language's first id. */
	    {nullptr, nullptr, nullptr, "de_AT.UTF-8", 0x0407},
	    {nullptr, nullptr, nullptr, "POSIX", 0x0409},
	    {nullptr, nullptr, nullptr, "xx_YY.UTF-8", 0x0409},
	    {nullptr, nullptr, nullptr, nullptr, 0x0409},
	};
	for (const auto &c : cases) {
		// Lives for one round of the loop, so the old environment is back before the next row is
		// applied.
		Environment env(c.language, c.lc_all, c.lc_messages, c.lang);
		EXPECT_EQ(c.id, GetUserDefaultUILanguage())
		    << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
		    << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
	}
}

TEST(WinLanguage, LocaleNamesAndEnglishNames)
{
	struct {
		LCID id;
		const wchar_t *name;
		const wchar_t *english;
	} cases[] = {
	    {0x0409, L"en-US", L"English"},        {0x0401, L"ar-SA", L"Arabic"},
	    {0x040A, L"es-ES_tradnl", L"Spanish"}, {0x0414, L"nb-NO", L"Norwegian Bokm\u00e5l"},
	    {0x041A, L"hr-HR", L"Croatian"},       {0x0804, L"zh-CN", L"Chinese"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		wchar_t buf[256];
		// The returned length counts the terminating null: en-US has five characters and gives 6.
		int n = LCIDToLocaleName(c.id, buf, 256, 0);
		EXPECT_EQ((int)wcslen(c.name) + 1, n);
		EXPECT_STREQ(c.name, buf);
		EXPECT_EQ(c.id, LocaleNameToLCID(c.name, 0));
		// A null buffer of size 0 only asks for the size needed, again with the terminator:
		// English gives 8.
		EXPECT_EQ((int)wcslen(c.english) + 1,
			  GetLocaleInfoW(c.id, LOCALE_SENGLISHLANGUAGENAME, nullptr, 0));
		ASSERT_GT(GetLocaleInfoW(c.id, LOCALE_SENGLISHLANGUAGENAME, buf, 256), 0);
		EXPECT_STREQ(c.english, buf);
	}
	// Locale names are matched without regard to case.
	EXPECT_EQ(0x0409u, LocaleNameToLCID(L"EN-us", 0));

	// Four characters are too few for en-US, which needs six. That failure sets 122, while an
	// unknown id, name or information type sets 87. The code is read right after each failing
	// call, before another call can replace it.
	wchar_t buf[4];
	EXPECT_EQ(0, LCIDToLocaleName(0x0C0C, buf, 4, 0));
	EXPECT_EQ(87u, GetLastError());
	EXPECT_EQ(0, LCIDToLocaleName(0x0409, buf, 4, 0));
	EXPECT_EQ(122u, GetLastError());
	EXPECT_EQ(0u, LocaleNameToLCID(L"xx-YY", 0));
	EXPECT_EQ(87u, GetLastError());
	EXPECT_EQ(0, GetLocaleInfoW(0x0409, 0x2, buf, 4));
	EXPECT_EQ(87u, GetLastError());
}
