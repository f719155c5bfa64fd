/* CWndDuration: the live-duration display (a red dot and an "hh:mm:ss" clock) that the main
 * window places in its tool row.  Built stopped and hidden; Start shows it and ticks each
 * second.  Interface thread. */
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QTimer;

/* The 32-bit millisecond tick count of the monotonic clock (wraps after about 49 days). */
uint32_t LiveTickCount();

/* "%02d:%02d:%02d" of elapsed milliseconds; hours are not wrapped at 24. */
QString FormatLiveDuration(uint32_t elapsed_ms);

class CWndDuration : public QWidget
{
	Q_OBJECT

      public:
	explicit CWndDuration(QWidget *parent);

	/* Counts from start_tick (a LiveTickCount value): shows the dot and the clock and
	 * updates them every second. */
	void Start(uint32_t start_tick);
	/* Stops the clock and hides the dot and the clock. */
	void Stop();

      public slots:
	/* Shows the time since the start tick (unsigned 32-bit difference). */
	void UpdateDuration();

      private:
	QTimer *timer_;
	QWidget *dot_;
	QLabel *clock_;
	uint32_t start_tick_ = 0;
};
