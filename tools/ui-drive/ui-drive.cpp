/* The host's steps inside Tavicast64 (see ui-drive.h). */
#include "ui-drive.h"
#include "readback-fault/readback-fault.h"

#include <util/base.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Drives the application through one live show from inside its own process. BuildSteps lays out a
// list of steps, each with a name, a time limit and a poll function; the timer calls Tick, which
// polls the current step and moves on when it answers true. A step that runs out of time goes to
// Fail, which ends the process. Steps depend on earlier ones through main_, liveButton_,
// liveClock_ and chatRows_, so their order matters. What they observe is gathered in notes_ and
// written to ui-drive.txt.
const int kPollMs = 100;
/* The stop's reports leave from pool threads after the button turns back. */
const int kAfterStopMs = 5000;
/* The host's line in the room chat (at most 40 characters). */
const char *const kChatLine = "大家好，演示开始了";

bool IsDuration(const QString &text)
{
	static const QRegularExpression duration("^\\d\\d:\\d\\d:\\d\\d$");
	return duration.match(text).hasMatch();
}

// The text must match exactly, inner spaces included; hidden or disabled buttons are passed over,
// so a step polling this waits until the button can be pressed.
QAbstractButton *ButtonWithText(QWidget *parent, const QString &text)
{
	for (QAbstractButton *b : parent->findChildren<QAbstractButton *>())
		if (b->isVisible() && b->isEnabled() && b->text() == text)
			return b;
	return nullptr;
}

/* The visible top-level window of this object name. */
QWidget *VisibleNamed(const char *name)
{
	for (QWidget *w : QApplication::topLevelWidgets())
		if (w->isVisible() && w->objectName() == name)
			return w;
	return nullptr;
}
} // namespace

// Reads fields such as "seconds=20:out=DIR". A colon ends a field, so a value cannot contain one,
// and a repeated key takes its last value. When this returns false, options may already be partly
// filled and should be discarded.
bool ParseUiDriveSpec(const QString &spec, UiDriveOptions &options, QString &error)
{
	for (const QString &field : spec.split(':', Qt::SkipEmptyParts)) {
		const int eq = field.indexOf('=');
		const QString key = field.left(eq);
		const QString value = eq < 0 ? QString() : field.mid(eq + 1);
		// Stays false for an unknown key, so a misspelt field is rejected rather than ignored.
		bool ok = false;
		if (key == "seconds") {
			options.seconds = value.toInt(&ok);
			// At most a day, which also keeps the millisecond arithmetic in BuildSteps and
			// FaultSteps within an int: 86400 s is 86,400,000 ms, and six times that is
			// 518,400,000.
			ok = ok && options.seconds > 0 && options.seconds <= 24 * 3600;
		} else if (key == "out") {
			options.out = value;
			ok = !value.isEmpty();
		} else if (key == "windows") {
			options.windows = value == "1";
			ok = value == "0" || value == "1";
		} else if (key == "fault") {
			options.readback = ok = value == "readback";
		} else if (key == "idle") {
			options.idle = value.toInt(&ok);
			ok = ok && options.idle >= 0 && options.idle <= 3600;
		}
		if (!ok) {
			error = "bad field \"" + field + "\"";
			return false;
		}
	}
	if (options.out.isEmpty()) {
		error = "no out=DIR";
		return false;
	}
	return true;
}

UiDrive::UiDrive(const UiDriveOptions &options) : options_(options)
{
	BuildSteps();
	stepClock_.start();
	connect(&timer_, &QTimer::timeout, this, &UiDrive::Tick);
	timer_.start(kPollMs);
	blog(LOG_INFO, "[ui-drive] driving the host's steps, show of %d s", options_.seconds);
}

