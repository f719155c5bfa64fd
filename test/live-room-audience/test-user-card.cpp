/* The user card: filled from the stand-in's card reply (badges, texts, membership, fans
 * line), its pictures by key (a late head picture of another viewer ignored), its
 * modality beside the floating chat, the viewer operations against the stand-in with
 * their notices, "@TA" and closing. */
#include "audience-test-service.h"
#include "common-tools.h"
#include "pk-api.h"
#include "room-panels.h"
#include "users-infos-wgt.h"
#include "toast.h"
#include "user-card-dlg.h"
#include "user-card-rules.h"
#include "widget-test.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace audiencetest;

namespace
{

std::string CardReply(const std::string &taviid, int levels, int followed = 0)
{
	const std::string base = image_url("");
	std::string list;
	// Level record 2, for example, gets the title T2, the sub_title 3 and the picture l2.png. A
	// comma goes before each record but the first, and zero levels give an empty array.
	for (int i = 0; i < levels; i++)
		list += std::string(i ? "," : "") + R"({"title":"T)" + std::to_string(i) +
			R"(","sub_title":")" + std::to_string(i + 1) + R"(","card_img":")" + base +
			"/levels/l" + std::to_string(i) + R"(.png"})";
	return R"({"ec":0,"em":"","data":{"taviid":")" + taviid +
	       R"(","nick":"<i>Ann</i>","photo":")" + base + "/avatar/" + taviid +
	       R"(.jpg","sex":"F","age":22,"city":"北京","distance":"3km","fansCount":120,)"
	       R"("followed":)" + std::to_string(followed) +
	       R"(,"is_silence":0,"vip":{"year":1,"valid":1,"active_level":3},)"
	       R"("svip":{"year":0,"valid":0,"active_level":0},"levels":[)" + list + "]}}";
}

/* The card of the stand-in's reply, through PKApi as the panels ask for it. */
PK_CardV2 FetchCard(const std::string &taviid, int levels, int followed = 0)
{
	StandInScript script;
	script.method = "POST";
	script.path = "/zub/user/cardV2";
	script.body = CardReply(taviid, levels, followed);
	script.count = 1;
	EXPECT_TRUE(service().script(script));
	// The pictures are in place before the caller shows the card, so its downloads find them.
	put_picture("/avatar/" + taviid + ".jpg", png(QSize(16, 16), Qt::red));
	for (int i = 0; i < levels; i++)
		put_picture("/levels/l" + std::to_string(i) + ".png", png(QSize(89, 37), Qt::blue));
	PK_CardV2 card;
	// The code starts away from 0, so a result that does not arrive cannot pass for success.
	int results = 0, code = -2;
	// The context object of the connection below. It keeps the lambda on this thread, and being
	// declared after the captured locals it is destroyed before them, which disconnects the lambda
	// before its references dangle.
	QObject receiver;
	QObject::connect(&PKApi::get_instance(), &PKApi::onPKCardV2Result, &receiver,
			 [&](PK_CardV2 c, int retCode, std::string) {
				 card = c;
				 code = retCode;
				 results++;
			 });
	PKApi::get_instance().CardV2(taviid, 0);
	EXPECT_TRUE(wait_until([&] { return results == 1; }));
	EXPECT_EQ(code, 0);
	return card;
}

// Scripts the reply for one path and leaves the script's other fields at their defaults. A failed
// ASSERT returns from this helper alone; the calling test goes on.
void Script(const char *path, const std::string &body)
{
	StandInScript script;
	script.path = path;
	script.body = body;
	ASSERT_TRUE(service().script(script));
}

/* Whether the toast's text is exactly text. */
bool ToastSays(const QString &text)
{
	ToastDlg *toast = Toast::get_instance().Dialog();
	if (!toast)
		return false;
	// The comparison is for the whole text because one notice can contain another: "取消关注成功" ends
	// in "关注成功". Visibility is not looked at, so a text left from an earlier notice matches too.
	for (QLabel *label : toast->findChildren<QLabel *>())
		if (label->text() == text)
			return true;
	return false;
}

