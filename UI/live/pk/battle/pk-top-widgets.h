/* The widgets at the top of the in-battle display: the round count-down with its early-end
 * button, the crit-time toast that takes its place, and the two strips of round results.
 * They hold no battle logic: the display tells them what to show and the count-downs
 * report when they run out.  Interface thread. */
#pragma once

#include <QTimer>
#include <QVariant>
#include <QWidget>

class QLabel;
class QPushButton;

class PKTopCountDownWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit PKTopCountDownWgt(QWidget *parent = nullptr);

	/* Stores status (1 running, 2 settling, 3 punishment) and the time-limit flag,
	 * refreshes the label and turns the background grey. */
	void SetStatus(int status, bool isLimitTime);
	/* Counts n seconds: shows n - 1 at once, then one less each second, and emits
	 * signal_timeout one second after 0 was shown.  -1 (nothing changes) for n < 1. */
	int SetCountDown(int n);
	/* Stops a running count without signalling. */
	void Stop() { timer_.stop(); }

      signals:
	void signal_timeout();
	void signak_btn_close_clicked();

      public slots:
	void on_count_down_timeout();

      private:
	void Refresh();
	void SetBackground(bool red);

	QTimer timer_;
	QLabel *count_down_num_lb_;
};

class PKBaoJiTimeCountDownToastWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit PKBaoJiTimeCountDownToastWgt(QWidget *parent = nullptr);

	/* Shows "暴击时刻(n)" and counts it down to 1; n seconds after the start it emits
	 * signal_timeout once and hides.  -1 (nothing changes) for n < 1. */
	int SetCountDown(int n);
	/* Stops a running count without signalling. */
	void Stop();

      signals:
	void signal_timeout();

      public slots:
	void on_count_down_timeout();

      private:
	QTimer timer_;
	QLabel *count_down_num_lb_;
};

/* A strip of three round-result icons; the two sides differ by their background, their
 * icon names and the translucent attribute. */
class PKTopScoreWgt : public QWidget
{
	Q_OBJECT

      public:
	/* Gives every icon the not-played picture through the strip's sheet; an icon's own
	 * sheet still takes precedence. */
	void ResetIcons();
	/* Icon index (1 to 3) shows result (-1 not played, 1 won, 2 or 3 lost); another
	 * result clears the icon's own sheet; another index does nothing. */
	void SetScoreIcon(int index, int result);

      protected:
	PKTopScoreWgt(QWidget *parent, const char *background, const char *const names[3]);

      private:
	QWidget *main_wgt_;
	QLabel *icons_[3];
	QString names_[3];
};

class PKTopLeftScoreWgt : public PKTopScoreWgt
{
	Q_OBJECT

      public:
	explicit PKTopLeftScoreWgt(QWidget *parent = nullptr);
};

class PKTopRightScoreWgt : public PKTopScoreWgt
{
	Q_OBJECT

      public:
	explicit PKTopRightScoreWgt(QWidget *parent = nullptr);
};
