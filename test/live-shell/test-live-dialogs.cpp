/* The small live dialogs: the feedback limit (typed, pasted, an emoji at the limit), the
 * empty submit, the feedback's sending against a late service and what each failure
 * says, the two-option rules and results, the camera notice, the about dialog's update
 * check for each answer, while streaming and against a late service, the duration clock,
 * and the dialogs without a compositor (no black shadow margin). */
#include "shell-fixture.h"

#include "compositor-watch.h"
#include "feedback-limit.h"
#include "startup-hooks.h"
#include "tavi-message-box.h"
#include "toast.h"
#include "widget-test.h"
#include "wnd-about.h"
#include "wnd-camera-exists.h"
#include "wnd-delete.h"
#include "wnd-duration.h"
#include "wnd-feedback.h"
#include "x11-backdrop.h"
#include "x11-screen-image.h"
#include "process-events-until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{

using shelltest::OwnerDouble;

/* A service that answers only when the test lets it (or after a minute, so that nothing
 * hangs for good), on whatever thread asks it. */
class LateService
{
      public:
	void Release() { released = true; }
	void Hold() { released = false; }
	/* Blocks the asking thread until released; true when it was. */
	bool Wait()
	{
		// The id is stored before the atomic count goes up, so a test that has seen asks grow may
		// read asker, which is not atomic itself.
		asker = std::this_thread::get_id();
		asks++;
		for (int i = 0; i < 6000 && !released; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		return released;
	}

	// Starts released: a test that never calls Hold gets its answers at once.
	std::atomic<bool> released{true};
	std::atomic<int> asks{0};
	std::thread::id asker;
};

/* A click that the window must answer at once, also while the service keeps its answer:
 * a request on the interface thread would hold it for as long as the service is late. */
qint64 ClickTime(QWidget *button)
{
	// mouseClick returns after the button's handler has run, so the time covers whatever that
	// handler does on this thread.
	QElapsedTimer timer;
	timer.start();
	QTest::mouseClick(button, Qt::LeftButton);
	return timer.elapsed();
}
// Leaves room for a slow machine, yet lies far below the minute a held service can take.
constexpr qint64 kAnswersAtOnceMs = 1500;

TEST(FeedbackLimit, CutsWhatWasJustEnteredAndNeverHalfAPair)
{
	const QString emoji = QString::fromUtf8("😀");
	// The limit counts UTF-16 units, of which the emoji takes two, and the excess is cut from just
	// before the cursor. Pasting 50 into 180 gives 230 with the cursor at 140: units 110 to 140 go
	// and 20 b's stay. With the cursor inside the emoji, 202 units are 2 too many; cutting 198 to
	// 200 would leave half the pair, so the other half goes too and 199 remain. With the cursor at
	// 2 and 5 too many, the two before it do not suffice, and the rest goes from the text after
	// it.
	struct Case {
		const char *name;
		QString text;
		int cursor;
		QString expected;
		int expected_cursor;
		bool cut;
	} cases[] = {
	    {"at the limit", QString(200, 'a'), 200, QString(200, 'a'), 200, false},
	    {"201st typed at the end", QString(200, 'a') + "b", 201, QString(200, 'a'), 200, true},
	    {"50 pasted into the middle of 180",
	     QString(90, 'a') + QString(50, 'b') + QString(90, 'a'), 140,
	     QString(90, 'a') + QString(20, 'b') + QString(90, 'a'), 110, true},
	    {"an emoji as the 200th character", QString(199, 'a') + emoji, 201, QString(199, 'a'),
	     199, true},
	    {"the cut would start inside an emoji", QString(199, 'a') + emoji + emoji, 203,
	     QString(199, 'a'), 199, true},
	    {"the cursor inside an emoji", QString(199, 'a') + emoji + "c", 200,
	     QString(198, 'a') + "c", 198, true},
	    {"cursor before the excess", QString(205, 'a'), 2, QString(200, 'a'), 0, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const FeedbackCut cut = LimitFeedbackText(c.text, c.cursor);
		EXPECT_EQ(cut.text, c.expected);
		EXPECT_EQ(cut.cursor, c.expected_cursor);
		EXPECT_EQ(cut.cut, c.cut);
		// A low surrogate has to stand right behind a high one; testing i == 0 first keeps at(i -
		// 1) inside the string.
		for (int i = 0; i < cut.text.size(); ++i)
			ASSERT_FALSE(cut.text.at(i).isLowSurrogate() &&
				     (i == 0 || !cut.text.at(i - 1).isHighSurrogate()));
	}
}

// Pointers to children of the dialog, valid only while it lives.
struct FeedbackParts {
	QTextEdit *text;
	QLabel *hint;
	QToolButton *submit;
};

// Finds by object name; findChild gives null for a name that is not there, so renaming a widget
// means changing it here too.
FeedbackParts parts(CWndFeedBack &dialog)
{
	return {dialog.findChild<QTextEdit *>("feedback_text"),
		dialog.findChild<QLabel *>("feedback_hint"),
		dialog.findChild<QToolButton *>("feedback_submit")};
}

TEST(FeedbackDialog, TypedAndPastedTextIsHeldTo200)
{
	OwnerDouble owner;
	CWndFeedBack dialog(&owner);
	FeedbackParts p = parts(dialog);
	EXPECT_EQ(dialog.size(), QSize(410, 335)) << "the panel at (10, 10) is 390 x 315";
	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	EXPECT_EQ(p.text->placeholderText(),
		  QString::fromUtf8("说说您在直播中遇到的问题吧，200字以内~"));

	p.text->setPlainText(QString(200, 'a'));
	p.text->moveCursor(QTextCursor::End);
	QTest::keyClick(p.text, Qt::Key_B);
	EXPECT_EQ(dialog.GetText(), QString(200, 'a'));
	EXPECT_EQ(p.text->textCursor().position(), 200);
	EXPECT_EQ(p.hint->text(), QString::fromUtf8("注意：输入文字已超过最大限制"));

	p.text->setPlainText(QString(180, 'a'));
	EXPECT_EQ(p.hint->text(), QString());
	QTextCursor cursor = p.text->textCursor();
	cursor.setPosition(90);
	p.text->setTextCursor(cursor);
	p.text->insertPlainText(QString(50, 'b'));
	EXPECT_EQ(dialog.GetText(), QString(90, 'a') + QString(20, 'b') + QString(90, 'a'));
	EXPECT_EQ(p.text->textCursor().position(), 110);

	p.text->setPlainText(QString(199, 'a'));
	p.text->moveCursor(QTextCursor::End);
	p.text->insertPlainText(QString::fromUtf8("😀"));
	EXPECT_EQ(dialog.GetText(), QString(199, 'a'));
	EXPECT_EQ(p.hint->text(), QString::fromUtf8("注意：输入文字已超过最大限制"));
}

TEST(FeedbackDialog, EmptySubmitStaysOpenAndTextIsAccepted)
{
	OwnerDouble owner;
	CWndFeedBack dialog(&owner);
	FeedbackParts p = parts(dialog);
	// Set up before exec, which blocks until the dialog ends; the lambda runs while exec is
	// waiting.
	widgettest::answer_next_modal([&](QWidget *) {
		QTest::mouseClick(p.submit, Qt::LeftButton);
		EXPECT_TRUE(dialog.isVisible());
		EXPECT_EQ(p.hint->text(), QString::fromUtf8("请输入反馈内容"));
		QTest::keyClicks(p.text, "lag");
		EXPECT_EQ(p.hint->text(), QString());
		QTest::mouseClick(p.submit, Qt::LeftButton);
	});
	EXPECT_EQ(dialog.exec(), QDialog::Accepted);
	EXPECT_EQ(dialog.GetText(), "lag");

	CWndFeedBack closed(&owner);
	widgettest::answer_next_modal([&](QWidget *) {
		QTest::keyClicks(parts(closed).text, "x");
		QTest::mouseClick(closed.findChild<QToolButton *>("title_close"), Qt::LeftButton);
	});
	EXPECT_EQ(closed.exec(), QDialog::Rejected);
}

TEST(FeedbackDialog, TheTextGoesOffTheInterfaceThreadAndStaysUntilTheServiceTakesIt)
{
	// Static because the sender captures nothing and runs on another thread.
	static LateService service;
	static ServiceAnswer answer;
	static std::string sent;
	OwnerDouble owner;
	CWndFeedBack dialog(&owner);
	// Keeps the text first, then waits; answer is read only after the release, and the test writes
	// it only before a click.
	dialog.SetSender([](const std::string &text) {
		sent = text;
		service.Wait();
		return answer;
	});
	FeedbackParts p = parts(dialog);
	dialog.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
	// The tags would vanish or change if the text were treated as rich text on its way.
	QTest::keyClicks(p.text, "preview <b>stutters</b>");

	const auto refused = [](int ec, const char *em) {
		ServiceAnswer a;
		a.kind = ServiceAnswer::Refused;
		a.ec = ec;
		a.em = em;
		return a;
	};
	ServiceAnswer http404;
	http404.kind = ServiceAnswer::HttpStatus;
	http404.http_status = 404;
	ServiceAnswer unreadable;
	unreadable.kind = ServiceAnswer::Unreadable;
	// A default ServiceAnswer stands for no connection. For a refusal the service's own text is
	// shown when it has one; otherwise the message ends in the request to try later.
	const struct {
		const char *name;
		ServiceAnswer answer;
		const char *shown;
	} failures[] = {
	    {"no connection", ServiceAnswer(),
	     "意见反馈提交失败，无法连接到服务器，请检查网络后重试"},
	    {"not found", http404, "意见反馈提交失败（服务器返回 HTTP 404），请稍后重试"},
	    {"unreadable", unreadable, "意见反馈提交失败，服务器的回复无法识别，请稍后重试"},
	    {"refused with a text", refused(1001, "<b>busy</b>"),
	     "意见反馈提交失败（错误代码：1001）：<b>busy</b>"},
	    {"refused without one", refused(7, ""), "意见反馈提交失败（错误代码：7），请稍后重试"},
	};
	for (const auto &f : failures) {
		SCOPED_TRACE(f.name);
		answer = f.answer;
		service.Hold();
		// asks runs on over the cases, so the test compares with the count before the click.
		const int asks = service.asks;
		EXPECT_LT(ClickTime(p.submit), kAnswersAtOnceMs);
		ASSERT_TRUE(process_events_until([&] { return service.asks > asks; }));
		EXPECT_NE(service.asker, std::this_thread::get_id());
		/* While the service keeps its answer the window goes on, without a second
		 * send and with the text as typed. */
		EXPECT_TRUE(dialog.IsSending());
		EXPECT_FALSE(p.submit->isEnabled());
		EXPECT_LT(ClickTime(p.submit), kAnswersAtOnceMs);
		QTest::qWait(100);
		EXPECT_EQ(service.asks, asks + 1);

		QString shown;
		Qt::TextFormat format = Qt::AutoText;
		QTimer answer;
		// The failure box is modal and may hold up the loop below until it is closed. The timer,
		// started before the release, still fires while the box is open: it reads the text and
		// closes it. Until the box appears, the cast gives null and the tick does nothing.
		QObject::connect(&answer, &QTimer::timeout, [&] {
			auto *box =
			    qobject_cast<TAVIMessageBox *>(QApplication::activeModalWidget());
			if (!box)
				return;
			QLabel *content = box->findChild<QLabel *>("content_lb");
			/* The box breaks long lines itself. */
			shown = content->text().remove('\n');
			format = content->textFormat();
			box->close();
		});
		answer.start(20);
		service.Release();
		ASSERT_TRUE(process_events_until([&] { return !shown.isEmpty(); }, 15000));
		answer.stop();
		EXPECT_EQ(shown, QString::fromUtf8(f.shown));
		// The service's text must appear with its tags as written, not be rendered as markup.
		EXPECT_EQ(format, Qt::PlainText);
		EXPECT_TRUE(dialog.isVisible());
		EXPECT_EQ(dialog.GetText(), "preview <b>stutters</b>");
		EXPECT_TRUE(p.submit->isEnabled());
		EXPECT_FALSE(dialog.IsSending());
		EXPECT_EQ(sent, "preview <b>stutters</b>");
	}

	// The service is still released from the last round, so this send is answered at once.
	answer = refused(0, "");
	answer.kind = ServiceAnswer::Accepted;
	QTest::mouseClick(p.submit, Qt::LeftButton);
	ASSERT_TRUE(process_events_until([&] { return !dialog.isVisible(); }, 15000));
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(FeedbackDialog, ClosedWhileSendingTheLateAnswerReachesNoWidget)
{
	// Static: the sending thread may still use it after the dialog is gone.
	static LateService service;
	auto dialog = std::make_unique<CWndFeedBack>(nullptr);
	dialog->SetSender([](const std::string &) {
		service.Wait();
		return ServiceAnswer();
	});
	service.Hold();
	QTest::keyClicks(parts(*dialog).text, "x");
	QTest::mouseClick(parts(*dialog).submit, Qt::LeftButton);
	// Only now is a request under way; destroying the dialog earlier would test nothing late.
	ASSERT_TRUE(process_events_until([] { return service.asks > 0; }));
	// Gone before the release, so the answer comes back with no dialog to receive it.
	dialog.reset();
	service.Release();
	/* No failure box for a dialog the host already closed. */
	QTest::qWait(300);
	for (QWidget *w : QApplication::topLevelWidgets())
		EXPECT_FALSE(w->isVisible() && qobject_cast<TAVIMessageBox *>(w));
}

TEST(DeleteDialog, OptionRulesAndResults)
{
	struct Step {
		const char *click;
		bool first, second;
	};
	// A check box toggles its option and unchecks the other; a text chooses its option and, as the
	// last step of the third case shows, leaves a chosen one chosen. Both may end up off, and OK
	// is accepted even then.
	struct Case {
		const char *name;
		std::vector<Step> steps;
		const char *button;
		int result;
	} cases[] = {
	    {"second text, then OK",
	     {{"delete_text2", false, true}},
	     "delete_ok",
	     QDialog::Accepted},
	    {"a checked box unchecks alone",
	     {{"delete_check1", false, false},
	      {"delete_check2", false, true},
	      {"delete_check2", false, false}},
	     "delete_ok",
	     QDialog::Accepted},
	    {"checking one unchecks the other",
	     {{"delete_check2", false, true},
	      {"delete_check1", true, false},
	      {"delete_text1", true, false}},
	     "delete_cancel",
	     QDialog::Rejected},
	    {"nothing chosen, title close", {}, "title_close", QDialog::Rejected},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		CWndDelete dialog(nullptr);
		EXPECT_EQ(dialog.size(), QSize(330, 279)) << "the panel at (5, 40) is 320 x 199";
		// The first option starts chosen, which is why one click on delete_check1 turns it off in
		// the second case.
		EXPECT_TRUE(dialog.FirstChecked());
		EXPECT_FALSE(dialog.SecondChecked());
		widgettest::answer_next_modal([&](QWidget *) {
			for (const Step &s : c.steps) {
				QWidget *target = dialog.findChild<QWidget *>(s.click);
				ASSERT_TRUE(target) << s.click;
				QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
						  target->rect().center());
				EXPECT_EQ(dialog.FirstChecked(), s.first) << s.click;
				EXPECT_EQ(dialog.SecondChecked(), s.second) << s.click;
			}
			QTest::mouseClick(dialog.findChild<QWidget *>(c.button), Qt::LeftButton);
		});
		EXPECT_EQ(dialog.exec(), c.result);
	}
}

TEST(CameraExistsDialog, NoticeAcceptsOnOk)
{
	CWndCameraExists dialog(nullptr);
	EXPECT_EQ(dialog.size(), QSize(258, 167));
	EXPECT_EQ(dialog.findChild<QLabel *>("camera_exists_message")->text(),
		  QString::fromUtf8("你已添加此摄像头，<br>请勿重复添加"));
	widgettest::answer_next_modal([&](QWidget *modal) {
		EXPECT_EQ(modal, &dialog);
		QTest::mouseClick(dialog.findChild<QToolButton *>("camera_exists_ok"),
				  Qt::LeftButton);
	});
	EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

// Installs the startup hooks for the about dialog and takes them out again when it goes out of
// scope. The state is static because the hooks capture nothing; the constructor clears the lists
// and the count but not answer, which a test sets before its click.
class UpdateCheck
{
      public:
	static inline int answer = 1;
	static inline LateService service;
	static inline std::vector<std::string> answered;
	static inline std::vector<int> exits;

	UpdateCheck()
	{
		answered.clear();
		exits.clear();
		service.asks = 0;
		StartupHooks hooks;
		hooks.check_update = [](bool) {
			ADD_FAILURE() << "the about box ran the blocking check";
			return 1;
		};
		// Runs on a thread other than the interface's and stands for the request; only an answer
		// of -1 fails here, the rest return 0 and hand the reply on.
		hooks.ask_update = [](std::string &reply) {
			service.Wait();
			reply = "reply " + std::to_string(answer);
			return answer == -1 ? -1 : 0;
		};
		hooks.answer_update = [](const std::string &reply) {
			answered.push_back(reply);
			return answer;
		};
		SetStartupHooks(hooks);
		SetAboutExitHook([](int code) { exits.push_back(code); });
	}
	~UpdateCheck()
	{
		// Frees a thread that is still waiting, should a test have ended early.
		service.Release();
		SetStartupHooks(StartupHooks());
		SetAboutExitHook(nullptr);
	}
};

std::vector<std::string> toasts()
{
	std::vector<std::string> texts;
	// Toasts are read back from the log, so start_log_capture has to come first. The prefix has 17
	// characters, hence substr(17).
	for (const std::string &line : shelltest::logged(LIVE_LOG_NOTICE))
		if (line.rfind("ToastDlg::SetMsg:", 0) == 0)
			texts.push_back(line.substr(17));
	return texts;
}

TEST(AboutDialog, UpdateCheckAnswersAndStreaming)
{
	UpdateCheck check;
	OwnerDouble owner;
	Toast::get_instance().UpdateParent(&owner);
	SetAboutInfo({"123456", "https://console.tavi.test", "notice line"});
	CWndAbout dialog(&owner);
	EXPECT_EQ(dialog.size(), QSize(440, 265));
	const QString br = "<br>\t\t\t\t";
	EXPECT_EQ(dialog.findChild<QLabel *>("about_version")->text(),
		  QString::fromUtf8("版本号 ：5.4.7.3 ") + br +
		      QString::fromUtf8("Tavi群  ：123456") + br +
		      QString::fromUtf8("后台网址  ：https://console.tavi.test") + br);
	EXPECT_EQ(dialog.findChild<QLabel *>("about_notice")->text(), "notice line");

	// While streaming nothing is asked. A failed request (-1) never reaches answer_update, an
	// updater that does not start (-2) does, and both show the same toast. Only 0 ends the
	// program, with code 0 and no toast.
	struct Case {
		const char *name;
		bool streaming;
		int answer;
		std::vector<std::string> toasts;
		int asks;
		std::vector<std::string> answered;
		std::vector<int> exits;
	} cases[] = {
	    {"streaming", true, 1, {"直播过程中无法检测更新"}, 0, {}, {}},
	    {"updater starts", false, 0, {}, 1, {"reply 0"}, {0}},
	    {"no update", false, 1, {"无需更新！"}, 1, {"reply 1"}, {}},
	    {"request failed", false, -1, {"检测更新失败！"}, 1, {}, {}},
	    {"updater not started", false, -2, {"检测更新失败！"}, 1, {"reply -2"}, {}},
	    {"user skipped", false, 2, {}, 1, {"reply 2"}, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		shelltest::start_log_capture();
		UpdateCheck::service.asks = 0;
		UpdateCheck::answered.clear();
		UpdateCheck::exits.clear();
		owner.m_bStreaming = c.streaming;
		UpdateCheck::answer = c.answer;
		QTest::mouseClick(dialog.findChild<QToolButton *>("about_update"), Qt::LeftButton);
		EXPECT_TRUE(process_events_until([&] { return !dialog.IsChecking(); }));
		EXPECT_EQ(toasts(), c.toasts);
		EXPECT_EQ(UpdateCheck::service.asks, c.asks);
		EXPECT_EQ(UpdateCheck::answered, c.answered);
		EXPECT_EQ(UpdateCheck::exits, c.exits);
	}
	SetLiveLogHandler(nullptr);

	widgettest::answer_next_modal([&](QWidget *) {
		QTest::mouseClick(dialog.findChild<QToolButton *>("title_close"), Qt::LeftButton);
	});
	EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(AboutDialog, ALateServiceLeavesTheWindowAnsweringAndIsAskedOnce)
{
	UpdateCheck check;
	OwnerDouble owner;
	Toast::get_instance().UpdateParent(&owner);
	CWndAbout dialog(&owner);
	auto *button = dialog.findChild<QToolButton *>("about_update");
	shelltest::start_log_capture();
	UpdateCheck::answer = 1;
	UpdateCheck::service.Hold();
	EXPECT_LT(ClickTime(button), kAnswersAtOnceMs);
	// The constructor set the count to 0, so 1 means this click's request.
	ASSERT_TRUE(process_events_until([] { return UpdateCheck::service.asks == 1; }));
	EXPECT_NE(UpdateCheck::service.asker, std::this_thread::get_id());
	EXPECT_TRUE(dialog.IsChecking());
	EXPECT_FALSE(button->isEnabled());
	EXPECT_LT(ClickTime(button), kAnswersAtOnceMs);
	QTest::qWait(100);
	EXPECT_EQ(UpdateCheck::service.asks, 1);
	EXPECT_TRUE(toasts().empty());

	UpdateCheck::service.Release();
	ASSERT_TRUE(process_events_until([&] { return !dialog.IsChecking(); }, 15000));
	EXPECT_TRUE(button->isEnabled());
	EXPECT_EQ(toasts(), std::vector<std::string>{"无需更新！"});
	EXPECT_EQ(UpdateCheck::answered, std::vector<std::string>{"reply 1"});
	SetLiveLogHandler(nullptr);
}

TEST(DurationClock, FormatAndUpdate)
{
	// Milliseconds are cut, not rounded: 86399999 stays 23:59:59. Hours run on past 24 and 99.
	// UINT32_MAX is 4294967 whole seconds, which is 1193 hours (4294800) and 167 seconds, so
	// 02:47.
	struct Case {
		uint32_t elapsed;
		const char *text;
	} cases[] = {
	    {0, "00:00:00"},        {3723000, "01:02:03"},      {360000000, "100:00:00"},
	    {86399999, "23:59:59"}, {UINT32_MAX, "1193:02:47"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(FormatLiveDuration(c.elapsed), c.text) << c.elapsed;

	CWndDuration clock(nullptr);
	QWidget *dot = clock.findChild<QWidget *>("duration_dot");
	QLabel *text = clock.findChild<QLabel *>("duration_clock");
	EXPECT_TRUE(dot->isHidden());
	EXPECT_TRUE(text->isHidden());
	EXPECT_EQ(text->text(), QString());
	// Start takes the tick at which the stream began: 3723 seconds ago is 1 h 2 min 3 s. It sets
	// the text by itself, before UpdateDuration.
	clock.Start(LiveTickCount() - 3723000);
	EXPECT_EQ(text->text(), "01:02:03");
	EXPECT_FALSE(dot->isHidden());
	// A second Start without Stop replaces the first start time.
	clock.Start(LiveTickCount() - 360000000u);
	clock.UpdateDuration();
	EXPECT_EQ(text->text(), "100:00:00");
	clock.Stop();
	EXPECT_TRUE(text->isHidden());
}

} // namespace

/* On the X server without a compositor the small dialogs are cut to their panel: the
 * shadow's margin shows the window below, never black. */
TEST(LiveDialogsX11, TheirShadowMarginShowsWhatIsBelowWithoutACompositor)
{
	// With a compositor running the shadow would be blended with the backdrop, and the cut would
	// not be what is tested.
	ASSERT_TRUE(QTest::qWaitFor([] { return !CompositorWatch::Composited(); }, 15000));
	QWidget white;
	// The backdrop covers more than the dialogs at (100, 100) reach: the larger one, 330 x 279,
	// ends at (430, 379).
	ASSERT_TRUE(x11test::show_white_backdrop(white, QRect(0, 0, 700, 600)));
	const QRgb white_rgb = 0xFFFFFFu;
	const struct Case {
		const char *name;
		std::function<QWidget *()> make;
		QPoint margin, panel; /* a point of each, in the dialog */
	} cases[] = {
	    {"delete", [] { return new CWndDelete(nullptr); }, QPoint(2, 20), QPoint(160, 200)},
	    {"camera exists", [] { return new CWndCameraExists(nullptr); }, QPoint(2, 2),
	     QPoint(129, 120)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<QWidget> dialog(c.make());
		dialog->move(100, 100);
		dialog->show();
		ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
		QRgb margin = 0, panel = 0;
		// Painting may reach the screen some time after the exposure, so new shots are taken until
		// the pixels fit or ten seconds pass.
		const bool seen = QTest::qWaitFor(
		    [&] {
			    x11test::xwd_image shot;
			    if (!x11test::root_pixels(widgettest::xvfb_display(), shot))
				    return false;
			    const QPoint m = dialog->pos() + c.margin, p = dialog->pos() + c.panel;
			    // The pixels lie row by row from the top left of the root window, so a point is y
			    // * width + x.
			    margin = shot.pixels[m.y() * shot.width + m.x()];
			    panel = shot.pixels[p.y() * shot.width + p.x()];
			    // A panel still white means the dialog is not drawn yet; 0 would be black.
			    return margin == white_rgb && panel != white_rgb && panel != 0;
		    },
		    10000);
		EXPECT_TRUE(seen) << std::hex << "margin " << margin << " panel " << panel;
	}
}
