/* The whole start-live dialog on the program's own Xvfb against the HTTPS stand-in: the
 * prepare request at construction, the start-show request with the encoded title on
 * confirmation, the saved keys, and a screenshot with the CJK font and the named widgets
 * where the form places them, the radio circles whole.  The picture is kept as
 * start-live-dialog.png among the test artifacts. */
#include "start-live-fixture.h"

#include "start-live-dlg.h"
#include "widget-test.h"
#include "x11-test-server.h"

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace
{

struct Placed {
	const char *name;
	QRect geometry;
};

/* Pixels of row y, from x0 for width pixels, that stand out from the panel's face. */
int InkInRow(const x11test::xwd_image &shot, int y, int x0, int width, uint32_t face)
{
	int ink = 0;
	for (int x = x0; x < x0 + width; x++) {
		const uint32_t p = shot.pixels[y * shot.width + x];
		int most = 0;
		for (int shift : {0, 8, 16})
			most = std::max(most, std::abs(int(p >> shift & 0xFF) - int(face >> shift & 0xFF)));
		ink += most > 40;
	}
	return ink;
}

} // namespace

class StartLiveX11 : public StartLiveTest
{
};

TEST_F(StartLiveX11, WholeDialogAgainstTheStandIn)
{
	config_set_string(config(), "General", "TagType", "游戏");
	config_set_int(config(), "General", "EnableLink", 1);
	script_prepare(prepare_reply(true, true, true, true, true, "今晚聊天"));
	script_start_show();
	ASSERT_TRUE(service().clear_journal());
	StartLiveDlg dialog(nullptr);
	ASSERT_EQ(service().journal().size(), 1u);
	EXPECT_EQ(target_of("/zub/live/prepare"), "/zub/live/prepare?sessionid=sess-1&roomid=9001");

	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	QTest::qWait(200);
	EXPECT_EQ(dialog.size(), QSize(420, 385));
	QWidget *main = dialog.findChild<QWidget *>("main_wgt");
	ASSERT_NE(main, nullptr);
	const Placed placed[] = {
	    {"kai_bo_biao_ti_lb", {20, 20, 70, 30}},  {"title_le", {100, 20, 270, 30}},
	    {"xuan_ze_pin_dao_lb", {20, 60, 70, 30}}, {"channel_cb", {100, 60, 270, 30}},
	    {"label_3", {20, 100, 70, 30}},           {"video_normal_rb", {100, 107, 120, 20}},
	    {"video_mutil_rb", {240, 107, 120, 20}},  {"radio_normal_rb", {100, 140, 120, 20}},
	    {"radio_mutil_rb", {240, 140, 120, 20}},  {"label_4", {20, 170, 70, 30}},
	    {"kai_qi_tuan_bo_cb", {100, 177, 131, 20}}, {"label_5", {20, 210, 70, 30}},
	    {"kai_qi_lian_xian_cb", {100, 217, 131, 20}}, {"label_6", {20, 250, 70, 30}},
	    {"kai_bo_hou_tong_zhi_fen_si_cb", {100, 257, 110, 20}},
	    {"fanstip_lb", {215, 257, 180, 20}},      {"start_live_btn", {140, 290, 120, 36}},
	};
	for (const Placed &p : placed) {
		QWidget *w = dialog.findChild<QWidget *>(p.name);
		ASSERT_NE(w, nullptr) << p.name;
		const QRect at(w->mapTo(main, QPoint()), w->size());
		EXPECT_LE(std::abs(at.x() - p.geometry.x()), 2) << p.name;
		EXPECT_LE(std::abs(at.y() - p.geometry.y()), 2) << p.name;
		EXPECT_LE(std::abs(at.width() - p.geometry.width()), 2) << p.name;
		EXPECT_LE(std::abs(at.height() - p.geometry.height()), 2) << p.name;
	}
	QLabel *caption = dialog.findChild<QLabel *>("kai_bo_biao_ti_lb");
	EXPECT_EQ(QFontInfo(caption->font()).family(), "Noto Sans CJK SC");

	const std::string xwd = ::testing::TempDir() + "start-live-" + std::to_string(getpid()) +
				".xwd";
	ASSERT_TRUE(x11test::screenshot_window(widgettest::xvfb_display(), dialog.winId(), xwd));
	x11test::xwd_image shot;
	ASSERT_TRUE(shot.load(xwd));
	unlink(xwd.c_str());
	QImage picture((int)shot.width, (int)shot.height, QImage::Format_RGB32);
	for (uint32_t y = 0; y < shot.height; y++)
		for (uint32_t x = 0; x < shot.width; x++)
			picture.setPixel((int)x, (int)y, 0xff000000u | shot.pixels[y * shot.width + x]);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(picture.save(QString(TAVI_ARTIFACT_DIR "/start-live-dialog.png")));
	/* Each radio circle is whole: drawn inside its button, nothing of it on the button's
	 * first or last row, where a cut circle leaves its sides. */
	for (const char *name :
	     {"video_normal_rb", "video_mutil_rb", "radio_normal_rb", "radio_mutil_rb"}) {
		QWidget *radio = dialog.findChild<QWidget *>(name);
		const QRect at(radio->mapTo(&dialog, QPoint()), radio->size());
		const int columns = at.height() + 2;
		EXPECT_EQ(InkInRow(shot, at.top(), at.left(), columns, 0x342d3d), 0) << name;
		EXPECT_EQ(InkInRow(shot, at.bottom(), at.left(), columns, 0x342d3d), 0) << name;
		int inside = 0;
		for (int y = at.top() + 1; y < at.bottom(); y++)
			inside += InkInRow(shot, y, at.left(), columns, 0x342d3d);
		EXPECT_GT(inside, 20) << name << ": the circle is drawn";
	}
	/* The panel's face and the captions' white ink. */
	const QPoint caption_at = caption->mapTo(&dialog, QPoint());
	int face = 0, ink = 0;
	for (int y = caption_at.y(); y < caption_at.y() + caption->height(); y++) {
		for (int x = caption_at.x(); x < caption_at.x() + caption->width(); x++) {
			const uint32_t p = shot.pixels[y * shot.width + x];
			if (p == 0x342d3d)
				face++;
			else if ((p >> 16 & 0xFF) > 0x90)
				ink++;
		}
	}
	EXPECT_GT(face, ink);
	EXPECT_GT(ink, 40);

	dialog.findChild<QLineEdit *>("title_le")->setText(QString::fromUtf8("今晚 聊天&歌"));
	dialog.findChild<QPushButton *>("start_live_btn")->click();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	EXPECT_EQ(target_of("/zub/live/updateStartShowInfo"),
		  "/zub/live/updateStartShowInfo?sessionid=sess-1&roomid=9001&title=%E4%BB%8A%E6%99%9A"
		  "+%E8%81%8A%E5%A4%A9%26%E6%AD%8C&isfollowershare=1&channelids=12");
	EXPECT_STREQ(config_get_string(config(), "General", "RoomTitle"), "今晚 聊天&歌");
	EXPECT_STREQ(config_get_string(config(), "General", "TagType"), "游戏");
	EXPECT_EQ(config_get_int(config(), "General", "LinkMode"), 21);
}
