/* The studio's windows of a Chinese host (the program runs with the desktop language
 * zh_CN): every catalogue of the run tree has a Chinese text for each English key, and a
 * walk through the preview's menu, the filters dialog (its add menus, each filter's
 * settings, the removal question), the advanced audio window, the damaged-file box and the
 * names of new sources, filters, transitions, outputs and encoders finds no English text
 * of a catalogue where a Chinese one exists.  Screenshots of each window are kept among
 * the test artifacts (chinese-*.png). */
#include "mainframe-scenes-test.h"

#include "basic-adv-audio.h"
#include "basic-filters-form.h"
#include "basic-filters.h"
#include "focus-list.h"
#include "tavi-message-box.h"
#include "ui-locale.h"
#include "zub-app.h"
#include "zub-wrappers.h"

#include <util/text-lookup.h>
#include <zub-encoder.h>
#include <zub-output.h>
#include <zub.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mainframetest;

namespace
{

/* The keys of a locale file, read as the text lookup reads them: the first token of each
 * line that is not empty or a comment. */
std::vector<std::string> CatalogueKeys(const fs::path &file)
{
	std::vector<std::string> keys;
	std::ifstream in(file);
	for (std::string line; std::getline(in, line);) {
		const size_t end = line.find_first_of(" \t\r=#");
		if (end != 0 && !line.empty())
			keys.push_back(line.substr(0, end));
	}
	return keys;
}

struct Catalogue {
	std::string name; /* "tavi" or the module's folder */
	fs::path english, chinese;
};

/* The main program's catalogues and every module's in the run tree. */
std::vector<Catalogue> RunTreeCatalogues()
{
	const fs::path data = fs::path(TAVI_BIN_DIR) / ".." / ".." / "data";
	std::vector<Catalogue> catalogues;
	catalogues.push_back(
	    {"tavi", data / "tavi/locale/en-US.ini", data / "tavi/locale/zh-CN.ini"});
	for (const auto &module : fs::directory_iterator(data / "zub-plugins")) {
		const fs::path english = module.path() / "locale/en-US.ini";
		if (fs::exists(english))
			catalogues.push_back({module.path().filename().string(), english,
					      module.path() / "locale/zh-CN.ini"});
	}
	return catalogues;
}

using LookupHold = OwnedHandle<text_lookup_t, text_lookup_destroy>;

std::string Text(text_lookup_t *lookup, const std::string &key)
{
	const char *text = nullptr;
	return lookup && text_lookup_getstr(lookup, key.c_str(), &text) ? text : "";
}

/* The English texts of every catalogue whose key has another Chinese text, each with
 * where it comes from. */
std::map<QString, std::string> EnglishWithChinese()
{
	std::map<QString, std::string> english;
	for (const Catalogue &c : RunTreeCatalogues()) {
		LookupHold en(text_lookup_create(c.english.c_str()));
		LookupHold zh(text_lookup_create(c.chinese.c_str()));
		for (const std::string &key : CatalogueKeys(c.english)) {
			const std::string from = Text(en.get(), key), to = Text(zh.get(), key);
			if (!from.empty() && !to.empty() && from != to)
				english[QString::fromStdString(from)] = c.name + ": " + key;
		}
	}
	return english;
}

/* Every text a window shows: titles, labels, buttons, actions and their menus, list and
 * combo box entries, tab and header texts, placeholders and tool tips. */
void CollectMenu(const QMenu *menu, QStringList &texts)
{
	texts << menu->title();
	for (const QAction *action : menu->actions()) {
		texts << action->text() << action->toolTip();
		if (action->menu())
			CollectMenu(action->menu(), texts);
	}
}

QStringList WindowTexts(QWidget *window)
{
	QStringList texts{window->windowTitle()};
	QList<QWidget *> widgets = window->findChildren<QWidget *>();
	widgets.prepend(window);
	for (QWidget *w : widgets) {
		texts << w->toolTip();
		if (auto *label = qobject_cast<QLabel *>(w))
			texts << label->text();
		else if (auto *button = qobject_cast<QAbstractButton *>(w))
			texts << button->text();
		else if (auto *group = qobject_cast<QGroupBox *>(w))
			texts << group->title();
		else if (auto *line = qobject_cast<QLineEdit *>(w))
			texts << line->placeholderText();
		else if (auto *combo = qobject_cast<QComboBox *>(w))
			for (int i = 0; i < combo->count(); i++)
				texts << combo->itemText(i);
		else if (auto *list = qobject_cast<QListWidget *>(w))
			for (int i = 0; i < list->count(); i++)
				texts << list->item(i)->text();
		else if (auto *tabs = qobject_cast<QTabBar *>(w))
			for (int i = 0; i < tabs->count(); i++)
				texts << tabs->tabText(i);
		else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model())
			for (int i = 0; i < header->count(); i++)
				texts << header->model()
					     ->headerData(i, header->orientation())
					     .toString();
		else if (auto *menu = qobject_cast<QMenu *>(w))
			CollectMenu(menu, texts);
		for (const QAction *action : w->actions())
			texts << action->text();
	}
	return texts;
}

