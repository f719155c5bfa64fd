/* CMainFrame with the room panels as the program installs them (the docked chat, the
 * floating chat, both audience panels, the user card and the left tool bar), signed in to
 * the live-service stand-in: lines injected through its IM WebSocket reach both chats in
 * order, each at its own size; lines of 20,000 emoji codes and of 900 KB of text shown cut
 * with the window answering as for an ordinary line; a sent line comes back as the echo and a
 * refusal toasts the service's words as text; the chat switch and the sign-in it asks for when
 * signed out; a viewer double-clicked in either audience list opens the card once, and "@TA" fills
 * the visible chat; the online count and the sign-out's clearing; a gift sent in the room playing
 * its banner over the preview, the service's banner switch being on (kept as
 * gift-banner-over-preview.png among the test artifacts). */
#include "mainframe-signed-in-test.h"
#include "battle-room-messages.h"

#include "chat-wgt.h"
#include "floating-chat-panels.h"
#include "gift-tray-item.h"
#include "gift-tray-manager.h"
#include "gift-wgt.h"
#include "im-settings.h"
#include "live-endpoints.h"
#include "qt-tls.h"
#include "room-panels.h"
#include "suspension-interactive-dlg.h"
#include "tavi-media-link-adaptor.h"
#include "toast.h"
#include "user-card-dlg.h"
#include "users-infos-engine.h"
#include "users-infos-wgt.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QStandardItemModel>

#include <algorithm>

using namespace mainframetest;

namespace
{

const char *const kRoom = "R-1";
const char *const kViewerNick = "<i>Ann</i>";

/* The texts of a chat's rows, oldest first. */
QStringList Rows(const QStandardItemModel *model)
{
	QStringList texts;
	for (int row = 0; row < model->rowCount(); row++)
		texts << model->item(row)->data(Qt::UserRole + 1).value<Chat::IMMessage>().text;
	return texts;
}

Chat::IMMessage RowItem(const QStandardItemModel *model, int row)
{
	return model->item(row)->data(Qt::UserRole + 1).value<Chat::IMMessage>();
}

std::string ChatUnit(const std::string &text)
{
	return "{\"type\":\"Message\",\"Msg.Message.data\":{\"text\":\"" + text +
	       "\",\"style\":\"NORMAL_MSG\"}}";
}

std::string Png()
{
	QImage image(16, 16, QImage::Format_ARGB32);
	image.fill(Qt::red);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	image.save(&buffer, "PNG");
	return bytes.toStdString();
}

bool ToastSaysPlain(const QString &text)
{
	ToastDlg *toast = Toast::get_instance().Dialog();
	if (!toast)
		return false;
	for (QLabel *label : toast->findChildren<QLabel *>())
		if (label->text() == text && label->textFormat() == Qt::PlainText)
			return true;
	return false;
}

class MainFrameRoomPanels : public SignedInTest
{
      protected:
	void SetUp() override
	{
		SignedInTest::SetUp();
		InstallRoomPanels();
		InstallFloatingChat();
		/* The contribution notices would wait for their button. */
		UsersInfosWgt::SetNoticePresenter([](QWidget *, const QString &) {});
	}
	void TearDown() override
	{
		SignedInTest::TearDown();
		UsersInfos::Engine::get_instance().SetCurrentPage(2);
		UsersInfosWgt::SetNoticePresenter(nullptr);
		RoomPanelsSeamSlot::Install(nullptr);
		SetImSettings(ImSettings());
		LoginModule::SetLoginDialogRunner(nullptr);
		qApp->setProperty("suspension-interactive-dlg-show", QVariant());
	}

