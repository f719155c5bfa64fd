/* The toast's notice window and its process-wide owner. */
#include "toast.h"
#include "live-log.h"
#include "window-kit-hooks.h"

#include <QLabel>
#include <QPropertyAnimation>

// Shows short notices in one reusable window that fades in, holds and fades out. Toast creates the
// window on first use and hands it each message; ToastDlg::SetMsg sizes and places it and starts
// the fade-in. From there each stage starts the next: the end of the fade-in starts hold_timer_,
// its timeout starts the fade-out, and the end of that hides the window. UpdateParent has to
// supply an anchor first, because SetMsg shows nothing without one.
ToastPhases ToastPhasesOf(int total_msec)
{
	// Integer division: 3000 gives 300 ms in, 900 ms hold and 300 ms out.
	int fade = total_msec / 10;
	return {fade, fade * 3, fade};
}

QPoint ToastPosition(const QRect &anchor, const QSize &size, const QPoint &pos)
{
	// (-1,-1) is the marker for "no position". A 200x60 notice over an 800x600 anchor at (0,0)
	// lands at (340,270); with pos (400,300) it lands at (300,240).
	if (pos == QPoint(-1, -1))
		return QPoint(anchor.x() + (anchor.width() - size.width()) / 2 + 40,
			      anchor.y() + (anchor.height() - size.height()) / 2);
	return QPoint(pos.x() - size.width() / 2, pos.y() - size.height());
}

ToastDlg::ToastDlg(QWidget *parent) : BaseWnd(parent)
{
	EnableShadow(this);
	// Both animations drive the same windowOpacity property, so they must not run together; SetMsg
	// stops the fade-out before it starts a fade-in.
	show_animation_ = new QPropertyAnimation(this, "windowOpacity", this);
	hide_animation_ = new QPropertyAnimation(this, "windowOpacity", this);
	show_animation_->setObjectName("toast_show_animation");
	hide_animation_->setObjectName("toast_hide_animation");
	connect(show_animation_, &QPropertyAnimation::finished, this,
		&ToastDlg::onAnimationShowFinished);
	connect(hide_animation_, &QPropertyAnimation::finished, this,
		&ToastDlg::onAnimationHideFinished);

	frame_ = new QWidget(this);
	frame_->move(10, 10);
	label_ = new MessageBoxModule::ContentLabel(frame_);
	label_->move(20, 10);
	label_->setAlignment(Qt::AlignCenter);
	/* Notices carry other users' texts, and the wrapping measures them as plain text. */
	label_->setTextFormat(Qt::PlainText);
	QFont font("Microsoft YaHei UI");
	font.setPixelSize(16);
	label_->setFont(font);
	label_->setStyleSheet("background-color: transparent; color: rgba(20,20,20,255);");
	// This hidden label has the same font but no fixed width, so adjustSize gives the message's
	// natural width.
	measure_label_ = new QLabel(frame_);
	measure_label_->setFont(font);
	measure_label_->setTextFormat(Qt::PlainText);
	measure_label_->hide();

	hold_timer_ = new QTimer(this);
	hold_timer_->setSingleShot(true);
	hold_timer_->setObjectName("toast_hold_timer");
	connect(hold_timer_, &QTimer::timeout, this, &ToastDlg::onToastHide);
	/* A notice is a tip window: one no window manager frames, moves or focuses, always on
	 * top.  A dialog's customise hint would bring the system title bar back (the toolkit
	 * drops the frameless hint when a dialog's help button goes with it). */
	setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
	setWindowModality(Qt::WindowModal);
}

