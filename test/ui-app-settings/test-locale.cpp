/* The interface texts: English as the base with a further language over it, the
 * preferred-language search, the match rule and the lookups of a missing key. */
#include "app-test.h"
#include "log-capture.h"
#include "ui-locale.h"

#include <util/config-file.h>

namespace
{

class LocaleTest : public AppTest
{
      protected:
	void SetUp() override
	{
		AppTest::SetUp();
		WriteLocaleData("Untitled=\"Untitled\"\nYes=\"Yes\"\nNo=\"No\"\n",
				"[en-US]\nName=English\n[de-DE]\nName=Deutsch\n"
				"[fr-FR]\nName=Français\n");
		tree.write("work/data/tavi/locale/de-DE.ini", "Yes=\"Ja\"\n");
		tree.write("work/data/tavi/locale/fr-FR.ini", "Yes=\"Oui\"\n");
	}

	/* Loads the global settings from ini, then the locale. */
	bool Load(const std::string &ini)
	{
		tree.write("config/tavi/global.ini", ini);
		EXPECT_TRUE(App()->LoadGlobalConfig());
		return App()->InitLocale();
	}

	/* The host's preferred languages for one test. */
	ScopedEnv lc_all{"LC_ALL", ""};
	ScopedEnv lc_messages{"LC_MESSAGES", ""};
	ScopedEnv lang{"LANG", "C"};
};

TEST_F(LocaleTest, FurtherLanguageOverEnglishWithFallback)
{
	ScopedEnv language("LANGUAGE", "fr_FR");
	ASSERT_TRUE(Load("[General]\nLanguage=de-DE\n"));
	EXPECT_EQ(App()->GetLocale(), "de-DE");
	EXPECT_STREQ(LookupUiText("Yes"), "Ja");
	EXPECT_STREQ(LookupUiText("No"), "No");
	EXPECT_EQ(QLocale().name(), "de_DE");

	ZUBTranslator translator;
	EXPECT_FALSE(translator.isEmpty());
	EXPECT_EQ(translator.translate("ctx", "Yes", nullptr, -1), "Ja");
	EXPECT_EQ(translator.translate("ctx", "Missing.Key", nullptr, -1), "Missing.Key");
	EXPECT_STREQ(LookupUiText("Missing.Key"), "Missing.Key");
}

TEST_F(LocaleTest, MissingFurtherLanguageOnlyLogs)
{
	LogCapture log;
	ASSERT_TRUE(Load("[General]\nLanguage=it-IT\n"));
	EXPECT_TRUE(log.has(100, "Could not find locale file 'locale/it-IT.ini'"));
	EXPECT_STREQ(LookupUiText("Yes"), "Yes");
}

TEST_F(LocaleTest, PreferredLanguagesChooseTheFirstOffered)
{
	static const struct {
		const char *preferred;
		const char *locale;
		const char *yes;
	} cases[] = {
	    {"fr_CA:en_US", "fr-FR", "Oui"},
	    {"en_US:fr_CA", "en-US", "Yes"},
	    {"ja_JP:de_AT", "de-DE", "Ja"},
	    {"", "en-US", "Yes"},
	};
	for (const auto &c : cases) {
		ScopedEnv language("LANGUAGE", c.preferred);
		LogCapture log;
		ASSERT_TRUE(Load("")) << c.preferred;
		EXPECT_EQ(App()->GetLocale(), c.locale) << c.preferred;
		EXPECT_STREQ(LookupUiText("Yes"), c.yes) << c.preferred;
		bool switched = std::string(c.locale) != "en-US";
		EXPECT_EQ(log.has(300, std::string("Using preferred locale '") + c.locale + "'"),
			  switched);
	}
}

TEST_F(LocaleTest, UserSetEnglishSearchesNothing)
{
	ScopedEnv language("LANGUAGE", "fr_CA");
	/* Without locale.ini a search would throw; a user-set English never reads it. */
	fs::remove(tree / "work/data/tavi/locale.ini");
	ASSERT_TRUE(Load("[General]\nLanguage=en-US\n"));
	EXPECT_EQ(App()->GetLocale(), "en-US");
	EXPECT_STREQ(LookupUiText("Yes"), "Yes");

	try {
		Load("");
		FAIL() << "no throw without locale.ini";
	} catch (const char *text) {
		EXPECT_STREQ(text, "Could not find locale.ini path");
	}
}

TEST_F(LocaleTest, MatchAvailableLocaleRule)
{
	LocaleList available = {{"en-GB", ""}, {"en-US", ""}, {"fr-FR", ""}, {"zh-CN", ""}};
	static const struct {
		const char *tag, *match;
	} cases[] = {
	    {"en-US", "en-US"},   {"en-AU", "en-GB"}, {"fr-CA", "fr-FR"}, {"fr", "fr-FR"},
	    {"zh-CN-x", "zh-CN"}, {"de-DE", ""},      {"e", ""},
	};
	for (const auto &c : cases)
		EXPECT_EQ(MatchAvailableLocale(available, c.tag), c.match) << c.tag;

	ScopedEnv language("LANGUAGE", "fr_CA:fr_BE:en_US:de_CH");
	EXPECT_EQ(GetPreferredLocales(), (std::vector<std::string>{"fr-FR", "en-US", "de-DE"}));
}

} // namespace