	/* Signed in with the window loaded and shown, its IM client in the room, the image
	 * host by its address (its certificate carries it; Qt's downloads of the card's
	 * pictures take no host-name overrides). */
	void BuildSignedIn()
	{
		ASSERT_TRUE(SignIn(service, [this](LiveServiceRunner &s) {
			StandInAccount account;
			account.taviid = "123456";
			account.access_token = "AT-1";
			account.session_id = "S-1";
			account.room_id = kRoom;
			account.token = "TK-1";
			account.name = "主播";
			LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
			endpoints.image_base = ImageBase();
			SetLiveEndpoints(endpoints);
			return s.add_account(account) && InstallLiveCaBundle();
		}));
		PointImClientAt(service.port(), service.ca_path());
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		window->resize(1280, 800);
		window->show();
		ASSERT_TRUE(room.Attach(service, kRoom));
		chat = qobject_cast<Chat::ChatWgt *>(window->m_chatWgt);
		floating = qobject_cast<SuspensionInteractiveDlg *>(window->m_floatChat.data());
		audience = qobject_cast<UsersInfosWgt *>(window->m_usersInfos);
		ASSERT_NE(chat, nullptr);
		ASSERT_NE(floating, nullptr);
		ASSERT_NE(audience, nullptr);
	}

	std::string ImageBase() const
	{
		return "https://127.0.0.1:" + std::to_string(service.port());
	}

	/* Delivers the window's rendered lines until text is in both chats; false after
	 * 15 s. */
	bool DeliveredToBoth(const QString &text)
	{
		return WaitFor(
		    [&] {
			    window->on_chat_update();
			    return Rows(chat->Model()).contains(text) &&
				   Rows(floating->Model()).contains(text);
		    },
		    15000);
	}

	std::vector<StandInRequest> RequestsOf(const std::string &path)
	{
		std::vector<StandInRequest> found;
		for (const StandInRequest &r : service.journal())
			if (r.target.substr(0, r.target.find('?')) == path)
				found.push_back(r);
		return found;
	}

	/* The journal's methods and targets, for a failure's message. */
	std::string Journal()
	{
		std::string all;
		for (const StandInRequest &r : service.journal())
			all += r.method + " " + r.target + " " + std::to_string(r.status) + "\n";
		return all;
	}

	/* The next count replies of path (-1: every one). */
	void Script(const char *method, const std::string &path, const std::string &body,
		    int count = 1)
	{
		StandInScript script;
		script.method = method;
		script.path = path;
		script.body = body;
		script.count = count;
		ASSERT_TRUE(service.script(script));
	}

	/* The stand-in's card of taviid, its head picture on the image host (apart from the
	 * lists' avatars, which the engine fetches on its own). */
	void ScriptCard(const QString &taviid)
	{
		const std::string id = taviid.toStdString();
		Script("POST", "/zub/user/cardV2",
		       R"({"ec":0,"em":"","data":{"taviid":")" + id + R"(","nick":")" + kViewerNick +
			   R"(","photo":")" + ImageBase() + "/card-head/" + id +
			   R"(.jpg","sex":"F","age":22,"city":"","distance":"","fansCount":0,)"
			   R"("followed":0,"is_silence":0,"vip":{"year":0,"valid":0,"active_level":0},)"
			   R"("svip":{"year":0,"valid":0,"active_level":0},"levels":[]}})");
		Script("GET", "/card-head/" + id + ".jpg", Png(), -1);
	}

	/* A left double-click on the first row of view. */
	static void DoubleClickFirstRow(QListView *view)
	{
		const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
		/* As the window system delivers one: press, release, double-click, release. */
		for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
					  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
			const Qt::MouseButtons held =
			    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
			QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
					  held, Qt::NoModifier);
			QApplication::sendEvent(view->viewport(), &event);
		}
	}

	static QString FirstViewer(QListView *view)
	{
		return view->model()->index(0, 0).data(Qt::UserRole + 1).value<OnlinesV2::Data>().taviid;
	}

	LiveServiceRunner service{ConfigRoot().parent_path().string()};
	battletest::RoomMessages room;
	Chat::ChatWgt *chat = nullptr;
	SuspensionInteractiveDlg *floating = nullptr;
	UsersInfosWgt *audience = nullptr;
};

} // namespace

