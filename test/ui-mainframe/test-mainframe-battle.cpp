/* The in-battle display over a real main window on the program's Xvfb: the window in its
 * battle placement publishes the opponent's half of the preview (m_pkRemoteRect), and the
 * round results that reach the display as room messages, through the live-service
 * stand-in's IM WebSocket and the IM client, put the two stamps centred in the halves of
 * that rectangle, ours on the left. */
#include "mainframe-test.h"

#include "basic-preview.h"
#include "battle-room-messages.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "pk-main-wgt.h"

#include "util/tls-ca.h"

#include <QLabel>

using namespace mainframetest;

namespace
{

constexpr const char *kOwnRoom = "8002";

/* Where a stamp of size sits centred in half, in whole pixels. */
QPoint CentredIn(const QRect &half, const QSize &size)
{
	return QPoint(half.x() + (half.width() - size.width()) / 2,
		      half.y() + (half.height() - size.height()) / 2);
}

} // namespace

class MainFrameBattle : public MainFrameTest
{
};

TEST_F(MainFrameBattle, RoundStampsSitCentredInTheHalvesOfTheRemoteRectangle)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(service.start());
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	window->setGeometry(20, 20, 1200, 860);
	window->show();
	ASSERT_TRUE(WaitFor([&] { return window->m_preview->isVisible(); }));

	QRect published;
	QObject listener;
	QObject::connect(window, &CMainFrame::signal_PreviewPkResized, &listener,
			 [&published](QRect rect) { published = rect; });
	window->m_previewMode = 1;
	window->OnPreviewResized();
	const QRect remote = window->m_pkRemoteRect;
	ASSERT_EQ(published, remote);
	ASSERT_GT(remote.width(), 100);

	/* The display lies over the preview, as the window places it for a battle. */
	PKMainWgt display(window);
	display.setGeometry(QRect(window->m_preview->mapToGlobal(QPoint()),
				  window->m_preview->size()));
	display.show();

	battletest::RoomMessages room;
	ASSERT_TRUE(room.SignIn(service, "7001", kOwnRoom, "battle-token"));
	ASSERT_TRUE(room.Send("9001", battletest::RoomMessages::LinkSuccess("9002", kOwnRoom, "Bea")));
	ASSERT_TRUE(WaitFor([&] { return display.Phase() == 1; }, 15000));

	auto *own = display.findChild<QLabel *>("own_result_stamp");
	auto *oppo = display.findChild<QLabel *>("opponent_result_stamp");
	ASSERT_TRUE(own && oppo);
	const QRect ours(remote.x() - remote.width(), remote.y(), remote.width(), remote.height());
	for (int ret : {1, 2, 3}) {
		SCOPED_TRACE(ret);
		ASSERT_TRUE(room.Send("1", battletest::RoomMessages::Round(1, 1, 300, ret)));
		ASSERT_TRUE(WaitFor([&] { return display.Phase() == 2; }, 15000));
		ASSERT_TRUE(room.Send("1", battletest::RoomMessages::Round(1, 2, 30, ret, ret)));
		ASSERT_TRUE(WaitFor([&] { return display.Phase() == 3 && own->isVisible(); }, 15000));
		ASSERT_FALSE(own->pixmap(Qt::ReturnByValue).isNull());
		EXPECT_EQ(own->pos(), CentredIn(ours, own->size()));
		EXPECT_EQ(oppo->pos(), CentredIn(remote, oppo->size()));
		EXPECT_TRUE(ours.contains(own->geometry()));
		EXPECT_TRUE(remote.contains(oppo->geometry()));
	}
	window->m_previewMode = 0;
}
