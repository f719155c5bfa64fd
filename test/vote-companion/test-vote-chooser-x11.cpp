/* The gift chooser on the program's own Xvfb for vote modes 2 to 6: the window holds the
 * frame of that mode inside its 40 px margins, the columns of the mode show, and a
 * screenshot of each is kept in tests/artifacts/vote-companion/. */
#include "companion-fixture.h"
#include "peer-process.h"
#include "products-selector.h"
#include "widget-test.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace taviplug;

TEST(VoteChooserScreen, FramePerModeWithScreenshots)
{
	QuietServer quiet;
	const QString folder = QDir::temp().filePath(QString("vote-chooser-%1").arg(getpid()));
	QDir().mkpath(folder);
	const std::pair<const char *, QColor> gifts[] = {
	    {"red", Qt::red}, {"green", Qt::green}, {"blue", Qt::blue}};
	QDir().mkpath("artifacts/vote-companion");
	const std::pair<int, int> widths[] = {{2, 383}, {3, 551}, {4, 722}, {5, 893}, {6, 1064}};
	for (const auto &[mode, width] : widths) {
		auto v = MakeVote(quiet.Url(), 1, mode);
		int price = 1;
		for (const auto &[id, colour] : gifts) {
			QImage picture(150, 100, QImage::Format_RGB32);
			picture.fill(colour);
			picture.save(folder + "/" + id + ".png");
			v->AddProduct(id, QString::fromUtf8("礼物") + id, "", folder.toStdString(),
				      price++);
		}
		v->Teams()[1].product_id = "blue";
		productsSelector chooser(v.get());
		chooser.show();
		QTest::qWait(400);
		const std::string id = std::to_string(chooser.winId());
		const peer::Result info =
		    peer::run({"xwininfo", "-display", widgettest::xvfb_display(), "-id", id});
		EXPECT_NE(info.output.find("Width: " + std::to_string(width + 80) + "\n"),
			  std::string::npos)
		    << mode << info.output;
		EXPECT_NE(info.output.find("Height: 573\n"), std::string::npos) << info.output;
		EXPECT_EQ(chooser.GiftList(1)->currentText(),
			  QString::fromUtf8("礼物blue\r(3Tavi币)"));
		const QImage image =
		    QGuiApplication::primaryScreen()->grabWindow(chooser.winId()).toImage();
		EXPECT_TRUE(image.save(QString("artifacts/vote-companion/chooser-mode%1.png").arg(mode)));
		/* Team 1's picture (blue) in its column: frame at 40, margin 26, column 163. */
		const QColor middle = image.pixelColor(40 + 26 + 81, 40 + 39 + 20 + 4 + 50);
		EXPECT_GT(middle.blue(), 200) << mode;
		EXPECT_LT(middle.red(), 60) << mode;
	}
	QDir(folder).removeRecursively();
}