TEST_F(MainFrameRoomPanels, InjectedLinesReachBothChatsInOrderEachAtItsOwnSize)
{
	BuildSignedIn();
	floating->findChild<QRadioButton *>("radioButton_very_big")->click();
	/* The window reads the floating chat's size on every delivery tick. */
	window->on_chat_update();
	for (const char *text : {"one", "two <b>&", "three"})
		ASSERT_TRUE(room.Send("v1", ChatUnit(text)));
	ASSERT_TRUE(DeliveredToBoth("three"));

	const QStringList order = {"one", "two <b>&", "three"};
	EXPECT_EQ(Rows(chat->Model()), order);
	EXPECT_EQ(Rows(floating->Model()), order);
	for (int row = 0; row < 3; row++) {
		const Chat::IMMessage docked = RowItem(chat->Model(), row);
		const Chat::IMMessage floated = RowItem(floating->Model(), row);
		EXPECT_NE(docked.html.indexOf("font-size:10pt"), -1) << docked.html.toStdString();
		EXPECT_EQ(docked.html.indexOf("font-size:20pt"), -1);
		EXPECT_NE(floated.html.indexOf("font-size:20pt"), -1) << floated.html.toStdString();
		EXPECT_EQ(docked.item_size.width(), 240);
		EXPECT_EQ(floated.item_size.width(), floating->ChatViewWidth());
	}
	EXPECT_NE(RowItem(chat->Model(), 1).html.indexOf("two &lt;b&gt;&amp;"), -1)
	    << "a viewer's markup is shown as text";
	EXPECT_EQ(chat->ListView()->currentIndex().row(), 2) << "the visible chat scrolled";
}

TEST_F(MainFrameRoomPanels, HugeLinesFromTheRoomAreShownCutWithTheWindowAnswering)
{
	BuildSignedIn();
	/* The longest the window went without answering while it delivered lines until text
	 * was in both chats and painted; -1 when it never was. */
	auto longestStall = [&](const QString &text) -> qint64 {
		QElapsedTimer gap;
		gap.start();
		qint64 longest = 0;
		const bool delivered = WaitFor(
		    [&] {
			    longest = std::max(longest, gap.restart());
			    window->on_chat_update();
			    return Rows(chat->Model()).contains(text) &&
				   Rows(floating->Model()).contains(text);
		    },
		    30000);
		chat->ListView()->viewport()->repaint();
		longest = std::max(longest, gap.elapsed());
		return delivered ? longest : -1;
	};
	ASSERT_TRUE(room.Send("v1", ChatUnit("ordinary")));
	const qint64 usual = longestStall("ordinary");
	ASSERT_GE(usual, 0) << Journal();

	std::string emoji;
	for (int i = 0; i < 20000; ++i)
		emoji += "[/汗]";
	const std::string unbroken(900 * 1024, 'W');
	std::string nick;
	while (nick.size() < 900 * 1024)
		nick += "Wй你ق";
	for (const std::string &text : {emoji, unbroken})
		ASSERT_TRUE(room.Send("v1", ChatUnit(text)));
	ASSERT_TRUE(room.Send("v2", ChatUnit("from the long nick"), nick));
	ASSERT_TRUE(room.Send("v1", ChatUnit("after them")));
	const qint64 stall = longestStall("after them");
	ASSERT_GE(stall, 0) << Journal();
	/* A freeze of seconds fails; a machine slow for every line alike does not. */
	EXPECT_LE(stall, 3000 + 20 * usual) << "usual " << usual << " ms";

	const QStringList rows = Rows(chat->Model());
	for (const std::string &text : {emoji, unbroken}) {
		const int row = rows.indexOf(QString::fromStdString(text));
		ASSERT_GE(row, 0) << "the row keeps the whole text";
		EXPECT_LT(RowItem(chat->Model(), row).html.size(), 20000);
	}
	const int row = rows.indexOf("from the long nick");
	ASSERT_GE(row, 0);
	EXPECT_TRUE(RowItem(chat->Model(), row).nick.toStdString() == nick)
	    << "the row keeps the whole nick";
	EXPECT_LT(RowItem(chat->Model(), row).html.size(), 20000);
}

