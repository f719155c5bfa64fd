/* The vote counter's dialog driven offscreen: (state, action) → the signals it emits, the
 * choice locks, the dimmed fields, the colour chooser answered and cancelled, the fields'
 * range, its texts, and the live-tools seam that makes it and the interactive-play
 * pop-up. */
#include "dlg-interactive-plugin-setting.h"
#include "live-tools.h"
#include "title-bar.h"
#include "vote-colour-answer.h"
#include "widget-test.h"
#include "wnd-means-manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

/* Every signal of the dialog as one line, in order. */
struct Signals {
	// Kept in order of emission, so a test can check the sequence of signals as well as their
	// arguments.
	std::vector<std::string> lines;

	explicit Signals(DlgInteractivePlugInSetting &d)
	{
		// This lambda holds the address of the recorder, and the slots below each keep a copy of
		// it. The recorder must therefore stay in place for as long as the dialog can emit.
		auto add = [this](std::string s) { lines.push_back(std::move(s)); };
		auto n = [](int v) { return std::to_string(v); };
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_start_event,
				 [=](int a, int b, int c, int e, int f) {
					 // The arguments are vote type, number of teams, announcement colour,
					 // count-down on or off, and its seconds.
					 add("start(" + n(a) + "," + n(b) + "," + n(c) + "," +
					     n(e) + "," + n(f) + ")");
				 });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_stop_event,
				 [=] { add("stop"); });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_pause_event,
				 [=](bool p) { add(p ? "pause(true)" : "pause(false)"); });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_timer_start_event,
				 [=](int t) { add("timer_start(" + n(t) + ")"); });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_timer_stop_event,
				 [=] { add("timer_stop"); });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_clear_event,
				 [=] { add("clear"); });
		// The team comes first, counted from 1, then the number of votes. The subtracting signal
		// has the same order.
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_add_event,
				 [=](int t, int p) { add("add(" + n(t) + "," + n(p) + ")"); });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_sub_event,
				 [=](int t, int p) { add("sub(" + n(t) + "," + n(p) + ")"); });
		QObject::connect(&d, &DlgInteractivePlugInSetting::on_signal_note_event,
				 [=](int c) { add("note(" + n(c) + ")"); });
	}
	/* The lines since the last call. */
	std::vector<std::string> Take()
	{
		// The swap hands out the lines and leaves the log empty, so each check sees just what
		// happened since the one before.
		std::vector<std::string> out;
		out.swap(lines);
		return out;
	}
};

void Click(QAbstractButton *button)
{
	// Sends a press and a release to the middle of the button through the event system, so
	// anything that blocks mouse input takes effect here, which a direct click() call would
	// bypass.
	QTest::mouseClick(button, Qt::LeftButton);
}

QPushButton *Named(DlgInteractivePlugInSetting &d, const char *name)
{
	return d.findChild<QPushButton *>(name);
}

} // namespace

