/* The live tool group: its six rows, a click per kind and the signal it gives, the
 * co-hosting item's captions and looks, the PK item's visibility, and the PK news (red dot
 * and notice, nicknames shown as plain text). */
#include "live-tool-group.h"
#include "live-tool-item.h"
#include "message-box-module.h"
#include "pk-api.h"
#include "toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest/QTest>

namespace
{

// Clicks, hovers and feeds news to the tool group, then reads the outcome from its list items,
// labels and signals. Helpers look items up by kind instead of row number, and LookOf works out an
// item's look by comparing its style sheets with those the style functions give. Because that
// comparison would follow any change in those functions, a separate test holds them to literal
// colours. The ToolGroup fixture supplies a shown window with the co-hosting item revealed, and
// PkNews builds on it with a parent for the toast, sending its news through the PK client's own
// signals.
struct Row {
	int kind;
	const char *caption;
	const char *icon;
};

// The order counts: the build test compares entry n with list row n.
const Row kRows[] = {
    {kToolBeauty, "美颜", ":/beauty/images/beauty/mainwindow_tools_icon.png"},
    {kToolLink, "观众连麦", ":/UI/images/res/tool-item.c1f23448.svg"},
    {kToolChat, "悬浮聊聊", ":/res/images/UI/danmu.png"},
    {kToolPk, "连屏PK", ":/res/images/res/pk/pk.png"},
    {kToolAdministrator, "场控", ":/UI/images/res/mirror.f8708fbc.svg"},
    {kToolAir, "计数器", ":/UI/images/res/float-gift.bae0bc99.svg"},
};

CWndLiveToolItem *ItemAt(CWndLiveToolGroup &group, int row)
{
	return qobject_cast<CWndLiveToolItem *>(group.List()->itemWidget(group.List()->item(row)));
}

// Gives the first row of that kind, or -1 when there is none. It asks each item widget on the way,
// so every row before the match must have one.
int RowOf(CWndLiveToolGroup &group, int kind)
{
	for (int row = 0; row < group.List()->count(); row++)
		if (ItemAt(group, row)->Kind() == kind)
			return row;
	return -1;
}

/* A real click on the row's place in the list. */
void ClickRow(CWndLiveToolGroup &group, int kind)
{
	QListWidget *list = group.List();
	const QRect rect = list->visualItemRect(list->item(RowOf(group, kind)));
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Both the icon and the caption must match the same look; a hover icon with an idle caption, say,
// matches none. That case is recorded as a failure, and Idle is returned just to let the test go
// on.
ToolLook LookOf(const CWndLiveToolItem *item)
{
	for (ToolLook look : {ToolLook::Idle, ToolLook::Hover, ToolLook::Active})
		if (item->IconLabel()->styleSheet() == ToolIconStyle(look, item->Icon()) &&
		    item->CaptionLabel()->styleSheet() == ToolCaptionStyle(look))
			return look;
	ADD_FAILURE() << "the item shows no look of the table";
	return ToolLook::Idle;
}

class ToolGroup : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		group.resize(240, 170);
		// The co-hosting item is built hidden, and a hidden row has no rectangle in the list for
		// ClickRow to aim at.
		group.List()->item(RowOf(group, kToolLink))->setHidden(false);
		group.show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
	}
	CWndLiveToolGroup group;
};

} // namespace