TEST_F(MainFrameRoomPanels, ASentLineIsEchoedAndARefusalToastsTheServicesWordsAsText)
{
	BuildSignedIn();
	const QString typed = QString::fromUtf8("hi <b> & #+中");
	Script("GET", "/zub/user/sendMsg", R"({"ec":0,"em":""})");
	chat->InputLine()->setText(typed);
	floating->InputLine()->setText(QString::fromUtf8("也在打字"));
	chat->findChild<QPushButton *>("input_send_btn")->click();

	ASSERT_TRUE(DeliveredToBoth(typed));
	const std::vector<StandInRequest> sent = RequestsOf("/zub/user/sendMsg");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].query, (std::vector<std::pair<std::string, std::string>>{
				     {"roomid", kRoom}, {"sessionid", "S-1"}, {"text", typed.toStdString()}}));
	const Chat::IMMessage echo = RowItem(chat->Model(), chat->Model()->rowCount() - 1);
	EXPECT_EQ(echo.taviid.toStdString(), "123456");
	EXPECT_EQ(echo.nick, QString::fromUtf8("主播"));
	EXPECT_EQ(echo.roomid.toStdString(), kRoom);
	EXPECT_EQ(echo.style.toStdString(), "NORMAL_MSG");
	EXPECT_NE(echo.html.indexOf("hi &lt;b&gt; &amp; #+中"), -1) << echo.html.toStdString();
	EXPECT_TRUE(WaitFor([&] {
		return chat->InputLine()->text().isEmpty() && floating->InputLine()->text().isEmpty();
	})) << "an accepted line empties both inputs";

	/* Refused from the floating chat: the service's words as text, nothing echoed, the
	 * input kept. */
	window->on_interactive_chat_clicked();
	ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
	Script("GET", "/zub/user/sendMsg", R"({"ec":403,"em":"<b>禁言</b> & 中"})");
	floating->InputLine()->setText("again");
	floating->findChild<QPushButton *>("input_send_btn")->click();
	EXPECT_TRUE(WaitFor(
	    [&] { return ToastSaysPlain(QString::fromUtf8("发送消息失败:<b>禁言</b> & 中")); }));
	ASSERT_TRUE(room.Send("v1", ChatUnit("after the refusal")));
	ASSERT_TRUE(DeliveredToBoth("after the refusal"));
	EXPECT_FALSE(Rows(chat->Model()).contains("again"));
	EXPECT_FALSE(Rows(floating->Model()).contains("again"));
	EXPECT_EQ(floating->InputLine()->text(), "again");
	EXPECT_EQ(RequestsOf("/zub/user/sendMsg").size(), 2u);
}

TEST_F(MainFrameRoomPanels, TheChatSwitchFollowsBothButtonsAndSignedOutOnlyAsksForTheSignIn)
{
	BuildSignedIn();
	ASSERT_TRUE(room.Send("v1", ChatUnit("waiting")));
	ASSERT_TRUE(DeliveredToBoth("waiting"));
	EXPECT_FALSE(floating->ListView()->currentIndex().isValid())
	    << "the hidden floating chat is not scrolled";

	QPushButton *floatButton = chat->findChild<QPushButton *>("suspension_interactive_btn");
	floatButton->click();
	EXPECT_TRUE(window->m_rightColumn->isHidden());
	ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
	EXPECT_TRUE(qApp->property("suspension-interactive-dlg-show").toBool());
	EXPECT_EQ(floating->ListView()->currentIndex().row(), 0) << "shown at its last row";
	ASSERT_NE(floating->LockButton(), nullptr);
	EXPECT_TRUE(floating->LockButton()->isVisible());

	floating->findChild<QPushButton *>("hide_btn")->click();
	EXPECT_TRUE(floating->isHidden());
	EXPECT_FALSE(window->m_rightColumn->isHidden());
	EXPECT_FALSE(qApp->property("suspension-interactive-dlg-show").toBool());
	EXPECT_FALSE(floating->LockButton()->isVisible());

	window->on_interactive_chat_clicked();
	EXPECT_TRUE(window->m_rightColumn->isHidden());
	EXPECT_TRUE(floating->isVisible());
	window->on_interactive_chat_clicked();
	EXPECT_FALSE(window->m_rightColumn->isHidden());
	EXPECT_TRUE(floating->isHidden());

	/* Signed out, both ways only start the left tool bar's sign-in (closed here). */
	int dialogs = 0;
	LoginModule::SetLoginDialogRunner([&](const std::string &, const std::string &, QWidget *) {
		dialogs++;
		return LoginDialogResult();
	});
	chatRoomManager::get_instance().SetLoginStatus(false);
	floatButton->click();
	EXPECT_EQ(dialogs, 1);
	window->on_interactive_chat_clicked();
	EXPECT_EQ(dialogs, 2);
	EXPECT_FALSE(window->m_rightColumn->isHidden());
	EXPECT_TRUE(floating->isHidden());
}