void UiDrive::BuildSteps()
{
	const int showMs = options_.seconds * 1000;
	// "main window" must stay first, because it sets main_ and liveButton_, which later steps use
	// without a check of their own. The optional steps that precede going live are therefore
	// inserted at begin() + 1.
	steps_ = {
	    {"main window", 180000, [this] { return FindMainWindow(); }},
	    {"liveButton", 10000,
	     [this] {
		     if (!liveButton_->isVisible() || !liveButton_->isEnabled())
			     return false;
		     ClickLater(liveButton_);
		     return true;
	     }},
	    {"StartLiveDlg start_live_btn", 30000,
	     [] {
		     QWidget *dialog = VisibleTopLevel("StartLiveDlg");
		     QWidget *start =
			 dialog ? dialog->findChild<QWidget *>("start_live_btn") : nullptr;
		     if (!start || !start->isVisible() || !start->isEnabled())
			     return false;
		     ClickLater(start);
		     return true;
	     }},
	    {"live time on liveButton", 30000, [this] { return IsDuration(liveButton_->text()); }},
	    /* The show's seconds count from its first media on the stream, which the status
	     * line's bitrate shows a moment after the button's clock starts. */
	    {"bitrate on the status line", 30000,
	     [this] {
		     QLabel *status = main_->findChild<QLabel *>("statusLabel");
		     static const QRegularExpression bitrate("码率:(\\d+)kbps");
		     const QRegularExpressionMatch m =
			 status ? bitrate.match(status->text()) : QRegularExpressionMatch();
		     // A rate of 0 matches the pattern but is not media yet, so the wait goes on.
		     if (!m.hasMatch() || m.captured(1).toInt() <= 0)
			     return false;
		     // The screenshot, the fault and the stop are all timed from this moment.
		     liveClock_.start();
		     return true;
	     }},
	    /* The host says a line in the room's chat; the service takes it and the line
	     * joins the chat. */
	    {"chat line sent", 10000,
	     [this] {
		     QWidget *chat = main_->findChild<QWidget *>("ChatWgt");
		     QLineEdit *input = chat ? chat->findChild<QLineEdit *>("input_le") : nullptr;
		     QWidget *send = chat ? chat->findChild<QWidget *>("input_send_btn") : nullptr;
		     QListView *list = chat ? chat->findChild<QListView *>("list_view") : nullptr;
		     if (!input || !send || !list || !list->model() || !send->isVisible() ||
			 !send->isEnabled())
			     return false;
		     // Counted before the click is sent, so the next step can tell that a row was added.
		     chatRows_ = list->model()->rowCount();
		     input->setText(QString::fromUtf8(kChatLine));
		     ClickLater(send);
		     return true;
	     }},
	    {"chat line in the chat", 15000,
	     [this] {
		     QWidget *chat = main_->findChild<QWidget *>("ChatWgt");
		     QListView *list = chat ? chat->findChild<QListView *>("list_view") : nullptr;
		     if (!list || !list->model() || list->model()->rowCount() <= chatRows_)
			     return false;
		     Note("chat_rows", std::to_string(list->model()->rowCount()));
		     return true;
	     }},
	    {"screenshot", showMs + 30000,
	     [this, showMs] { return liveClock_.elapsed() >= showMs / 2 && TakeScreenshot(); }},
	};
	// Kept apart from steps_ so that the fault steps can go in between the screenshot and the
	// stop.
	const std::vector<Step> show_end = {
	    {"liveButton to stop", showMs + 30000,
	     [this, showMs] {
		     /* The bitrate shows up to a second after the media began, and the stop's
		      * own steps take about a second more before the stream ends. */
		     if (liveClock_.elapsed() < showMs - 1000)
			     return false;
		     Note("live_button_at_stop", liveButton_->text().toStdString());
		     if (QLabel *status = main_->findChild<QLabel *>("statusLabel"))
			     Note("status_line_at_stop", status->text().toStdString());
		     ClickLater(liveButton_);
		     return true;
	     }},
	    {"结束直播", 10000,
	     [] {
		     /* The stop's question, not the push-failure prompt's same button. */
		     QWidget *end = ButtonInTopLevel(QString::fromUtf8("结束直播"),
						     QString::fromUtf8("确定要结束直播吗"));
		     if (!end)
			     return false;
		     ClickLater(end);
		     return true;
	     }},
	    {"开始直播", 30000,
	     [this] { return liveButton_->text() == QString::fromUtf8("开始直播"); }},
	    {"stop's reports", kAfterStopMs + 5000,
	     [this] { return stepClock_.elapsed() >= kAfterStopMs; }},
	    {"Alt+F4", 10000,
	     [this] {
		     QPointer<QWidget> window = main_;
		     QTimer::singleShot(0, this, [window] {
			     if (window)
				     QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
		     });
		     return true;
	     }},
	    {"ExitTipDlg 退出程序", 10000,
	     [] {
		     QWidget *dialog = VisibleTopLevel("ExitTipDlg");
		     QAbstractButton *only =
			 dialog ? ButtonWithText(dialog, QString::fromUtf8("退出程序")) : nullptr;
		     if (!only)
			     return false;
		     // Sent directly rather than through ClickLater, because the next line reads its
		     // effect. If the button is not checked afterwards, the next poll clicks again.
		     QTest::mouseClick(only, Qt::LeftButton, {}, only->rect().center());
		     return only->isChecked();
	     }},
	    {"ExitTipDlg 确  定", 10000,
	     [this] {
		     QWidget *dialog = VisibleTopLevel("ExitTipDlg");
		     QWidget *ok =
			 dialog ? ButtonWithText(dialog, QString::fromUtf8("确  定")) : nullptr;
		     if (!ok)
			     return false;
		     /* The host's quit, on the wall clock: the run measures the exit from it. */
		     Note("quit_at_ms", std::to_string(QDateTime::currentMSecsSinceEpoch()));
		     ClickLater(ok);
		     return true;
	     }},
	};
	if (options_.windows) {
		const std::vector<Step> windows = WindowSteps();
		steps_.insert(steps_.begin() + 1, windows.begin(), windows.end());
	}
	// Inserted last at the same place, so with both options the idle wait comes before the window
	// steps. stepClock_ restarts after each finished step, so the wait counts from finding the
	// main window, and the limit leaves 10 s to spare.
	if (options_.idle > 0) {
		const int idleMs = options_.idle * 1000;
		steps_.insert(steps_.begin() + 1,
			      {"idle before going live", idleMs + 10000,
			       [this, idleMs] { return stepClock_.elapsed() >= idleMs; }});
	}
	if (options_.readback) {
		const std::vector<Step> fault = FaultSteps(showMs);
		steps_.insert(steps_.end(), fault.begin(), fault.end());
	}
	steps_.insert(steps_.end(), show_end.begin(), show_end.end());
}