TEST(ToolGroupBuild, SixItemsInOrderWithTheCoHostingItemHidden)
{
	CWndLiveToolGroup group;
	ASSERT_EQ(group.List()->count(), 6);
	for (int row = 0; row < 6; row++) {
		SCOPED_TRACE(row);
		CWndLiveToolItem *item = ItemAt(group, row);
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->Kind(), kRows[row].kind);
		EXPECT_EQ(item->Text(), QString::fromUtf8(kRows[row].caption));
		EXPECT_EQ(item->Icon(), kRows[row].icon);
		EXPECT_FALSE(QPixmap(kRows[row].icon).isNull()) << "the icon is in the resources";
		EXPECT_EQ(group.List()->item(row)->sizeHint(), QSize(70, 70));
		// Only the co-hosting item starts hidden.
		EXPECT_EQ(group.List()->item(row)->isHidden(), kRows[row].kind == kToolLink);
		EXPECT_EQ(LookOf(item), ToolLook::Idle);
		// The group is never shown in this test, so isVisible() would be false for everything;
		// isHidden() tells the widget's own state.
		EXPECT_TRUE(item->Dot()->isHidden());
		EXPECT_EQ(item->Dot()->parentWidget(), item->IconLabel());
		// The dot covers x 35 to 38 at the top of the 40 pixel wide icon, one pixel short of its
		// right edge.
		EXPECT_EQ(item->Dot()->geometry(), QRect(35, 0, 4, 4));
		EXPECT_EQ(item->IconLabel()->size(), QSize(40, 40));
		EXPECT_EQ(item->CaptionLabel()->size(), QSize(52, 25));
	}
}

TEST_F(ToolGroup, EachKindClickedGivesItsSignal)
{
	struct Case {
		int kind;
		const char *signal;
	};
	const Case cases[] = {
	    {kToolBeauty, SIGNAL(signal_beauty_clicked())},
	    {kToolLink, SIGNAL(onLinkClicked())},
	    {kToolChat, SIGNAL(onChatClicked())},
	    {kToolPk, SIGNAL(signal_pk_clicked(QPoint))},
	    {kToolAdministrator, SIGNAL(onAdministratorClicked())},
	    {kToolAir, SIGNAL(onAirClicked())},
	};
	// Holds more signals than the cases expect: onSettingClicked and onWhineClicked must stay
	// silent for every kind. The PK signal has to keep index 6, as the check below takes its spy
	// by that number.
	const char *all[] = {SIGNAL(onChatClicked()),
			     SIGNAL(onLinkClicked()),
			     SIGNAL(onSettingClicked()),
			     SIGNAL(onAdministratorClicked()),
			     SIGNAL(onAirClicked()),
			     SIGNAL(onWhineClicked()),
			     SIGNAL(signal_pk_clicked(QPoint)),
			     SIGNAL(signal_beauty_clicked())};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.kind);
		std::vector<std::unique_ptr<QSignalSpy>> spies;
		// New spies for each case start again from zero, so clicks of earlier cases don't count.
		for (const char *signal : all)
			spies.push_back(std::make_unique<QSignalSpy>(&group, signal));
		// The dot is put on first, so that finding it hidden afterwards shows that the click took
		// it off.
		if (c.kind == kToolPk)
			group.Item(kToolPk)->ShowDot(true);
		// The PK signal carries a screen point. It is compared with QCursor::pos() and not with
		// 321, 123, so the check also holds where the platform leaves the pointer elsewhere.
		QCursor::setPos(QPoint(321, 123));
		ClickRow(group, c.kind);
		// The expected signal must come exactly once and the others not at all; SIGNAL() yields
		// text, hence the strcmp.
		for (size_t i = 0; i < spies.size(); i++)
			EXPECT_EQ(spies[i]->count(), strcmp(all[i], c.signal) == 0 ? 1 : 0)
			    << all[i];
		if (c.kind == kToolPk) {
			QSignalSpy &pk = *spies[6];
			ASSERT_EQ(pk.count(), 1);
			EXPECT_EQ(pk.at(0).at(0).toPoint(), QCursor::pos());
			EXPECT_TRUE(group.Item(kToolPk)->Dot()->isHidden());
		}
	}
}

TEST_F(ToolGroup, ChatItemTogglesOnEachClick)
{
	CWndLiveToolItem *chat = group.Item(kToolChat);
	ClickRow(group, kToolChat);
	EXPECT_EQ(LookOf(chat), ToolLook::Active);
	ClickRow(group, kToolChat);
	EXPECT_EQ(LookOf(chat), ToolLook::Idle);
	EXPECT_FALSE(chat->IsActive());
}

