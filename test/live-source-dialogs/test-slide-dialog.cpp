/* The slide show dialog: the seconds field's rules, loading, the rows and paths kept
 * together through adding and deleting, the file dialog, the refusal of an empty list. */
#include "dialogs-fixture.h"
#include "wnd-source-slide.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <tuple>

namespace
{

// Checks the slide show dialog against three real pictures and one broken file, made anew for each
// test. Paths enter by loading or by the file dialog, and after each change the tests compare the
// visible rows with the "array_image" list from BuildSourceSettings, since a row and its path must
// be added and removed together. The time is loaded in milliseconds but typed, shown and reported
// in seconds.
class SlideDialog : public ::testing::Test
{
      protected:
	/* Three 320 x 200 pictures of distinct colours, and a file that is no picture. */
	void SetUp() override
	{
		ASSERT_TRUE(folder.isValid());
		const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
		for (int i = 0; i < 3; ++i) {
			QImage image(320, 200, QImage::Format_RGB32);
			image.fill(colours[i]);
			pictures.append(folder.filePath(QString("p%1.png").arg(i)));
			ASSERT_TRUE(image.save(pictures.last()));
		}
		broken = folder.filePath("broken.png");
		QFile file(broken);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write("not a picture");
	}

	QListWidget *List() { return dialog.findChild<QListWidget *>("picture_list"); }
	QLineEdit *Time() { return dialog.findChild<QLineEdit *>("time_edit"); }
	QStringList Reported()
	{
		return PathsIn(dialog.BuildSourceSettings(), "array_image");
	}

	QTemporaryDir folder;
	QStringList pictures;
	QString broken;
	CWndSourceSlide dialog{nullptr};
};

} // namespace

// Typed values are held to 1 to 3600, but an empty field stays empty and reports 0. The
// eleven-digit number does not fit an int, for which QString::toInt gives 0, and it ends at 1 just
// as a typed 0 does.
TEST_F(SlideDialog, SecondsFieldRulesAndReportedTimes)
{
	EXPECT_EQ(Time()->text(), "5");
	struct {
		const char *typed, *shown;
		long long times;
	} cases[] = {
		{"4000", "3600", 3600}, {"0", "1", 1},		{"3600", "3600", 3600},
		{"12", "12", 12},	{"", "", 0},		{"99999999999", "1", 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.typed);
		Time()->setText(c.typed);
		EXPECT_EQ(Time()->text(), c.shown);
		zub_data_t *answer = dialog.BuildSourceSettings();
		EXPECT_EQ(zub_data_get_int(answer, "times"), c.times);
		EXPECT_TRUE(zub_data_get_bool(answer, "loop"));
	}
	// setText does not consult the validator, so it is asked directly. It takes both arguments by
	// reference, hence the two variables.
	QString letters = "5a";
	int at = 0;
	EXPECT_EQ(Time()->validator()->validate(letters, at), QValidator::Invalid);
}

// The division drops the remainder: 8000 becomes 8, and 999 becomes 0. That 0 stays, unlike a
// typed 0, which is raised to 1.
TEST_F(SlideDialog, LoadedMillisecondsShowAsWholeSeconds)
{
	for (auto [times, shown, reported] : {std::tuple{8000, "8", 8}, {999, "0", 0}, {60000, "60", 60}}) {
		SCOPED_TRACE(times);
		CWndSourceSlide fresh(nullptr);
		DataPtr in = WithPaths({pictures[0]});
		zub_data_set_int(in.get(), "times", times);
		fresh.LoadSourceSettings(in.get());
		EXPECT_EQ(fresh.findChild<QLineEdit *>("time_edit")->text(), shown);
		EXPECT_EQ(zub_data_get_int(fresh.BuildSourceSettings(), "times"), reported);
	}
}

