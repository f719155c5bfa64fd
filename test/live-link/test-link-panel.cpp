/* The co-host link panel against the live-service stand-in: the grid of each link mode with
 * the owner's onConnection, the wait list filling the seat cards, the admission radios
 * and the confirmations they send, the card menu's order-out, and the card lookups. */
#include "co-host-fixture.h"

#include "link-panel.h"
#include "link-preview.h"
#include "link-user.h"
#include "link-service-calls.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace
{

// Stands for the window that owns the panel and collects each status reported to it. The slot can
// be found by name only through the meta-object code, which is why the .moc file is included
// further down in this source.
class Owner : public QWidget
{
	Q_OBJECT

      public slots:
	void onConnection(int status) { reported.push_back(status); }

      public:
	std::vector<int> reported;
};

// config carries its own trailing comma, because "linked_list" follows it directly. The default
// announces online type 2.
std::string WaitList(const std::string &linked, const std::string &wait,
		     const std::string &config = "\"link_model_config\":{\"online_type\":2},")
{
	return "{\"ec\":0,\"em\":\"\",\"data\":{" + config + "\"linked_list\":[" + linked +
	       "],\"wait_list\":[" + wait + "]}}";
}

// position counts from 1, as in the seat table: position 1 belongs to card 0. The avatar is "av"
// plus the id, which also decides the image path requested later.
std::string Seat(int position, const std::string &id)
{
	return "{\"positionIndex\":" + std::to_string(position) + ",\"agora_taviid\":\"" + id +
	       "\",\"avatar\":\"av" + id + "\",\"nickname\":\"n" + id + "\"}";
}

std::string Applicant(const std::string &id)
{
	return "{\"agora_taviid\":\"" + id + "\",\"avatar\":\"av" + id + "\",\"nickname\":\"w" +
	       id + "\"}";
}

/* Waits for the link requests under way, then runs the slots they queued. */
void Settle()
{
	// The 20 seconds are well above the 8000 ms by which the late scripts below delay an answer.
	// Several passes over the event queue follow, because a slot run in one pass may queue
	// another.
	EXPECT_TRUE(QTest::qWaitFor([] { return LinkRequestsUnderWay() == 0; }, 20000));
	for (int i = 0; i < 5; i++)
		QCoreApplication::processEvents();
}

class LinkPanel : public CoHostTest
{
      protected:
	void SetUp() override
	{
		CoHostTest::SetUp();
		// Each test gets a fresh temporary directory as its configuration root. The last argument
		// replaces the value left by the test before, whose directory is gone by then.
		setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
	}
	// The owner is a member of the fixture, so it outlives the panels, which are local to the test
	// bodies. InitLayout may already report to it, so a test that looks at the reports must allow
	// for that.
	std::unique_ptr<CWndLink> Panel(int mode)
	{
		auto panel = std::make_unique<CWndLink>(&owner);
		panel->InitLayout(mode);
		return panel;
	}
	/* The last request of that path (image downloads may come between). */
	std::string Target(const std::string &path)
	{
		std::string found;
		for (const std::string &t : targets())
			if (path_of(t) == path)
				found = t;
		return found;
	}
	// Counts over the whole journal of the service. Tests clear the journal first when only the
	// requests of one step matter.
	int Sent(const std::string &path)
	{
		int n = 0;
		for (const std::string &t : targets())
			n += path_of(t) == path;
		return n;
	}
	QTemporaryDir root;
	Owner owner;
};

} // namespace