TEST(VoteCounterDialog, StateAndActionGiveTheSignals)
{
	DlgInteractivePlugInSetting d(nullptr);
	d.show();
	Signals s(d);
	QPushButton *start = Named(d, "start_btn");

	/* Stopped: the vote buttons say nothing; pause, clear and the count-down do. */
	Click(d.TicketButton(2, 1));
	// The second argument picks the direction: true adds the votes in the team's field and false
	// takes them away.
	Click(d.HandleButton(3, false));
	EXPECT_EQ(s.Take(), std::vector<std::string>{});
	// Clearing is not tied to counting and is reported in the stopped state as well.
	Click(Named(d, "clear_btn"));
	EXPECT_EQ(s.Take(), std::vector<std::string>{"clear"});

	/* Counting, with the count-down off. */
	Click(start);
	EXPECT_EQ(start->text(), QString::fromUtf8("停止计票"));
	// The defaults are type 1 and four teams. White is 255*65536 + 255*256 + 255 = 16777215. With
	// the count-down off, the seconds are sent as 0 even though the time field holds 100.
	EXPECT_EQ(s.Take(), std::vector<std::string>{"start(1,4,16777215,0,0)"});
	// Ticket buttons take a team from 1 and a column from 0, and columns 0 to 3 stand for 1, 10,
	// 50 and 100 votes, so TicketButton(6, 2) gives add(6,50). The cases share one dialog and run
	// in order.
	struct Case {
		std::function<void()> action;
		std::string line;
	} cases[] = {
	    {[&] { Click(d.TicketButton(2, 1)); }, "add(2,10)"},
	    {[&] { Click(d.TicketButton(1, 0)); }, "add(1,1)"},
	    {[&] { Click(d.TicketButton(6, 2)); }, "add(6,50)"},
	    {[&] { Click(d.TicketButton(4, 3)); }, "add(4,100)"},
	    {[&] {
		     d.TeamField(3)->setText("25");
		     Click(d.HandleButton(3, false));
	     },
	     "sub(3,25)"},
	    {[&] {
		     // An empty field does not silence the button: it reports 0 votes.
		     d.TeamField(3)->clear();
		     Click(d.HandleButton(3, false));
	     },
	     "sub(3,0)"},
	    {[&] {
		     d.TeamField(1)->setText("7");
		     Click(d.HandleButton(1, true));
	     },
	     "add(1,7)"},
	    {[&] { Click(Named(d, "clear_btn")); }, "clear"},
	};
	for (const Case &c : cases) {
		c.action();
		// Comparing the whole list also proves that an action sends one signal and nothing besides
		// it.
		EXPECT_EQ(s.Take(), std::vector<std::string>{c.line});
	}
	Click(start);
	EXPECT_EQ(s.Take(), std::vector<std::string>{"stop"});
	EXPECT_EQ(start->text(), QString::fromUtf8("开始计票"));

	/* The count-down on at 100, then the start carries it; off again, and the next start
	 * carries zeros. */
	QPushButton *timer = Named(d, "time_btn");
	// The count-down can be switched on while counting is stopped and is reported at once. Its
	// time field is locked until it is switched off again.
	Click(timer);
	EXPECT_EQ(timer->text(), QString::fromUtf8("停止显示倒计时"));
	EXPECT_TRUE(d.findChild<QLineEdit *>("time_edit")->isReadOnly());
	Click(start);
	EXPECT_EQ(s.Take(), (std::vector<std::string>{"timer_start(100)", "start(1,4,16777215,1,100)"}));
	Click(start);
	Click(timer);
	EXPECT_FALSE(d.findChild<QLineEdit *>("time_edit")->isReadOnly());
	// Three clicks are checked together: stop, count-down off, start. The start must send 0,0
	// again and not the 100 from the run before.
	Click(start);
	EXPECT_EQ(s.Take(), (std::vector<std::string>{"stop", "timer_stop", "start(1,4,16777215,0,0)"}));
}

TEST(VoteCounterDialog, ThreeTeamsDimTheLastFieldsButTheirButtonsStillCount)
{
	DlgInteractivePlugInSetting d(nullptr);
	d.show();
	Signals s(d);
	/* Four teams after building: the fields of teams 5 and 6 are off. */
	for (int team = 1; team <= 6; team++)
		EXPECT_EQ(d.TeamField(team)->isReadOnly(), team > 4) << team;
	// Mode radios are indexed from 0 and stand for two to six teams, so index 1 means three teams.
	Click(d.ModeRadio(1));
	EXPECT_EQ(d.State().Mode(), 3);
	for (int team = 1; team <= 6; team++) {
		QLineEdit *field = d.TeamField(team);
		// The lock and the dimmed style must change together, and team 4, open until now, must
		// become locked.
		EXPECT_EQ(field->isReadOnly(), team > 3) << team;
		EXPECT_EQ(field->styleSheet().contains("rgba(34,34,34,0.3)"), team > 3) << team;
	}
	Click(Named(d, "start_btn"));
	// Team 5 is outside the three-team mode, but the mode affects only the text fields: its +100
	// button still reports add(5,100).
	Click(d.TicketButton(5, 3));
	EXPECT_EQ(s.Take(), (std::vector<std::string>{"start(1,3,16777215,0,0)", "add(5,100)"}));
	// Nothing was clicked in between, so this shows that the recorder was emptied and that no late
	// signal arrived.
	EXPECT_EQ(s.Take(), std::vector<std::string>{});
}