/* The English catalogue texts among texts, with where each comes from ("" when none). */
std::string EnglishAmong(const QStringList &texts, const std::map<QString, std::string> &english)
{
	std::string found;
	for (const QString &text : texts) {
		QString plain = text;
		plain.remove('&');
		for (const QString &t : {text, plain})
			if (auto at = english.find(t); !t.isEmpty() && at != english.end()) {
				found += "\"" + t.toStdString() + "\" (" + at->second + "); ";
				break;
			}
	}
	return found;
}

void Keep(QWidget *window, const char *name)
{
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(window->grab().save(QString(TAVI_ARTIFACT_DIR "/chinese-%1.png").arg(name)))
	    << name;
}

/* Runs trigger; the first visible top-level widget of type T that shows meanwhile is
 * handed to answer inside its own loop (which must close it).  False when none came. */
template <typename T>
bool AnswerWindow(const std::function<void()> &trigger, const std::function<void(T *)> &answer)
{
	bool seen = false;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&] {
		for (QWidget *w : QApplication::topLevelWidgets())
			if (auto *window = qobject_cast<T *>(w);
			    window && window->isVisible() && !seen) {
				seen = true;
				poll.stop();
				answer(window);
				return;
			}
	});
	poll.start(20);
	trigger();
	WaitFor([&seen] { return seen; }, 5000);
	poll.stop();
	return seen;
}

class MainFrameChinese : public MainFrameScenes
{
      protected:
	void SetUp() override
	{
		MainFrameScenes::SetUp();
		english = EnglishWithChinese();
	}
	/* A source of type id in the current scene, named as the add flow names it. */
	zub_source_t *AddSource(const char *id)
	{
		zub_source_t *source =
		    zub_source_create(id, zub_source_get_display_name(id), nullptr, nullptr);
		EXPECT_NE(source, nullptr) << id;
		zub_sceneitem_t *item = zub_scene_add(Current(window), source);
		zub_source_release(source);
		zub_sceneitem_select(item, true);
		WaitFor([] { return false; }, 50);
		return source;
	}
	void ExpectChinese(const QStringList &texts, const char *where)
	{
		EXPECT_EQ(EnglishAmong(texts, english), "") << where;
	}
	std::map<QString, std::string> english;
};

} // namespace

/* Whether an English text is words a host reads: it holds a lower-case word of three
 * letters or more and is not its own key (such a text names something stored, as the
 * scene files' audio channel keys, and stays the same in every language).  Units, format
 * codes and acronyms ("%1 Hz", "H.264", "URL") are not. */
bool IsWords(const std::string &key, const std::string &text)
{
	static const QRegularExpression word("[a-z]{3}");
	return text != key && QString::fromStdString(text).contains(word);
}

