/* The studio's interface texts: the locale files of key=value lines ("locale/en-US.ini"
 * as the base, one further language over it), the list of offered locales
 * ("locale.ini"), the match of the host's preferred languages against it, the text lookup
 * by key and the toolkit's translator over the same lookup. */
#pragma once

#include <QTranslator>

#include <string>
#include <utility>
#include <vector>

/* The text of key from the application's text lookup, or key itself when it has none
 * (or there is no application).  Valid as long as the lookup (or key).  Interface
 * thread, or any thread once start-up is over. */
const char *LookupUiText(const char *key);

/* Called with every key LookupUiText is asked for while it is set (null: none), so that
 * a test can list the texts a run needs.  The observer may be called on any thread that
 * looks up texts. */
typedef void (*UiTextLookupObserver)(const char *key);
void SetUiTextLookupObserver(UiTextLookupObserver observer);

/* The toolkit's translator over the application's text lookup: the source text is the
 * key; a missing key translates to itself. */
class ZUBTranslator : public QTranslator
{
	Q_OBJECT

      public:
	bool isEmpty() const override { return false; }
	QString translate(const char *context, const char *source_text, const char *disambiguation,
			  int n) const override;
};

/* Loads into catalogue the toolkit's own texts (its dialogs' buttons, labels and
 * titles) in the language of locale ("zh-CN" style) from the toolkit's translations
 * folder, or, when the locale is English or the toolkit has no catalogue for it, in
 * Chinese, the language of the live windows around them.  Installed after the text
 * lookup's translator, so that the toolkit's contexts are asked here first.  False when
 * no catalogue could be loaded (the toolkit then speaks English).  Interface thread. */
bool LoadToolkitCatalogue(QTranslator &catalogue, const std::string &locale);

typedef std::vector<std::pair<std::string, std::string>> LocaleList;

/* (code, display name) of every section of "locale.ini", in order.  Throws "Could not find
 * locale.ini path" or "Could not open locale.ini". */
LocaleList ListAvailableLocales();

/* The first code equal to the start of tag, else the first code with the tag's first two
 * characters, else empty. */
std::string MatchAvailableLocale(const LocaleList &available, const std::string &tag);

/* The available codes matching the host's preferred languages, in preference order,
 * without repeats.  Throws as ListAvailableLocales. */
std::vector<std::string> GetPreferredLocales();
