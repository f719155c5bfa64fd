/* The invitation dialog against the live-service stand-in: the categories of the wait
 * list, the accept toggle, the search, the row pool, the row states, the refuse box,
 * request results, room messages and card results. */
#include "dialogs-fixture.h"

#include "pk-card-results.h"
#include "pk-invite-dlg.h"
#include "pk-invite-row.h"
#include "pk-refuse-box.h"
#include "widget-test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace dialogtest;

namespace
{

// The search goes through the whole subtree and matches both the name and the QPushButton type. A
// wrong name gives null, and the tests use the result unchecked.
QPushButton *Child(QWidget *w, const char *name)
{
	return w->findChild<QPushButton *>(name);
}

bool Shown(QWidget *w, const char *name)
{
	// isHidden() is the child's own flag, unlike isVisible(), so a child can count as shown while
	// its window is still hidden. A missing child counts as not shown.
	QWidget *child = w->findChild<QWidget *>(name);
	return child && !child->isHidden();
}

// The invite count is set apart from the hosts and need not match them: the category of type 9
// below claims 5 with a single host.
PK_Wait_Btn Category(const std::string &type, int inviteNum, std::list<PK_UserItem> hosts)
{
	PK_Wait_Btn category;
	category.type = type;
	category.inviteNum = inviteNum;
	category.list = std::move(hosts);
	return category;
}

// Each test gets a new dialog without a parent, so the unique_ptr is its only owner. Most steps
// call the dialog's result handler or click its buttons directly; answers from the service have to
// be waited for.
class InviteTest : public DialogTest
{
      protected:
	void SetUp() override
	{
		DialogTest::SetUp();
		dialog = std::make_unique<PKInviteFriendDlg>(nullptr);
	}
	void TearDown() override
	{
		// The dialog goes before the base fixture, the reverse of SetUp. A test may have dropped
		// it already; resetting an empty pointer does nothing.
		dialog.reset();
		DialogTest::TearDown();
	}
	/* The standard list: friends (2, one inviting), recent battles (1 inviting), same
	 * city (empty) and one category of another type. */
	void ShowStandardList(bool rejectInvite = false)
	{
		PK_Wait_BtnList list;
		// The flag is the inverse of the accept button: true leaves the button unchecked, false
		// leaves it checked.
		list.isRejectInvite = rejectInvite;
		// The second argument of Host is the row state that Host().type returns later: 0 can be
		// invited, 1 is inviting, 3 is in a battle.
		list.btnList.push_back(Category("1", 2, {Host("11", 0), Host("12", 1)}));
		list.btnList.push_back(Category("2", 1, {Host("21", 1), Host("22", 3)}));
		list.btnList.push_back(Category("3", 0, {}));
		list.btnList.push_back(Category("9", 5, {Host("91", 0)}));
		// Calling the handler directly with code 0 needs no request and no waiting: the rows are
		// there when it returns.
		dialog->onPKWaitListResult(list, 0, "");
	}
	// The row is looked up anew on each call. Rows are reused, so after another list the same
	// index may give the same widget with another host.
	PKOD_HYListChildCtrlWgt *Row(size_t i) { return dialog->RowsInUse().at(i); }
	QWidget *Title() { return dialog->findChild<QWidget *>("widget_content_title"); }
	QStackedWidget *Pages() { return dialog->findChild<QStackedWidget *>("show_ret_stacked_wgt"); }

	std::unique_ptr<PKInviteFriendDlg> dialog;
};

} // namespace