TEST(ChineseCatalogues, EveryEnglishKeyHasAChineseText)
{
	const std::vector<Catalogue> catalogues = RunTreeCatalogues();
	EXPECT_GT(catalogues.size(), 10u) << "the run tree's modules";
	for (const Catalogue &c : catalogues) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(fs::exists(c.chinese)) << c.chinese;
		LookupHold en(text_lookup_create(c.english.c_str()));
		LookupHold zh(text_lookup_create(c.chinese.c_str()));
		ASSERT_TRUE(zh);
		for (const std::string &key : CatalogueKeys(c.english)) {
			const std::string chinese = Text(zh.get(), key),
					  english = Text(en.get(), key);
			EXPECT_FALSE(chinese.empty()) << "no Chinese text for " << key;
			if (IsWords(key, english))
				EXPECT_NE(chinese, english)
				    << "the Chinese text of " << key << " is the English one";
		}
	}
}

TEST_F(MainFrameChinese, TheStudioRunsInChineseWithTheModulesTexts)
{
	EXPECT_EQ(App()->GetLocale(), "zh-CN");
	EXPECT_STRNE(LookupUiText("Remove"), "Remove");
	EXPECT_GT(english.size(), 200u) << "the catalogues' English texts with Chinese ones";
	Start();
	EXPECT_STREQ(zub_get_locale(), "zh-CN");
	EXPECT_STREQ(zub_source_get_display_name("image_source"), "图片");
}

TEST_F(MainFrameChinese, NewSourcesFiltersAndOutputsAreNamedInChinese)
{
	Start();
	QStringList names;
	const char *id = nullptr;
	/* The inputs a host adds (scenes are named by the studio itself). */
	for (size_t i = 0; zub_enum_input_types(i, &id); i++)
		names << QString::fromUtf8(zub_source_get_display_name(id));
	for (size_t i = 0; zub_enum_filter_types(i, &id); i++)
		names << QString::fromUtf8(zub_source_get_display_name(id));
	for (size_t i = 0; zub_enum_transition_types(i, &id); i++)
		names << QString::fromUtf8(zub_source_get_display_name(id));
	for (size_t i = 0; zub_enum_output_types(i, &id); i++)
		names << QString::fromUtf8(zub_output_get_display_name(id));
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		names << QString::fromUtf8(zub_encoder_get_display_name(id));
	EXPECT_GT(names.size(), 30);
	ExpectChinese(names, "the types' names");
	for (const char *kind : {"image_source", "text_gdiplus", "ffmpeg_source", "slideshow",
				 "monitor_capture", "color_source"})
		EXPECT_TRUE(names.contains(QString::fromUtf8(zub_source_get_display_name(kind))))
		    << kind;
}

