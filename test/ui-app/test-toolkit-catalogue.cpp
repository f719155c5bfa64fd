/* The toolkit's own texts (standard buttons, dialog labels) in the window's language: the
 * catalogue of the chosen locale when the toolkit has one, else Chinese, the language of
 * the live windows; asked before the text lookup's translator, which answers every key. */
#include "ui-locale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

TEST(LocaleTest, QtsOwnTextsSpeakTheLocaleOrChinese)
{
	const struct Case {
		const char *locale;
		const char *cancel; /* a standard button's text */
	} cases[] = {
	    {"zh-CN", "取消"},
	    {"en-US", "取消"},
	    {"de-DE", "Abbrechen"},
	    {"xx-XX", "取消"}, /* no catalogue: Chinese */
	};
	ZUBTranslator lookup;
	QCoreApplication::installTranslator(&lookup);
	for (const Case &c : cases) {
		QTranslator catalogue;
		ASSERT_TRUE(LoadToolkitCatalogue(catalogue, c.locale)) << c.locale;
		QCoreApplication::installTranslator(&catalogue);
		QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
		EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel))
		    << c.locale;
		/* Texts of other contexts still reach the lookup's translator, which gives the
		 * key back when it has no text. */
		EXPECT_EQ(QCoreApplication::translate("CMainFrame", "Basic.Main.Unknown"),
			  "Basic.Main.Unknown");
		QCoreApplication::removeTranslator(&catalogue);
	}
	QCoreApplication::removeTranslator(&lookup);
}