TEST_F(ToolGroup, LooksAndCaptionsFromOutside)
{
	CWndLiveToolItem *link = group.Item(kToolLink);
	group.SetItemSelected(kToolAdministrator);
	EXPECT_EQ(LookOf(group.Item(kToolAdministrator)), ToolLook::Active);
	EXPECT_EQ(LookOf(group.Item(kToolAir)), ToolLook::Idle) << "only that kind changes";
	// The same call again switches the item back, so SetItemSelected toggles and doesn't just set.
	group.SetItemSelected(kToolAdministrator);
	EXPECT_EQ(LookOf(group.Item(kToolAdministrator)), ToolLook::Idle);

	group.UpdateLinkState(true);
	EXPECT_EQ(LookOf(link), ToolLook::Active);
	// Switching on replaces the caption with a count that starts at 0; SetLinkItemText then brings
	// in the 3.
	EXPECT_EQ(link->Text(), QString::fromUtf8("已开启 0"));
	group.SetLinkItemText(QString::fromUtf8("已开启 3"));
	EXPECT_EQ(link->Text(), QString::fromUtf8("已开启 3"));

	// The caption passed here and to ShowLinkItem differs from the one on the item, which shows
	// that neither call applies it. Only UpdateLinkState(false) below restores the plain caption.
	group.HideLinkItem(QString::fromUtf8("观众连麦"), "", 0);
	EXPECT_TRUE(group.List()->item(RowOf(group, kToolLink))->isHidden());
	group.ShowLinkItem(QString::fromUtf8("观众连麦"), ":/UI/images/res/tool-item.c1f23448.svg");
	EXPECT_FALSE(group.List()->item(RowOf(group, kToolLink))->isHidden());
	EXPECT_EQ(link->Text(), QString::fromUtf8("已开启 3")) << "hide and show keep the caption";

	group.UpdateLinkState(false);
	EXPECT_EQ(LookOf(link), ToolLook::Idle);
	EXPECT_EQ(link->Text(), QString::fromUtf8("观众连麦"));

	group.SetPkItemVisible(false);
	EXPECT_TRUE(group.List()->item(RowOf(group, kToolPk))->isHidden());
	group.SetPkItemVisible(true);
	EXPECT_FALSE(group.List()->item(RowOf(group, kToolPk))->isHidden());
}

/* The looks of an item and of a button through the same steps. */
TEST(ToolLooks, PointerAndActiveFlag)
{
	enum Step { Enter, Leave, On, Off };
	struct Case {
		const char *name;
		std::vector<Step> steps;
		ToolLook look;
	};
	// In "entered while active, then off" the pointer has not left, yet the item ends idle, not
	// hovered: the hover look comes from an enter event that arrives while the item is inactive.
	const Case cases[] = {
	    {"idle", {}, ToolLook::Idle},
	    {"hover", {Enter}, ToolLook::Hover},
	    {"leave restores idle", {Enter, Leave}, ToolLook::Idle},
	    {"active", {On}, ToolLook::Active},
	    {"hover on active keeps it", {On, Enter}, ToolLook::Active},
	    {"leave on active keeps it", {On, Enter, Leave}, ToolLook::Active},
	    {"entered while active, then off", {On, Enter, Off}, ToolLook::Idle},
	    {"off then hover", {On, Off, Enter}, ToolLook::Hover},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// A new item and button for each case, so every step list starts from the idle look.
		CWndLiveToolItem item(kToolChat, "x", ":/res/images/UI/danmu.png");
		CWndLiveButtonItem button(QString::fromUtf8("陪你玩"), ":/res/images/UI/danmu.png",
					  7, nullptr);
		QEvent enter(QEvent::Enter), leave(QEvent::Leave);
		for (Step step : c.steps) {
			switch (step) {
			case Enter:
				// The handlers are called directly, so the real pointer's position plays no part.
				item.enterEvent(&enter);
				button.enterEvent(&enter);
				break;
			case Leave:
				item.leaveEvent(&leave);
				button.leaveEvent(&leave);
				break;
			case On:
			// On and Off share this branch; the comparison gives true for On and false for Off.
			case Off:
				item.SetActive(step == On);
				button.SetActive(step == On);
				break;
			}
		}
		EXPECT_EQ(item.IconLabel()->styleSheet(), ToolIconStyle(c.look, item.Icon()));
		EXPECT_EQ(item.CaptionLabel()->styleSheet(), ToolCaptionStyle(c.look));
		EXPECT_EQ(button.IconLabel()->styleSheet(), ToolIconStyle(c.look, button.Icon()));
		EXPECT_EQ(button.CaptionLabel()->styleSheet(), ToolCaptionStyle(c.look));
	}
}

