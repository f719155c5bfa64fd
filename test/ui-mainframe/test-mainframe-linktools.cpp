/* The live tools in CMainFrame as the program installs them, against the live-service
 * stand-in with the window's own IM client in the room: a PK invitation sent to the room
 * puts the dot on the PK item and shows its notice; link units make the window fetch the
 * wait list, whose users fill the audience co-hosting dialog opened from the co-hosting
 * item, and the rows' buttons send the agree and order-out reports; a refused switch
 * report while live puts the dialog's switch back once; the link panel and the applicants
 * popup come from the window's handlers and fill from the wait list; the PK item of a show
 * pushed to nginx-rtmp opens the arena with the stand-in's configuration and a failed
 * configuration is told.  Without the live tools the same handlers show nothing and say
 * once what they wait for. */
#include "mainframe-ingest-test.h"
#include "mainframe-signed-in-test.h"

#include "battle-room-messages.h"
#include "im-settings.h"
#include "lianmai-audience.h"
#include "link-panel.h"
#include "link-preview.h"
#include "link-user.h"
#include "live-tool-group.h"
#include "live-show-replies.h"
#include "live-tool-item.h"
#include "live-tools.h"
#include "message-box-module.h"
#include "pk-link-btn.h"
#include "seams/beauty-seam.h"
#include "toast.h"
#include "web-api-common.h"
#include "zub-app.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace mainframetest;

namespace
{

const char *const kRoom = "R-1";

/* A wait-list answer: linked and waiting users as JSON array items, the admission mode. */
std::string WaitList(const std::string &linked, const std::string &waiting, int onlineType)
{
	return "{\"ec\":0,\"em\":\"\",\"data\":{\"linked_list\":[" + linked +
	       "],\"link_model_config\":{\"online_type\":" + std::to_string(onlineType) +
	       "},\"wait_list\":[" + waiting + "]}}";
}

std::string User(const std::string &taviid, const std::string &agoraId, const std::string &nick,
		 const std::string &avatar, int position = 0)
{
	return "{\"taviid\":\"" + taviid + "\",\"agora_taviid\":\"" + agoraId +
	       "\",\"nickname\":\"" + nick + "\",\"avatar\":\"" + avatar + "\"" +
	       (position ? ",\"positionIndex\":" + std::to_string(position) : std::string()) + "}";
}

/* Any unit whose type names a link: the room's signal that the link lists changed. */
const char *const kLinkUnit = "{\"type\":\"VideoLink\"}";

std::vector<StandInRequest> Requests(const LiveServiceRunner &service, const std::string &path)
{
	std::vector<StandInRequest> found;
	for (const StandInRequest &r : service.journal())
		if (r.target.compare(0, path.size() + 1, path + "?") == 0)
			found.push_back(r);
	return found;
}

std::string Query(const StandInRequest &r, const std::string &name)
{
	for (const auto &field : r.query)
		if (field.first == name)
			return field.second;
	return "<none>";
}

/* A real click on the row of the tool of that kind. */
void ClickTool(CWndLiveToolGroup *group, int kind)
{
	QListWidget *list = group->List();
	for (int row = 0; row < list->count(); row++)
		if (list->itemWidget(list->item(row)) == group->Item(kind)) {
			const QRect rect = list->visualItemRect(list->item(row));
			QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
					  rect.center());
		}
}

MessageBoxModule::ContentLabel *ToastLabel()
{
	ToastDlg *dialog = Toast::get_instance().Dialog();
	return dialog ? dialog->findChild<MessageBoxModule::ContentLabel *>() : nullptr;
}

class MainFrameLinkTools : public SignedInTest
{
      protected:
	void TearDown() override
	{
		if (window)
			window->m_bStreaming = false;
		SetLiveGlobalConfigSource(nullptr);
		SignedInTest::TearDown();
		LiveToolsSeamSlot::Install(nullptr);
		BeautySeamSlot::Install(nullptr);
		SetImSettings(ImSettings());
	}

