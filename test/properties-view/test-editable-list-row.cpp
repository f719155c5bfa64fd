// The editable-list row: moving selected entries, what a stored list holds, adding files
// and entries, and which editor an edit opens for each list kind.
#include "properties-view-test.h"
#include "dialog-helpers.h"
#include "editable-item-dialog.h"
#include "ui-locale.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace formtest;

namespace
{

// Mirrors one object of the stored array: the members match the keys "value", "selected" and
// "hidden" that StoreEntries writes and ReadEntries reads, so a new key has to be added in all
// three places.
struct Entry {
	std::string value;
	bool selected = false;
	bool hidden = false;
};

// Builds a fresh array and sets it under the name, so a test gives the whole list in one call. The
// view reads it when it is built, which is why the tests call this before MakeView.
void StoreEntries(zub_data_t *settings, const char *name, const std::vector<Entry> &entries)
{
	zub_data_array_t *array = zub_data_array_create();
	for (const Entry &e : entries) {
		zub_data_t *obj = zub_data_create();
		zub_data_set_string(obj, "value", e.value.c_str());
		zub_data_set_bool(obj, "selected", e.selected);
		zub_data_set_bool(obj, "hidden", e.hidden);
		zub_data_array_push_back(array, obj);
		// The local reference is dropped once the array has the object, just as the array's own is
		// dropped once the settings have it.
		zub_data_release(obj);
	}
	zub_data_set_array(settings, name, array);
	zub_data_array_release(array);
}

// Reads the list back from the settings, not from the widget, so a test sees what an edit really
// stored.
std::vector<Entry> ReadEntries(zub_data_t *settings, const char *name)
{
	std::vector<Entry> entries;
	zub_data_array_t *array = zub_data_get_array(settings, name);
	for (size_t i = 0; i < zub_data_array_count(array); i++) {
		zub_data_t *obj = zub_data_array_item(array, i);
		// The text is copied into a std::string before the object is released, so the result does
		// not depend on the object's lifetime.
		entries.push_back({zub_data_get_string(obj, "value"), zub_data_get_bool(obj, "selected"),
				   zub_data_get_bool(obj, "hidden")});
		zub_data_release(obj);
	}
	zub_data_array_release(array);
	return entries;
}

// Joins the values without a separator: A, B, C gives "ABC". One-letter values keep the result
// unambiguous; longer ones simply run together.
std::string Order(const std::vector<Entry> &entries)
{
	std::string order;
	for (const Entry &e : entries)
		order += e.value;
	return order;
}

/* What the pickers were asked. */
std::vector<std::string> pickerCalls;
// Only pickerCalls is emptied between tests. These keep the last answer, and the directory picker
// leaves pickerFilter alone, so a filter check only means something after an "open" or
// "open_files" call.
QString pickerTitle, pickerStart, pickerFilter;

// Each function records its arguments and answers at once with a fixed path, so no real dialog
// appears. The null third slot is the save picker, which no test here expects to be called.
const PickerFunctions kListPickers = {
	[](QWidget *, const QString &title, const QString &dir, const QString &filter, QString *,
	   QFileDialog::Options) {
		pickerCalls.push_back("open");
		pickerStart = dir;
		pickerFilter = filter;
		pickerTitle = title;
		return QString("/tmp/replaced.mp4");
	},
	[](QWidget *, const QString &title, const QString &dir, const QString &filter, QString *,
	   QFileDialog::Options) {
		pickerCalls.push_back("open_files");
		pickerTitle = title;
		pickerStart = dir;
		pickerFilter = filter;
		return QStringList{"/m/one.mp4", "/m/two.png", "/m/three.mp4"};
	},
	nullptr,
	[](QWidget *, const QString &title, const QString &dir, QFileDialog::Options) {
		pickerCalls.push_back("directory");
		pickerTitle = title;
		pickerStart = dir;
		return QString("/tmp/folder");
	},
};

// Puts the row's description in place of the %1 of the translated text, so the expected titles
// follow the catalogue instead of repeating its wording.
QString TitleText(const char *key, const char *description)
{
	return QString::fromUtf8(LookupUiText(key)).arg(description);
}

class EditableListTest : public FormTest
{
      protected:
	void SetUp() override
	{
		FormTest::SetUp();
		// The record is a global that outlives a test; without this, the comparisons with a
		// one-element list would also count the calls of earlier tests.
		pickerCalls.clear();
		SetPickerFunctions(&kListPickers);
	}
	void TearDown() override
	{
		// The pickers are process-wide, so they are taken out again before the base class cleans
		// up.
		SetPickerFunctions(nullptr);
		FormTest::TearDown();
	}
};

} // namespace