// Checks the style text against written-out colours, which the other tests can't do because they
// compare with the functions' own output.
TEST(ToolLooks, TableColours)
{
	struct Case {
		ToolLook look;
		const char *background;
		const char *caption;
	};
	const Case cases[] = {
	    {ToolLook::Idle, "rgba(0,0,0,0)", "rgba(212,212,212,0.9)"},
	    {ToolLook::Hover, "rgba(47,47,47,1)", "rgba(212,212,212,0.7)"},
	    {ToolLook::Active, "rgba(18,18,18,1)", "rgba(250,206,111,1)"},
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(ToolIconStyle(c.look, "i")
				.contains(QString("background-color:") + c.background));
		EXPECT_TRUE(ToolIconStyle(c.look, "i").contains("border-radius:20px"));
		EXPECT_TRUE(ToolCaptionStyle(c.look).contains(QString("color:") + c.caption));
		EXPECT_TRUE(ToolCaptionStyle(c.look).contains("font-size:11px"));
	}
}

TEST(ToolButton, IconTextAndClick)
{
	CWndLiveButtonItem button(QString::fromUtf8("锁定预览"), ":/res/images/UI/danmu.png", 0,
				  nullptr);
	EXPECT_EQ(button.CaptionLabel()->text(), QString::fromUtf8("锁定预览"));
	button.SetText(QString::fromUtf8("解除锁定"));
	button.SetIcon(":/res/images/res/pk/pk.png");
	EXPECT_EQ(button.CaptionLabel()->text(), QString::fromUtf8("解除锁定"));
	// A new icon keeps the current look: only the path in the style changes.
	EXPECT_EQ(button.IconLabel()->styleSheet(),
		  ToolIconStyle(ToolLook::Idle, ":/res/images/res/pk/pk.png"));
	QSignalSpy clicked(&button, SIGNAL(clicked()));
	// The button is never shown, so it gets its size by hand; the click then lands in the middle
	// of 50 x 60.
	button.resize(50, 60);
	QTest::mouseClick(&button, Qt::LeftButton);
	EXPECT_EQ(clicked.count(), 1);
}

/* The main window's tool buttons are 50 x 60 (the lock, the games, watch together): the
 * caption stands whole under the icon, on a taller button too. */