std::vector<UiDrive::Step> UiDrive::WindowSteps()
{
	/* Long enough for the web page to load and be drawn through the toolkit's GL. */
	const int kWebViewMs = 4000;
	/* The media settings fill their lists as they open. */
	const int kSettingsMs = 1500;
	return {
	    {"PersonalMessage", 10000,
	     [this] {
		     QWidget *button = main_->findChild<QWidget *>("PersonalMessage");
		     if (!button || !button->isVisible() || !button->isEnabled())
			     return false;
		     ClickLater(button);
		     return true;
	     }},
	    {"PersonalMessageDlg shown", 15000 + kWebViewMs,
	     [this] {
		     // The clock runs from the click in the step before, so the 4 s include the time the
		     // dialog takes to open.
		     return VisibleNamed("PersonalMessageDlg") &&
			    stepClock_.elapsed() >= kWebViewMs;
	     }},
	    {"PersonalMessageDlg btn_min", 10000,
	     [] {
		     QWidget *dialog = VisibleNamed("PersonalMessageDlg");
		     QWidget *min = dialog ? dialog->findChild<QWidget *>("btn_min") : nullptr;
		     if (!min || !min->isVisible())
			     return false;
		     ClickLater(min);
		     return true;
	     }},
	    {"PersonalMessageDlg hidden", 10000,
	     [] { return !VisibleNamed("PersonalMessageDlg"); }},
	    {"main_title_settings", 10000,
	     [this] {
		     QWidget *button = main_->findChild<QWidget *>("main_title_settings");
		     if (!button || !button->isVisible() || !button->isEnabled())
			     return false;
		     ClickLater(button);
		     return true;
	     }},
	    {"MediaSetting btn_close", 15000 + kSettingsMs,
	     [this] {
		     QWidget *dialog = VisibleNamed("MediaSetting");
		     QWidget *close = dialog ? dialog->findChild<QWidget *>("btn_close") : nullptr;
		     // Even when found early, the button is left alone until 1.5 s have passed since the
		     // click that opens the dialog.
		     if (!close || !close->isVisible() || stepClock_.elapsed() < kSettingsMs)
			     return false;
		     ClickLater(close);
		     return true;
	     }},
	    {"MediaSetting closed", 15000, [] { return !VisibleNamed("MediaSetting"); }},
	};
}

