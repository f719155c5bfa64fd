/* The room's messages in CMainFrame through a recording room-panels seam: the pump's order
 * and passes, what is dropped, the thanks and welcome rules with the echo, a deleted
 * floating chat and its end with the window, failed and cleaned sends, and the pump's end
 * when the window closes in the middle of a burst. */
#include "mainframe-test.h"
#include "room-panels-recorder.h"

#include "chat-room-manager.h"
#include "toast.h"

#include <QLabel>
#include <QPointer>

#include <thread>

using namespace mainframetest;

namespace
{

// An ordinary chat line. The default sender "v1" differs from the "host-1" set in the fixture, so
// it counts as a viewer; a test passes "host-1" to speak as the host.
Chat::IMMessage Line(const QString &text, const QString &taviid = "v1",
		     const QString &nick = "Ann")
{
	Chat::IMMessage message;
	message.taviid = taviid;
	message.nick = nick;
	message.type = "Message";
	message.style = "NORMAL_MSG";
	message.text = text;
	return message;
}

// Calls the window's slots directly, without a service or an IM client. The seam is installed
// before Build, so the recorder sees the window's panel calls from the start.
class MainFrameRoom : public MainFrameTest
{
      protected:
	void SetUp() override
	{
		MainFrameTest::SetUp();
		RoomPanelsSeamSlot::Install(&panels);
		chatRoomManager::get_instance().SetTaviid("host-1");
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_NE(window->m_chatWgt, nullptr);
		ASSERT_NE(window->m_floatChat, nullptr);
	}
	void TearDown() override
	{
		// A test that fails with the gate shut leaves the pump held in the recorder. It is opened
		// first so that the window's end does not wait for a pump that cannot finish.
		panels.Open();
		MainFrameTest::TearDown();
		RoomPanelsSeamSlot::Install(nullptr);
	}

	/* Sets the audience-interaction switches. */
	void Prompt(bool welcome, bool follow, bool gift, int giftValue)
	{
		zub_data_t *settings = zub_data_create();
		zub_data_t *audience = zub_data_create();
		zub_data_set_bool(audience, "welcomeClicked", welcome);
		zub_data_set_bool(audience, "followClicked", follow);
		zub_data_t *gifts = zub_data_create();
		zub_data_set_bool(gifts, "giftClicked", gift);
		zub_data_set_int(gifts, "giftValue", giftValue);
		zub_data_set_obj(settings, "audience", audience);
		zub_data_set_obj(settings, "gift", gifts);
		zub_data_release(audience);
		zub_data_release(gifts);
		// Replaces the window's settings: the old object is released and the new one is left to
		// the window with the reference created here. The two parts were released above because
		// the settings object holds them after being set.
		zub_data_release(window->m_roomPromptSettings);
		window->m_roomPromptSettings = settings;
	}

	bool Delivered(const QString &text) { return DeliveredToChat(window, panels, text); }

	/* Everything queued on the work pool so far has been sent: a probe sent after it
	 * arrives. */
	QStringList SentAfterBarrier()
	{
		window->on_send_chat_message(false, "probe");
		EXPECT_TRUE(WaitFor([&] { return panels.Sent().contains("probe"); }));
		QStringList sent = panels.Sent();
		sent.removeAll("probe");
		return sent;
	}

	RoomPanelsRecorder panels;
};

} // namespace

TEST_F(MainFrameRoom, ThePumpKeepsTheOrderTakesAGiftWithTheFirstMessageAndDropsEmptyLines)
{
	// The pump stops at the line "gate", so everything added before Open piles up in the queue.
	// Without this the pump could take m1 before the gift was added, and the order below would
	// depend on timing.
	panels.Close("gate");
	window->on_add_chat_news(Line("gate"));
	ASSERT_TRUE(WaitFor([&] { return panels.GateReached(); }));
	window->on_add_chat_news(Line("m1"));
	window->on_add_chat_news(Line("m2"));
	window->on_gift_news("v2", "Bob", "rose", "", 3, "12:00", "/tmp/rose.png");
	window->on_add_chat_news(Line(""));
	window->on_add_chat_news(Line("<nohtml>"));
	window->on_add_chat_news(Line("m3"));
	panels.Open();
	ASSERT_TRUE(Delivered("m3"));

	// The gift was added after m2 but appears after m1, as it is taken along with the first
	// message of the pass. The empty line is dropped altogether, while the nohtml line reaches the
	// panel but adds no chat row.
	EXPECT_EQ(panels.PanelOrder(),
		  QStringList({"gate", "m1", "gift:rose", "m2", "<nohtml>", "m3"}));
	EXPECT_EQ(panels.chatRows, QStringList({"gate", "m1", "m2", "m3"}));
	// The floating chat may be filled later than the panel, so its four rows are waited for before
	// the lists are compared.
	EXPECT_TRUE(WaitFor([&] { return panels.floatRows.size() == 4; }));
	EXPECT_EQ(panels.floatRows, panels.chatRows);
	for (const RoomPanelsRecorder::Render &render : panels.Renders()) {
		// Target 1 is the panel, laid out at width 240 with font size 10; the floating chat uses
		// 320 and 18.
		EXPECT_EQ(render.width, render.target == 1 ? 240 : 320) << render.text.toStdString();
		EXPECT_EQ(render.fontSize, render.target == 1 ? 10 : 18);
	}
	ASSERT_EQ(panels.panelGifts.size(), 1u);
	const UsersInfosWgtChild::GiftData &gift = panels.panelGifts[0];
	EXPECT_EQ(gift.nick.toStdString(), "Bob");
	EXPECT_EQ(gift.giftName.toStdString(), "玫瑰");
	// The price of one rose, not of the three bought, which would be 30.
	EXPECT_EQ(gift.unitPrice, 10);
	EXPECT_EQ(gift.buy_count, 3);
	EXPECT_EQ(gift.timeText.toStdString(), "12:00");
	EXPECT_EQ(gift.giftFilePath.toStdString(), "/tmp/rose.png");
	EXPECT_EQ(gift.itemSize, QSize(200, 30));
	EXPECT_EQ(panels.floatGifts.size(), 1u);
}