// Gives each test a signed-in session on a reset service, a visible anchor window for the toast
// and a card that opens without being modal.
class UserCardTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		sign_in();
		anchor.resize(500, 400);
		anchor.show();
		Toast::get_instance().UpdateParent(&anchor);
		qApp->setProperty("suspension-interactive-dlg-show", true);
		/* The notice window counts as a modal window while it shows. */
		if (ToastDlg *toast = Toast::get_instance().Dialog())
			toast->hide();
	}
	void TearDown() override
	{
		// The toast outlives the fixture, so it is taken off anchor while anchor still exists.
		Toast::get_instance().UpdateParent(nullptr);
		if (UserCardDlg *dlg = UserCardDlgIns::get_instance().Dialog())
			dlg->hide();
		// An invalid QVariant removes the dynamic property instead of storing a value.
		qApp->setProperty("suspension-interactive-dlg-show", QVariant());
	}
	// Shows the card and runs events briefly before returning the shared dialog. A pointer from an
	// earlier call stays usable, since a later card refills the same dialog.
	UserCardDlg *Show(const PK_CardV2 &card)
	{
		UserCardDlgIns::get_instance().ShowCard(card);
		pump(50);
		return UserCardDlgIns::get_instance().Dialog();
	}
	// Looks for a label of that name first and takes a button otherwise, so callers need not know
	// which it is. The dialog must exist and hold one of the two.
	QString Text(const char *name)
	{
		UserCardDlg *dlg = UserCardDlgIns::get_instance().Dialog();
		if (QLabel *label = dlg->findChild<QLabel *>(name))
			return label->text();
		return dlg->findChild<QPushButton *>(name)->text();
	}
	QWidget anchor;
};

} // namespace

TEST_F(UserCardTest, TheStandInsCardFillsTheCard)
{
	put_picture("/avatar/c1.jpg", png(QSize(16, 16), Qt::red));
	UserCardDlg *dlg = Show(FetchCard("c1", 5, 1));
	ASSERT_TRUE(dlg);
	EXPECT_TRUE(dlg->isVisible());
	EXPECT_EQ(dlg->size(), QSize(340, 325));
	EXPECT_EQ(dlg->property("id").toString(), "null");
	EXPECT_EQ(Text("lb_nick_name"), "<i>Ann</i>");
	// The nickname carries tags on purpose: as plain text they show literally instead of turning
	// it italic.
	EXPECT_EQ(dlg->findChild<QLabel *>("lb_nick_name")->textFormat(), Qt::PlainText);
	EXPECT_EQ(Text("sex_age_btn"), "22");
	EXPECT_TRUE(dlg->findChild<QPushButton *>("sex_age_btn")->styleSheet().contains("#ff8db4"));
	EXPECT_EQ(Text("vip_btn"), QStringLiteral("年·VIP3"));
	EXPECT_EQ(Text("label_2_lb"), QStringLiteral("北京 · 3km · 120粉丝"));
	// The buttons name the action on offer, not the state: followed is 1, so this one offers to
	// unfollow, while is_silence 0 makes the next one offer to mute.
	EXPECT_EQ(Text("btn_guan_zhu"), QStringLiteral("取消关注"));
	EXPECT_EQ(Text("btn_muted"), QStringLiteral("禁言"));
	ASSERT_EQ(dlg->Levels().size(), 3) << "the first three of five";
	EXPECT_EQ(dlg->Levels()[2]->TitleLabel()->text(), "T2");
	EXPECT_EQ(dlg->Levels()[2]->LevelLabel()->text(), QStringLiteral("3级"));
	QPushButton *head = dlg->findChild<QPushButton *>("btn_tou_xiang");
	EXPECT_TRUE(wait_until([&] { return !head->icon().isNull(); })) << "the head picture";

	Show(FetchCard("c2", 0));
	// Widgets handed to deleteLater stay children until their deferred delete is handled. Flushing
	// those events here lets findChildren see just what the card still holds.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(dlg->Levels().isEmpty()) << "no level records, an empty strip";
	EXPECT_TRUE(dlg->findChildren<UserCardDlgChildLevelWgt *>().isEmpty());
}