	/* The live tools installed, the host signed in (prepare scripts the stand-in), the
	 * window loaded and shown, its IM client counted in the room. */
	void BuildInRoom(LiveServiceRunner &service,
			 const std::function<bool(LiveServiceRunner &)> &prepare = nullptr)
	{
		InstallLiveTools();
		imToken = "TK-1";
		ASSERT_TRUE(SignIn(service, prepare));
		PointImClientAt(service.port(), service.ca_path());
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		window->setGeometry(20, 20, 1200, 860);
		window->show();
		group = qobject_cast<CWndLiveToolGroup *>(window->m_liveToolGroup);
		ASSERT_NE(group, nullptr);
		ASSERT_TRUE(WaitFor([this] { return group->isVisible(); }));
		ASSERT_TRUE(room.Attach(service, kRoom));
	}

	/* Scripts the next wait-list answers. */
	static bool AnswerWaitList(LiveServiceRunner &service, const std::string &body)
	{
		StandInScript list;
		list.path = "/m/zubpage/waitList";
		list.body = body;
		return service.script(list);
	}

	/* A head picture on the image host under avatar id. */
	static bool PutAvatar(LiveServiceRunner &service, const std::string &avatar)
	{
		QImage picture(30, 30, QImage::Format_RGB32);
		picture.fill(QColor(200, 40, 90));
		QByteArray bytes;
		QBuffer buffer(&bytes);
		buffer.open(QIODevice::WriteOnly);
		picture.save(&buffer, "JPG");
		return service.put_file("album/" + avatar.substr(0, 2) + "/" + avatar.substr(2, 2) +
					    "/" + avatar + "_S.jpg",
					bytes.toStdString());
	}

	CWndLiveToolGroup *group = nullptr;
	battletest::RoomMessages room;
};

} // namespace

TEST_F(MainFrameLinkTools, APkInvitationInTheRoomShowsTheDotAndItsNoticeAndAClickClearsTheDot)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	BuildInRoom(service);
	CWndLiveToolItem *pk = group->Item(kToolPk);
	ASSERT_NE(pk, nullptr);
	ASSERT_TRUE(pk->Dot()->isHidden());

	ASSERT_TRUE(room.Send("9001", "{\"type\":\"StarPkArenaLink_Apply\","
				      "\"Link.StarPkArenaLink_Apply.data\":{\"applyCount\":1,"
				      "\"otherNickname\":\"<b>Bea</b>\",\"pkType\":1}}"));
	ASSERT_TRUE(WaitFor([pk] { return !pk->Dot()->isHidden(); }, 15000));
	MessageBoxModule::ContentLabel *label = ToastLabel();
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text_, QString::fromUtf8("<b>Bea</b>向你发起PK邀请！"));
	EXPECT_EQ(label->textFormat(), Qt::PlainText) << "another host's nickname shows literally";
	EXPECT_EQ(Toast::get_instance().Dialog()->property("toast_msec").toInt(), 2000);

	/* The click reaches the window, which is not live. */
	ClickTool(group, kToolPk);
	EXPECT_TRUE(pk->Dot()->isHidden());
	EXPECT_EQ(ToastLabel()->text_, QString::fromUtf8("未开播无法进行PK！"));
}

