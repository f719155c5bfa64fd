/* The co-host seats on a real X server against the live-service stand-in: a taken card
 * showing its guest's head image from the image host over the panel's rounded black, the
 * applicants popup's light body, both read back from screenshots kept as artifacts; and
 * the co-host window with the live tools as the program installs them, whose first
 * member of the RTC stand-in lands on card 1 with that card's native window. */
#include "co-host-fixture.h"

#include "link-panel.h"
#include "link-preview.h"
#include "link-seat-table.h"
#include "link-user.h"
#include "live-tools.h"
#include "normal-link-wnd.h"
#include "process-events-until.h"
#include "qt-test-images.h"
#include "rtc-test-control.h"
#include "widget-test.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>

namespace
{

/* The window's pixels, kept under name in the artifact folder. */
QImage Shot(QWidget *window, const char *name)
{
	const QImage image = WindowPixels(window->winId());
	EXPECT_FALSE(image.isNull());
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(image.save(QString(TAVI_ARTIFACT_DIR "/") + name));
	return image;
}

std::string Entry(const std::string &id, int position = 0)
{
	return "{" +
	       (position ? "\"positionIndex\":" + std::to_string(position) + "," : std::string()) +
	       "\"agora_taviid\":\"" + id + "\",\"avatar\":\"av" + id + "\",\"nickname\":\"n" + id +
	       "\"}";
}

class LinkSeatsX11 : public CoHostTest
{
      protected:
	void SetUp() override
	{
		ASSERT_FALSE(widgettest::xvfb_display().empty());
		CoHostTest::SetUp();
		setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	}
	QTemporaryDir root;
};

} // namespace

TEST_F(LinkSeatsX11, TakenCardShowsTheImageHostHeadImageOverThePanelsBlack)
{
	script("/album/av/40/av4001_S.jpg", EncodedImage(Qt::red, 40, "JPG"));
	script("/m/zubpage/waitList",
	       "{\"ec\":0,\"em\":\"\",\"data\":{\"linked_list\":[" + Entry("4001", 1) +
		   "],\"wait_list\":[]}}");
	QWidget top;
	top.setGeometry(40, 40, 243, 355);
	top.setStyleSheet("background-color:rgb(255,255,255);");
	CWndLink panel(&top);
	panel.InitLayout(20);
	panel.setGeometry(0, 0, 243, 355);
	top.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

	panel.RequestWaitList();
	CWndLinkPreview *card = panel.Cards()[0];
	QLabel *area = card->VideoArea();
	ASSERT_TRUE(process_events_until(
	    [area] { return area->pixmap() && !area->pixmap()->isNull(); }, 15000));
	EXPECT_EQ(card->UserId(), 4001u);
	EXPECT_TRUE(card->NumberLabel()->isHidden() && card->CaptionLabel()->isHidden());
	QTest::qWait(200);

	const QImage shot = Shot(&top, "link-panel-taken-card.png");
	ASSERT_EQ(shot.size(), QSize(243, 355));
	const QColor head(shot.pixel(area->mapTo(&top, area->rect().center())));
	EXPECT_TRUE(head.red() > 200 && head.green() < 60 && head.blue() < 60)
	    << "the image host's head image fills the taken card: " << head.name().toStdString();
	/* Black at alpha 102 over white beside the cards, 255 * (1 - 0.4); the corner is
	 * rounded off. */
	EXPECT_NEAR(qRed(shot.pixel(3, 340)), 153, 3);
	EXPECT_GT(qRed(shot.pixel(0, 0)), 200);
}

TEST_F(LinkSeatsX11, ApplicantsPopupAtItsSizeOverItsLightBody)
{
	SetLinkUserDownloadHook(nullptr);
	script("/m/zubpage/waitList", "{\"ec\":0,\"em\":\"\",\"data\":{\"linked_list\":[" +
					  Entry("4001", 1) + "],\"wait_list\":[" + Entry("5001") +
					  "]}}");
	CWndLinkUser popup(nullptr);
	popup.move(100, 100);
	popup.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
	ASSERT_TRUE(process_events_until([&] { return popup.List()->count() == 2; }, 10000));
	QTest::qWait(200);

	const QImage shot = Shot(&popup, "link-applicants-popup.png");
	ASSERT_EQ(shot.size(), QSize(243, 308));
	/* (242, 242, 242) at alpha 248 as the server holds a translucent window without a
	 * compositor: over black, 242 * 248 / 255. */
	for (QPoint p : {QPoint(120, 290), QPoint(30, 300), QPoint(230, 250)}) {
		const QRgb c = shot.pixel(p);
		EXPECT_NEAR(qRed(c), 235, 2) << p.x() << "," << p.y();
		EXPECT_EQ(qRed(c), qGreen(c));
		EXPECT_EQ(qGreen(c), qBlue(c));
	}
	/* The first row is white, unlike the body around it. */
	QWidget *row = popup.List()->itemWidget(popup.List()->item(0));
	const QRgb inRow = shot.pixel(row->mapTo(&popup, QPoint(row->width() / 2, 20)));
	EXPECT_GT(qRed(inRow), 245);
}

TEST_F(LinkSeatsX11, CoHostWindowPutsTheRtcMemberOnCardOne)
{
	ASSERT_EQ(LinkSeatTable::Init(), 0);
	LinkSeatTable::Clear();
	script("/m/zubpage/connSuccess", "{\"ec\":0,\"data\":{}}");
	script("/m/zubpage/close", "{\"ec\":0,\"data\":{}}");
	unsetenv("TAVI_RTC_FAIL");
	InstallLiveTools();

	QWidget top;
	top.setGeometry(30, 30, 300, 420);
	QVBoxLayout box(&top);
	{
		NormalLinkWnd link(&top, &box);
		CWndLink *panel = top.findChild<CWndLink *>();
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->LinkMode(), 21);
		top.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

		PusherParams params;
		params.accountId = "acc-7";
		params.encrypId = "1001";
		params.roomid = "9001";
		params.channelName = "g01-link";
		params.dynamicKey = "k";
		params.videoEnabled = true;
		params.encodeParam.EncodeWidth = 640;
		params.encodeParam.EncodeHeight = 360;
		params.transcodeParam.EncodeWidth = 640;
		params.transcodeParam.EncodeHeight = 360;
		ASSERT_EQ(link.StartPush_Agora(params), 0);
		agora::rtc::IRtcEngine *engine = link.m_pAgoraPusher->Engine();

		rtc_test::add_remote_user("g01-link", 2001);
		ASSERT_TRUE(process_events_until(
		    [&] { return panel->Cards()[0]->UserId() == 2001u; }, 10000));
		EXPECT_EQ(panel->Cards()[1]->UserId(), 0u);
		const std::vector<std::string> calls = rtc_test::engine_calls(engine);
		EXPECT_NE(std::find(calls.begin(), calls.end(), "setupRemoteVideo 2001 2 view"),
			  calls.end());

		/* The window handed to the engine is card 1's video area, viewable in the
		 * top-level window's tree. */
		const WId card = panel->Cards()[0]->VideoArea()->effectiveWinId();
		ASSERT_NE(card, 0u);
		const peer::Result info = peer::run({"xwininfo", "-display", widgettest::xvfb_display(),
						     "-id", std::to_string(card)});
		ASSERT_TRUE(info.ok()) << info.output;
		EXPECT_NE(info.output.find("Map State: IsViewable"), std::string::npos) << info.output;

		link.StopPush_Agora();
	}
	LiveToolsSeamSlot::Install(nullptr);
	EXPECT_TRUE(rtc_test::wait_no_engines());
}