TEST_F(LinkPanel, GridOfEachMode)
{
	// listed counts what Cards() returns, built counts every card widget under the panel. Mode 11
	// builds nine and lists eight, mode 20 builds two and lists one. reported holds what
	// InitLayout alone tells the owner.
	struct Case {
		int mode;
		int listed, built, side;
		bool mode_row;
		std::vector<int> reported;
	};
	const Case cases[] = {
	    {20, 1, 2, 104, false, {}}, {21, 2, 2, 104, false, {}}, {6, 6, 6, 66, true, {1}},
	    {11, 8, 9, 66, true, {2}},  {5, 0, 0, 0, true, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mode);
		// The owner is shared by all cases, so the reports of the previous mode are dropped before
		// the next panel is laid out.
		owner.reported.clear();
		auto panel = Panel(c.mode);
		EXPECT_EQ(panel->LinkMode(), c.mode);
		EXPECT_EQ((int)panel->Cards().size(), c.listed);
		EXPECT_EQ((int)panel->findChildren<CWndLinkPreview *>().size(), c.built);
		EXPECT_EQ(panel->minimumSize(), QSize(243, 355));
		EXPECT_EQ(owner.reported, c.reported);
		// The panel is never shown here, so isVisible() would be false for every child. isHidden()
		// still tells which ones were hidden on purpose.
		EXPECT_EQ(panel->ModeLabel()->isHidden(), !c.mode_row);
		EXPECT_EQ(panel->AutoRadio()->isHidden(), !c.mode_row);
		// Neither radio is chosen by the layout itself, not even in modes that report a status to
		// the owner.
		EXPECT_FALSE(panel->AutoRadio()->isChecked() || panel->ReviewRadio()->isChecked());
		for (int i = 0; i < c.listed; i++) {
			EXPECT_EQ(panel->Cards()[i]->NumberLabel()->text(), QString::number(i + 1));
			EXPECT_EQ(panel->Cards()[i]->minimumSize(), QSize(c.side, c.side));
			EXPECT_EQ(panel->Cards()[i]->CaptionLabel()->text(),
				  QString::fromUtf8("等待连线"));
		}
		// Looks at the cards that were built but are not listed. In mode 20 the extra card is
		// hidden whole, while in mode 11 only its video area and labels are.
		for (CWndLinkPreview *card : panel->findChildren<CWndLinkPreview *>()) {
			if (std::find(panel->Cards().begin(), panel->Cards().end(), card) !=
			    panel->Cards().end())
				continue;
			if (c.mode == 20)
				EXPECT_TRUE(card->isHidden());
			else
				EXPECT_TRUE(card->VideoArea()->isHidden() &&
					    card->NumberLabel()->isHidden() &&
					    card->CaptionLabel()->isHidden())
				    << "the ninth card shows no labels";
		}
	}
}

TEST_F(LinkPanel, WaitListFillsTheSeatsOfModes20And11)
{
	script("/m/zubpage/waitList", WaitList(Seat(1, "4001") + "," + Seat(3, "4003"), ""));
	// One user id per listed card, with 0 for a free one. The same answer fills card 0 in mode 20
	// and cards 0 and 2 in mode 11, while modes 6 and 21 ignore the seats.
	struct Case {
		int mode;
		std::vector<uint32_t> users;
	};
	const Case cases[] = {
	    {20, {4001}},
	    {11, {4001, 0, 4003, 0, 0, 0, 0, 0}},
	    {6, {0, 0, 0, 0, 0, 0}},
	    {21, {0, 0}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mode);
		auto panel = Panel(c.mode);
		panel->RequestWaitList();
		Settle();
		std::vector<uint32_t> users;
		for (CWndLinkPreview *card : panel->Cards())
			users.push_back(card->UserId());
		EXPECT_EQ(users, c.users);
		// The number label and a guest exclude each other on a card filled from the wait list.
		for (CWndLinkPreview *card : panel->Cards())
			EXPECT_EQ(card->NumberLabel()->isHidden(), card->UserId() != 0);
	}

	/* A seat missing from the next answer returns to waiting. */
	auto panel = Panel(11);
	panel->RequestWaitList();
	Settle();
	script("/m/zubpage/waitList", WaitList(Seat(3, "4003"), ""));
	// The same panel asks again, so card 0 has to be freed by the absence of seat 1 from the
	// answer. No message says that the guest left.
	panel->RequestWaitList();
	Settle();
	EXPECT_EQ(panel->Cards()[0]->UserId(), 0u);
	EXPECT_FALSE(panel->Cards()[0]->NumberLabel()->isHidden());
	EXPECT_EQ(panel->Cards()[2]->UserId(), 4003u);
}