TEST_F(MainFrameLinkTools, ThePkItemOfALiveShowOpensTheArenaAndAFailedConfigurationIsTold)
{
	NginxRtmp nginx(ConfigRoot().parent_path().string());
	ASSERT_TRUE(nginx.start());
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	BuildInRoom(service, [&nginx](LiveServiceRunner &s) {
		/* The host with the pusher's numeric user id, in the room's IM. */
		StandInAccount host = ShowAccount();
		host.token = "TK-1";
		return s.add_account(host) && s.set_ingest_port(nginx.port());
	});
	/* The show's reports answered: a refused one would raise a prompt that takes the
	 * focus from the arena, which hides when another window activates. */
	ASSERT_TRUE(ScriptShowReplies(service));
	SetLiveGlobalConfigSource(
	    []() -> config_t * { return App() ? App()->GlobalConfig() : nullptr; });
	config_set_int(Global(), "General", "LinkMode", 1);
	config_set_int(Global(), "General", "GroupNode", 0);
	config_set_int(Global(), "General", "EnableLink", 1);
	window->StartFromCommandLine();
	ASSERT_FALSE(WaitPublished(nginx).empty());
	ASSERT_TRUE(window->m_bStreaming.load());

	/* The host clicks the item where it shows. */
	CWndLiveToolItem *pk = group->Item(kToolPk);
	ASSERT_TRUE(pk->isVisible());
	const auto clickPk = [&] {
		QTest::mouseClick(group->List()->viewport(), Qt::LeftButton, Qt::NoModifier,
				  pk->mapTo(group->List()->viewport(), pk->rect().center()));
	};
	clickPk();
	ASSERT_NE(window->m_pkArenaDlg, nullptr);
	ASSERT_TRUE(WaitFor([&] { return window->m_pkArenaDlg->isVisible(); }, 15000))
	    << "the stand-in's configuration opens the arena";
	ASSERT_EQ(Requests(service, "/zub/arena/config").size(), 1u);
	const StandInRequest config = Requests(service, "/zub/arena/config")[0];
	EXPECT_EQ(config.method, "POST");
	EXPECT_EQ(Query(config, "sessionid"), "S-1");
	EXPECT_NE(config.body.find(std::string("roomid=") + kRoom), std::string::npos)
	    << config.body;
	auto *star = window->m_pkArenaDlg->findChild<PKOD_LinkDlg_Btn *>("btn_pk_star");
	auto *link = window->m_pkArenaDlg->findChild<PKOD_LinkDlg_Btn *>("btn_pk_LianPingDuiKang");
	ASSERT_TRUE(star && link);
	EXPECT_EQ(star->Title(), QString::fromUtf8("星光PK"));
	EXPECT_EQ(link->Title(), QString::fromUtf8("连屏PK"));
	EXPECT_TRUE(star->isChecked());
	EXPECT_FALSE(log.has(300, "popUpPrompt")) << "the show went up without a prompt";
	window->m_pkArenaDlg->hide();

	/* A configuration that fails without the service's text is told all the same. */
	StandInScript failure;
	failure.method = "POST";
	failure.path = "/zub/arena/config";
	failure.status = 502;
	failure.body = "<html>bad gateway</html>";
	failure.count = 1;
	ASSERT_TRUE(service.script(failure));
	clickPk();
	const QString told = QString::fromUtf8("获取PK信息失败，请检查网络后重试");
	ASSERT_TRUE(WaitFor(
	    [&told] {
		    MessageBoxModule::ContentLabel *label = ToastLabel();
		    return label && label->text_ == told;
	    },
	    15000));
	EXPECT_FALSE(window->m_pkArenaDlg->isVisible());
	EXPECT_EQ(Requests(service, "/zub/arena/config").size(), 2u);
	EXPECT_FALSE(log.has(300, "popUpPrompt"));

	window->StopLive();
	ASSERT_TRUE(
	    WaitFor([&] { return !Requests(service, "/zub/live/streamDown").empty(); }, 15000));
	EXPECT_TRUE(nginx.wait_sessions_ended(1, 15000));
}

TEST_F(MainFrameLinkTools, EachToolItemReachesItsEntryOnce)
{
	/* The beauty panel as a plain widget. */
	static struct : BeautySeam {
		QWidget *CreateBeautySetWgt(QWidget *parent) override
		{
			return new QWidget(parent);
		}
	} beauty;
	BeautySeamSlot::Install(&beauty);
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	BuildInRoom(service);

	/* The right column gives way to the floating chat and comes back: a second
	 * connection would undo each click. */
	ASSERT_FALSE(window->m_rightColumn->isHidden());
	ClickTool(group, kToolChat);
	EXPECT_TRUE(window->m_rightColumn->isHidden());
	EXPECT_TRUE(group->Item(kToolChat)->IsActive());
	ClickTool(group, kToolChat);
	EXPECT_FALSE(window->m_rightColumn->isHidden());

	ClickTool(group, kToolBeauty);
	ASSERT_FALSE(window->m_beautySetWgt.isNull());
	EXPECT_TRUE(window->m_beautySetWgt->isVisible());

	/* Room control runs the interaction settings modally. */
	QStringList modals;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&modals] {
		auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
		if (!dialog || !dialog->isVisible())
			return;
		modals << dialog->metaObject()->className();
		dialog->reject();
	});
	poll.start(20);
	ClickTool(group, kToolAdministrator);
	poll.stop();
	EXPECT_EQ(modals, QStringList({"CDlgInteractiveAdministrator"}));

	/* The counter opens the vote control where the live tools build it. */
	ClickTool(group, kToolAir);
	bool opened = false;
	for (QWidget *child : window->findChildren<QWidget *>())
		opened |= child->isVisible() && QByteArray(child->metaObject()->className()) ==
						    "DlgInteractivePlugInSetting";
	EXPECT_TRUE(opened || log.has(LOG_INFO, "CMainFrame: DlgInteractivePlugInSetting waits for "
						"the live tools and games"));
}