TEST_F(InviteTest, TheWaitListFillsTheCategories)
{
	EXPECT_EQ(dialog->findChild<QLabel *>("lb_title")->text(), QString::fromUtf8("邀请好友"));
	EXPECT_EQ(dialog->findChild<QLineEdit *>("le_search_le")->placeholderText(),
		  QString::fromUtf8("输入Tavi号搜索"));
	EXPECT_EQ(dialog->findChild<QLabel *>("list_ret_empty_text_lb")->text(),
		  QString::fromUtf8("暂无数据"));
	EXPECT_EQ(Child(dialog.get(), "btn_accept_invite")->text(), QString::fromUtf8("接受邀请"));
	EXPECT_FALSE(dialog->isVisible());

	ShowStandardList(true);
	EXPECT_TRUE(dialog->isVisible());
	EXPECT_FALSE(Child(dialog.get(), "btn_accept_invite")->isChecked());
	// Category 1 is shown without a click; its two hosts fill two rows.
	ASSERT_EQ(dialog->RowsInUse().size(), 2u);
	EXPECT_EQ(Row(0)->Host().taviid, "11");
	// The property holds the number of the list the row was filled from: 1 and 2 for these
	// categories, 7 for search results.
	EXPECT_EQ(Row(0)->property("parent").toInt(), 1);
	EXPECT_EQ(Row(0)->findChild<QLabel *>("lb_second_line")->text(), "desc11");
	/* The shown category's point is hidden and its count cleared. */
	EXPECT_FALSE(Shown(dialog.get(), "lb_btn_hy_red_point"));
	EXPECT_EQ(dialog->InviteNum(1), 0);
	// Category 2 has not been shown yet, so its count of 1 and its point remain until the click
	// below.
	EXPECT_TRUE(Shown(dialog.get(), "lb_btn_zjpk_red_point"));
	EXPECT_EQ(dialog->InviteNum(2), 1);
	// Category 3 came with a count of 0, so it has no point although it was not shown either.
	EXPECT_FALSE(Shown(dialog.get(), "lb_btn_tcyh_red_point"));

	// The checks follow the click without a wait: the rows come from the list already received.
	Child(dialog.get(), "btn_ct_zjpk")->click();
	EXPECT_FALSE(Shown(dialog.get(), "lb_btn_zjpk_red_point"));
	EXPECT_EQ(dialog->InviteNum(2), 0);
	ASSERT_EQ(dialog->RowsInUse().size(), 2u);
	EXPECT_EQ(Row(0)->Host().taviid, "21");
	EXPECT_EQ(Row(0)->property("parent").toInt(), 2);

	/* An empty category shows the empty page; the rows stay behind it. */
	Child(dialog.get(), "btn_ct_tcyh")->click();
	EXPECT_EQ(Pages()->currentWidget()->objectName(), "page_empty");
	EXPECT_EQ(dialog->RowsInUse().size(), 2u);

	/* A list without category 2 keeps its record; the toggle follows the list. */
	PK_Wait_BtnList next;
	// Category 3 is still the checked one, so its new host replaces the empty page at once.
	next.btnList.push_back(Category("3", 0, {Host("31", 4)}));
	dialog->onPKWaitListResult(next, 0, "");
	EXPECT_TRUE(Child(dialog.get(), "btn_accept_invite")->isChecked());
	EXPECT_EQ(Pages()->currentWidget()->objectName(), "page_list");
	ASSERT_EQ(dialog->RowsInUse().size(), 1u);
	EXPECT_EQ(Row(0)->Host().taviid, "31");
	Child(dialog.get(), "btn_ct_zjpk")->click();
	// Host 21 is from the first list, as the second one had no category 2.
	EXPECT_EQ(Row(0)->Host().taviid, "21");

	/* A failed list toasts and changes nothing. */
	dialog->hide();
	// The dialog was hidden first because a successful list would show it again; a code other than
	// 0 must not.
	dialog->onPKWaitListResult(PK_Wait_BtnList(), 3, "list failed");
	EXPECT_FALSE(dialog->isVisible());
	EXPECT_EQ(ToastCount("list failed"), 1u);
}