TEST_F(MainFrameRoomPanels, TheChatFillsItsColumnAndTheFloatingChatOpensBesideTheWindow)
{
	BuildSignedIn();
	window->move(0, 0);
	ASSERT_TRUE(WaitFor([&] { return chat->isVisible() && chat->height() > 0; }));
	QApplication::processEvents();
	/* The chat runs to the column's foot, its input row last. */
	QWidget *column = window->m_rightColumn;
	const int foot = column->mapTo(window, QPoint(0, column->height())).y();
	EXPECT_EQ(chat->mapTo(window, QPoint(0, chat->height())).y(), foot);
	QWidget *input = chat->findChild<QWidget *>("input_wgt");
	ASSERT_NE(input, nullptr);
	EXPECT_EQ(input->mapTo(window, QPoint(0, input->height())).y(), foot);

	/* Opened: on the window's screen, below its title bar, not at the screen's corner. */
	chat->findChild<QPushButton *>("suspension_interactive_btn")->click();
	ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
	const QRect area = window->screen()->availableGeometry();
	const QRect placed = floating->geometry();
	EXPECT_TRUE(area.contains(placed) || placed.height() > area.height())
	    << placed.x() << "," << placed.y();
	EXPECT_NE(placed.topLeft(), QPoint(0, 0));
	EXPECT_EQ(placed.top(), std::min(window->y() + 45, area.bottom() + 1 - placed.height()));
	const bool beside = placed.left() > window->frameGeometry().right() ||
			    placed.right() < window->frameGeometry().left();
	const bool room = area.width() - window->frameGeometry().width() >= placed.width() + 8;
	EXPECT_EQ(beside, room) << "beside the window when the screen has room, else over it";

	/* The host's own place is kept from one opening to the next. */
	floating->findChild<QPushButton *>("hide_btn")->click();
	floating->move(placed.topLeft() + QPoint(-20, 10));
	window->on_interactive_chat_clicked();
	ASSERT_TRUE(floating->isVisible());
	EXPECT_EQ(floating->pos(), placed.topLeft() + QPoint(-20, 10));
}

TEST_F(MainFrameRoomPanels, ADoubleClickedViewerOpensTheCardOnceAndAtTAFillsTheVisibleChat)
{
	BuildSignedIn();
	ASSERT_TRUE(service.set_audience(3, 0, 0, ImageBase()));
	audience->findChild<QPushButton *>("online_btn")->click();
	ASSERT_TRUE(WaitFor([&] { return audience->OnlineView()->model()->rowCount() == 3; }, 20000));
	const QString viewer = FirstViewer(audience->OnlineView());
	ASSERT_FALSE(viewer.isEmpty());

	/* From the docked audience panel: the card of the service, modal. */
	ScriptCard(viewer);
	DoubleClickFirstRow(audience->OnlineView());
	UserCardDlg *card = nullptr;
	ASSERT_TRUE(WaitFor([&] {
		card = UserCardDlgIns::get_instance().Dialog();
		return card && card->isVisible();
	})) << Journal();
	EXPECT_EQ(card->findChild<QLabel *>("lb_nick_name")->text(), QString::fromUtf8(kViewerNick));
	EXPECT_TRUE(card->isModal());
	QPushButton *head = card->findChild<QPushButton *>("btn_tou_xiang");
	ASSERT_TRUE(WaitFor([&] { return !head->icon().isNull(); }));
	EXPECT_EQ(RequestsOf("/zub/user/cardV2").size(), 1u);
	EXPECT_EQ(RequestsOf("/card-head/" + viewer.toStdString() + ".jpg").size(), 1u)
	    << "one result fills the card once";

	floating->InputLine()->setText("kept");
	card->findChild<QPushButton *>("btn_at_ta")->click();
	EXPECT_EQ(chat->InputLine()->text(), QString::fromUtf8("@<i>Ann</i> "));
	EXPECT_EQ(floating->InputLine()->text(), "kept");
	EXPECT_TRUE(card->isHidden());

	/* From the floating chat's audience panel, which shows the page the engine polls:
	 * the card is not modal and "@TA" goes to the floating chat. */
	chat->InputLine()->setText("docked");
	window->on_interactive_chat_clicked();
	ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
	floating->findChild<QPushButton *>("show_hide_online_list_btn")->click();
	UsersInfosWgt *floatAudience = floating->Audience();
	ASSERT_TRUE(WaitFor([&] {
		return floatAudience->isVisible() &&
		       floatAudience->OnlineView()->model()->rowCount() == 3;
	}, 20000));
	ScriptCard(FirstViewer(floatAudience->OnlineView()));
	DoubleClickFirstRow(floatAudience->OnlineView());
	ASSERT_TRUE(WaitFor([&] { return card->isVisible(); }));
	EXPECT_FALSE(card->isModal());
	card->findChild<QPushButton *>("btn_at_ta")->click();
	EXPECT_EQ(floating->InputLine()->text(), QString::fromUtf8("@<i>Ann</i> "));
	EXPECT_EQ(chat->InputLine()->text(), "docked");
}

