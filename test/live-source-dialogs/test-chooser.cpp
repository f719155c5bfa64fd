/* The add-source chooser: its tiles in grid order, double click against single click, the
 * hover face of a tile and the close button. */
#include "chose-source-dlg.h"
#include "dialogs-fixture.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QTest>

namespace
{

// The type is the number GetSourceType reports after a double click. It is independent of the grid
// place: the tile at row 0, column 1 has type 7, not 1.
struct TileCase {
	const char *name;
	int row, column, type;
	const char *text;
};

const TileCase tile_cases[] = {
	{"she_xiang_tou_wgt", 0, 0, 0, "摄像头"},    {"bu_zhuo_quan_ping_wgt", 0, 1, 7, "捕捉全屏"},
	{"bu_zhuo_chuang_kou_wgt", 0, 2, 6, "捕捉窗口"}, {"zi_you_bu_zhuo_wgt", 1, 0, 8, "自由捕捉"},
	{"tu_pian_wgt", 1, 1, 2, "图片"},            {"wen_zi_wgt", 1, 2, 1, "文字"},
	{"ben_di_shi_pin_wgt", 2, 0, 4, "本地视频"},  {"huan_deng_pian_wgt", 2, 1, 3, "幻灯片"},
	{"dao_bo_tai_wgt", 2, 2, 5, "导播台"},
};

// A label without a picture gives a null pixmap pointer here. The default QSize returned then is
// invalid, which the SetData test uses to recognise a missing icon.
QSize IconSize(ChoseSourceItemWgt *tile)
{
	const QPixmap *pixmap = tile->findChild<QLabel *>("icon_lb")->pixmap();
	return pixmap ? pixmap->size() : QSize();
}

QString Name(ChoseSourceItemWgt *tile)
{
	return tile->findChild<QLabel *>("name_lb")->text();
}

} // namespace

TEST(ChoseSourceDlg, NineTilesInGridOrderEachDoubleClickAcceptsItsKind)
{
	for (const TileCase &c : tile_cases) {
		SCOPED_TRACE(c.name);
		// Accepting ends the dialog, so each tile gets a chooser of its own and no type is left
		// over from the tile before.
		ChoseSourceDlg chooser(nullptr);
		auto *grid = chooser.findChild<QGridLayout *>("gridLayout");
		ASSERT_NE(grid, nullptr);
		EXPECT_EQ(grid->count(), 9);
		auto *tile = chooser.findChild<ChoseSourceItemWgt *>(c.name);
		ASSERT_NE(tile, nullptr);
		EXPECT_EQ(grid->itemAtPosition(c.row, c.column)->widget(), tile);
		EXPECT_EQ(Name(tile), QString::fromUtf8(c.text));
		EXPECT_EQ(IconSize(tile), QSize(48, 48)) << "the icon resource loads";
		EXPECT_EQ(tile->size(), QSize(176, 113));

		// The lambda runs while the dialog is open. The single click goes first: had it closed the
		// dialog, the visibility check would fail before the double click could hide that.
		const int result = RunDialog(chooser, [tile](QWidget *) {
			QTest::mouseClick(tile, Qt::LeftButton);
			EXPECT_TRUE(tile->window()->isVisible()) << "a single click keeps it open";
			QTest::mouseDClick(tile, Qt::LeftButton);
		});
		EXPECT_EQ(result, QDialog::Accepted);
		EXPECT_EQ(chooser.GetSourceType(), c.type);
	}
}

TEST(ChoseSourceDlg, HoverShowsTheDoubleClickHintWithTheLargerIcon)
{
	ChoseSourceDlg chooser(nullptr);
	auto *tile = chooser.findChild<ChoseSourceItemWgt *>("she_xiang_tou_wgt");
	// sendEvent delivers at once and leaves the event with the caller, so a stack object works and
	// the new face can be checked on the next line without an event loop or a real pointer.
	QEvent enter(QEvent::Enter);
	QApplication::sendEvent(tile, &enter);
	EXPECT_EQ(Name(tile), QString::fromUtf8("双击添加摄像头"));
	EXPECT_EQ(IconSize(tile), QSize(68, 68));
	// The hover face gives up its margins of 10 as the icon grows from 48 to 68, so the content
	// gets the full 176 x 113 of the tile instead of 156 x 93.
	EXPECT_EQ(tile->layout()->contentsMargins(),
		  QMargins(0, 0, 0, 0));
	QEvent leave(QEvent::Leave);
	QApplication::sendEvent(tile, &leave);
	EXPECT_EQ(Name(tile), QString::fromUtf8("摄像头"));
	EXPECT_EQ(IconSize(tile), QSize(48, 48));
	EXPECT_EQ(tile->layout()->contentsMargins(),
		  QMargins(10, 10, 10, 10));
}