TEST_F(InviteTest, TheAcceptToggleFlipsBackOnAFailedSetting)
{
	ShowStandardList();
	QPushButton *toggle = Child(dialog.get(), "btn_accept_invite");
	ASSERT_TRUE(toggle->isChecked());
	ReplyEc("/zub/arena/setting", 0, "", 1);
	// The button changes at the click, before the service answers; the answer matters only when it
	// is a failure, which turns the button back.
	toggle->click();
	EXPECT_FALSE(toggle->isChecked());
	std::vector<Form> posts = PostsAfter("/zub/arena/setting", 1);
	ASSERT_EQ(posts.size(), 1u);
	// The posted type is the new state of the button: "0" after unchecking, "1" after checking.
	EXPECT_EQ(posts[0].at("type"), "0");
	// Leaves time for the answer to be handled, so that a wrong flip back would be seen by the
	// next check.
	Spin(100);
	EXPECT_FALSE(toggle->isChecked());

	ReplyEc("/zub/arena/setting", 8, "setting refused");
	toggle->click();
	// This has to be checked before the event loop runs again, since the refusal then unchecks the
	// button.
	EXPECT_TRUE(toggle->isChecked());
	ASSERT_TRUE(WaitFor([&] { return !toggle->isChecked(); }));
	// Both clicks posted to this path, so the last post is the one from the second click.
	EXPECT_EQ(Posts("/zub/arena/setting").back().at("type"), "1");
	EXPECT_EQ(ToastCount("setting refused"), 1u);
	EXPECT_TRUE(Logged("/zub/arena/setting, 错误:setting refused"));
}

TEST_F(InviteTest, SearchShowsTheResultsAndBackReturns)
{
	ShowStandardList();
	QLineEdit *edit = dialog->findChild<QLineEdit *>("le_search_le");
	QPushButton *icon = Child(dialog.get(), "btn_search_le_icon");
	EXPECT_EQ(edit->maxLength(), 24);

	/* Empty: a notice, nothing sent, the cursors as they were. */
	emit edit->returnPressed();
	EXPECT_EQ(ToastCount("关键字不能为空"), 1u);
	EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
	EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
	// Runs the event loop for a while, so that a request sent by mistake would reach the journal
	// before it is read.
	Spin(100);
	EXPECT_TRUE(Posts("/zub/arena/searchList").empty());

	Reply("/zub/arena/searchList", R"({"ec":0,"data":{"lists":[
		{"taviid":"555","roomid":"5","type":0,"nickname":"found","subtitle":"x"}]}})", 1);
	edit->setText("555");
	icon->click();
	// The wait cursors are set within the click and stay until the answer has been handled.
	EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);
	EXPECT_EQ(edit->cursor().shape(), Qt::WaitCursor);
	// The title height tells the modes apart: 40 for search results, 74 for the categories. Here
	// it also signals that the answer has arrived.
	ASSERT_TRUE(WaitFor([&] { return Title()->height() == 40; }));
	// Each of the three widgets returns to its own cursor: arrow, hand and text beam.
	EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
	EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
	EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor);
	const std::vector<Form> posts = Posts("/zub/arena/searchList");
	ASSERT_EQ(posts.size(), 1u);
	EXPECT_EQ(posts[0].at("pkType"), "1");
	EXPECT_EQ(posts[0].at("keyword"), "555");
	ASSERT_EQ(dialog->RowsInUse().size(), 1u);
	EXPECT_EQ(Row(0)->property("parent").toInt(), 7);
	// The answer carried the subtitle "x", yet the second line of a search row stays empty, while
	// a category row shows its description.
	EXPECT_EQ(Row(0)->findChild<QLabel *>("lb_second_line")->text(), "");

	/* Back: the checked category again, no request (head pictures aside). */
	auto posts_now = [&] {
		size_t n = 0;
		for (const StandInRequest &r : ls().journal())
			n += r.method == "POST";
		return n;
	};
	const size_t before = posts_now();
	Child(dialog.get(), "back_btn")->click();
	EXPECT_EQ(Title()->height(), 74);
	EXPECT_EQ(edit->text(), "");
	EXPECT_EQ(Row(0)->Host().taviid, "11");
	Spin(100);
	EXPECT_EQ(posts_now(), before);

	/* A failed search still switches to search mode. */
	ReplyEc("/zub/arena/searchList", 4, "no such host", 1);
	edit->setText("x");
	// The Return key starts the same search as the icon.
	emit edit->returnPressed();
	ASSERT_TRUE(WaitFor([&] { return ToastCount("no such host") == 1; }));
	EXPECT_EQ(Title()->height(), 40);
}