TEST_F(LinkPanel, AnswersThatRunNoSlot)
{
	// In turn: an error code, success without data, and data without a linked list. Each must
	// leave the card free and both radios unchecked.
	const std::string answers[] = {
	    "{\"ec\":1,\"em\":\"later\",\"data\":{}}",
	    "{\"ec\":0,\"em\":\"\"}",
	    "{\"ec\":0,\"em\":\"\",\"data\":{\"wait_list\":[]}}",
	};
	for (const std::string &answer : answers) {
		SCOPED_TRACE(answer);
		script("/m/zubpage/waitList", answer);
		auto panel = Panel(20);
		owner.reported.clear();
		panel->RequestWaitList();
		Settle();
		EXPECT_EQ(panel->Cards()[0]->UserId(), 0u);
		EXPECT_FALSE(panel->AutoRadio()->isChecked() || panel->ReviewRadio()->isChecked());
	}
	/* "link_model_config" without "online_type": the seats, but no online type. */
	script("/m/zubpage/waitList",
	       WaitList(Seat(1, "4001"), Applicant("5001"), "\"link_model_config\":{},"));
	auto panel = Panel(20);
	panel->RequestWaitList();
	Settle();
	EXPECT_EQ(panel->Cards()[0]->UserId(), 4001u);
	EXPECT_FALSE(panel->AutoRadio()->isChecked() || panel->ReviewRadio()->isChecked());
}

TEST_F(LinkPanel, AdmissionRadiosAndConfirmations)
{
	// Mode 21 reports nothing during its layout, so whatever the owner holds afterwards comes from
	// updateOnline.
	auto panel = Panel(21);
	panel->updateOnline(1);
	panel->updateOnline(1);
	// The second call with the same status is not reported again.
	EXPECT_EQ(owner.reported, std::vector<int>{1});
	EXPECT_TRUE(panel->AutoRadio()->isChecked());

	ASSERT_TRUE(service().clear_journal());
	panel->updateWaitList("av", "name", "5001");
	Settle();
	// These counts are asserted because the query checks below need both requests to exist.
	ASSERT_EQ(Sent("/ext/report/getXorTaviid"), 1);
	ASSERT_EQ(Sent("/zub/link/confirm"), 1);
	EXPECT_EQ(query_value(Target("/ext/report/getXorTaviid"), "fromId"), "5001");
	EXPECT_EQ(query_value(Target("/ext/report/getXorTaviid"), "type"), "encrypt");
	// The confirmation must carry the encrypted id obtained from the first request, not the plain
	// one. The value expected here is 5001 ^ 0x5a5a5a5a = 1515866579.
	EXPECT_EQ(query_value(Target("/zub/link/confirm"), "remoteid"),
		  std::to_string(5001 ^ 0x5a5a5a5a));
	EXPECT_EQ(query_value(Target("/zub/link/confirm"), "roomid"), "9001");

	panel->updateOnline(2);
	EXPECT_EQ(owner.reported, (std::vector<int>{1, 2}));
	ASSERT_TRUE(service().clear_journal());
	// With status 2 an applicant is left to the user, so even the lookup of the encrypted id must
	// not go out.
	panel->updateWaitList("av", "name", "5002");
	Settle();
	EXPECT_EQ(Sent("/ext/report/getXorTaviid") + Sent("/zub/link/confirm"), 0)
	    << "review mode sends nothing";
}

