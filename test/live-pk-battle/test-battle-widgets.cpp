/* The battle widgets on their own: the round count-down and the crit-time toast stepped
 * through their seconds, the round icons, the score bar's split and seats against the
 * stand-in's image host, and the opponent's tag. */
#include "battle-fixture.h"

#include "common-tools.h"
#include "config-dirs.h"
#include "pk-bottom-wgt.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"
#include "widget-test.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>

using namespace battletest;

namespace
{

QString Text(QWidget *w, const char *label)
{
	return w->findChild<QLabel *>(label)->text();
}

// Encodes a 40 by 40 picture in memory, for use as a response body. The buffer must be open for
// writing before the save, and the string is built by length, so zero bytes in the PNG survive.
std::string Png(QColor colour)
{
	QImage image(40, 40, QImage::Format_ARGB32);
	image.fill(colour);
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	image.save(&buffer, "PNG");
	return bytes.toStdString();
}

using WidgetTest = BattleTest;

} // namespace

// The slot is called by hand and no event loop runs between the calls, so the widget's own timer
// cannot add a step to the sequence.
TEST_F(WidgetTest, RoundCountDownStepsRedOnlyInTheLastTenSecondsOfARunningRound)
{
	PKTopCountDownWgt count;
	QSignalSpy timeouts(&count, &PKTopCountDownWgt::signal_timeout);
	count.SetStatus(1, false);
	// Setting the count takes the first second off at once: 3 shows 00:02, and the two steps bring
	// 00:01 and 00:00.
	ASSERT_EQ(count.SetCountDown(3), 0);
	std::vector<QString> shown{Text(&count, "count_down_num_lb")};
	for (int step = 0; step < 2; step++) {
		count.on_count_down_timeout();
		shown.push_back(Text(&count, "count_down_num_lb"));
	}
	EXPECT_EQ(shown, (std::vector<QString>{"00:02", "00:01", "00:00"}));
	EXPECT_EQ(timeouts.count(), 0);
	// The time-out comes one step after 00:00 is shown, so a count of N signals on its Nth step by
	// hand, and the text stays at zero.
	count.on_count_down_timeout(); /* the third second */
	EXPECT_EQ(timeouts.count(), 1);
	EXPECT_EQ(Text(&count, "count_down_num_lb"), "00:00");

	/* The timer itself: one time-out, then nothing more. */
	count.SetCountDown(2);
	// The spy still holds the signal from the stepped run, so 2 means one more from the timer. The
	// spin afterwards gives a timer left running the chance to signal again.
	ASSERT_TRUE(WaitFor([&] { return timeouts.count() == 2; }));
	Spin(100);
	EXPECT_EQ(timeouts.count(), 2);

	// Red begins when 10 seconds are left. A start of 12 shows 11 and turns red on the step to 10,
	// while 13 only gets to 11. Statuses 2 and 3 stay plain even below ten.
	struct Case {
		int status;
		int start;
		bool red_after_first_step;
	} cases[] = {{1, 12, true}, {1, 13, false}, {2, 5, false}, {3, 5, false}};
	for (const Case &c : cases) {
		count.SetStatus(c.status, false);
		count.SetCountDown(c.start);
		// The first row ends in red, so this check on the next row also proves that a new start
		// takes the red away.
		EXPECT_FALSE(count.styleSheet().contains("250,25,68"))
		    << c.status << " " << c.start;
		count.on_count_down_timeout();
		EXPECT_EQ(count.styleSheet().contains("250,25,68"), c.red_after_first_step)
		    << c.status << " " << c.start;
	}
	count.Stop();
}