TEST_F(MainFrameChinese, ThePreviewMenuFiltersAndAdvancedAudioAreChinese)
{
	Start();
	/* A media source: both filter lists, an audio row. */
	zub_source_t *media = AddSource("ffmpeg_source");
	ASSERT_NE(media, nullptr);

	QMenu *menu = window->BuildPreviewMenu();
	QStringList texts;
	CollectMenu(menu, texts);
	EXPECT_TRUE(texts.contains(QString::fromUtf8(LookupUiText("Remove"))));
	ExpectChinese(texts, "the preview's menu");
	menu->popup(window->mapToGlobal(QPoint(100, 100)));
	WaitFor([menu] { return menu->isVisible(); }, 2000);
	Keep(menu, "preview-menu");
	delete menu;

	window->OpenFilters(ZUBSource::Ref(media));
	ZUBBasicFilters *filters = qobject_cast<ZUBBasicFilters *>(window->m_filtersDialog.data());
	ASSERT_NE(filters, nullptr);
	ASSERT_TRUE(WaitFor([filters] { return filters->isVisible(); }));
	ExpectChinese(WindowTexts(filters), "the filters dialog");

	/* Each list's add menu names every filter the list takes; each filter's settings. */
	std::vector<std::string> ids;
	for (QPushButton *add :
	     {filters->Form()->addAsyncFilter, filters->Form()->addEffectFilter}) {
		SCOPED_TRACE(add->objectName().toStdString());
		QStringList entries;
		const bool shown = AnswerWindow<QMenu>(
		    [add] { add->click(); },
		    [&](QMenu *m) {
			    CollectMenu(m, entries);
			    for (QAction *a : m->actions())
				    ids.push_back(a->data().toString().toStdString());
			    Keep(m, add == filters->Form()->addAsyncFilter ? "filters-add-async"
									   : "filters-add-effect");
			    m->close();
		    });
		ASSERT_TRUE(shown);
		EXPECT_GT(entries.size(), 2);
		ExpectChinese(entries, "an add-filter menu");
	}
	EXPECT_GT(ids.size(), 15u);
	const auto rows = [filters] {
		return filters->Form()->asyncFilters->count() +
		       filters->Form()->effectFilters->count();
	};
	for (const std::string &filterId : ids) {
		SCOPED_TRACE(filterId);
		zub_source_t *filter = zub_source_create(
		    filterId.c_str(), zub_source_get_display_name(filterId.c_str()), nullptr,
		    nullptr);
		ASSERT_NE(filter, nullptr);
		zub_source_filter_add(media, filter);
		/* The new row is made current and its settings shown. */
		EXPECT_TRUE(
		    WaitFor([&] { return rows() == 1 && filters->PropertiesView(); }, 3000));
		WaitFor([] { return false; }, 50);
		ExpectChinese(WindowTexts(filters), filterId.c_str());
		if (filterId.rfind("color_filter", 0) == 0)
			Keep(filters, "filters-dialog");
		zub_source_filter_remove(media, filter);
		zub_source_release(filter);
		EXPECT_TRUE(WaitFor([&] { return rows() == 0; }, 3000));
	}

	/* The removal question, answered no. */
	zub_source_t *gain = zub_source_create(
	    "gain_filter", zub_source_get_display_name("gain_filter"), nullptr, nullptr);
	zub_source_filter_add(media, gain);
	ASSERT_TRUE(WaitFor([filters] { return filters->Form()->asyncFilters->count() == 1; }));
	filters->Form()->asyncFilters->setCurrentRow(0);
	QStringList question;
	ASSERT_TRUE(AnswerWindow<QMessageBox>(
	    [filters] { filters->on_removeAsyncFilter_clicked(); },
	    [&](QMessageBox *box) {
		    question = WindowTexts(box);
		    Keep(box, "filter-removal");
		    for (QAbstractButton *b : box->buttons())
			    if (b->text() == QString::fromUtf8(LookupUiText("No")))
				    b->click();
	    }));
	EXPECT_TRUE(question.contains(QString::fromUtf8(LookupUiText("Yes"))));
	ExpectChinese(question, "the removal question");
	EXPECT_EQ(filters->Form()->asyncFilters->count(), 1) << "answered no";
	zub_source_filter_remove(media, gain);
	zub_source_release(gain);
	filters->close();

	window->on_actionAdvAudioProperties_triggered();
	ZUBBasicAdvAudio *audio = nullptr;
	for (QWidget *w : QApplication::topLevelWidgets())
		if (auto *dialog = qobject_cast<ZUBBasicAdvAudio *>(w);
		    dialog && dialog->isVisible())
			audio = dialog;
	ASSERT_NE(audio, nullptr);
	audio->ActiveOnlyBox()->setChecked(false);
	EXPECT_TRUE(WaitFor([audio] { return !audio->Rows().empty(); }));
	ExpectChinese(WindowTexts(audio), "the advanced audio window");
	Keep(audio, "advanced-audio");
	audio->close();
}

TEST_F(MainFrameChinese, TheDamagedFileBoxIsChineseAndTitled)
{
	WriteCollection("[1,2,3]");
	QString title;
	QStringList texts;
	const bool shown =
	    AnswerWindow<TAVIMessageBox>([this] { Start(); },
					 [&](TAVIMessageBox *box) {
						 title =
						     box->findChild<QLabel *>("title_lb")->text();
						 texts = WindowTexts(box);
						 Keep(box, "damaged-file");
						 box->close();
					 });
	ASSERT_TRUE(shown);
	EXPECT_EQ(title, QString::fromUtf8("场景集合已损坏"));
	ExpectChinese(texts, "the damaged-file box");
}