TEST_F(MainFrameLinkTools, LinkUnitsFillTheDialogAndItsButtonsSendTheAgreeAndOrderOutReports)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	BuildInRoom(service, [](LiveServiceRunner &s) {
		return PutAvatar(s, "ava1") &&
		       AnswerWaitList(s, WaitList(User("u1", "1001", "<b>Ann</b>", "ava1", 1),
						  User("u2", "1002", "Bob", "avb2") + "," +
						      User("u3", "1003", "Cat", "avc3"),
						  2));
	});
	window->m_startLiveInfo.EnableLink = true;
	window->m_startLiveInfo.LinkMode = 11;
	/* As going live with co-hosting does. */
	LiveToolsSeamSlot::Get().ShowLinkItem(window->m_liveToolGroup,
					      QString::fromUtf8("观众连麦"),
					      ":/UI/images/res/tool-item.c1f23448.svg");
	auto *dialog = qobject_cast<lianmai::CDlgLianmaiAudience *>(window->m_audienceLinkDlg);
	ASSERT_NE(dialog, nullptr);
	EXPECT_TRUE(dialog->Switch()->isChecked());
	EXPECT_FALSE(dialog->isVisible());
	ASSERT_TRUE(WaitFor([this] {
		QListWidget *list = group->List();
		for (int row = 0; row < list->count(); row++)
			if (list->itemWidget(list->item(row)) == group->Item(kToolLink))
				return !list->visualItemRect(list->item(row)).isEmpty();
		return false;
	}));
	ClickTool(group, kToolLink);
	EXPECT_TRUE(WaitFor([dialog] { return dialog->isVisible(); }));

	ASSERT_TRUE(room.Send("u9", kLinkUnit));
	ASSERT_TRUE(WaitFor([dialog] { return dialog->List()->count() == 3; }, 15000));
	EXPECT_EQ(Query(Requests(service, "/m/zubpage/waitList").at(0), "roomid"), kRoom);
	const struct {
		const char *taviid, *name, *button;
		bool picture;
	} rows[] = {{"u1", "<b>Ann</b>", "断开", true},
		    {"u2", "Bob", "接受", false},
		    {"u3", "Cat", "接受", false}};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.taviid);
		lianmai::CLinkerItem *item = dialog->Row(row.taviid);
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->NameLabel()->text(), QString::fromUtf8(row.name));
		EXPECT_EQ(item->NameLabel()->textFormat(), Qt::PlainText);
		EXPECT_EQ(item->Button()->text(), QString::fromUtf8(row.button));
		/* The head picture from the image host; without one, nothing is painted. */
		const QPixmap *head = item->HeadLabel()->pixmap();
		ASSERT_NE(head, nullptr);
		const QImage image = head->toImage();
		bool painted = false;
		for (int y = 0; y < image.height(); y++)
			for (int x = 0; x < image.width(); x++)
				painted |= qAlpha(image.pixel(x, y)) != 0;
		EXPECT_EQ(painted, row.picture);
		if (row.picture)
			EXPECT_NEAR(qRed(image.pixel(15, 15)), 200, 24);
	}
	EXPECT_EQ(group->Item(kToolLink)->Text(), QString::fromUtf8("已开启 1"));

	QTest::mouseClick(dialog->Row("u2")->Button(), Qt::LeftButton);
	const std::vector<StandInRequest> confirms = Requests(service, "/zub/link/confirm");
	ASSERT_EQ(confirms.size(), 1u);
	EXPECT_EQ(Query(confirms[0], "remoteid"), "u2");
	EXPECT_EQ(Query(confirms[0], "roomid"), kRoom);
	QTest::mouseClick(dialog->Row("u1")->Button(), Qt::LeftButton);
	const std::vector<StandInRequest> outs = Requests(service, "/m/zubpage/orderSlaveOut");
	ASSERT_EQ(outs.size(), 1u);
	EXPECT_EQ(Query(outs[0], "remoteid"), "u1");
	EXPECT_TRUE(Requests(service, "/m/zubpage/close").empty());
	EXPECT_EQ(dialog->Row("u2")->Card().status, 0) << "a row changes with the next update only";

	/* The accepted user is linked now, the other applicant gone. */
	lianmai::CLinkerItem *accepted = dialog->Row("u2");
	ASSERT_TRUE(AnswerWaitList(service, WaitList(User("u1", "1001", "<b>Ann</b>", "ava1", 1) +
							 "," + User("u2", "1002", "Bob", "avb2", 2),
						     "", 2)));
	ASSERT_TRUE(room.Send("u2", kLinkUnit));
	ASSERT_TRUE(WaitFor([dialog] { return dialog->List()->count() == 2; }, 15000));
	EXPECT_EQ(dialog->Row("u2"), accepted) << "the same row";
	EXPECT_EQ(accepted->Button()->text(), QString::fromUtf8("断开"));
	EXPECT_EQ(dialog->Row("u3"), nullptr);
	EXPECT_EQ(group->Item(kToolLink)->Text(), QString::fromUtf8("已开启 2"));
}