TEST_F(LinkPanel, OrderOutFromTheCardMenu)
{
	// closes is the number of close requests that follow the order. Only code 60102 brings one.
	struct Case {
		const char *name;
		std::string answer;
		int closes;
	};
	const Case cases[] = {
	    {"accepted", "{\"ec\":0,\"em\":\"\"}", 0},
	    {"60102 closes too", "{\"ec\":60102,\"em\":\"gone\"}", 1},
	    {"another failure", "{\"ec\":60103,\"em\":\"no\"}", 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		auto panel = Panel(21);
		script("/m/zubpage/orderSlaveOut", c.answer);
		ASSERT_TRUE(service().clear_journal());
		// Despite its name this call also puts the user on the card, which is how a card gets a
		// guest here without a wait list.
		panel->GetCardWinId(0, 4001);
		panel->Cards()[0]->SetLinked(true);
		panel->Cards()[0]->on_action_clicked();
		Settle();
		EXPECT_EQ(Sent("/m/zubpage/orderSlaveOut"), 1);
		EXPECT_EQ(Sent("/m/zubpage/close"), c.closes);
		if (c.closes)
			for (const std::string &t : targets())
				if (path_of(t) == "/m/zubpage/close")
					EXPECT_EQ(query_value(t, "reason"), "0");
		// The card is freed in all three cases, so a refused order frees it as well.
		EXPECT_EQ(panel->Cards()[0]->UserId(), 0u);
		EXPECT_FALSE(panel->Cards()[0]->NumberLabel()->isHidden());
	}
	/* No encrypted id: no order and the card stays. */
	script("/ext/report/getXorTaviid", "{\"ec\":0,\"em\":\"\",\"data\":{\"toId\":\"\"}}");
	auto panel = Panel(21);
	ASSERT_TRUE(service().clear_journal());
	panel->GetCardWinId(1, 4002);
	// The lookup answers with an empty id here. The sequence stops before the order, and the card
	// is freed only once an order has gone out.
	panel->Cards()[1]->on_action_clicked();
	Settle();
	EXPECT_EQ(Sent("/m/zubpage/orderSlaveOut"), 0);
	EXPECT_EQ(panel->Cards()[1]->UserId(), 4002u);
}

TEST_F(LinkPanel, CardLookups)
{
	auto panel = Panel(6);
	// Mode 6 lists six cards, so 6 is the first index past the end. Both bad indexes give 0.
	EXPECT_EQ(panel->GetCardWinId(6, 1), 0u);
	EXPECT_EQ(panel->GetCardWinId(-1, 1), 0u);
	/* An RTC user id from 2^31 up arrives as a negative int. */
	const uint32_t big = 3000000000u;
	// 3000000000 arrives as -1294967296. The card must turn it back into the unsigned id, or the
	// comparison in the next line fails.
	panel->GetCardWinId(2, (int)big);
	EXPECT_EQ(panel->Cards()[2]->UserId(), big);
	panel->updateLinkCard(big);

	// A text that is not a number matches no card and changes nothing. The id of a seated user, as
	// in the next call, frees that user's card.
	panel->FindCardIndex("abc");
	EXPECT_EQ(panel->Cards()[2]->UserId(), big);
	panel->FindCardIndex(std::to_string(big));
	EXPECT_EQ(panel->Cards()[2]->UserId(), 0u);

	/* An index outside the card list is ignored. */
	panel->updateLinkCard(9, 1, "4001", "https://x/y.jpg", "n");
	for (CWndLinkPreview *card : panel->Cards())
		EXPECT_EQ(card->UserId(), 0u);
}

TEST_F(LinkPanel, LateHeadImageAfterThePanelWentIsDropped)
{
	auto panel = Panel(20);
	panel->updateLinkCard(0, 1, "4001", "https://127.0.0.1:1/none.jpg", "n");
	EXPECT_EQ(panel->Cards()[0]->UserId(), 4001u);
	// No events run between the request for the image and this deletion, so anything the download
	// queues for the panel comes after the card is gone. The wait that follows gives it time to
	// arrive, and a touch of the deleted card would show as a crash.
	panel.reset();
	QTest::qWait(300);
	Settle();
	SUCCEED() << "no touch of the deleted card";
}

TEST_F(LinkPanel, SameUserDownloadsOnceAndAKnownCardKeepsItsLabels)
{
	QImage red(40, 40, QImage::Format_RGB32);
	red.fill(Qt::red);
	QByteArray jpeg;
	QBuffer buffer(&jpeg);
	buffer.open(QIODevice::WriteOnly);
	red.save(&buffer, "JPG");
	// The path must match the one the panel derives from the avatar "av4001" in the wait list, or
	// the image is never found.
	script("/album/av/40/av4001_S.jpg", jpeg.toStdString());
	script("/m/zubpage/waitList", WaitList(Seat(1, "4001"), ""));

	auto panel = Panel(20);
	panel->resize(243, 355);
	panel->RequestWaitList();
	Settle();
	QLabel *area = panel->Cards()[0]->VideoArea();
	// Waits for the picture itself, since the list of seats can be settled before the image is
	// drawn. The assertion also guards the pixmap that the next lines use.
	ASSERT_TRUE(
	    QTest::qWaitFor([area] { return area->pixmap() && !area->pixmap()->isNull(); }, 10000));
	const QColor shown(area->pixmap()->toImage().pixel(2, 2));
	// JPEG does not keep colours exactly, so the red is checked by limits.
	EXPECT_TRUE(shown.red() > 200 && shown.green() < 60) << "the head image is shown";
	// The 40x40 image has to be scaled to the size of the video area.
	EXPECT_EQ(area->pixmap()->size(), area->size());
	panel->RequestWaitList();
	Settle();
	// A second download could start late, so it gets a moment to appear in the journal before the
	// requests are counted.
	QTest::qWait(200);
	EXPECT_EQ(Sent("/album/av/40/av4001_S.jpg"), 1);

	/* The pusher set the card's user first: the seat table's same user changes nothing. */
	auto second = Panel(20);
	// The user is set without touching the labels. The wait list then names the same user, which
	// counts as no change, so the labels stay visible, unlike on a card that the list fills
	// itself.
	second->GetCardWinId(0, 4001);
	second->RequestWaitList();
	Settle();
	EXPECT_FALSE(second->Cards()[0]->NumberLabel()->isHidden());
	EXPECT_FALSE(second->Cards()[0]->CaptionLabel()->isHidden());
}

/* Every slot that is reached by name, with the argument types its callers use. */
TEST_F(LinkPanel, SlotsReachedByName)
{
	// invokeMethod returns false when no slot has the given name and argument types. Such a
	// mismatch compiles without complaint, so these checks are what catches a renamed slot or a
	// changed parameter.
	auto panel = Panel(20);
	QLabel target;
	target.resize(20, 20);
	const QString missing = "/nonexistent/head.jpg";
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "updateLinkCard", Qt::DirectConnection,
					      Q_ARG(int, 0), Q_ARG(int, 0), Q_ARG(QString, ""),
					      Q_ARG(QString, ""), Q_ARG(QString, "")));
	// The same name with a single argument selects the other overload.
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "updateLinkCard", Qt::DirectConnection,
					      Q_ARG(uint32_t, 7u)));
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "updateWaitList", Qt::DirectConnection,
					      Q_ARG(QString, "a"), Q_ARG(QString, "n"),
					      Q_ARG(QString, "5001")));
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "updateWaitSize", Qt::DirectConnection,
					      Q_ARG(int, 3)));
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "updateOnline", Qt::DirectConnection,
					      Q_ARG(int, 2)));
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "UpdateHeadImage", Qt::DirectConnection,
					      Q_ARG(QString, missing), Q_ARG(QLabel *, &target)));
	EXPECT_TRUE(
	    QMetaObject::invokeMethod(&owner, "onConnection", Qt::DirectConnection, Q_ARG(int, 1)));
	// The 2 comes from the panel's updateOnline and the 1 from the direct call above. Mode 20 adds
	// nothing during its layout.
	EXPECT_EQ(owner.reported, (std::vector<int>{2, 1}));

	CWndLinkUser popup(nullptr);
	EXPECT_TRUE(QMetaObject::invokeMethod(&popup, "clearlinkedList", Qt::DirectConnection));
	EXPECT_TRUE(QMetaObject::invokeMethod(&popup, "updatelinkedList", Qt::DirectConnection,
					      Q_ARG(QString, "a"), Q_ARG(QString, "n"),
					      Q_ARG(QString, "4001")));
	EXPECT_TRUE(QMetaObject::invokeMethod(&popup, "updateWaitList", Qt::DirectConnection,
					      Q_ARG(QString, "a"), Q_ARG(QString, "n"),
					      Q_ARG(QString, "5001")));
	// The backslashes must be turned into slashes, because a style sheet reads a backslash as an
	// escape. This slot takes a QWidget and sets a style, while the panel's slot of the same name
	// takes a QLabel.
	EXPECT_TRUE(QMetaObject::invokeMethod(&popup, "UpdateHeadImage", Qt::DirectConnection,
					      Q_ARG(QString, "C:\\x\\y.jpg"),
					      Q_ARG(QWidget *, &target)));
	EXPECT_EQ(target.styleSheet(),
		  "border-image: url(C:/x/y.jpg); border-radius:14px;border-style:flat;");
	/* The queued forms find the registered argument types. */
	EXPECT_TRUE(QMetaObject::invokeMethod(panel.get(), "UpdateHeadImage", Qt::QueuedConnection,
					      Q_ARG(QString, missing), Q_ARG(QLabel *, &target)));
	// A queued call copies its arguments, which Qt can do only for types it knows at run time.
	// With an unregistered pointer type the call would return false.
	EXPECT_TRUE(QMetaObject::invokeMethod(&popup, "UpdateHeadImage", Qt::QueuedConnection,
					      Q_ARG(QString, "z.jpg"), Q_ARG(QWidget *, &target)));
	// Delivers the queued calls while target still exists. They hold a bare pointer to it.
	Settle();
	EXPECT_TRUE(target.styleSheet().contains("url(z.jpg)"));
}