TEST_F(WidgetTest, RoundCountDownLabelsWidthsAndRefusedStart)
{
	PKTopCountDownWgt count;
	// Before any status or count is set, the label has a text of its own, in a format the later
	// ones do not use.
	EXPECT_EQ(Text(&count, "count_down_num_lb"), QString::fromUtf8("惩罚 2:00"));
	for (bool limit : {true, false}) {
		count.SetStatus(3, limit);
		count.SetCountDown(125);
		EXPECT_EQ(Text(&count, "count_down_num_lb"),
			  QString::fromUtf8(limit ? "结束02:04" : "惩罚02:04"));
		EXPECT_EQ(count.width(), 165);
	}
	count.SetStatus(1, false);
	count.SetCountDown(601);
	EXPECT_EQ(Text(&count, "count_down_num_lb"), "10:00");
	EXPECT_EQ(count.width(), 130);
	// The status change rewrites the label by itself, without a new count.
	count.SetStatus(2, false);
	EXPECT_EQ(Text(&count, "count_down_num_lb"), QString::fromUtf8("结算中"));

	// A count of 0 is refused with -1 and must not disturb the one that is running: it stands at
	// 600, from 601 less the first second, and the next step takes it to 599.
	EXPECT_EQ(count.SetCountDown(0), -1);
	EXPECT_EQ(count.property("count_down").toInt(), 600);
	count.on_count_down_timeout();
	EXPECT_EQ(count.property("count_down").toInt(), 599);

	QSignalSpy closes(&count, &PKTopCountDownWgt::signak_btn_close_clicked);
	count.findChild<QPushButton *>("btn_close")->click();
	EXPECT_EQ(closes.count(), 1);
	count.Stop();
}

// Unlike the round count-down, the toast does not take a second off when set: 3 shows as 3, 2, 1,
// and the third step ends it without ever showing 0.
TEST_F(WidgetTest, CritToastShowsNDownToOneAndEndsOnceHidden)
{
	PKBaoJiTimeCountDownToastWgt toast(preview.get());
	QSignalSpy timeouts(&toast, &PKBaoJiTimeCountDownToastWgt::signal_timeout);
	EXPECT_EQ(Text(&toast, "count_down_num_lb"), QString::fromUtf8("暴击时刻(30)"));
	EXPECT_EQ(toast.SetCountDown(0), -1);
	ASSERT_EQ(toast.SetCountDown(3), 0);
	toast.show();
	std::vector<QString> shown{Text(&toast, "count_down_num_lb")};
	for (int step = 0; step < 2; step++) {
		toast.on_count_down_timeout();
		shown.push_back(Text(&toast, "count_down_num_lb"));
	}
	EXPECT_EQ(shown, (std::vector<QString>{QString::fromUtf8("暴击时刻(3)"),
					       QString::fromUtf8("暴击时刻(2)"),
					       QString::fromUtf8("暴击时刻(1)")}));
	EXPECT_EQ(timeouts.count(), 0);
	// The last step does two things, hiding the toast and signalling. The signal is what the
	// display can use to bring its count-down back.
	toast.on_count_down_timeout();
	EXPECT_EQ(timeouts.count(), 1);
	EXPECT_TRUE(toast.isHidden());
	EXPECT_EQ(toast.property("count_down_mseconds").toInt(), 0);

	/* Stopped: never signals. */
	toast.SetCountDown(1);
	// Stop comes before the event loop has run, so the timer has had no chance to fire. The spin
	// then shows that none is left over.
	toast.Stop();
	Spin(100);
	EXPECT_EQ(timeouts.count(), 1);
	/* Run by its timer: one end. */
	toast.SetCountDown(2);
	ASSERT_TRUE(WaitFor([&] { return timeouts.count() == 2; }));
	Spin(100);
	EXPECT_EQ(timeouts.count(), 2);
}