TEST_F(MainFrameLinkTools, ARefusedSwitchReportWhileLivePutsTheRealSwitchBackOnce)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	BuildInRoom(service);
	auto *dialog = qobject_cast<lianmai::CDlgLianmaiAudience *>(window->m_audienceLinkDlg);
	ASSERT_NE(dialog, nullptr);
	window->m_startLiveInfo.LinkMode = 11;
	window->m_bStreaming = true;
	window->on_interactive_link_clicked();
	ASSERT_TRUE(WaitFor([dialog] { return dialog->isVisible(); }));
	CWndLiveToolItem *linkItem = group->Item(kToolLink);

	StandInScript refuse;
	refuse.path = "/m/zubpage/setting";
	refuse.body = "{\"ec\":9,\"em\":\"连麦已关闭\",\"data\":{}}";
	refuse.count = 1;
	ASSERT_TRUE(service.script(refuse));
	const AnsweredBox box = AnswerNextBox([dialog] { dialog->Switch()->click(); });
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("连麦已关闭"), std::string::npos);
	EXPECT_TRUE(dialog->Switch()->isChecked()) << "put back";
	/* The report is made on the click: a put-back that reported again would show here. */
	std::vector<StandInRequest> reports = Requests(service, "/m/zubpage/setting");
	ASSERT_EQ(reports.size(), 1u);
	EXPECT_EQ(Query(reports[0], "type"), "0");
	EXPECT_FALSE(linkItem->IsActive());

	/* The prompt's answer ended the show; live again, accepted reports follow the host's
	 * clicks, with the tool item. */
	ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 30000));
	window->m_bStreaming = true;
	const struct {
		const char *type, *caption;
		bool on;
	} clicks[] = {{"0", "观众连麦", false}, {"1", "已开启 0", true}};
	for (const auto &click : clicks) {
		SCOPED_TRACE(click.type);
		dialog->Switch()->click();
		EXPECT_EQ(dialog->Switch()->isChecked(), click.on);
		reports = Requests(service, "/m/zubpage/setting");
		EXPECT_EQ(Query(reports.back(), "type"), click.type);
		EXPECT_EQ(linkItem->IsActive(), click.on);
		EXPECT_EQ(linkItem->Text(), QString::fromUtf8(click.caption));
	}
	EXPECT_EQ(reports.size(), 3u);
}