#include "test-link-panel.moc"

TEST_F(LinkPanel, TheWaitListLeavesTheWindowAnsweringWhileTheServiceIsLate)
{
	/* Later than the request's bound on both hosts: no answer comes. */
	StandInScript late;
	late.path = "/m/zubpage/waitList";
	late.body = WaitList(Seat(1, "4001"), Applicant("5001"));
	late.delay_ms = 8000;
	ASSERT_TRUE(service().script(late));
	struct Case {
		const char *name;
		// The widget is handed back so that the case can keep it alive during the wait and then
		// delete it with the request still open. The popup needs no call, as it asks on
		// construction.
		std::function<std::shared_ptr<QWidget>()> ask;
	};
	const Case cases[] = {
	    {"the link panel",
	     [this] {
		     std::shared_ptr<CWndLink> panel = Panel(20);
		     panel->RequestWaitList();
		     return panel;
	     }},
	    {"the applicants popup", [] { return std::make_shared<CWndLinkUser>(nullptr); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		QElapsedTimer clock;
		clock.start();
		std::shared_ptr<QWidget> widget = c.ask();
		// The answer is 8000 ms away, so returning within 1500 ms shows that the request does not
		// block the caller.
		EXPECT_LT(clock.elapsed(), 1500) << "the request waited on the service";
		EXPECT_EQ(LinkRequestsUnderWay(), 1);
		/* The window goes on meanwhile: its timers fire. */
		bool ticked = false;
		QTimer::singleShot(50, [&ticked] { ticked = true; });
		EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 1000));
		// Still one request under way, which proves that the timer fired during the wait and not
		// after it.
		EXPECT_EQ(LinkRequestsUnderWay(), 1);
		/* Gone before the answer: the answer is dropped. */
		widget.reset();
		Settle();
	}
	/* A panel that waits for its answer gets none: its cards stay free. */
	auto panel = Panel(20);
	panel->RequestWaitList();
	Settle();
	EXPECT_EQ(panel->Cards()[0]->UserId(), 0u);
}