std::vector<UiDrive::Step> UiDrive::FaultSteps(int showMs)
{
	return {
	    {"read-back fault", showMs + 30000,
	     [this, showMs] {
		     // At six tenths of the show: for 20 s that is 12 s, after the screenshot at 10 s and
		     // before the stop at 19 s.
		     if (liveClock_.elapsed() < showMs * 6 / 10)
			     return false;
		     // A refusal is not final; the next poll tries again until the step's limit.
		     if (!FailReadBacks())
			     return false;
		     Note("fault_at_ms", std::to_string(liveClock_.elapsed()));
		     return true;
	     }},
	    {"status line 画面渲染失败", 5000,
	     [this] {
		     QLabel *status = main_->findChild<QLabel *>("statusLabel");
		     if (!status || !status->text().contains(QString::fromUtf8("画面渲染失败")))
			     return false;
		     Note("status_line_failing", status->text().toStdString());
		     return true;
	     }},
	};
}

void UiDrive::Tick()
{
	if (current_ >= steps_.size())
		return;
	const Step &step = steps_[current_];
	/* A window gone before the last answer ends the run at the step that waited. */
	if (current_ > 0 && (!main_ || !liveButton_))
		Fail(step);
	// Polled before the limit is checked, so a step that succeeds late still counts. Poll
	// functions should return quickly, as they run in the timer's slot on the interface thread.
	if (step.poll()) {
		blog(LOG_INFO, "[ui-drive] step \"%s\" done after %lld ms", step.name,
		     (long long)stepClock_.elapsed());
		Note(std::string("step.") + std::to_string(current_ + 1), step.name);
		current_++;
		stepClock_.restart();
		if (current_ == steps_.size()) {
			Note("result", "done");
			WriteNotes();
			timer_.stop();
		}
		return;
	}
	if (stepClock_.elapsed() > step.bound_ms)
		Fail(step);
}

// Does not return. _Exit skips destructors and exit handlers, so the notes have to be written
// before it, and Tick can go on after its window check knowing that both pointers are set.
void UiDrive::Fail(const Step &step)
{
	blog(LOG_ERROR, "[ui-drive] step \"%s\" did not come within %d s; ending the run",
	     step.name, step.bound_ms / 1000);
	Note("result", std::string("failed at \"") + step.name + "\"");
	WriteNotes();
	/* Modal loops may be running: only leaving the process ends the run for sure. */
	std::_Exit(3);
}

// main_ and liveButton_ are set together or not at all, so a window without its button yet is
// looked for again at the next poll.
bool UiDrive::FindMainWindow()
{
	for (QWidget *w : QApplication::topLevelWidgets()) {
		if (!w->inherits("CMainFrame") || !w->isVisible())
			continue;
		QAbstractButton *button = w->findChild<QAbstractButton *>("liveButton");
		if (!button)
			return false;
		main_ = w;
		liveButton_ = button;
		return true;
	}
	return false;
}