TEST(ToolButton, TheCaptionStandsUnderTheIconInsideTheButton)
{
	for (const QSize size : {QSize(50, 60), QSize(70, 70), QSize(70, 90)}) {
		CWndLiveButtonItem button(QString::fromUtf8("锁定预览"), ":/res/images/UI/danmu.png",
					  0, nullptr);
		button.setFixedSize(size);
		button.show();
		// Lets the pending show and layout events run, so the geometries read next are the final
		// ones.
		QApplication::processEvents();
		const QRect icon = button.IconLabel()->geometry();
		const QRect caption = button.CaptionLabel()->geometry();
		EXPECT_EQ(icon.size(), QSize(40, 40)) << size.height();
		// QRect::bottom() is the last row inside the rectangle. An icon with its top at 0 ends at
		// 39, and the caption may start at 40.
		EXPECT_GE(caption.top(), icon.bottom() + 1) << "caption over the icon at "
							    << size.height();
		// In the 60 high button the last row is 59, so a 40 high icon leaves at most 20 rows for a
		// caption that needs 16.
		EXPECT_LE(caption.bottom(), size.height() - 1) << size.height();
		EXPECT_GE(caption.height(), 16) << size.height();
		// Saving doesn't create folders, so the path is made first. Pictures are named by height
		// alone, so each size in the loop needs a height of its own.
		QDir().mkpath("artifacts/live-toolbar");
		EXPECT_TRUE(button.grab().save(
		    QString("artifacts/live-toolbar/lock-button-%1.png").arg(size.height())));
	}
}

/* The PK news reach the group from the PK client's signals. */
class PkNews : public ToolGroup
{
      protected:
	void SetUp() override
	{
		ToolGroup::SetUp();
		anchor.resize(400, 300);
		anchor.show();
		// The toast is one object for the whole process, so every test hands it its own anchor
		// before any news arrives.
		Singleton<Toast>::get_instance().UpdateParent(&anchor);
	}
	// Without a dialog or label this gives a null string, so the comparison fails and nothing is
	// read through a null pointer.
	static QString ToastText()
	{
		ToastDlg *dialog = Singleton<Toast>::get_instance().Dialog();
		auto *label =
		    dialog ? dialog->findChild<MessageBoxModule::ContentLabel *>() : nullptr;
		return label ? label->text_ : QString();
	}
	static int ToastMsec()
	{
		// The duration is read from a dynamic property on the dialog, so no test has to wait for
		// the toast to go; an unset property would read as 0.
		return Singleton<Toast>::get_instance().Dialog()->property("toast_msec").toInt();
	}
	QWidget anchor;
};

TEST_F(PkNews, InvitationShowsTheDotAndANotice)
{
	// The second pass hides the PK item and uses a nickname with markup. The dot must be set all
	// the same: isHidden() looks at the dot's own flag, not at whether its row can be seen.
	for (bool pkVisible : {true, false}) {
		SCOPED_TRACE(pkVisible);
		group.SetPkItemVisible(pkVisible);
		// Clears the dot of the pass before, which would otherwise satisfy the check below.
		group.Item(kToolPk)->ShowDot(false);
		// Emitting the client's signal stands in for a received message; the third argument is the
		// nickname that opens the notice.
		emit Singleton<PKApi>::get_instance().signal_im_StarPkArenaLink_Apply(
		    "1001", 1, pkVisible ? "Star" : "<b>x</b>", 1);
		EXPECT_FALSE(group.Item(kToolPk)->Dot()->isHidden());
		const QString nick = pkVisible ? "Star" : "<b>x</b>";
		EXPECT_EQ(ToastText(), nick + QString::fromUtf8("向你发起PK邀请！"));
		EXPECT_EQ(ToastMsec(), 2000);
	}
	// The toast still holds the last pass here, the one with the markup.
	auto *label = Singleton<Toast>::get_instance()
			  .Dialog()
			  ->findChild<MessageBoxModule::ContentLabel *>();
	EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a nickname's markup shows literally";
	EXPECT_TRUE(label->text().startsWith("<b>x</b>"));
}

TEST_F(PkNews, BottomTipHoldsItsSeconds)
{
	emit Singleton<PKApi>::get_instance().signal_im_Bottom_Tip(3, "PK 即将开始");
	EXPECT_EQ(ToastText(), QString::fromUtf8("PK 即将开始"));
	// The tip's first argument is in seconds and the property in milliseconds, so 3 becomes 3000;
	// an invitation has a fixed 2000.
	EXPECT_EQ(ToastMsec(), 3000);
	EXPECT_TRUE(group.Item(kToolPk)->Dot()->isHidden()) << "a tip is no invitation";
}