TEST_F(MainFrameRoom, ThanksAndWelcomesFollowTheSwitchesAndTheEchoTriggersNothing)
{
	// A welcome needs the leading space in the text, and a follow by the host's own id is not
	// thanked. The gift value is an inclusive limit: a rose is priced 10, so a limit of 10 gives
	// thanks and 11 gives none.
	const struct {
		const char *name;
		bool welcome, follow, giftThanks;
		int giftValue;
		Chat::IMMessage line; /* text empty: a gift of product instead */
		const char *product;
		QStringList sent;
	} cases[] = {
	    {"welcome on", true, false, false, 0, Line(" 来了"), "", {"欢迎【Ann】进入直播间。"}},
	    {"welcome again", true, false, false, 0, Line(" 又来捧场了"), "",
	     {"欢迎【Ann】进入直播间。"}},
	    {"welcome off", false, true, true, 0, Line(" 来了"), "", {}},
	    {"no leading space", true, false, false, 0, Line("来了"), "", {}},
	    {"follow", false, true, false, 0, Line("关注了主播", "v9", "Bob"), "",
	     {"感谢【Bob】的关注。"}},
	    {"own follow", true, true, true, 0, Line("关注了主播", "host-1", "Me"), "", {}},
	    {"gift at the value", false, false, true, 10, Line(""), "rose",
	     {"感谢【Cat】赠送的【玫瑰】"}},
	    {"gift below the value", false, false, true, 11, Line(""), "rose", {}},
	    {"gift thanks off", false, false, false, 0, Line(""), "car", {}},
	    {"unknown gift", false, false, true, 0, Line(""), "nothing", {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Starts each case with an empty recorder, which the wait for exactly one floating gift
		// and the list of sent texts rely on.
		panels.Clear();
		Prompt(c.welcome, c.follow, c.giftThanks, c.giftValue);
		if (!c.line.text.isEmpty()) {
			window->on_add_chat_news(c.line);
		} else {
			window->on_gift_news("v3", "Cat", c.product, "", 1, "10:00", "");
			ASSERT_TRUE(WaitFor([&] {
				// The condition triggers the update itself on each try, so the floating chat takes
				// up the gift as soon as it is there.
				window->on_chat_update();
				return panels.floatGifts.size() == 1;
			}));
		}
		window->on_add_chat_news(Line("mark"));
		ASSERT_TRUE(Delivered("mark"));
		/* A thanks is echoed as the host's own line, which is delivered again and
		 * must not be thanked or welcomed in turn. */
		for (const QString &text : c.sent)
			ASSERT_TRUE(Delivered(text));
		// Queued behind the echo, so its arrival shows that the echo has been through the pump. A
		// reply to the echo would then appear as an extra entry in the list compared below.
		window->on_add_chat_news(Line("mark2"));
		ASSERT_TRUE(Delivered("mark2"));
		EXPECT_EQ(SentAfterBarrier(), c.sent);
	}

	panels.Clear();
	window->on_gift_news("v3", "Cat", "nothing", "", 2, "10:00", "");
	ASSERT_TRUE(WaitFor([&] { return panels.panelGifts.size() == 1; }));
	EXPECT_TRUE(panels.panelGifts[0].giftName.isEmpty());
	EXPECT_EQ(panels.panelGifts[0].unitPrice, 0) << "an unknown product is listed at price 0";
}

TEST_F(MainFrameRoom, TheFloatingChatGoesWithTheWindowHoweverItEnds)
{
	/* A top-level window of its own: deleting the main window without the close button
	 * (a system close, the end of a run) must not leave it behind. */
	const QPointer<QWidget> floating = window->m_floatChat;
	ASSERT_FALSE(floating.isNull());
	// Without a parent, Qt does not delete it along with the main window, so the window has to do
	// that itself. The QPointer turns null when that has happened.
	EXPECT_EQ(floating->parent(), nullptr);
	Destroy();
	EXPECT_TRUE(floating.isNull());
}

TEST_F(MainFrameRoom, WithTheFloatingChatDeletedGiftsAreListedButNotThanked)
{
	// Thanks are on with limit 0, so the missing floating chat is the one reason left for sending
	// none.
	Prompt(false, false, true, 0);
	delete window->m_floatChat.data();
	window->on_gift_news("v3", "Cat", "car", "", 1, "10:00", "");
	ASSERT_TRUE(WaitFor([&] { return panels.panelGifts.size() == 1; }));
	window->on_add_chat_news(Line("after"));
	ASSERT_TRUE(Delivered("after"));
	// The gift is still listed in the panel, but no thanks goes out for it.
	EXPECT_TRUE(SentAfterBarrier().isEmpty());
	for (const RoomPanelsRecorder::Render &render : panels.Renders())
		EXPECT_EQ(render.target, 1) << "nothing rendered for a deleted window";
}

TEST_F(MainFrameRoom, AFailedSendToastsAndEchoesNothingASuccessfulOneIsEchoedAndCleans)
{
	QWidget anchor;
	anchor.resize(400, 300);
	anchor.show();
	Toast::get_instance().UpdateParent(&anchor);
	// The dialog may not exist before the first toast, which counts as not shown. The label must
	// match exactly, so the short failure text is not found in the longer one with a reason.
	auto toastSays = [](const QString &text) {
		ToastDlg *toast = Toast::get_instance().Dialog();
		if (!toast)
			return false;
		for (QLabel *label : toast->findChildren<QLabel *>())
			if (label->text() == text)
				return true;
		return false;
	};
	// An empty error gives the bare message; otherwise the reason follows after a colon.
	const struct {
		const char *error;
		const char *toast;
	} failures[] = {{"", "发送消息失败"}, {"禁言中", "发送消息失败:禁言中"}};
	for (const auto &f : failures) {
		panels.Fail(f.error);
		window->on_send_chat_message(true, "lost");
		EXPECT_TRUE(WaitFor([&] { return toastSays(QString::fromUtf8(f.toast)); }))
		    << f.toast;
	}
	panels.Succeed();
	// Added after both failed sends, so an echo of "lost" queued earlier would be among the rows
	// by the time it arrives.
	window->on_add_chat_news(Line("mark"));
	ASSERT_TRUE(Delivered("mark"));
	EXPECT_FALSE(panels.chatRows.contains("lost"));
	EXPECT_EQ(panels.chatCleans, 0);

	chatRoomManager::get_instance().SetNickName("Host");
	window->on_send_chat_message(true, "hello <b>");
	ASSERT_TRUE(Delivered("hello <b>"));
	// Panel and floating chat are each cleaned once, for the successful send alone.
	EXPECT_TRUE(WaitFor([&] { return panels.chatCleans == 1 && panels.floatCleans == 1; }));
	// The anchor is a local widget, so the toast has to let go of it before it is destroyed at the
	// end of the test.
	Toast::get_instance().UpdateParent(nullptr);
}

TEST_F(MainFrameRoom, ThePumpEndsWhenTheWindowClosesInTheMiddleOfABurst)
{
	ASSERT_EQ(Init(), "");
	std::atomic<bool> stop{false};
	// The thread works on its own copy of the pointer, so it does not read the fixture's member
	// while the test's thread may change it.
	CMainFrame *target = window;
	std::thread burst([&] {
		for (int i = 0; i < 200000 && !stop; i++)
			target->on_add_chat_news(Line(QString("b%1").arg(i)));
	});
	// Proves that the pump is running and the burst has begun before the window is closed.
	ASSERT_TRUE(Delivered("b5"));
	window->show();
	ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
	window->close();
	// Set after the close, so messages keep arriving while the window closes. The join comes
	// before TearDown destroys the window that the thread is still calling.
	stop = true;
	burst.join();
	/* Destroy (TearDown) checks that the pump's and the work pool's threads ended. */
}

TEST_F(MainFrameRoom, TheBacklogLineIsWrittenAtMostOnceASecond)
{
	panels.Close("gate");
	window->on_add_chat_news(Line("gate"));
	ASSERT_TRUE(WaitFor([&] { return panels.GateReached(); }));
	// With the pump held at the gate, q0 to q10099 all stay queued: 10100 messages.
	for (int i = 0; i < 10100; i++)
		window->on_add_chat_news(Line(QString("q%1").arg(i)));
	panels.Open();
	ASSERT_TRUE(WaitFor([&] { return panels.PanelOrder().contains("q200"); }));
	// The first line is written after q0 has been taken, with 10100 - 1 = 10099 messages left.
	EXPECT_EQ(log.count(LOG_ERROR, "im msg count: 10099"), 1);
	int backlogLines = 0;
	for (const auto &line : log.lines())
		backlogLines += line.second.rfind("im msg count: ", 0) == 0;
	// Two are allowed because the run up to q200 may last beyond one second, after which another
	// line is due.
	EXPECT_LE(backlogLines, 2) << "one line per taken message would be some hundred";
}