TEST_F(MainFrameRoomPanels, TheOnlineCountAndASignOutThatEmptiesChatsListsAndGifts)
{
	BuildSignedIn();
	ASSERT_TRUE(room.Send("v1", ChatUnit("before")));
	ASSERT_TRUE(DeliveredToBoth("before"));
	UsersInfosWgt *floatAudience = floating->Audience();
	auto giftRows = [](UsersInfosWgt *panel) {
		return panel->findChild<UsersInfosWgtChild::GiftWgt *>()
		    ->findChild<QListView *>("list_view")
		    ->model()
		    ->rowCount();
	};
	window->on_gift_news("v2", "Bob", "rose", "", 3, "12:00", "");
	ASSERT_TRUE(WaitFor([&] {
		window->on_chat_update();
		return giftRows(audience) == 1 && giftRows(floatAudience) == 1;
	}));
	OnlinesV2::Data online;
	online.taviid = "v1";
	online.nickname = "Ann";
	ContributionV2::Data rank;
	rank.taviid = "v1";
	rank.nickname = "Ann";
	rank.score_str = "9";
	rank.score_unit = "星光";
	for (UsersInfosWgt *panel : {audience, floatAudience}) {
		panel->UpdateOnlines({online});
		panel->UpdateContribution({rank});
	}
	window->on_thumbs_update("12");
	QPushButton *star = floating->findChild<QPushButton *>("star_num_show_btn");
	EXPECT_EQ(star->text(), QString::fromUtf8("星光: 12"));

	/* The online count: the entries of the array the sender keeps. */
	QPushButton *onlines = floating->findChild<QPushButton *>("online_fans_num_show_btn");
	zub_data_array_t *array = zub_data_array_create();
	for (int i = 0; i < 3; i++) {
		zub_data_t *entry = zub_data_create();
		zub_data_array_push_back(array, entry);
		zub_data_release(entry);
	}
	window->on_onlines_update(3, QVariant::fromValue(array));
	EXPECT_EQ(onlines->text(), "3");
	ASSERT_TRUE(QMetaObject::invokeMethod(window, "on_onlines_update", Qt::DirectConnection,
					      Q_ARG(int, 0), Q_ARG(QVariant, QVariant("3 viewers"))));
	EXPECT_EQ(onlines->text(), "3") << "anything but an array changes nothing";
	zub_data_array_release(array);

	chat->InputLine()->setText("typed");
	floating->InputLine()->setText("typed");
	window->on_user_logout();
	for (QStandardItemModel *model : {chat->Model(), floating->Model()})
		EXPECT_EQ(model->rowCount(), 0);
	EXPECT_TRUE(chat->InputLine()->text().isEmpty());
	EXPECT_TRUE(floating->InputLine()->text().isEmpty());
	EXPECT_EQ(star->text(), QString::fromUtf8("星光: 0"));
	for (UsersInfosWgt *panel : {audience, floatAudience}) {
		EXPECT_EQ(panel->OnlineView()->model()->rowCount(), 0);
		EXPECT_EQ(panel->ContributionView()->model()->rowCount(), 0);
	}
	EXPECT_EQ(giftRows(audience), 0);
	EXPECT_EQ(giftRows(floatAudience), 0);
}