TEST_F(UserCardTest, ALateHeadPictureOfAnotherViewerIsIgnored)
{
	QTemporaryDir dir;
	const QString late = dir.filePath("late.png");
	ASSERT_TRUE(QImage::fromData(QByteArray::fromStdString(png(QSize(16, 16), Qt::red)))
			.save(late));
	UserCardDlg *dlg = Show(FetchCard("first", 0));
	PK_CardV2 second = FetchCard("second", 0);
	// Without a photo address the second card has no download of its own that could change the
	// icon between the two comparisons.
	second.photo.clear();
	Show(second);
	QPushButton *head = dlg->findChild<QPushButton *>("btn_tou_xiang");
	const qint64 before = head->icon().cacheKey();
	emit CommonTools::API::get_instance().signal_download_result(
	    true, EDT_HEAD_IMAGE, QStringLiteral("first"), late);
	EXPECT_EQ(head->icon().cacheKey(), before);
	// The same file under the shown viewer's key is taken, which proves that the key and not the
	// picture decided the first case.
	emit CommonTools::API::get_instance().signal_download_result(
	    true, EDT_HEAD_IMAGE, QStringLiteral("second"), late);
	EXPECT_NE(head->icon().cacheKey(), before);
}

TEST_F(UserCardTest, AHeadPictureThatCannotBeFetchedIsSaidInABox)
{
	PK_CardV2 card;
	card.taviid = "nohead";
	card.photo = image_url("/avatar/missing.jpg");
	QString said;
	// The answer is set up before the card is shown, because the box waits for a click. The
	// callback collects the label texts first and then presses the confirm button.
	widgettest::answer_next_modal(
	    [&](QWidget *modal) {
		    for (QLabel *label : modal->findChildren<QLabel *>())
			    said += label->text();
		    for (QPushButton *button : modal->findChildren<QPushButton *>())
			    if (button->text() == QStringLiteral("确定"))
				    button->click();
	    },
	    30000);
	// When this test runs first there is no dialog yet, and so no earlier picture to compare with.
	UserCardDlg *previous = UserCardDlgIns::get_instance().Dialog();
	const qint64 before =
	    previous ? previous->findChild<QPushButton *>("btn_tou_xiang")->icon().cacheKey() : 0;
	UserCardDlg *dlg = Show(card);
	ASSERT_TRUE(wait_until([&] { return !said.isEmpty(); }, 30000));
	EXPECT_TRUE(said.contains(QStringLiteral("下载“nohead”资源失败"))) << said.toStdString();
	if (previous)
		EXPECT_EQ(dlg->findChild<QPushButton *>("btn_tou_xiang")->icon().cacheKey(), before)
		    << "the head keeps its previous picture";
}

TEST_F(UserCardTest, ModalUnlessTheFloatingChatIsShown)
{
	const PK_CardV2 card = FetchCard("m1", 0);
	// The third round goes back to false to show that modality is decided at each showing. The
	// hide at the end of a round matters because Qt applies a changed modality only when a window
	// is shown again.
	for (bool floating : {false, true, false}) {
		qApp->setProperty("suspension-interactive-dlg-show", floating);
		UserCardDlg *dlg = Show(card);
		EXPECT_EQ(dlg->isModal(), !floating) << floating;
		EXPECT_TRUE(dlg->isVisible());
		dlg->hide();
	}
}