TEST_F(LinkPanel, TheReportsLeaveTheWindowAnsweringWhileTheServiceIsLate)
{
	/* Every report begins with the encrypted id, answered later than its bound. */
	StandInScript late;
	late.path = "/ext/report/getXorTaviid";
	late.body = "{\"ec\":0,\"em\":\"\",\"data\":{\"toId\":\"x\"}}";
	late.delay_ms = 8000;
	ASSERT_TRUE(service().script(late));
	auto panel = Panel(21);
	// Turns on automatic admission. With status 2 the applicant in the third case would send
	// nothing.
	panel->updateOnline(1);
	panel->GetCardWinId(0, 4001);
	panel->Cards()[0]->SetLinked(true);
	// Both rows use the same click handler. SetAgree(true) makes one send an agreement, while the
	// other, left at its default, orders the guest out.
	CWndLinkUserItem agree(nullptr), orderOut(nullptr);
	agree.SetUserId("5001");
	agree.SetAgree(true);
	orderOut.SetUserId("4002");
	struct Case {
		const char *name;
		std::function<void()> press;
		QWidget *waiting; /* disabled until the answer, when not null */
	};
	const Case cases[] = {
	    {"a row's agreement", [&agree] { agree.on_agree_clicked(); }, &agree},
	    {"a row's order out", [&orderOut] { orderOut.on_agree_clicked(); }, &orderOut},
	    {"the automatic admission", [&panel] { panel->updateWaitList("av", "name", "5003"); },
	     nullptr},
	    {"a card's order out", [&panel] { panel->Cards()[0]->on_action_clicked(); },
	     panel->Cards()[0]},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		QElapsedTimer clock;
		clock.start();
		c.press();
		EXPECT_LT(clock.elapsed(), 1500) << "the press waited on the service";
		// Exactly one request is expected, so each case must settle before the next one presses.
		EXPECT_EQ(LinkRequestsUnderWay(), 1);
		// The widget is disabled meanwhile, so a second click cannot start the same report again.
		if (c.waiting)
			EXPECT_FALSE(c.waiting->isEnabled());
		bool ticked = false;
		QTimer::singleShot(50, [&ticked] { ticked = true; });
		EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 1000));
		Settle();
		// The widget has to come back even though the request failed, or the user could never try
		// again.
		if (c.waiting)
			EXPECT_TRUE(c.waiting->isEnabled());
	}
	/* No id came: the card keeps its guest. */
	EXPECT_EQ(panel->Cards()[0]->UserId(), 4001u);
}