TEST_F(InviteTest, RowsComeFromThePool)
{
	ShowStandardList();
	const std::list<PK_UserItem> three = {Host("1", 0), Host("2", 0), Host("3", 0)};
	dialog->ShowList(three, 1);
	std::vector<PKOD_HYListChildCtrlWgt *> first = dialog->RowPool();
	// The two rows of the standard list are used again and one is added: the pool grows to the
	// longest list shown so far, here 3.
	ASSERT_EQ(first.size(), 3u);
	dialog->ShowList({Host("4", 0)}, 1);
	// A shorter list removes nothing from the pool; the pointers and their order stay the same.
	EXPECT_EQ(dialog->RowPool(), first);
	ASSERT_EQ(dialog->RowsInUse().size(), 1u);
	EXPECT_EQ(Row(0), first[0]);
	EXPECT_TRUE(first[0]->property("in_use").toBool());
	// A spare row is marked free, hidden and emptied of its host, so no old data is left on it.
	EXPECT_FALSE(first[1]->property("in_use").toBool());
	EXPECT_TRUE(first[1]->isHidden());
	EXPECT_EQ(first[1]->Host().taviid, "");
	dialog->ShowList({Host("5", 0), Host("6", 0), Host("7", 0), Host("8", 0)}, 1);
	// Four hosts take the three pooled rows and one new row, which is added at the end.
	ASSERT_EQ(dialog->RowPool().size(), 4u);
	for (size_t i = 0; i < 3; i++)
		EXPECT_EQ(dialog->RowPool()[i], first[i]);
	EXPECT_EQ(Row(3)->Host().taviid, "8");
}

TEST_F(InviteTest, RowStatesAndTooltips)
{
	// Thirty wide letters do not fit the nickname button, so the full name goes into the tooltip.
	// A name that fits gets none.
	const std::string longNick(30, 'W');
	dialog->ShowList({Host("1", 0, longNick), Host("2", 0, "a&b")}, 1);
	PKOD_HYListChildCtrlWgt *row = Row(0);
	QPushButton *nick = Child(row, "btn_nick_name");
	EXPECT_FALSE(nick->toolTip().isEmpty());
	EXPECT_TRUE(nick->toolTip().contains(QString::fromStdString(longNick)));
	EXPECT_TRUE(Child(Row(1), "btn_nick_name")->toolTip().isEmpty());
	// Qt takes a single & in a button text as a shortcut mark, so it is doubled to be drawn as
	// one.
	EXPECT_EQ(Child(Row(1), "btn_nick_name")->text(), "a&&b");

	struct Expect {
		int state, width;
		std::vector<const char *> shown;
	};
	// Each entry gives a state, the width left for the nickname and the controls that must show.
	// State 1 has two buttons and leaves the least room, 100.
	const Expect table[] = {
	    {-1, 140, {"lb_cannot_invite"}},      {0, 150, {"btn_invite"}},
	    {1, 100, {"btn_refuse", "btn_accept"}}, {2, 130, {"btn_invite"}},
	    {3, 160, {"lb_pk_ing"}},              {4, 140, {"lb_not_live"}}};
	const char *all[] = {"btn_invite", "lb_pk_ing", "btn_accept", "btn_refuse",
			     "lb_cannot_invite", "lb_not_live"};
	// The same row passes through the states one after another, so each step also checks that the
	// controls of the state before are gone.
	for (const Expect &e : table) {
		row->SetInviteState(e.state);
		EXPECT_EQ(row->Host().type, e.state);
		EXPECT_EQ(nick->width(), e.width) << e.state;
		for (const char *name : all) {
			const bool want = std::find_if(e.shown.begin(), e.shown.end(), [&](const char *s) {
						  return strcmp(s, name) == 0;
					  }) != e.shown.end();
			EXPECT_EQ(Shown(row, name), want) << e.state << " " << name;
		}
		if (e.state == 0 || e.state == 2) {
			// One button serves for both inviting and withdrawing. Its right edge stays in place:
			// 198 + 40 and 182 + 56 are both 238.
			EXPECT_EQ(Child(row, "btn_invite")->geometry(),
				  e.state == 0 ? QRect(198, 6, 40, 20) : QRect(182, 6, 56, 20));
			EXPECT_EQ(Child(row, "btn_invite")->property("look").toString(),
				  e.state == 0 ? "invite" : "withdraw");
		}
	}
	/* Another value is stored, the row stays as it was. */
	row->SetInviteState(7);
	EXPECT_EQ(row->Host().type, 7);
	EXPECT_TRUE(Shown(row, "lb_not_live"));
	// The label and the width of 140 are left from state 4, the last entry of the table.
	EXPECT_EQ(nick->width(), 140);

	/* A reused row with a short nickname has no tooltip. */
	dialog->ShowList({Host("3", 0, "short")}, 1);
	// This is the pooled row that carried the long name, so the old tooltip has to be cleared when
	// the row is filled again.
	EXPECT_TRUE(Child(Row(0), "btn_nick_name")->toolTip().isEmpty());
}