TEST_F(MainFrameLinkTools, TheLinkPanelAndTheApplicantsPopupComeFromTheHandlersAndFillFromTheList)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	BuildInRoom(service, [](LiveServiceRunner &s) {
		return AnswerWaitList(s, WaitList(User("u1", "1001", "Ann", "ava1", 2),
						  User("u2", "1002", "Bob", "avb2"), 1));
	});
	window->m_startLiveInfo.LinkMode = 11;
	window->UpdateLinkUI(true);
	QPointer<CWndLink> panel = qobject_cast<CWndLink *>(window->m_linkPanel);
	ASSERT_FALSE(panel.isNull());
	EXPECT_TRUE(WaitFor([panel] { return panel->isVisible(); }));
	EXPECT_GE(window->m_linkLayout->indexOf(panel), 0);
	EXPECT_EQ(panel->LinkMode(), 11);
	ASSERT_EQ(panel->Cards().size(), 8u);

	/* The pusher asks for a guest's window: the card's, which takes the guest. */
	CWndLinkPreview *third = panel->Cards()[2];
	EXPECT_EQ(window->onWindowHandle(2, 1005),
		  reinterpret_cast<void *>((uintptr_t)third->VideoArea()->winId()));
	EXPECT_EQ(third->UserId(), 1005u);
	EXPECT_EQ(window->onWindowHandle(8, 1006), nullptr) << "no ninth card";

	/* A link unit: the panel fills its seats from the wait list and, admitting
	 * automatically, confirms the applicant through its encrypted id. */
	ASSERT_TRUE(room.Send("u9", kLinkUnit));
	ASSERT_TRUE(WaitFor([panel] { return panel->Cards()[1]->UserId() == 1001u; }, 15000));
	EXPECT_TRUE(WaitFor([panel] { return panel->AutoRadio()->isChecked(); }));
	ASSERT_TRUE(WaitFor([&] { return Requests(service, "/zub/link/confirm").size() == 1; }));
	const std::vector<StandInRequest> xor_ids = Requests(service, "/ext/report/getXorTaviid");
	ASSERT_FALSE(xor_ids.empty());
	EXPECT_EQ(Query(xor_ids.back(), "fromId"), "1002");
	EXPECT_EQ(Query(Requests(service, "/zub/link/confirm")[0], "remoteid"),
		  std::to_string(1002u ^ 0x5a5a5a5au));

	/* The panel's number: the applicants popup, once, filled from the list. */
	ASSERT_TRUE(QMetaObject::invokeMethod(panel, "linkNum_clicked"));
	auto *popup = qobject_cast<CWndLinkUser *>(window->m_linkUserPopup.data());
	ASSERT_NE(popup, nullptr);
	EXPECT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
	ASSERT_TRUE(WaitFor([popup] { return popup->List()->count() == 2; }, 15000));
	QStringList buttons;
	for (int row = 0; row < popup->List()->count(); row++)
		for (QToolButton *button : popup->List()
					       ->itemWidget(popup->List()->item(row))
					       ->findChildren<QToolButton *>())
			buttons << button->text();
	EXPECT_EQ(buttons, QStringList({QString::fromUtf8("断开"), QString::fromUtf8("同意")}));
	ASSERT_TRUE(QMetaObject::invokeMethod(panel, "linkNum_clicked"));
	EXPECT_EQ(window->m_linkUserPopup.data(), popup) << "one popup";

	/* The next link unit refreshes the popup and the panel. */
	const size_t asked = Requests(service, "/m/zubpage/waitList").size();
	ASSERT_TRUE(room.Send("u9", kLinkUnit));
	EXPECT_TRUE(WaitFor(
	    [&] { return Requests(service, "/m/zubpage/waitList").size() >= asked + 3; }, 15000))
	    << "the adaptor's, the popup's and the panel's";
	EXPECT_TRUE(WaitFor([popup] { return popup->List()->count() == 2; }));

	window->UpdateLinkUI(false);
	EXPECT_EQ(window->m_linkPanel, nullptr);
	EXPECT_TRUE(panel.isNull());
}

TEST_F(MainFrameLinkTools, WithoutTheLiveToolsTheLinkHandlersShowNothingAndSayItOnce)
{
	ASSERT_TRUE(StartCore());
	Build();
	window->m_startLiveInfo.LinkMode = 11;
	for (int round = 0; round < 2; round++) {
		window->UpdateLinkUI(true);
		window->on_linkNum_clicked();
		window->on_interactive_link_clicked();
	}
	EXPECT_EQ(window->m_linkPanel, nullptr);
	EXPECT_TRUE(window->m_linkUserPopup.isNull());
	EXPECT_EQ(window->m_audienceLinkDlg, nullptr);
	for (const char *line :
	     {"CMainFrame: CWndLink waits for the live tools and games",
	      "CMainFrame: CWndLinkUser waits for the live tools and games",
	      "CMainFrame: lianmai::CDlgLianmaiAudience waits for the live tools and games"})
		EXPECT_EQ(log.count(LOG_INFO, line), 1) << line;
	EXPECT_EQ(log.count(LOG_INFO, "CMainFrame: CWndLink::InitLayout waits for the live tools and "
				      "games"),
		  0)
	    << "no panel, nothing to lay out";
}
