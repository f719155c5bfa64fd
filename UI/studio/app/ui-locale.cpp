/* Loading the locale files, the offered locales and the host's preferences, the text
 * lookup by key and the toolkit's translator. */
#include "ui-locale.h"
#include "config-paths.h"
#include "dialog-helpers.h"
#include "platform-helpers.h"
#include "zub-app.h"

#include <util/base.h>
#include <util/dstr.h>

#include <QLibraryInfo>
#include <QLocale>

#include <algorithm>
#include <atomic>

// Turns text keys into interface texts and picks the language they come from. InitLocale fills the
// application's lookup with English and lays at most one further language over it; LookupUiText
// and ZUBTranslator then read that same lookup. The preferred languages are consulted only when
// the user has chosen none. The toolkit's default locale follows the chosen code, with the hyphen
// changed to the underscore that QLocale names use.
static void set_toolkit_locale(const std::string &code)
{
	QLocale::setDefault(QLocale(QString::fromStdString(code).replace('-', '_')));
}

static std::atomic<UiTextLookupObserver> lookupObserver{nullptr};

void SetUiTextLookupObserver(UiTextLookupObserver observer)
{
	lookupObserver = observer;
}

const char *LookupUiText(const char *key)
{
	// Loaded once, so that the pointer tested is the one called even if another thread clears it
	// in between.
	if (UiTextLookupObserver observer = lookupObserver.load())
		observer(key);
	ZUBApp *app = App();
	const char *text = nullptr;
	if (app && app->GetTextLookup() && text_lookup_getstr(app->GetTextLookup(), key, &text))
		return text;
	return key;
}

QString ZUBTranslator::translate(const char *, const char *source_text, const char *, int) const
{
	ZUBApp *app = App();
	const char *text = nullptr;
	if (app && app->GetTextLookup() &&
	    text_lookup_getstr(app->GetTextLookup(), source_text, &text))
		return QString::fromUtf8(text);
	// The key comes back as a text, not a null string, so Qt does not go on to translators
	// installed earlier.
	return QString::fromLatin1(source_text);
}

bool LoadToolkitCatalogue(QTranslator &catalogue, const std::string &locale)
{
	const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
	const QLocale wanted(QString::fromStdString(locale).replace('-', '_'));
	// English skips its own catalogue and goes straight to the Chinese one; "de-DE" tries German
	// first and falls back to Chinese only when that fails.
	if (wanted.language() != QLocale::English && catalogue.load(wanted, "qtbase", "_", folder))
		return true;
	if (catalogue.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", folder))
		return true;
	blog(LOG_WARNING, "No toolkit catalogue for locale '%s' in '%s'", locale.c_str(),
	     folder.toUtf8().constData());
	return false;
}

LocaleList ListAvailableLocales()
{
	std::string path;
	if (!LocateDataFile("locale.ini", path))
		throw "Could not find locale.ini path";
	config_t *opened = nullptr;
	if (config_open(&opened, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_OK)
		throw "Could not open locale.ini";
	// Takes over the opened config, so that it is released on each way out.
	ConfigHandle config(opened);

	LocaleList locales;
	size_t count = config_num_sections(config);
	for (size_t i = 0; i < count; i++) {
		const char *code = config_get_section(config, i);
		const char *name = config_get_string(config, code, "Name");
		locales.emplace_back(code, name ? name : "");
	}
	return locales;
}

// A code that begins the tag wins at once, even after a weaker match was noted. With "en-US" and
// "zh-CN" on offer, the tag "zh-TW" has no such code and gets "zh-CN" by its first two characters.
std::string MatchAvailableLocale(const LocaleList &available, const std::string &tag)
{
	const std::string *same_language = nullptr;
	for (const auto &entry : available) {
		const std::string &code = entry.first;
		if (tag.compare(0, code.size(), code) == 0 && code.size() <= tag.size())
			return code;
		if (!same_language && code.size() >= 2 && tag.size() >= 2 &&
		    code.compare(0, 2, tag, 0, 2) == 0)
			same_language = &code;
	}
	return same_language ? *same_language : "";
}

std::vector<std::string> GetPreferredLocales()
{
	std::vector<std::string> preferred = GetPreferredUiLanguages();
	LocaleList available = ListAvailableLocales();
	std::vector<std::string> result;
	for (const std::string &tag : preferred) {
		std::string match = MatchAvailableLocale(available, tag);
		// Two tags can match one code, as "zh-TW" and "zh-HK" may both give "zh-CN"; the first
		// keeps its rank.
		if (!match.empty() &&
		    std::find(result.begin(), result.end(), match) == result.end())
			result.push_back(match);
	}
	return result;
}

bool ZUBApp::InitLocale()
{
	ProfilerScope section("ZUBApp::InitLocale");

	const char *language = config_get_string(GlobalConfig(), "General", "Language");
	locale = language ? language : "";
	if (!locale.empty())
		set_toolkit_locale(locale);

	std::string english;
	if (!LocateDataFile("locale/en-US.ini", english)) {
		ZUBErrorBox(nullptr, "Failed to find locale/en-US.ini");
		return false;
	}
	// English goes in first, so a key that the further language lacks still finds a text.
	textLookup.reset(text_lookup_create(english.c_str()));
	if (!textLookup) {
		ZUBErrorBox(nullptr, "Failed to create locale from file '%s'", english.c_str());
		return false;
	}

	if (astrcmpi(locale.c_str(), "en-US") != 0) {
		std::string relative = "locale/" + locale + ".ini";
		std::string path;
		if (!LocateDataFile(relative, path))
			blog(LOG_ERROR, "Could not find locale file '%s'", relative.c_str());
		else if (!text_lookup_add(textLookup, path.c_str()))
			blog(LOG_ERROR, "Failed to add locale file '%s'", path.c_str());
		// A missing or unreadable language file is only logged; start-up goes on with the English
		// texts.
		return true;
	}

	if (!config_has_user_value(GlobalConfig(), "General", "Language")) {
		for (const std::string &code : GetPreferredLocales()) {
			// English ranks above the languages that follow, so the base already loaded is kept.
			if (code == locale)
				break;
			std::string path;
			// A preferred language whose file is missing or fails to load gives way to the next
			// one.
			if (!LocateDataFile("locale/" + code + ".ini", path) ||
			    !text_lookup_add(textLookup, path.c_str()))
				continue;
			blog(LOG_INFO, "Using preferred locale '%s'", code.c_str());
			locale = code;
			set_toolkit_locale(locale);
			break;
		}
	}
	return true;
}