TEST_F(InviteTest, RefuseBoxWidthsAndChoices)
{
	PKRefuseInviteMsgBox box(nullptr);
	box.SetNickname("ab");
	// A short name gives the smallest width checked here; 268 less the 68 used below is 200, the
	// bound that the long name's button must exceed.
	EXPECT_EQ(box.width(), 268);
	EXPECT_EQ(box.findChild<QLabel *>("msg_lb")->text(),
		  QString::fromUtf8("拒绝ab的连屏PK邀请？"));
	EXPECT_EQ(Child(&box, "cancle_btn")->text(), QString::fromUtf8("取消"));
	box.SetNickname(QString(40, 'M'));
	// The width for a long name depends on the font, so only its relation to the other widths is
	// checked.
	const int d = Child(&box, "refuse_btn")->width();
	EXPECT_GT(d, 200);
	EXPECT_EQ(Child(&box, "today_refuse_btn")->width(), d);
	EXPECT_EQ(box.findChild<QWidget *>("main_wgt")->width(), d + 48);
	// The window is 20 wider than main_wgt, which is 48 wider than the buttons: 48 + 20 = 68.
	EXPECT_EQ(box.width(), d + 68);

	dialog->ShowList({Host("1", 1, "inviter")}, 2);
	ReplyEc("/zub/arena/refuse", 0, "");
	ReplyEc("/zub/arena/todayRefuse", 0, "");
	const struct {
		const char *button;
		const char *path;
	} choices[] = {{"refuse_btn", "/zub/arena/refuse"},
		       {"today_refuse_btn", "/zub/arena/todayRefuse"},
		       {"cancle_btn", nullptr}};
	for (const auto &c : choices) {
		// The refuse button belongs to state 1, and an earlier round may have changed the state,
		// so it is set again each time.
		Row(0)->SetInviteState(1);
		// The counts are taken anew in each round, so the posts of earlier rounds do not matter.
		const size_t refuses = Posts("/zub/arena/refuse").size();
		const size_t today = Posts("/zub/arena/todayRefuse").size();
		// The answer is arranged before the click that opens the box.
		AnswerWindowWith("cancle_btn", [&](QWidget *modal) { Child(modal, c.button)->click(); });
		Child(Row(0), "btn_refuse")->click();
		// The comparison adds 1 or 0. The null path of the cancel entry has to be tested first, as
		// strcmp must not get a null pointer.
		const size_t want_refuses =
		    refuses + (c.path && strcmp(c.path, "/zub/arena/refuse") == 0);
		const size_t want_today =
		    today + (c.path && strcmp(c.path, "/zub/arena/todayRefuse") == 0);
		/* A refusal's post is waited for; a cancel posts nothing, checked after a while. */
		if (c.path)
			WaitFor([&] {
				return Posts("/zub/arena/refuse").size() == want_refuses &&
				       Posts("/zub/arena/todayRefuse").size() == want_today;
			});
		else
			Spin(200);
		// The result of the wait above is not used: if it ran out of time, these checks fail and
		// print the counts.
		EXPECT_EQ(Posts("/zub/arena/refuse").size(), want_refuses);
		EXPECT_EQ(Posts("/zub/arena/todayRefuse").size(), want_today);
	}
	EXPECT_EQ(Posts("/zub/arena/refuse").front().at("toTaviid"), "1");
	EXPECT_EQ(Posts("/zub/arena/todayRefuse").front().at("isReject"), "0");
	EXPECT_TRUE(WaitFor([&] { return ToastCount("已拒绝邀请") == 1; }));
	EXPECT_TRUE(WaitFor([&] { return ToastCount("今日不接受邀请") == 1; }));
	/* Escape is a cancel, never a refusal. */
	AnswerWindowWith("cancle_btn",
			 [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
	Row(0)->SetInviteState(1);
	Child(Row(0), "btn_refuse")->click();
	Spin(200);
	// The one refusal is from the loop above. QDialog answers Escape with reject(), which is why
	// the box was closed that way.
	EXPECT_EQ(Posts("/zub/arena/refuse").size(), 1u);
}

TEST_F(InviteTest, RequestResultsChangeTheRows)
{
	ShowStandardList();
	ReplyEc("/zub/arena/apply", 0, "");
	ReplyEc("/zub/arena/cancel", 0, "");
	Child(Row(0), "btn_invite")->click();
	EXPECT_EQ(Row(0)->Host().type, 0); /* until the answer */
	const std::vector<Form> applies = PostsAfter("/zub/arena/apply", 1);
	ASSERT_EQ(applies.size(), 1u);
	EXPECT_EQ(applies[0].at("toTaviid"), "11");
	EXPECT_EQ(applies[0].at("toRoomid"), "r11");
	// A successful request turns state 0 into 2, where the same button withdraws the invitation
	// and leads back to 0.
	ASSERT_TRUE(WaitFor([&] { return Row(0)->Host().type == 2; }));
	Child(Row(0), "btn_invite")->click();
	ASSERT_TRUE(WaitFor([&] { return Row(0)->Host().type == 0; }));
	EXPECT_EQ(PostsAfter("/zub/arena/cancel", 1).size(), 1u);

	/* Results of other requests change nothing. */
	for (int id : {500, 501, 502, 511, 512, 550})
		emit api().onPKRequestResult("/x", id, "12", 0, "");
	// Host 12 was named in each of these results with code 0 and is still inviting: the request id
	// decides whether a row changes.
	EXPECT_EQ(Row(1)->Host().type, 1);

	/* A failure is logged and toasted; the row stays. */
	ReplyEc("/zub/arena/apply", 6, "apply refused");
	Child(Row(0), "btn_invite")->click();
	ASSERT_TRUE(WaitFor([&] { return ToastCount("apply refused") == 1; }));
	EXPECT_EQ(Row(0)->Host().type, 0);
	EXPECT_TRUE(Logged("/zub/arena/apply, 错误:apply refused"));

	/* Accepting the inviting friend names the opponent and hides the dialog. */
	ReplyEc("/zub/arena/confirm", 0, "");
	Child(Row(1), "btn_accept")->click();
	ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
	EXPECT_EQ(Row(1)->Host().type, 3);
	// The result carries only the id "12"; the nickname is looked up among the hosts of the
	// categories.
	EXPECT_EQ(api().property("opponent_nick").toString(), "nick12");
	const Form confirm = Posts("/zub/arena/confirm").front();
	EXPECT_EQ(confirm.at("toTaviid"), "12");
	EXPECT_EQ(confirm.at("type"), "1");

	/* A host found by search is in no category: the name stays empty. */
	emit api().onPKRequestResult("/zub/arena/confirm", 507, "555", 0, "");
	// The name of the earlier opponent must not remain when the lookup finds nothing.
	EXPECT_EQ(api().property("opponent_nick").toString(), "");
}

TEST_F(InviteTest, RoomMessagesChangeRowsAndTheTipHides)
{
	ShowStandardList();
	api().StarPkArenaLink_Apply("11", "r", R"({"Link.StarPkArenaLink_Apply.data":{"applyCount":1}})");
	// An invitation from the other side sets state 1 and its withdrawal sets 0 again. The row is
	// waited for, as the message need not be handled within the call.
	ASSERT_TRUE(WaitFor([&] { return Row(0)->Host().type == 1; }));
	api().StarPkArenaLink_CancelApply("11", "r", "{}");
	ASSERT_TRUE(WaitFor([&] { return Row(0)->Host().type == 0; }));
	// State 2 is an invitation of one's own, which the refusal below ends with a toast.
	Row(0)->SetInviteState(2);
	api().StarPkArenaLink_Refuse("11", "r", "{}");
	ASSERT_TRUE(WaitFor([&] { return ToastCount("邀请已拒绝") == 1; }));
	EXPECT_EQ(Row(0)->Host().type, 0);
	/* No point changes with a message. */
	EXPECT_TRUE(Shown(dialog.get(), "lb_btn_zjpk_red_point"));

	/* A refusal recomputes the recent battles' point from their states. */
	emit api().onPKRequestResult("/zub/arena/refuse", 508, "21", 0, "");
	// Host 21 was the only inviting one in category 2, since 22 is in state 3. The category was
	// not opened in this test, so the point went because of the refusal.
	EXPECT_FALSE(Shown(dialog.get(), "lb_btn_zjpk_red_point"));

	emit api().signal_im_Bottom_Tip(3, "another tip");
	EXPECT_TRUE(dialog->isVisible());
	// Both tips carry the time 3, so it is the text that hides the dialog.
	emit api().signal_im_Bottom_Tip(3, "PK匹配成功，5秒后开始！");
	EXPECT_FALSE(dialog->isVisible());
}

TEST_F(InviteTest, CardsAreShownOnceAndOwnFailuresToasted)
{
	QObject mainWindow;
	// The card results are tied to an object other than the dialog, so the last part can drop the
	// dialog and still see a card handled.
	ConnectPkCardResults(&mainWindow);
	ShowStandardList();
	ReplyEc("/zub/user/cardV2", 30, "card failed", 1);
	Child(Row(0), "btn_icon")->click();
	EXPECT_EQ(Row(0)->cursor().shape(), Qt::WaitCursor);
	ASSERT_TRUE(WaitFor([&] { return ToastCount("card failed") == 1; }));
	/* The row hears the same answer after the dialog, as a call of its own when the
	 * answer came from the request's thread. */
	EXPECT_TRUE(WaitFor([&] { return Row(0)->cursor().shape() == Qt::PointingHandCursor; }))
	    << "cursor " << Row(0)->cursor().shape();
	EXPECT_EQ(PostsAfter("/zub/user/cardV2", 1).front().at("remoteid"), "11");

	/* Another window's failed card is not this dialog's to answer. */
	ReplyEc("/zub/user/cardV2", 31, "other card failed", 1);
	// The call goes past the rows, as one from another window would, so the dialog is not waiting
	// for this card.
	api().CardV2("99", 0);
	ASSERT_TRUE(WaitPosts("/zub/user/cardV2", 2));
	// The post alone is no proof that the answer was handled; the extra time lets a wrong toast
	// appear.
	Spin(200);
	EXPECT_EQ(ToastCount("other card failed"), 0u);

	/* A card shows through the room panels, also while the dialog is gone. */
	dialog.reset();
	Reply("/zub/user/cardV2", R"({"ec":0,"data":{"taviid":"99","nick":"n"}})", 1);
	api().CardV2("99", 0);
	EXPECT_TRUE(WaitFor(
	    [&] { return Logged("CMainFrame: UserCardDlgIns::ShowCard waits for the room panels"); }));
}