TEST(VoteCounterDialog, WhileCountingOnlyTheChosenTypeAndModeCanBeTickedAndAllDim)
{
	DlgInteractivePlugInSetting d(nullptr);
	d.show();
	Signals s(d);
	// Type radios are indexed from 0 while the state counts from 1. Going to type 2 and back shows
	// that both can be chosen before the start locks them.
	Click(d.TypeRadio(1));
	EXPECT_EQ(d.State().Type(), 2);
	Click(d.TypeRadio(0));
	Click(Named(d, "start_btn"));
	EXPECT_EQ(s.Take(), std::vector<std::string>{"start(1,4,16777215,0,0)"});
	// The two types and five modes together, the chosen ones included, because counting dims them
	// all.
	std::vector<QRadioButton *> radios = {d.TypeRadio(0), d.TypeRadio(1)};
	for (int i = 0; i < 5; i++)
		radios.push_back(d.ModeRadio(i));
	for (QRadioButton *radio : radios)
		EXPECT_TRUE(radio->styleSheet().contains("color:rgba(212,212,212,0.4)"))
		    << radio->text().toStdString();
	// Radios that are not chosen: a click must not tick them. The checks after the loop make sure
	// that type 1 and four teams are still ticked and that the state did not change behind the
	// buttons.
	for (QRadioButton *radio : {d.TypeRadio(1), d.ModeRadio(0), d.ModeRadio(4)}) {
		Click(radio);
		EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();
	}
	EXPECT_TRUE(d.TypeRadio(0)->isChecked());
	EXPECT_TRUE(d.ModeRadio(2)->isChecked());
	EXPECT_EQ(d.State().Type(), 1);
	EXPECT_EQ(d.State().Mode(), 4);

	/* Stopped, everything can be chosen again at full text colour. */
	Click(Named(d, "start_btn"));
	for (QRadioButton *radio : radios)
		EXPECT_TRUE(radio->styleSheet().contains("color:rgba(212,212,212,0.8)"));
	// Index 4 is six teams and type index 1 is type 2, so the next start reads start(2,6,...).
	// Changing them sends no signal of its own; the start carries both.
	Click(d.ModeRadio(4));
	EXPECT_TRUE(d.ModeRadio(4)->isChecked());
	Click(d.TypeRadio(1));
	Click(Named(d, "start_btn"));
	EXPECT_EQ(s.Take(), (std::vector<std::string>{"stop", "start(2,6,16777215,0,0)"}));
}

TEST(VoteCounterDialog, APauseSurvivesAStopAndTheNextStart)
{
	DlgInteractivePlugInSetting d(nullptr);
	d.show();
	Signals s(d);
	QPushButton *pause = Named(d, "pause_btn");
	// Pausing before any count has begun is allowed and is reported immediately.
	Click(pause);
	EXPECT_EQ(pause->text(), QString::fromUtf8("恢复计票"));
	// Three clicks on one button mean start, stop, start. No second pause signal is sent, so a
	// receiver has to remember the pause across the stop.
	Click(Named(d, "start_btn"));
	Click(Named(d, "start_btn"));
	Click(Named(d, "start_btn"));
	EXPECT_EQ(s.Take(), (std::vector<std::string>{"pause(true)", "start(1,4,16777215,0,0)",
						       "stop", "start(1,4,16777215,0,0)"}));
	EXPECT_TRUE(d.State().Paused());
	EXPECT_EQ(pause->text(), QString::fromUtf8("恢复计票"));
	// The pause ends only by its own button, which also brings back the first caption.
	Click(pause);
	EXPECT_EQ(pause->text(), QString::fromUtf8("暂停计票"));
	EXPECT_EQ(s.Take(), std::vector<std::string>{"pause(false)"});
}

TEST(VoteCounterDialog, TheColourChooserCancelledOrAnswered)
{
	DlgInteractivePlugInSetting d(nullptr);
	d.show();
	Signals s(d);
	QColor initial;
	// An invalid colour stands for a cancelled chooser. The third argument receives the colour the
	// chooser opened with, which is white at first.
	ASSERT_TRUE(AnswerColour(d, QColor(), &initial));
	EXPECT_EQ(initial, QColor(255, 255, 255));
	// Cancelling must send no signal and leave the stored colour as it was.
	EXPECT_EQ(s.Take(), std::vector<std::string>{});
	EXPECT_EQ(d.State().NoteColor(), 16777215);

	ASSERT_TRUE(AnswerColour(d, QColor(1, 2, 3)));
	// The colour travels as one number: 1*65536 + 2*256 + 3 = 66051.
	EXPECT_EQ(s.Take(), std::vector<std::string>{"note(66051)"});
	EXPECT_EQ(d.State().NoteColor(), 66051);
	EXPECT_TRUE(Named(d, "color_btn")->styleSheet().contains("rgba(1,2,3,0.8)"));
	// Opened again, the chooser starts from the last colour picked, not from white, and this
	// second cancel must not lose it either.
	ASSERT_TRUE(AnswerColour(d, QColor(), &initial));
	EXPECT_EQ(initial, QColor(1, 2, 3));
	Click(Named(d, "start_btn"));
	EXPECT_EQ(s.Take(), std::vector<std::string>{"start(1,4,66051,0,0)"});
}

