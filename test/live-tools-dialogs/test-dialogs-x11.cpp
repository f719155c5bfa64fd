/* The dialogs on the program's own Xvfb: screenshots kept as artifacts, their CJK texts
 * drawn, the picker's row under the real pointer (moved with xdotool) drawn in its hover
 * grey, and the vote counter's locked radios dimmed, their circles whole, with the colour
 * button in the chosen colour. */
#include "dlg-interactive-administrator.h"
#include "vote-colour-answer.h"
#include "widget-test.h"
#include "wnd-tavi-movie.h"
#include "x11-test-server.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <vector>

namespace
{

QImage Shot(QWidget *window, const char *name)
{
	x11test::xwd_image shot;
	EXPECT_TRUE(x11test::screenshot_pixels(widgettest::xvfb_display(), window->winId(), shot));
	QImage picture(shot.width, shot.height, QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			picture.setPixel(x, y, 0xff000000u | shot.pixels[y * shot.width + x]);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(picture.save(QString(TAVI_ARTIFACT_DIR "/") + name));
	return picture;
}

/* Pixels of the colour inside rect. */
int Count(const QImage &image, const QRect &rect, QColor colour)
{
	int n = 0;
	for (int y = rect.top(); y <= rect.bottom(); y++)
		for (int x = rect.left(); x <= rect.right(); x++)
			n += QColor(image.pixel(x, y)) == colour;
	return n;
}

} // namespace

TEST(LiveToolsDialogsX11, PickerRowUnderThePointerIsGrey)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	zub_data_array_t *films = zub_data_array_create();
	for (const char *name : {"红色测试片", "蓝色测试片", "绿色测试片"}) {
		zub_data_t *film = zub_data_create();
		zub_data_set_string(film, "id", name);
		zub_data_set_string(film, "name", name);
		zub_data_set_string(film, "url", "rtmp://127.0.0.1/live/x");
		zub_data_array_push_back(films, film);
		zub_data_release(film);
	}
	CWndTaviMovie picker(films, nullptr);
	picker.move(100, 100);
	picker.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
	auto *list = picker.findChild<QListWidget *>("movie_list");
	const QRect row = list->visualItemRect(list->item(1));
	const QPoint centre = list->viewport()->mapToGlobal(row.center());
	ASSERT_EQ(x11test::run({"xdotool", "mousemove", std::to_string(centre.x()),
				std::to_string(centre.y())}),
		  0);
	ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->underMouse(); }, 5000));
	QTest::qWait(200);
	const QImage image = Shot(&picker, "movie-picker.png");
	/* The indent left of the hovered row's text is the hover grey; the other rows' are
	 * not. */
	const QPoint at = list->viewport()->mapTo(&picker, row.topLeft());
	EXPECT_GT(Count(image, QRect(at.x() + 6, at.y() + 6, 10, row.height() - 12),
			QColor(156, 156, 156)),
		  60);
	const QRect first = list->visualItemRect(list->item(0));
	const QPoint first_at = list->viewport()->mapTo(&picker, first.topLeft());
	EXPECT_EQ(Count(image, QRect(first_at.x() + 6, first_at.y() + 6, 10, first.height() - 12),
			QColor(156, 156, 156)),
		  0);
	zub_data_array_release(films);
}

TEST(LiveToolsDialogsX11, SettingsDialogWithCjkText)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	CDlgInteractiveAdministrator dialog(nullptr, nullptr);
	dialog.move(100, 100);
	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	QTest::qWait(200);
	auto *box = dialog.findChild<QCheckBox *>("welcome_cb");
	const QImage image = Shot(&dialog, "interact-settings.png");
	/* The page's face and the check box text's light ink. */
	const QRect text(box->mapTo(&dialog, QPoint(24, 0)), QSize(120, box->height()));
	EXPECT_GT(Count(image, text, QColor(0x34, 0x2d, 0x3d)), 200);
	int ink = 0;
	for (int y = text.top(); y <= text.bottom(); y++)
		for (int x = text.left(); x <= text.right(); x++)
			ink += QColor(image.pixel(x, y)).red() > 0x90;
	EXPECT_GT(ink, 40);
}

/* The brightest red channel inside rect. */
static int Brightest(const QImage &image, const QRect &rect)
{
	int most = 0;
	for (int y = rect.top(); y <= rect.bottom(); y++)
		for (int x = rect.left(); x <= rect.right(); x++)
			most = std::max(most, QColor(image.pixel(x, y)).red());
	return most;
}

TEST(LiveToolsDialogsX11, VoteCounterLockedRadiosDimAndTheColourButtonShowsTheColour)
{
	ASSERT_EQ(QGuiApplication::platformName(), "xcb");
	DlgInteractivePlugInSetting dialog(nullptr);
	dialog.move(100, 50);
	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	ASSERT_TRUE(AnswerColour(dialog, QColor(200, 40, 40)));
	QTest::mouseClick(dialog.findChild<QPushButton *>("start_btn"), Qt::LeftButton);
	QTest::qWait(200);
	const QImage image = Shot(&dialog, "vote-counter.png");

	/* The button: the colour at alpha 0.8 over the panel's #342d3d. */
	QPushButton *colour = dialog.findChild<QPushButton *>("color_btn");
	const QColor seen(image.pixel(colour->mapTo(&dialog, colour->rect().center())));
	EXPECT_NEAR(seen.red(), 0.8 * 200 + 0.2 * 0x34, 6);
	EXPECT_NEAR(seen.green(), 0.8 * 40 + 0.2 * 0x2d, 6);
	EXPECT_NEAR(seen.blue(), 0.8 * 40 + 0.2 * 0x3d, 6);

	/* Every radio's text (right of its 25 px indicator) at alpha 0.4: far darker than a
	 * label's at 0.8, the chosen ones too. */
	QLabel *label = nullptr;
	for (QLabel *l : dialog.findChildren<QLabel *>())
		if (l->text() == QString::fromUtf8("颜色选择"))
			label = l;
	ASSERT_NE(label, nullptr);
	const int labelInk = Brightest(image, QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size()));
	EXPECT_GT(labelInk, 150);
	std::vector<QRadioButton *> radios = {dialog.TypeRadio(0), dialog.TypeRadio(1)};
	for (int i = 0; i < 5; i++)
		radios.push_back(dialog.ModeRadio(i));
	for (QRadioButton *radio : radios) {
		const QRect text(radio->mapTo(&dialog, QPoint(28, 0)),
				 QSize(radio->width() - 28, radio->height()));
		const int ink = Brightest(image, text);
		EXPECT_LT(ink, 135) << radio->text().toStdString();
		EXPECT_GT(ink, 0x34 + 20) << radio->text().toStdString() << ": drawn";
	}

	/* Every radio circle is whole: nothing of it on the button's first or last row, where
	 * a cut circle leaves its sides. */
	for (QRadioButton *radio : radios) {
		const QRect at(radio->mapTo(&dialog, QPoint()), radio->size());
		const int columns = at.height() + 2;
		const std::string name = radio->text().toStdString();
		EXPECT_LT(Brightest(image, QRect(at.left(), at.top(), columns, 1)), 0x34 + 30) << name;
		EXPECT_LT(Brightest(image, QRect(at.left(), at.bottom(), columns, 1)), 0x34 + 30)
		    << name;
		EXPECT_GT(Brightest(image, QRect(at.left(), at.top() + 1, columns, at.height() - 2)),
			  0x34 + 40)
		    << name << ": the circle is drawn";
	}
}