/* Laid out at its 600 x 440, every tile lies whole inside the chooser's panel, and both
 * faces of a tile fit its content: nothing is pushed out of the window. */
TEST(ChoseSourceDlg, TheGridFitsTheChooser)
{
	ChoseSourceDlg chooser(nullptr);
	chooser.show();
	QApplication::processEvents();
	EXPECT_EQ(chooser.size(), QSize(600, 440));
	// The panel is the 600 x 440 window less 10 on each side. Three tiles take 528 of the 580
	// across and 339 of the 420 down, which leaves the rest for spacing and the bar.
	const QRect panel(10, 10, 580, 420);
	for (const TileCase &c : tile_cases) {
		auto *tile = chooser.findChild<ChoseSourceItemWgt *>(c.name);
		// mapTo turns the tile's own origin into chooser coordinates, the ones the panel is given
		// in.
		const QRect at(tile->mapTo(&chooser, QPoint()), tile->size());
		EXPECT_TRUE(panel.contains(at)) << c.name;
		for (QEvent::Type face : {QEvent::Enter, QEvent::Leave}) {
			QEvent event(face);
			QApplication::sendEvent(tile, &event);
			// A changed margin or icon only schedules a new layout, so the heights would still be
			// those of the previous face. The outer layout goes first because it sets the size
			// that the content's layout then divides.
			tile->layout()->activate();
			tile->findChild<QWidget *>("content_wgt")->layout()->activate();
			auto *icon = tile->findChild<QLabel *>("icon_lb");
			auto *name = tile->findChild<QLabel *>("name_lb");
			EXPECT_GE(icon->height(), IconSize(tile).height()) << c.name;
			EXPECT_EQ(name->height(), 20) << c.name;
		}
	}
	chooser.hide();
}

/* Where the chooser opens: centred over the main window, below its title bar, inside the
 * screen. */
TEST(ChoseSourceDlg, OpensOverTheWindowBelowItsTitleBar)
{
	// The numbers follow from centring, then the title bar limit, then the screen limit. For the
	// last window, centring gives y = 800 + (400 - 440) / 2 = 780, the bar raises it to 800 + 45 =
	// 845, and the screen pulls it back to 1080 - 440 = 640. The screen limit therefore wins over
	// the title bar.
	const QRect screen(0, 0, 1920, 1080);
	const struct {
		QRect window;
		QPoint at;
	} cases[] = {
	    {{100, 100, 1280, 800}, {440, 280}},  /* room enough: centred */
	    {{100, 100, 700, 400}, {150, 145}},   /* short window: below the title bar */
	    {{1500, 100, 600, 500}, {1320, 145}}, /* right part off screen: pulled back */
	    {{100, 800, 700, 400}, {150, 640}},   /* low window: kept on the screen */
	};
	for (const auto &c : cases)
		EXPECT_EQ(ChooserPosition(c.window, QSize(600, 440), 45, screen), c.at)
		    << c.window.x() << "," << c.window.y();
}

TEST(ChoseSourceDlg, CloseButtonRejectsAndTheKindReadsZero)
{
	ChoseSourceDlg chooser(nullptr);
	EXPECT_EQ(chooser.windowTitle(), "Dialog");
	const int result = RunDialog(chooser, [](QWidget *modal) {
		modal->findChild<QToolButton *>("close_btn")->click();
	});
	EXPECT_EQ(result, QDialog::Rejected);
	// Zero is also the type of the camera tile, so a caller must look at the dialog's result
	// before using the type.
	EXPECT_EQ(chooser.GetSourceType(), 0);
}

// Each case spoils just one of the three arguments, so every one of them alone must keep both the
// text and the icon from being set.
TEST(ChoseSourceItemWgt, SetDataShowsNothingWithoutKindTextOrIcon)
{
	const struct {
		const char *text, *icon;
		int type;
	} cases[] = {{"文字", ":/res/images/UI/text_edit.svg", -1},
		     {"", ":/res/images/UI/text_edit.svg", 1},
		     {"文字", "", 1}};
	for (const auto &c : cases) {
		ChoseSourceItemWgt tile(nullptr);
		tile.SetData(QString::fromUtf8(c.text), c.icon, c.type);
		EXPECT_TRUE(Name(&tile).isEmpty());
		EXPECT_FALSE(IconSize(&tile).isValid());
	}
}