TEST_F(UserCardTest, TextsOfTheMembershipAndTheFansLine)
{
	const struct {
		int svipValid, svipYear, svipLevel, vipValid, vipYear, vipLevel;
		const char *text;
	} vips[] = {{0, 0, 0, 0, 1, 9, ""},
		    {1, 0, 5, 0, 0, 0, "SVIP5"},
		    {1, 1, 2, 1, 1, 3, "年·SVIP2"},
		    {0, 0, 0, 1, 1, 3, "年·VIP3"},
		    {0, 1, 7, 1, 0, 4, "VIP4"}};
	for (const auto &c : vips) {
		PK_CardV2 card;
		// The record's order is year, valid, level, while the table lists valid first.
		card.svip = {c.svipYear, c.svipValid, c.svipLevel};
		card.vip = {c.vipYear, c.vipValid, c.vipLevel};
		EXPECT_EQ(UserCard::VipText(card), QString::fromUtf8(c.text)) << c.text;
		UserCardDlg *dlg = Show(card);
		// isVisibleTo asks whether the button would show along with the dialog; an empty text must
		// hide it.
		EXPECT_EQ(dlg->findChild<QPushButton *>("vip_btn")->isVisibleTo(dlg), *c.text != 0);
	}
	const struct {
		const char *city, *distance;
		int fans;
		// An empty city or distance drops out together with its separator, while the fans count
		// stays even at 0. Tags in the city pass through unchanged.
		const char *line;
	} lines[] = {{"北京", "3km", 120, "北京 · 3km · 120粉丝"},
		     {"", "", 0, "0粉丝"},
		     {"", "5km", 7, "5km · 7粉丝"},
		     {"<b>上海</b>", "", 1, "<b>上海</b> · 1粉丝"}};
	for (const auto &c : lines) {
		PK_CardV2 card;
		card.city = c.city;
		card.distance = c.distance;
		card.fansCount = c.fans;
		EXPECT_EQ(UserCard::FansLine(card), QString::fromUtf8(c.line));
	}
	PK_CardV2 other;
	other.sex = "X";
	UserCardDlg *dlg = Show(other);
	EXPECT_TRUE(dlg->findChild<QPushButton *>("sex_age_btn")->styleSheet().isEmpty());
}

TEST_F(UserCardTest, OperationsChangeTheirButtonsAndTellTheOutcome)
{
	Show(FetchCard("op1", 0, 1));
	UserCardDlg *dlg = UserCardDlgIns::get_instance().Dialog();
	auto click = [&](const char *name) {
		dlg->findChild<QPushButton *>(name)->click();
		pump(20);
	};
	// The rows form a sequence: each one's before text is the state left by the rows above it,
	// starting from a followed, unmuted viewer. A non-zero ec keeps the button as it was and adds
	// em to the notice. Reordering rows breaks the before checks.
	const struct {
		const char *button, *path, *reply, *before, *after, *notice;
	} cases[] = {
	    {"btn_guan_zhu", "/zub/user/unfollow", R"({"ec":0})", "取消关注", "关注", "取消关注成功"},
	    {"btn_guan_zhu", "/zub/user/follow", R"({"ec":3,"em":"关注太多"})", "关注", "关注",
	     "关注失败 关注太多"},
	    {"btn_guan_zhu", "/zub/user/follow", R"({"ec":0})", "关注", "取消关注", "关注成功"},
	    {"btn_muted", "/zub/user/ban", R"({"ec":0})", "禁言", "取消禁言", "禁言成功"},
	    {"btn_muted", "/zub/user/unban", R"({"ec":5,"em":"无权"})", "取消禁言", "取消禁言",
	     "取消禁言失败 无权"},
	    {"btn_muted", "/zub/user/unban", R"({"ec":0})", "取消禁言", "禁言", "取消禁言成功"},
	    {"btn_kickout", "/zub/user/kick", R"({"ec":4,"em":"是房管"})", "踢出", "踢出",
	     "踢出房间失败, 是房管"},
	    {"btn_kickout", "/zub/user/kick", R"({"ec":0})", "踢出", "踢出", "操作成功"},
	};
	for (const auto &c : cases) {
		// Resetting for each row drops the earlier requests, so the count of one below belongs to
		// this click alone.
		ASSERT_TRUE(service().reset());
		Script(c.path, c.reply);
		EXPECT_EQ(Text(c.button), QString::fromUtf8(c.before)) << c.path;
		click(c.button);
		EXPECT_EQ(Text(c.button), QString::fromUtf8(c.after)) << c.path;
		EXPECT_TRUE(ToastSays(QString::fromUtf8(c.notice))) << c.path << ": " << c.notice;
		const std::vector<StandInRequest> asked = requests_of(c.path);
		ASSERT_EQ(asked.size(), 1u) << c.path;
		// The room and session values hold &, +, / and =, which have a meaning of their own in a
		// query. Getting them back intact shows they were escaped, and comparing vectors also
		// fixes the parameters' order.
		const std::vector<std::pair<std::string, std::string>> query = {
		    {"roomid", "room 7&x"}, {"sessionid", "s+1/="}, {"remoteid", "op1"}};
		EXPECT_EQ(asked[0].query, query);
		EXPECT_TRUE(dlg->isVisible()) << "the card stays open";
	}
}

