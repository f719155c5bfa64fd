/* The window capture and game dialogs over the test capture types' lists: which entry an
 * answer names, the modes, rows without text, loading and refreshing. */
#include "capture-list-types.h"
#include "dialogs-fixture.h"
#include "source-dialogs.h"
#include "wnd-source-cap-windows.h"
#include "wnd-source-game.h"

#include <QCheckBox>
#include <QComboBox>

namespace
{

// Both dialogs call their combo box "window_list", so one lookup by object name serves them both.
// findChild gives null when no child has that name, and the callers use the result unchecked, so
// renaming the widget crashes the tests instead of failing a check.
QComboBox *WindowList(QWidget *dialog)
{
	return dialog->findChild<QComboBox *>("window_list");
}

// Comparing the whole list checks the number and the order of the rows as well as their texts.
QStringList Rows(QComboBox *list)
{
	QStringList rows;
	for (int i = 0; i < list->count(); i++)
		rows << list->itemText(i);
	return rows;
}

// The copy into std::string makes EXPECT_EQ compare characters; two plain char pointers would be
// compared by address.
std::string StringOf(zub_data_t *data, const char *key)
{
	return zub_data_get_string(data, key);
}

} // namespace

TEST(CWndSourceCapWindows, TheChosenEntryAndModeMakeTheAnswer)
{
	// B has a text but an empty value: it still gets a row, but choosing it gives no answer, which
	// is the first case below.
	test_window_choices = {{"A", "a"}, {"B", ""}};
	struct Case {
		int row, mode;
		bool cursor;
		const char *value; // null: no answer
	} cases[] = {
	    {1, 0, true, nullptr}, {0, 0, true, "a"}, {0, 1, false, "a"}, {0, 2, true, "a"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "row " << c.row << " mode " << c.mode);
		// A new dialog for each case keeps the row, mode and box of the case before from leaking
		// in, and lets the start mode be checked every time.
		CWndSourceCapWindows dialog(nullptr);
		EXPECT_EQ(Rows(WindowList(&dialog)), QStringList({"A", "B"}));
		auto *modes = dialog.findChild<QComboBox *>("method_list");
		EXPECT_EQ(Rows(modes), QStringList({QString::fromUtf8("自动"), "Windows 7",
						    "Windows 10"}));
		EXPECT_EQ(modes->currentIndex(), 0);
		WindowList(&dialog)->setCurrentIndex(c.row);
		modes->setCurrentIndex(c.mode);
		dialog.findChild<QCheckBox *>("cursor_box")->setChecked(c.cursor);
		zub_data_t *answer = dialog.BuildSourceSettings();
		if (!c.value) {
			EXPECT_EQ(answer, nullptr);
			continue;
		}
		ASSERT_NE(answer, nullptr);
		EXPECT_EQ(StringOf(answer, "windows_des"), c.value);
		EXPECT_EQ(StringOf(answer, "windows_name"), "A");
		// The stored method is the row index of the mode list, so reordering that list would
		// change the meaning of stored settings.
		EXPECT_EQ(zub_data_get_int(answer, "method"), c.mode);
		EXPECT_EQ(zub_data_get_bool(answer, "cursor"), c.cursor);
		EXPECT_TRUE(zub_data_get_bool(answer, "visible"));
	}
}

TEST(CWndSourceCapWindows, TheSeamAddsTheWindowConfirmedAndNothingOnClose)
{
	test_window_choices = {{"clock", "XClock:clock:7"}};
	SourceDialogs seam;
	// The click must be arranged before EditSourceData, which runs the dialog modally and returns
	// only once it is closed.
	widgettest::answer_next_modal([](QWidget *d) { ButtonWithText(d, "添加窗口")->click(); });
	// The seam hands its answer over to the caller, so DataPtr releases it.
	DataPtr out(seam.EditSourceData("CWndSourceCapWindows", nullptr, nullptr));
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(StringOf(out.get(), "windows_des"), "XClock:clock:7");
	widgettest::answer_next_modal(CloseByTitleBar);
	EXPECT_EQ(seam.EditSourceData("CWndSourceCapWindows", nullptr, nullptr), nullptr);
}