/* 50 banners a second for three seconds, each with a head picture of its own that the image
 * host answers in 0.2 s: the window's close leaves the room's backlog behind instead of
 * waiting for it (it outlived the quit by minutes). */
TEST_F(MainFrameRoomPanels, ABannerFloodLeavesNothingForTheCloseToWaitFor)
{
	BuildSignedIn();
	const int units = 150;
	for (int i = 0; i < units; ++i) {
		char id[16];
		snprintf(id, sizeof(id), "fl%04d", i);
		StandInScript head;
		head.path = "/album/fl/" + std::string(id + 2, 2) + "/" + id + "_S.jpg";
		head.body = Png();
		head.delay_ms = 200;
		ASSERT_TRUE(service.script(head));
	}
	Script("GET", "/live/FL/OO/FLOOD1_S.png", Png(), -1);
	TaviMediaLinkAdaptor &adaptor = TaviMediaLinkAdaptor::get_instance();
	ASSERT_TRUE(WaitFor([&] { return adaptor.GiftTrayEnabled(); }, 15000)) << Journal();
	for (int i = 0; i < units; ++i) {
		char unit[160];
		snprintf(
		    unit, sizeof(unit),
		    R"({"type":"GiftV3","GiftV3.giftV3":{"productId":"FLOOD1","avatar":"fl%04d",)"
		    R"("buyTime":1,"weight":10}})",
		    i);
		ASSERT_TRUE(room.Send("fan" + std::to_string(i), unit));
		WaitFor([] { return false; }, 20);
	}
	/* Every unit has reached the adaptor, which has a backlog to drop. */
	ASSERT_TRUE(WaitFor([&] { return adaptor.PendingTasks() > 1; }, 5000));
	Destroy();
	EXPECT_LE(adaptor.PendingTasks(), 1u);
	EXPECT_TRUE(WaitFor([&] { return adaptor.PendingTasks() == 0; }, 5000))
	    << adaptor.PendingTasks() << " tasks left after the close";
}

TEST_F(MainFrameRoomPanels, AGiftSentInTheRoomPlaysItsBannerOverThePreviewWithinFiveSeconds)
{
	BuildSignedIn();
	/* The sender's head picture and the gift's picture on the image host. */
	Script("GET", "/album/fa/n0/fan01_S.jpg", Png(), -1);
	Script("GET", "/live/BA/NN/BANNER01_S.png", Png(), -1);
	/* The sign-in's media configuration carries the service's banner switch (on). */
	ASSERT_TRUE(WaitFor([] { return TaviMediaLinkAdaptor::get_instance().GiftTrayEnabled(); },
			    15000))
	    << Journal();
	auto *banners = qobject_cast<GiftTrayManager *>(
	    RoomPanelsSeamSlot::Get().GiftBannerWindow(window->m_giftTrayManager));
	ASSERT_NE(banners, nullptr);
	EXPECT_FALSE(banners->isVisible()) << "no banner before a gift";

	ASSERT_TRUE(room.Send("fan01", R"({"type":"GiftV3","GiftV3.giftV3":{"productId":"BANNER01",)"
				       R"("avatar":"fan01","buyTime":1,"text":"送出礼物","trayEffect":3,)"
				       R"("weight":10}})"));
	QElapsedTimer sent;
	sent.start();
	GiftTrayItem *row = banners->Row(1);
	ASSERT_TRUE(WaitFor([&] { return row->ShownTray() && row->isVisible() && banners->isVisible(); },
			    5000))
	    << "no banner within 5 s\n"
	    << Journal();
	EXPECT_LE(sent.elapsed(), 5000);
	EXPECT_EQ(row->ShownTray()->productId, "BANNER01");
	/* The window with the banner over its preview, as the screen shows it. */
	WaitFor([] { return false; }, 1200);
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	QImage shot = window->grab().toImage();
	QPainter(&shot).drawPixmap(banners->mapTo(window, QPoint()), banners->grab());
	EXPECT_TRUE(shot.save(TAVI_ARTIFACT_DIR "/gift-banner-over-preview.png"));
	EXPECT_EQ(row->ShownTray()->taviid, "fan01");
}