TEST(VoteCounterDialog, FieldsTakeOneToNineThousandNineHundredNinetyNine)
{
	DlgInteractivePlugInSetting d(nullptr);
	d.show();
	std::vector<QLineEdit *> fields = {d.findChild<QLineEdit *>("time_edit")};
	for (int team = 1; team <= 6; team++)
		fields.push_back(d.TeamField(team));
	// Keys are sent one at a time and the field drops those it cannot take: the fifth digit of
	// 12345 is refused and leaves 1234, the minus sign goes and leaves 5, and the letters of a1b2
	// go and leave 12.
	struct Case {
		const char *typed;
		const char *kept;
	} cases[] = {{"9999", "9999"}, {"12345", "1234"}, {"-5", "5"}, {"a1b2", "12"}, {"1", "1"}};
	for (QLineEdit *field : fields) {
		EXPECT_EQ(field->toolTip(), QString::fromUtf8("请输入1~9999之间的数值"));
		EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu);
		// Teams 5 and 6 are locked in the default four-team mode and accept no typing, so for them
		// the tool tip and the missing context menu are all that is checked.
		if (field->isReadOnly())
			continue;
		for (const Case &c : cases) {
			field->clear();
			QTest::keyClicks(field, c.typed);
			EXPECT_EQ(field->text(), c.kept) << c.typed;
		}
		// setText does not go through the validator, so values that are out of range can get in
		// this way. hasAcceptableInput has to report them, just below the range with 0 and just
		// above it with 10000.
		field->setText("0");
		EXPECT_FALSE(field->hasAcceptableInput());
		field->setText("10000");
		EXPECT_FALSE(field->hasAcceptableInput());
	}
	EXPECT_EQ(d.TeamField(1)->placeholderText(), QString::fromUtf8("手动加票"));
}

TEST(VoteCounterDialog, TextsAndTheSeam)
{
	LiveTools tools;
	// Made without a parent, so the smart pointer is its owner and deletes it at the end of the
	// test.
	std::unique_ptr<QWidget> made(tools.CreateInteractivePlugInSetting(nullptr));
	// The factory returns a plain QWidget. The cast gives null for any other class, and the assert
	// then stops the test before the pointer is used.
	auto *d = qobject_cast<DlgInteractivePlugInSetting *>(made.get());
	ASSERT_NE(d, nullptr);
	// Labels and buttons go into one list, so the check does not depend on which kind of widget
	// carries a text. contains compares whole entries, so +1 is not satisfied by +10 or +100.
	QStringList texts;
	for (QLabel *label : d->findChildren<QLabel *>())
		texts << label->text();
	for (QAbstractButton *button : d->findChildren<QAbstractButton *>())
		texts << button->text();
	for (const char *text :
	     {"计数器设置", "票数计算", "开始计票", "暂停计票", "清空票数", "显示倒计时", "时长", "秒",
	      "开始显示倒计时", "投票方式", "礼物投票", "文字投票", "模式选择", "两队模式",
	      "三队模式", "四队模式", "五队模式", "六队模式", "公告颜色", "颜色选择",
	      "手动加减票", "第一队", "第二队", "第三队", "第四队", "第五队", "第六队", "+1", "+10",
	      "+50", "+100"})
		EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
	EXPECT_EQ(d->size(), QSize(640, 670));
	EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);

	// Shown first, because a dialog that was never visible would pass the check below without the
	// close doing anything.
	d->show();
	emit d->findChild<CTitleBar *>()->OnClose();
	EXPECT_FALSE(d->isVisible());
	EXPECT_EQ(d->result(), QDialog::Rejected);

	QWidget owner;
	// The owner is declared before the pop-up is made and lives until the end of the test, so the
	// parent handed to the factory stays valid throughout.
	QWidget *popup = tools.CreateMeansManager(&owner);
	auto *means = qobject_cast<CWndMeansManager *>(popup);
	ASSERT_NE(means, nullptr);
	EXPECT_EQ(means->size(), QSize(258, 150));
	EXPECT_EQ(means->Banner()->size(), QSize(213, 80));
	// With tracking on, the pop-up gets mouse moves while no button is pressed.
	EXPECT_TRUE(means->hasMouseTracking());
	QStringList popupTexts;
	for (QLabel *label : means->findChildren<QLabel *>())
		popupTexts << label->text();
	EXPECT_TRUE(popupTexts.contains(QString::fromUtf8("互动玩法")));
	EXPECT_TRUE(popupTexts.contains(QString::fromUtf8("计数器")));
}
