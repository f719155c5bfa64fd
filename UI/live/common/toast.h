/* The toast: one process-wide notice window (ToastDlg) that fades in over an anchor
 * widget, holds and fades out without taking input.  Callers on other threads invoke the
 * Toast slots by name ("Show", "ShowNotReplace", "UpdateParent") with the automatic
 * connection, which queues them to the interface thread where Toast lives. */
#pragma once

#include "base-wnd.h"
#include "message-box-module.h"
#include "singleton.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QPropertyAnimation;

/* The fade-in, hold and fade-out of a notice of total_msec (in ms, before scaling). */
struct ToastPhases {
	int fade_in, hold, fade_out;
};
ToastPhases ToastPhasesOf(int total_msec);

/* Where a notice of size goes: centred over the anchor's rectangle and 40 px right for
 * (-1, -1), else centred just above pos. */
QPoint ToastPosition(const QRect &anchor, const QSize &size, const QPoint &pos);

class ToastDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit ToastDlg(QWidget *parent);

	/* Shows one notice (nothing before an anchor is set), replacing one on screen. */
	void SetMsg(const QString &msg, const QPoint &pos, int total_msec);
	void SetAnchor(QWidget *anchor) { anchor_ = anchor; }

      private slots:
	void onToastHide();
	void onAnimationShowFinished();
	void onAnimationHideFinished();

      private:
	QPropertyAnimation *show_animation_;
	QPropertyAnimation *hide_animation_;
	QPointer<QWidget> anchor_;
	QWidget *frame_;
	MessageBoxModule::ContentLabel *label_;
	QLabel *measure_label_;
	QTimer *hold_timer_;
};

class Toast : public QObject, public Singleton<Toast>
{
	Q_OBJECT
	friend class Singleton<Toast>;

      public slots:
	void Show(const QString &msg);
	void Show(const QString &msg, int total_msec);
	void Show(const QString &msg, const QPoint &pos);
	void Show(const QString &msg, const QPoint &pos, int total_msec);
	void UpdateParent(QWidget *parent_wgt);
	void ShowNotReplace(const QString &msg, int total_msec = 2000);

      public:
	/* The notice window, or null before the first call made it. */
	ToastDlg *Dialog() const { return dialog_; }

      private:
	Toast() = default;
	void EnsureDialog();

	ToastDlg *dialog_ = nullptr;
	QWidget *holder_ = nullptr;
};