// Each case starts from A, B, C, D; orders[i] is the order expected after ops[i].
TEST_F(EditableListTest, MovingSelectedEntries)
{
	// A selected entry moves one place unless it is at the edge or blocked by a selected neighbour
	// that cannot move. With "CD", down changes nothing, since D is last and holds C back; up then
	// takes C past B and D after it, giving ACDB. With "AD", down leaves D and swaps A with B,
	// giving BACD.
	const struct {
		const char *selected;
		std::vector<std::string> ops;
		std::vector<std::string> orders;
	} cases[] = {
		{"BC", {"up", "up"}, {"BCAD", "BCAD"}},
		{"AD", {"down"}, {"BACD"}},
		{"AD", {"up"}, {"ABDC"}},
		{"CD", {"down", "up"}, {"ABCD", "ACDB"}},
		{"", {"up", "down"}, {"ABCD", "ABCD"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.selected);
		std::vector<Entry> entries;
		for (const char *v : {"A", "B", "C", "D"})
			entries.push_back({v, strchr(c.selected, v[0]) != nullptr, false});
		StoreEntries(settings, "strings", entries);
		// A new view is needed for each case to load the entries just stored, and the binding has
		// to be fetched from that new view.
		MakeView();
		WidgetInfo *info = Binding(view.get(), "strings");
		for (size_t i = 0; i < c.ops.size(); i++) {
			if (c.ops[i] == "up")
				info->EditListUp();
			else
				info->EditListDown();
			const std::vector<Entry> stored = ReadEntries(settings, "strings");
			EXPECT_EQ(Order(stored), c.orders[i]) << i;
			// The selection is looked up by value and not by position, which shows that the flag
			// travels with its entry.
			for (const Entry &e : stored)
				EXPECT_EQ(e.selected, strchr(c.selected, e.value[0]) != nullptr);
		}
	}
}

// A hidden entry still takes a place in the list as a hidden item, so it keeps its index and is
// written back with the others.
TEST_F(EditableListTest, StoredListIsWhatTheListShows)
{
	StoreEntries(settings, "strings", {{"A", false, false}, {"B", false, true}, {"C", true, false}});
	MakeView();
	auto *list = Control<QListWidget>(view.get(), "strings");
	ASSERT_EQ(list->count(), 3);
	EXPECT_TRUE(list->item(1)->isHidden());
	EXPECT_TRUE(list->item(2)->isSelected());
	EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
	EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);

	/* The five buttons, styled by their "themeID". */
	QStringList ids;
	// The search covers the whole form, so the buttons are narrowed down to flat ones that share
	// the list's parent. Other rows may pass too, which is why only the first five ids are
	// compared.
	for (QPushButton *button : view->Content()->findChildren<QPushButton *>()) {
		const QString id = button->property("themeID").toString();
		if (id.endsWith("IconSmall") && list->parentWidget() == button->parentWidget() &&
		    button->isFlat()) {
			ids << id;
			EXPECT_FALSE(button->icon().isNull()) << id.toStdString();
		}
	}
	EXPECT_EQ(ids.mid(0, 5), (QStringList{"addIconSmall", "removeIconSmall", "configIconSmall",
					       "upArrowIconSmall", "downArrowIconSmall"}));

	list->item(2)->setSelected(false);
	list->item(0)->setSelected(true);
	// The spy starts after the selection was changed, so the one Changed signal counted below
	// belongs to the reorder call.
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	// Stands in for the end of a drag. The indexes are empty; what gets stored comes from the
	// items as they are now: A selected, B still hidden, C no longer selected.
	Binding(view.get(), "strings")->EditListReordered(QModelIndex(), 0, 0, QModelIndex(), 0);
	const std::vector<Entry> stored = ReadEntries(settings, "strings");
	ASSERT_EQ(stored.size(), 3u);
	EXPECT_TRUE(stored[0].selected);
	EXPECT_TRUE(stored[1].hidden);
	EXPECT_FALSE(stored[2].selected);
	EXPECT_EQ(changed.count(), 1);

	/* Remove deletes the selected entries. */
	Binding(view.get(), "strings")->EditListRemove();
	// Only A is selected by now, so B stays although it is hidden.
	EXPECT_EQ(Order(ReadEntries(settings, "strings")), "BC");
}

// Three files from one dialog become three entries, in the order picked, but only one Changed
// signal.
TEST_F(EditableListTest, FilesAddedAtOnceAreStoredOnce)
{
	MakeView();
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	Binding(view.get(), "files")->EditListAddFiles();
	EXPECT_EQ(pickerCalls, std::vector<std::string>{"open_files"});
	EXPECT_EQ(pickerTitle, TitleText("Basic.PropertiesWindow.AddEditableListFiles", "Files"));
	EXPECT_EQ(pickerStart, "/tmp/media");
	EXPECT_EQ(pickerFilter, "Media (*.mp4 *.png)");
	EXPECT_EQ(Order(ReadEntries(settings, "files")), "/m/one.mp4/m/two.png/m/three.mp4");
	EXPECT_EQ(changed.count(), 1);

	Binding(view.get(), "files")->EditListAddDir();
	EXPECT_EQ(pickerTitle, TitleText("Basic.PropertiesWindow.AddEditableListDir", "Files"));
	// A new entry goes to the end, behind the three files.
	EXPECT_EQ(ReadEntries(settings, "files").back().value, "/tmp/folder");
	EXPECT_EQ(changed.count(), 2);
}