TEST_F(WidgetTest, RoundIconsBySetScoreIcon)
{
	PKTopLeftScoreWgt left;
	PKTopRightScoreWgt right;
	// The two strips differ here: the left one has a translucent background and the right one does
	// not.
	EXPECT_TRUE(left.testAttribute(Qt::WA_TranslucentBackground));
	EXPECT_FALSE(right.testAttribute(Qt::WA_TranslucentBackground));
	auto icon = [](QWidget *strip, const char *name) {
		return strip->findChild<QLabel *>(name)->styleSheet();
	};
	const QString lose =
	    "border: none; background-image: url(:/res/images/res/pk/main/top_score_lose.png)";
	const QString won =
	    "border: none; background-image: url(:/res/images/res/pk/main/top_score_success.png)";
	// The first number is the icon's place from 1 to 3, the second the result. 3 draws the lose
	// picture, the same as 2 does.
	left.SetScoreIcon(2, 3);
	EXPECT_EQ(icon(&left, "pk_left_2_score_icon_lb"), lose);
	left.SetScoreIcon(1, 1);
	EXPECT_EQ(icon(&left, "pk_left_1_score_icon_lb"), won);
	// An unknown result clears the icon: place 2 held the lose picture and now has an empty sheet.
	left.SetScoreIcon(2, 7);
	EXPECT_EQ(icon(&left, "pk_left_2_score_icon_lb"), "");
	// Places 4 and 0 do not exist and are ignored. Icon 3, next to the upper bound, must still be
	// empty.
	left.SetScoreIcon(4, 1);
	left.SetScoreIcon(0, 1);
	EXPECT_EQ(icon(&left, "pk_left_3_score_icon_lb"), "");
	right.SetScoreIcon(3, 2);
	EXPECT_EQ(icon(&right, "pk_3_score_icon_lb"), lose);
	/* Reset gives the strip's sheet; the icon's own sheet still wins. */
	left.ResetIcons();
	// The reset writes its rules to the parent main_wgt and leaves the sheets of the icons alone.
	// Qt prefers a widget's own sheet to its parent's, so an icon that was set before keeps its
	// picture.
	EXPECT_TRUE(left.findChild<QWidget *>("main_wgt")
			->styleSheet()
			.contains("QLabel#pk_left_3_score_icon_lb"));
	EXPECT_EQ(icon(&left, "pk_left_1_score_icon_lb"), won);
}

TEST_F(WidgetTest, ScoreSplitsAnimateToTheirTargetAndFollowAResize)
{
	PKMainUIBottomWgt bar;
	bar.resize(760, 95);
	bar.show();
	auto *animation = bar.findChild<QPropertyAnimation *>();
	// The width passes through values in between while the animation runs, so it is compared only
	// once the animation has stopped.
	auto settle = [&] {
		return WaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; });
	};
	auto *blue_label = bar.findChild<QLabel *>("opponent_star_num_lb");
	struct Case {
		uint64_t a, b;
		int split;
	} cases[] = {{0, 0, 380}, {1, 99, 100}, {99, 1, 660}};
	for (const Case &c : cases) {
		bar.SetScores(c.a, c.b);
		ASSERT_TRUE(settle());
		EXPECT_EQ(bar.property("star_width").toInt(), c.split) << c.a << "/" << c.b;
		// The opponent's part starts at the split and takes the rest: a split of 100 leaves it 660
		// pixels.
		EXPECT_EQ(bar.findChild<QWidget *>("opponent_star_num_wgt")->geometry(),
			  QRect(c.split, 0, 760 - c.split, 24));
	}
	bar.SetScores(5, 0);
	ASSERT_TRUE(settle());
	// The label's width depends on the font, so the expected value is worked out from the label
	// instead of being fixed.
	EXPECT_EQ(bar.StarWidth(), 760 - std::max(100, blue_label->width() + 36));
	EXPECT_EQ(bar.findChild<QLabel *>("my_star_num_lb")->text(), "5");
	EXPECT_EQ(bar.property("my-score").toULongLong(), 5u);

	/* A new target while running: the latest call wins. */
	bar.SetScores(1, 1);
	// The second call comes before the first animation can finish. 3 to 1 ends at 570, where 1 to
	// 1 would have ended at 380.
	bar.SetScores(3, 1);
	ASSERT_TRUE(settle());
	EXPECT_EQ(bar.StarWidth(), 570);

	// No scores are passed again: the bar works from the stored 3 to 1, and 1000 * 3 / 4 gives
	// 750.
	bar.resize(1000, 95);
	ASSERT_TRUE(settle());
	EXPECT_EQ(bar.StarWidth(), 750);
	EXPECT_EQ(bar.findChild<QWidget *>("bottom_mid_wgt")->x(), 410);
}