TEST(CWndSourceGame, RowsSkipEntriesWithoutTextAndAnswerTheirOwnEntry)
{
	// The entry without text gets no row, so rows and entries are shifted by one: row 0 is entry 1
	// (g1) and row 1 is entry 2 (g2). Using the row number as an index into the entries would
	// answer "hidden" for row 0.
	test_window_choices = {{"", "hidden"}, {"G1", "g1"}, {"G2", "g2"}};
	CWndSourceGame dialog(nullptr);
	QComboBox *list = WindowList(&dialog);
	EXPECT_EQ(Rows(list), QStringList({"G1", "G2"}));
	struct Case {
		int row;
		const char *value, *text;
	} cases[] = {{0, "g1", "G1"}, {1, "g2", "G2"}};
	for (const Case &c : cases) {
		list->setCurrentIndex(c.row);
		zub_data_t *answer = dialog.BuildSourceSettings();
		EXPECT_EQ(StringOf(answer, "windows_des"), c.value);
		EXPECT_EQ(StringOf(answer, "windows_name"), c.text);
	}
}

TEST(CWndSourceGame, LoadingSelectsTheStoredWindowOrNoRow)
{
	// Two entries share the value g2. Loading "g2" must select row 1, the first match, and not row
	// 2.
	test_window_choices = {{"", "hidden"}, {"G1", "g1"}, {"G2", "g2"}, {"G2 again", "g2"}};
	struct Case {
		const char *stored;
		bool cursor, hook;
		int row; // -1: none, the answer has no window keys
	} cases[] = {
	    {"g2", true, false, 1},
	    {"g1", false, true, 0},
	    {"gone", true, true, -1},
	    {"g", false, false, -1},     // same prefix, other length
	    {"hidden", true, false, -1}, // listed without a row
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.stored);
		CWndSourceGame dialog(nullptr);
		DataPtr in(zub_data_create());
		zub_data_set_string(in.get(), "windows_des", c.stored);
		zub_data_set_bool(in.get(), "cursor", c.cursor);
		zub_data_set_bool(in.get(), "hook", c.hook);
		// Loading happens after the constructor has filled the list, since the stored value is
		// matched against the rows already there.
		dialog.LoadSourceSettings(in.get());
		EXPECT_EQ(WindowList(&dialog)->currentIndex(), c.row);
		zub_data_t *answer = dialog.BuildSourceSettings();
		ASSERT_NE(answer, nullptr);
		EXPECT_EQ(zub_data_get_bool(answer, "cursor"), c.cursor);
		EXPECT_EQ(zub_data_get_bool(answer, "hook"), c.hook);
		// Asking whether the key was set tells a missing window from an empty string. With no row
		// selected there is still an answer, holding the two boxes but neither window key.
		EXPECT_EQ(zub_data_has_user_value(answer, "windows_des"), c.row >= 0);
		EXPECT_EQ(zub_data_has_user_value(answer, "windows_name"), c.row >= 0);
	}
}

TEST(CaptureDialogs, ARefreshReadsTheListAgainAndForgetsTheChosenRow)
{
	test_window_choices = {{"A", "a"}, {"B", "b"}};
	CWndSourceCapWindows windows(nullptr);
	CWndSourceGame game(nullptr);
	// The casts give both pointers one type, which the braced list needs.
	for (QWidget *dialog : {(QWidget *)&windows, (QWidget *)&game}) {
		WindowList(dialog)->setCurrentIndex(1);
	}
	// The entries change only after both dialogs have read them, so C can appear only if the
	// button reads the list again.
	test_window_choices = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
	for (QWidget *dialog : {(QWidget *)&windows, (QWidget *)&game}) {
		SCOPED_TRACE(dialog->metaObject()->className());
		dialog->findChild<QToolButton *>("fresh_btn")->click();
		EXPECT_EQ(Rows(WindowList(dialog)), QStringList({"A", "B", "C"}));
		// B is still listed at row 1, so keeping the old index or finding the old entry again
		// would both fail here.
		EXPECT_NE(WindowList(dialog)->currentIndex(), 1);
	}
	// The window dialog falls back to the first entry after a refresh, so it answers "a" without a
	// new choice.
	zub_data_t *answer = windows.BuildSourceSettings();
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(StringOf(answer, "windows_des"), "a");
}