TEST_F(UserCardTest, AtTaEmitsTheNicknameAndHidesAndCloseCloses)
{
	UserCardDlg *dlg = Show(FetchCard("at1", 0));
	QSignalSpy at(&UserCardDlgIns::get_instance(), &UserCardDlgIns::signal_at_ta);
	dlg->findChild<QPushButton *>("btn_at_ta")->click();
	ASSERT_EQ(at.count(), 1);
	EXPECT_EQ(at[0][0].toString(), "<i>Ann</i>");
	EXPECT_FALSE(dlg->isVisible());
	Show(FetchCard("at1", 0));
	dlg->findChild<QPushButton *>("btn_close")->click();
	EXPECT_FALSE(dlg->isVisible());
	EXPECT_EQ(UserCardDlgIns::get_instance().Dialog(), dlg) << "hidden, not destroyed";
}

namespace
{

// The seam takes its receiver as an object and a SLOT() string, which Qt resolves through the
// meta-object. That is why this is a Q_OBJECT class with a declared slot and why the file includes
// its own moc output.
class AtReceiver : public QObject
{
	Q_OBJECT

      public slots:
	void on_at_ta(QString nick) { nicks << nick; }

      public:
	QStringList nicks;
};

} // namespace

TEST_F(UserCardTest, TheSeamAnswersThroughThePanelAndTheCard)
{
	InstallRoomPanels();
	RoomPanelsSeam &seam = RoomPanelsSeamSlot::Get();
	QWidget window;
	QWidget *panel = seam.CreateUsersInfosWgt(&window);
	ASSERT_TRUE(qobject_cast<UsersInfosWgt *>(panel));
	OnlinesV2::Data viewer;
	viewer.taviid = "v";
	// One viewer goes in first, so that the clearing has something to remove.
	qobject_cast<UsersInfosWgt *>(panel)->UpdateOnlines({viewer});
	seam.UsersClearOnlines(panel);
	EXPECT_EQ(qobject_cast<UsersInfosWgt *>(panel)->OnlineView()->model()->rowCount(), 0);
	seam.UsersClearOnlines(&window); /* not a panel: nothing */

	AtReceiver receiver;
	seam.UserCardInit(&window, &receiver, SLOT(on_at_ta(QString)));
	UserCardDlg *dlg = UserCardDlgIns::get_instance().Dialog();
	ASSERT_TRUE(dlg);
	EXPECT_EQ(dlg->parentWidget(), &window);
	PK_CardV2 card;
	card.taviid = "seam1";
	card.nick = "Bob";
	seam.ShowUserCard(card);
	EXPECT_TRUE(dlg->isVisible());
	dlg->findChild<QPushButton *>("btn_at_ta")->click();
	EXPECT_EQ(receiver.nicks, QStringList({"Bob"}));
	// The window and the receiver are locals, so the shared card is initialised again without a
	// parent, and the panels are uninstalled, before both go out of scope.
	UserCardDlgIns::get_instance().Init(nullptr);
	RoomPanelsSeamSlot::Install(nullptr);
}

#include "test-user-card.moc"