TEST_F(WidgetTest, SeatsRanksColoursMvpFrameAndHeads)
{
	const std::string head_dir = GetHeadImageDir();
	ASSERT_FALSE(head_dir.empty());
	// The file carries the seat's id as its name, which is how the head of 501 is found without a
	// download.
	QImage cached(40, 40, QImage::Format_RGB32);
	cached.fill(Qt::green);
	ASSERT_TRUE(cached.save(QString::fromStdString(head_dir + "501.jpg")));
	/* Scripted: the image host's own files answer only under its name, which Qt's
	 * downloads cannot resolve here. */
	StandInScript picture;
	picture.path = "/heads/503.png";
	picture.body = Png(Qt::blue);
	ASSERT_TRUE(ls().script(picture));

	PKMainUIBottomWgt bar(preview.get());
	PKMainUIBottomWgt::MvpInfo info;
	info.hasMvpInfo = true;
	// The left list runs towards the middle: entry 0 gets rank 3 and entry 2 rank 1, while on the
	// right entry 0 has rank 1. The non-empty second field marks 501 as the MVP, and the entries
	// left empty make free seats.
	info.leftRank[0] = {"501", "border", "12", "https://elsewhere.example/501.png", ""};
	info.leftRank[2] = {"503", "", "7", ImageUrl("/heads/503.png"), ""};
	info.rightRank[0] = {"601", "", "3", "http://plain.example/601.png", ""};
	info.mvpTitle = "<b>对方</b>";
	info.percentDesc = "+20%";
	bar.SetMvpInfo(info);

	auto seat = [&](const char *name) { return bar.findChild<PKGongXianUserHeadBtn *>(name); };
	struct Case {
		const char *name;
		int rank;
		const char *ring;
		bool label_hidden;
		bool mvp;
	} cases[] = {
	    {"left_gong_xian_di_0", 3, "#bb9475", false, true},
	    {"left_gong_xian_di_1", 0, "#323232", true, false},
	    {"left_gong_xian_di_2", 1, "#ffd200", false, false},
	    {"right_gong_xian_di_0", 1, "#ffd200", false, false},
	    {"right_gong_xian_di_1", 0, "#323232", true, false},
	};
	for (const Case &c : cases) {
		PKGongXianUserHeadBtn *s = seat(c.name);
		EXPECT_EQ(s->Rank(), c.rank) << c.name;
		EXPECT_EQ(s->Colours().ring, c.ring) << c.name;
		EXPECT_EQ(s->findChild<QLabel *>("xing_guang_zhi_lb")->isHidden(), c.label_hidden)
		    << c.name;
		EXPECT_EQ(s->property("is_mvp").toBool(), c.mvp) << c.name;
		// A free seat has rank 0 and keeps the arrow, since a click on it does nothing.
		EXPECT_EQ(s->cursor().shape(), c.rank ? Qt::PointingHandCursor : Qt::ArrowCursor)
		    << c.name;
	}
	EXPECT_TRUE(
	    seat("left_gong_xian_di_0")
		->styleSheet()
		.contains("stop:0 #bb9475,stop:0.5 #f3d4b7, stop:1 #bd9577); color: #794926;"));
	EXPECT_EQ(Text(seat("left_gong_xian_di_2"), "xing_guang_zhi_lb"), "7");
	EXPECT_EQ(Text(&bar, "mvp_text_lb"), "<b>对方</b>");
	// Title and score text come from the message, so the label must show markup as it is written
	// instead of rendering it.
	EXPECT_EQ(bar.findChild<QLabel *>("mvp_text_lb")->textFormat(), Qt::PlainText);
	EXPECT_EQ(Text(&bar, "pk_value_msg_lb"), QString::fromUtf8("PK值+20%"));

	/* Cached: at once.  Downloaded from the service: after the result.  Elsewhere: not
	 * fetched, the seat keeps its picture. */
	EXPECT_EQ(seat("left_gong_xian_di_0")->HeadPath().toStdString(), head_dir + "501.jpg");
	// The built-in picture is noted before the wait, which then looks for a change away from it.
	const QString before = seat("left_gong_xian_di_2")->HeadPath();
	EXPECT_TRUE(before.startsWith(":/res/images/res/pk/main/"));
	ASSERT_TRUE(WaitFor([&] { return seat("left_gong_xian_di_2")->HeadPath() != before; }));
	EXPECT_TRUE(
	    seat("left_gong_xian_di_2")->HeadPath().startsWith(QString::fromStdString(head_dir)));
	// Both rank 1 seats start with the same built-in picture, so the value noted from the left one
	// serves for this one too.
	EXPECT_EQ(seat("right_gong_xian_di_0")->HeadPath(), before);
	for (const StandInRequest &r : ls().journal())
		EXPECT_EQ(r.target.find("601"), std::string::npos) << r.target;

	/* A seat's click asks for its card; a free seat's does nothing. */
	seat("left_gong_xian_di_1")->click();
	// The free seat was clicked first, so a request from it would show up in the list next to this
	// one. The short spin leaves time for a late second request.
	seat("left_gong_xian_di_2")->click();
	ASSERT_TRUE(WaitPosts("/zub/user/cardV2", 1));
	Spin(50);
	ASSERT_EQ(Posts("/zub/user/cardV2").size(), 1u);
	EXPECT_EQ(Posts("/zub/user/cardV2")[0]["remoteid"], "503");

	/* A failed download of a seat's id: the box names the id as text. */
	QString content;
	// The answer has to be set up before the signal is sent: the box is modal, and the emit
	// returns only after its button has been clicked.
	widgettest::answer_next_modal([&](QWidget *box) {
		content = BoxContent(box);
		BoxButton(box, "确定")->click();
	});
	emit CommonTools::API::get_instance().signal_download_result(false, EDT_HEAD_IMAGE, "503",
								     "");
	EXPECT_EQ(content, QString::fromUtf8("下载“503”资源失败"));

	bar.Clear();
	for (const Case &c : cases)
		EXPECT_EQ(seat(c.name)->Rank(), 0) << c.name;
	EXPECT_FALSE(bar.StoredMvpInfo().hasMvpInfo);
	/* Absent: nothing changes. */
	info.hasMvpInfo = false;
	// The lists in the record are still filled, but with hasMvpInfo false they must not be used,
	// so the seats stay free.
	bar.SetMvpInfo(info);
	EXPECT_EQ(seat("left_gong_xian_di_0")->Rank(), 0);
}