void ToastDlg::SetMsg(const QString &msg, const QPoint &pos, int total_msec)
{
	// anchor_ is a QPointer and turns null when the anchor widget is destroyed, so this also
	// covers an anchor that has gone since.
	if (!anchor_)
		return;
	LiveLog(LIVE_LOG_NOTICE, "ToastDlg::SetMsg:%s", msg.toUtf8().constData());
	/* A hold scheduled by the previous notice must not cut this one short. */
	hold_timer_->stop();
	// A fade-out left running would go on lowering the opacity and finally hide the new notice.
	hide_animation_->stop();

	measure_label_->setText(msg);
	measure_label_->adjustSize();
	// Short texts get a window that fits them; longer ones are held to 500 px and wrapped.
	int w = std::min(measure_label_->width(), 500);
	label_->setFixedWidth(w);
	label_->text_ = msg;
	MessageBoxModule::WrapLabelText(label_, msg);

	// The margins match the fixed offsets set in the constructor: 20 and 10 px around the label,
	// 10 px around the frame for the shadow. A 300x24 label gives a 340x44 frame, a 360x64 window
	// and a corner radius of 22.
	frame_->setFixedSize(label_->width() + 40, label_->height() + 20);
	resize(frame_->width() + 20, frame_->height() + 20);
	int radius = frame_->height() / 2;
	frame_->setStyleSheet(QString("QWidget{background-color: rgba(255,255,255,200);border: "
				      "none;border-radius: %1px;}")
				  .arg(radius));
	SetShadow(this, 10, radius);
	// The later stages run from signals that carry no duration, so they read the total back from
	// this property.
	setProperty("toast_msec", total_msec);

	QWidget *anchor = anchor_;
	// A child widget's pos() is relative to its parent, so it is mapped to the screen; a window's
	// pos() is a screen position already.
	QRect anchor_rect(anchor->isWindow() ? anchor->pos() : anchor->mapToGlobal(QPoint()),
			  anchor->size());
	// Needs the final size, so it has to follow the resize above.
	move(ToastPosition(anchor_rect, size(), pos));
	show();

	if (show_animation_->state() == QAbstractAnimation::Running)
		show_animation_->stop();
	show_animation_->setDuration(WindowKitInterval(ToastPhasesOf(total_msec).fade_in));
	show_animation_->setStartValue(0.0);
	show_animation_->setEndValue(1.0);
	show_animation_->start();
}

void ToastDlg::onAnimationShowFinished()
{
	hold_timer_->start(WindowKitInterval(ToastPhasesOf(property("toast_msec").toInt()).hold));
}

void ToastDlg::onToastHide()
{
	if (hide_animation_->state() == QAbstractAnimation::Running)
		hide_animation_->stop();
	hide_animation_->setDuration(
	    WindowKitInterval(ToastPhasesOf(property("toast_msec").toInt()).fade_out));
	hide_animation_->setStartValue(1.0);
	hide_animation_->setEndValue(0.0);
	hide_animation_->start();
}

void ToastDlg::onAnimationHideFinished()
{
	// Besides removing the window, this makes isHidden() true again, which ShowNotReplace waits
	// for.
	hide();
}

void Toast::EnsureDialog()
{
	// The holder is never shown; it only serves as the notice window's parent.
	if (!holder_)
		holder_ = new QWidget;
	if (!dialog_)
		dialog_ = new ToastDlg(holder_);
}

void Toast::Show(const QString &msg)
{
	Show(msg, QPoint(-1, -1), 3000);
}

void Toast::Show(const QString &msg, int total_msec)
{
	Show(msg, QPoint(-1, -1), total_msec);
}

void Toast::Show(const QString &msg, const QPoint &pos)
{
	Show(msg, pos, 3000);
}

void Toast::Show(const QString &msg, const QPoint &pos, int total_msec)
{
	if (msg.isEmpty())
		return;
	EnsureDialog();
	dialog_->SetMsg(msg, pos, total_msec);
}

void Toast::UpdateParent(QWidget *parent_wgt)
{
	EnsureDialog();
	dialog_->SetAnchor(parent_wgt);
}

void Toast::ShowNotReplace(const QString &msg, int total_msec)
{
	// A window made here has no anchor yet, so SetMsg returns without showing anything until
	// UpdateParent is called.
	if (!dialog_) {
		dialog_ = new ToastDlg(nullptr);
		dialog_->hide();
	}
	// The message is dropped, not queued, while a notice is visible, its fade-out included.
	if (dialog_->isHidden())
		dialog_->SetMsg(msg, QPoint(-1, -1), total_msec);
}