// False means that no picture was saved and the step tries again at its next poll. The notes are
// taken after the file is written, so a noted path belongs to a saved picture.
bool UiDrive::TakeScreenshot()
{
	QScreen *screen = main_->screen();
	if (!screen)
		return false;
	/* From the X server's root window, so the GL preview is in it as shown. */
	const QRect frame = main_->geometry();
	const QPixmap shot =
	    screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
	const QString path = QDir(options_.out).filePath("screenshot.png");
	if (shot.isNull() || !shot.save(path, "PNG"))
		return false;
	Note("screenshot", path.toStdString());
	Note("window", QString("%1x%2").arg(frame.width()).arg(frame.height()).toStdString());
	Note("live_button", liveButton_->text().toStdString());
	Note("language", QLocale().name().toStdString());
	if (QLabel *status = main_->findChild<QLabel *>("statusLabel"))
		Note("status_line", status->text().toStdString());
	if (QWidget *preview = main_->findChild<QWidget *>("preview")) {
		const QPoint at = preview->mapTo(main_, QPoint(0, 0));
		const qreal ratio = preview->devicePixelRatioF();
		Note("preview", QString("%1,%2,%3,%4")
				    .arg(at.x())
				    .arg(at.y())
				    .arg(qRound(preview->width() * ratio))
				    .arg(qRound(preview->height() * ratio))
				    .toStdString());
	}
	/* The program's other windows over the window's area are in the screenshot too:
	 * "Class WxH+X+Y" each, placed in the screenshot. */
	std::string others;
	for (QWidget *w : QApplication::topLevelWidgets()) {
		if (w == main_ || !w->isVisible() || !w->geometry().intersects(frame))
			continue;
		// Made relative to the main window: with that at (100,50), a dialog at (300,200) is noted
		// as +200+150.
		const QRect g = w->geometry().translated(-frame.topLeft());
		others += QString("%1 %2x%3+%4+%5; ")
			      .arg(w->metaObject()->className())
			      .arg(g.width())
			      .arg(g.height())
			      .arg(g.x())
			      .arg(g.y())
			      .toStdString();
	}
	Note("windows_over", others);
	// Written now as well as at the end, so these notes are kept if the application ends before
	// the last step.
	WriteNotes();
	return true;
}

// Finds the window by a label containing question, then the button by its text, so two prompts
// with the same button are told apart. The main window is skipped, and a match without a usable
// button does not end the search.
QWidget *UiDrive::ButtonInTopLevel(const QString &text, const QString &question)
{
	for (QWidget *w : QApplication::topLevelWidgets()) {
		if (!w->isVisible() || w->inherits("CMainFrame"))
			continue;
		bool asks = false;
		for (QLabel *label : w->findChildren<QLabel *>())
			asks = asks || label->text().contains(question);
		if (!asks)
			continue;
		if (QAbstractButton *b = ButtonWithText(w, text))
			return b;
	}
	return nullptr;
}

// inherits() matches the class or a base class, unlike VisibleNamed, which goes by object name.
QWidget *UiDrive::VisibleTopLevel(const char *className)
{
	for (QWidget *w : QApplication::topLevelWidgets())
		if (w->isVisible() && w->inherits(className))
			return w;
	return nullptr;
}

void UiDrive::ClickLater(QWidget *widget)
{
	/* Queued: a modal dialog the click opens runs inside this call, not inside Tick. */
	QPointer<QWidget> target = widget;
	// With widget as its context, the timer is dropped if the widget is destroyed first.
	QTimer::singleShot(0, widget, [target] {
		if (target)
			QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
	});
}

// A key noted again replaces its earlier value.
void UiDrive::Note(const std::string &key, const std::string &value)
{
	notes_[key] = value;
}

// Rewrites the whole file from notes_ each time, so a later call keeps what an earlier one wrote.
// A file that cannot be opened costs a warning, not the run.
void UiDrive::WriteNotes()
{
	QFile file(QDir(options_.out).filePath("ui-drive.txt"));
	if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
		blog(LOG_WARNING, "[ui-drive] cannot write its notes in %s",
		     options_.out.toUtf8().constData());
		return;
	}
	for (const auto &kv : notes_)
		file.write((kv.first + "=" + kv.second + "\n").c_str());
}
