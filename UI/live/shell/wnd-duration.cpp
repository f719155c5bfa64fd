/* The live-duration display. */
#include "wnd-duration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegion>
#include <QTimer>

#include <time.h>

// Shows how long something has been running, from a tick the caller supplies. Start stores that
// tick and a one-second timer recomputes the text from the clock each time, so late or lost
// timeouts delay the display but add no drift. Seconds are widened to 64 bits before the
// multiplication, and only the final sum is cut to 32.
uint32_t LiveTickCount()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

// 3725000 ms gives 1 hour, 125 / 60 = 2 minutes and 5 seconds, so "01:02:05".
QString FormatLiveDuration(uint32_t elapsed_ms)
{
	return QString::asprintf("%02u:%02u:%02u", elapsed_ms / 3600000u,
				 (elapsed_ms / 1000u % 3600u) / 60u, elapsed_ms / 1000u % 60u);
}

CWndDuration::CWndDuration(QWidget *parent) : QWidget(parent)
{
	dot_ = new QWidget();
	dot_->setObjectName("duration_dot");
	dot_->setFixedSize(6, 6);
	dot_->setMask(QRegion(0, 0, 6, 6, QRegion::Ellipse));
	dot_->setStyleSheet("background-color: rgb(255, 0, 0);");
	clock_ = new QLabel();
	clock_->setObjectName("duration_clock");
	clock_->setFixedSize(100, 20);
	clock_->setStyleSheet(QString::fromUtf8("font: 8pt \"微软雅黑\"; padding:0px"));
	auto *layout = new QHBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->addWidget(dot_);
	layout->addWidget(clock_);
	layout->addStretch();
	dot_->hide();
	clock_->hide();
	timer_ = new QTimer(this);
	timer_->setInterval(1000);
	connect(timer_, &QTimer::timeout, this, &CWndDuration::UpdateDuration);
}

void CWndDuration::Start(uint32_t start_tick)
{
	start_tick_ = start_tick;
	// Fills the text before the label is shown; otherwise the first second would show an old or
	// empty clock.
	UpdateDuration();
	dot_->show();
	clock_->show();
	timer_->start();
}

void CWndDuration::Stop()
{
	timer_->stop();
	dot_->hide();
	clock_->hide();
}

void CWndDuration::UpdateDuration()
{
	// Unsigned subtraction survives one wrap: start 4294967000 and now 704 give 1000 ms,
	// "00:00:01".
	clock_->setText(FormatLiveDuration(LiveTickCount() - start_tick_));
}