// The entry's value decides the picker: "/tmp" is an existing directory and opens the directory
// picker, while a path that is no directory opens the file picker. Both start at the old value.
TEST_F(EditableListTest, EditingAFilesEntryPicksByWhatItNames)
{
	StoreEntries(settings, "files", {{"/tmp", true, false}, {"/tmp/absent-file.mp4", false, false}});
	MakeView();
	auto *list = Control<QListWidget>(view.get(), "files");
	WidgetInfo *info = Binding(view.get(), "files");

	info->EditListEdit();
	EXPECT_EQ(pickerCalls, std::vector<std::string>{"directory"});
	EXPECT_EQ(pickerStart, "/tmp");
	EXPECT_EQ(pickerTitle, QString::fromUtf8(LookupUiText("Browse")));
	EXPECT_EQ(ReadEntries(settings, "files")[0].value, "/tmp/folder");

	// The list allows several selected items and setSelected only adds to them, so the first entry
	// has to be deselected for the edit to reach the second.
	list->clearSelection();
	list->item(1)->setSelected(true);
	info->EditListEdit();
	EXPECT_EQ(pickerCalls.back(), "open");
	EXPECT_EQ(pickerStart, "/tmp/absent-file.mp4");
	EXPECT_EQ(pickerFilter, "Media (*.mp4 *.png)");
	EXPECT_EQ(ReadEntries(settings, "files")[1].value, "/tmp/replaced.mp4");

	/* Without a selection an edit does nothing. */
	list->clearSelection();
	pickerCalls.clear();
	info->EditListEdit();
	EXPECT_TRUE(pickerCalls.empty());
}

TEST_F(EditableListTest, StringsKindOpensTheEntryDialogWithoutMenu)
{
	MakeView();
	// Starts as true so that the check below fails if the dialog never appears; the answer sets it
	// to false before it looks at the buttons.
	bool hadBrowse = true;
	QString title;
	// The answer has to be queued first, because EditListAdd returns only once its dialog is
	// closed.
	AnswerNext([&](QWidget *shown) {
		auto *dialog = dynamic_cast<EditableItemDialog *>(shown);
		ASSERT_NE(dialog, nullptr);
		title = dialog->windowTitle();
		hadBrowse = false;
		for (QPushButton *button : dialog->findChildren<QPushButton *>())
			hadBrowse |= button->text() == QString::fromUtf8(LookupUiText("Browse"));
		dialog->Edit()->setText("typed entry");
		dialog->accept();
	});
	Binding(view.get(), "strings")->EditListAdd();
	EXPECT_FALSE(hadBrowse);
	EXPECT_EQ(title, TitleText("Basic.PropertiesWindow.AddEditableListEntry", "Strings"));
	EXPECT_EQ(Order(ReadEntries(settings, "strings")), "typed entry");

	/* A cancelled entry dialog stores nothing. */
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	AnswerNext([](QWidget *shown) { static_cast<QDialog *>(shown)->reject(); });
	Binding(view.get(), "strings")->EditListAdd();
	EXPECT_EQ(changed.count(), 0);
}

TEST_F(EditableListTest, FilesKindsOfferTheirMenu)
{
	const struct {
		const char *name;
		QStringList entries;
	} cases[] = {
		{"files",
		 {LookupUiText("Basic.PropertiesWindow.AddFiles"),
		  LookupUiText("Basic.PropertiesWindow.AddDir")}},
		{"files_urls",
		 {LookupUiText("Basic.PropertiesWindow.AddFiles"),
		  LookupUiText("Basic.PropertiesWindow.AddDir"),
		  LookupUiText("Basic.PropertiesWindow.AddURL")}},
	};
	MakeView();
	// The texts are compared in menu order. Closing the menu without a choice lets EditListAdd
	// return.
	for (const auto &c : cases) {
		QStringList shown;
		AnswerNext([&](QWidget *popup) {
			auto *menu = qobject_cast<QMenu *>(popup);
			ASSERT_NE(menu, nullptr);
			for (QAction *action : menu->actions())
				shown << action->text();
			menu->close();
		});
		Binding(view.get(), c.name)->EditListAdd();
		EXPECT_EQ(shown, c.entries) << c.name;
	}

	/* Editing a files-and-URLs entry opens the dialog with its browse button. */
	StoreEntries(settings, "files_urls", {{"http://example.com/a.mp4", true, false}});
	MakeView();
	// Starts as false here, the reverse of the strings test, because this time the button has to
	// be found.
	bool hadBrowse = false;
	AnswerNext([&](QWidget *shown) {
		auto *dialog = dynamic_cast<EditableItemDialog *>(shown);
		ASSERT_NE(dialog, nullptr);
		EXPECT_EQ(dialog->ItemText(), "http://example.com/a.mp4");
		for (QPushButton *button : dialog->findChildren<QPushButton *>())
			hadBrowse |= button->text() == QString::fromUtf8(LookupUiText("Browse"));
		dialog->Edit()->setText("http://example.com/b.mp4");
		dialog->accept();
	});
	Binding(view.get(), "files_urls")->EditListEdit();
	EXPECT_TRUE(hadBrowse);
	EXPECT_EQ(ReadEntries(settings, "files_urls")[0].value, "http://example.com/b.mp4");
}