TEST_F(SlideDialog, RowsAndPathsFollowLoadingAndChoosing)
{
	// The blue picture is loaded first, so the loaded row must stay ahead of the two chosen ones.
	dialog.LoadSourceSettings(WithPaths({pictures[2]}).get());
	QString title;
	AnswerFileDialog({pictures[0], pictures[1]}, &title);
	dialog.on_select_clicked();
	EXPECT_EQ(title, QString::fromUtf8("图片浏览器"));

	EXPECT_EQ(Reported(), (QStringList{pictures[2], pictures[0], pictures[1]}));
	ASSERT_EQ(List()->count(), 3);
	const char *names[] = {"p2.png", "p0.png", "p1.png"};
	for (int row = 0; row < 3; ++row) {
		SCOPED_TRACE(row);
		QListWidgetItem *item = List()->item(row);
		EXPECT_EQ(item->text(), names[row]);
		EXPECT_EQ(item->sizeHint(), QSize(90, 90));
		// A 320 x 200 picture fitted with its proportions kept would be 90 x 56, so the expected
		// 90 x 60 means that they are not kept.
		EXPECT_EQ(item->icon().availableSizes(), (QList<QSize>{QSize(90, 60)}));
		EXPECT_EQ(bool(item->flags() & Qt::ItemIsSelectable), row == 0)
		    << "only loaded rows keep the list's selectable flag";
		EXPECT_TRUE(item->flags() & Qt::ItemIsEnabled);
	}
	const QImage first = List()->item(0)->icon().pixmap(90, 60).toImage();
	EXPECT_EQ(first.pixelColor(45, 30), QColor(Qt::blue));

	AnswerFileDialog({});
	dialog.on_select_clicked();
	EXPECT_EQ(List()->count(), 3) << "a cancelled file dialog adds nothing";

	// One file cannot be decoded and the other is already listed; both still get a row and a path.
	AnswerFileDialog({broken, pictures[0]});
	dialog.on_select_clicked();
	ASSERT_EQ(List()->count(), 5) << "no duplicate check, no limit";
	EXPECT_TRUE(List()->item(3)->icon().isNull()) << "a picture that does not load keeps its row";
	EXPECT_EQ(List()->item(3)->text(), "broken.png");
	EXPECT_EQ(Reported().mid(3), (QStringList{broken, pictures[0]}));
}

TEST_F(SlideDialog, DeletingTakesTheRowsOwnPath)
{
	dialog.LoadSourceSettings(WithPaths(pictures).get());
	// Loading selects nothing, so there is no current row yet.
	dialog.on_menu_delete();
	EXPECT_EQ(Reported(), pictures) << "no current row: nothing happens";

	// Deleting starts at the end and then takes the front: p0 p1 p2 becomes p0 p1, then p1 alone.
	// After the second step p1 has moved to row 0, so a path looked up by a stale index would show
	// here.
	List()->setCurrentRow(2);
	dialog.on_menu_delete();
	EXPECT_EQ(Reported(), pictures.mid(0, 2));
	List()->setCurrentRow(0);
	dialog.on_menu_delete();
	EXPECT_EQ(Reported(), QStringList{pictures[1]});
	EXPECT_EQ(List()->item(0)->text(), "p1.png");

	List()->setCurrentRow(0);
	dialog.on_menu_delete();
	EXPECT_TRUE(Reported().isEmpty());
	EXPECT_EQ(List()->count(), 0);
	EXPECT_EQ(RefusalOf(dialog, "添加幻灯片"), QString::fromUtf8("请选择至少一张图片"));
}

TEST_F(SlideDialog, RightClickOffersDelete)
{
	dialog.LoadSourceSettings(WithPaths(pictures).get());
	// The event below goes to the dialog, not to the list, so the row to delete is set by hand.
	List()->setCurrentRow(1);
	bool shown = false;
	// The timer is started before the event is sent because the menu holds up sendEvent until it
	// closes; the lambda runs meanwhile.
	QTimer::singleShot(50, [&shown] {
		auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		ASSERT_NE(menu, nullptr);
		shown = true;
		ASSERT_EQ(menu->actions().size(), 1);
		EXPECT_EQ(menu->actions().first()->text(), QString::fromUtf8("删除"));
		EXPECT_EQ(menu->parentWidget()->objectName(), "picture_list");
		menu->actions().first()->trigger();
		// Triggering an action from code does not close the menu, so it is closed here to let
		// sendEvent return.
		menu->close();
	});
	QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 60));
	QApplication::sendEvent(&dialog, &event);
	EXPECT_TRUE(shown);
	EXPECT_EQ(Reported(), (QStringList{pictures[0], pictures[2]}));
}