// The label shows the nick cut to at most 72 pixels with an ellipsis, while Nick() and the tooltip
// hold the full one.
TEST_F(WidgetTest, OpponentTagElidesItsNickAndRoundsItsHead)
{
	PKOpponentHeadToastWgt tag(preview.get());
	EXPECT_EQ(tag.size(), QSize(113, 30));
	auto *nick = tag.findChild<QLabel *>("nick_lb");
	const QString long_nick = QString::fromUtf8("一个非常非常长的主播昵称在这里");
	tag.SetNick(long_nick);
	EXPECT_TRUE(nick->text().endsWith(QChar(0x2026)));
	EXPECT_LE(nick->fontMetrics().horizontalAdvance(nick->text()), 72);
	EXPECT_EQ(nick->toolTip(), long_nick);
	// An empty nick is ignored, and the one set before stays.
	tag.SetNick("");
	EXPECT_EQ(tag.Nick(), long_nick);
	tag.SetNick("Ann");
	EXPECT_EQ(nick->text(), "Ann");
	EXPECT_EQ(nick->toolTip(), "Ann");
	tag.SetNick("<i>x</i>");
	EXPECT_EQ(nick->text(), "<i>x</i>");
	EXPECT_EQ(nick->textFormat(), Qt::PlainText);

	const QString file = QString::fromStdString(GetHeadImageDir() + "tag.png");
	// A 60 by 30 picture scaled into 24 by 24 becomes 24 by 12 and sits in rows 6 to 17. Row 12 is
	// therefore red and row 3 is black filling, while the corner lies outside the circle and is
	// transparent.
	QImage wide(60, 30, QImage::Format_RGB32);
	wide.fill(Qt::red);
	ASSERT_TRUE(wide.save(file));
	tag.SetAvatar(file);
	EXPECT_EQ(tag.AvatarPath(), file);
	// The head is taken as the first label among the tag's children, so the order in which the tag
	// creates its labels matters here.
	const QPixmap head = tag.findChildren<QLabel *>().first()->pixmap(Qt::ReturnByValue);
	ASSERT_FALSE(head.isNull());
	EXPECT_EQ(head.size(), QSize(24, 24));
	const QImage image = head.toImage();
	EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); /* outside the circle */
	EXPECT_EQ(QColor(image.pixel(12, 12)), QColor(Qt::red));
	EXPECT_EQ(QColor(image.pixel(12, 3)).red(), 0); /* black above the wide picture */
	// An empty path is ignored like an empty nick, and the stored path stays.
	tag.SetAvatar("");
	EXPECT_EQ(tag.AvatarPath(), file);
}
