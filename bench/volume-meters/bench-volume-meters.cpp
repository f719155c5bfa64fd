/* bench-volume-meters [seconds]: CPU seconds of 16 horizontal VolumeMeters (two channels
 * each) repainting at their shared 16 ms tick while a feeder thread pushes moving levels
 * every 21 ms (a 1024-frame block at 48 kHz), beside a plain QPainter loop: 16 widgets of
 * the same size repainted whole by a 16 ms timer, each drawing the same bars (zones, peak
 * hold and magnitude markers, input indicators) and the same dB scale from the same
 * levels.  Both run for the given seconds (default 20) in one window on the program's own
 * Xvfb, one after the other; prints the process's CPU seconds of each and the ratio. */
#include "volume-meter.h"
#include "x11-test-server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr int kMeters = 16;
constexpr int kWidth = 300;
constexpr int kHeight = 30;

double CpuSeconds()
{
	timespec ts;
	return clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0 ? ts.tv_sec + ts.tv_nsec / 1e9 : 0;
}

/* The moving levels of meter m at time t (seconds): a slow sweep per meter. */
void LevelsAt(int m, double t, float &magnitude, float &peak)
{
	const double phase = t * 0.7 + m * 0.4;
	peak = (float)(-30.0 + 28.0 * std::sin(phase));
	magnitude = peak - 6.0f;
}

/* The plain widget: the same picture drawn whole on every timer tick. */
class PlainMeter : public QWidget
{
      public:
	PlainMeter()
	{
		setAttribute(Qt::WA_OpaquePaintEvent);
		setFixedSize(kWidth, kHeight);
	}
	std::mutex mutex;
	float magnitude = -60.0f, peak = -60.0f;

      protected:
	void paintEvent(QPaintEvent *) override
	{
		float mag, pk;
		{
			std::lock_guard<std::mutex> lock(mutex);
			mag = magnitude;
			pk = peak;
		}
		QPainter p(this);
		p.fillRect(rect(), palette().color(QPalette::Window));
		const int length = width() - 5;
		const double scale = length / -60.0;
		auto pos = [&](double v) { return (int)(5 + length - v * scale); };
		for (int c = 0; c < 2; c++) {
			const int y = c * 4;
			const int peakPos = pos(pk), warn = pos(-20), err = pos(-9);
			p.fillRect(5, y, std::max(0, std::min(peakPos, warn) - 5), 3,
				   QColor(76, 255, 76));
			p.fillRect(std::min(peakPos, warn), y, warn - std::min(peakPos, warn), 3,
				   QColor(38, 127, 38));
			p.fillRect(warn, y, err - warn, 3, QColor(127, 127, 38));
			p.fillRect(err, y, 5 + length - err, 3, QColor(127, 38, 38));
			p.fillRect(peakPos - 3, y, 3, 3, QColor(76, 255, 76));
			p.fillRect(pos(mag) - 3, y, 3, 3, QColor(0, 0, 0));
			p.fillRect(0, y, 3, 3, QColor(255, 255, 76));
		}
		QFont font = p.font();
		font.setPointSizeF(font.pointSizeF() * 0.7);
		p.setFont(font);
		const QFontMetrics metrics(font);
		p.setPen(QColor(255, 255, 255));
		for (int i = 0; i >= -60; i -= 5) {
			const int x = (int)(6 + (width() - 6) - i * ((width() - 6) / -60.0) - 1);
			p.drawText(
			    std::max(0, x - metrics.horizontalAdvance(QString::number(i)) / 2),
			    7 + 4 + metrics.capHeight(), QString::number(i));
			p.drawLine(x, 7, x, 9);
		}
		p.setPen(QColor(204, 204, 204));
		for (int i = -1; i >= -60; i--) {
			if (i % 5 == 0)
				continue;
			const int x = (int)(6 + (width() - 6) - i * ((width() - 6) / -60.0) - 1);
			p.drawLine(x, 7, x, 8);
		}
	}
};

/* Runs the event loop for seconds while feed(t) runs every 21 ms on a feeder thread;
 * the CPU seconds the process used meanwhile. */
double Run(int seconds, const std::function<void(double)> &feed)
{
	std::atomic<bool> stop{false};
	QElapsedTimer clock;
	clock.start();
	const double before = CpuSeconds();
	std::thread feeder([&] {
		while (!stop) {
			feed(clock.nsecsElapsed() / 1e9);
			std::this_thread::sleep_for(std::chrono::milliseconds(21));
		}
	});
	QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
	qApp->exec();
	stop = true;
	feeder.join();
	return CpuSeconds() - before;
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
	x11test::xvfb_server server;
	if (!server.start("1024x768x24")) {
		fprintf(stderr, "bench-volume-meters: Xvfb did not start\n");
		return 1;
	}
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	QApplication app(argc, argv);

	double meters = 0, plain = 0;
	{
		QWidget window;
		auto *layout = new QVBoxLayout(&window);
		std::vector<VolumeMeter *> list;
		for (int i = 0; i < kMeters; i++) {
			auto *m = new VolumeMeter(&window, nullptr, false);
			m->setFixedSize(kWidth, kHeight);
			layout->addWidget(m);
			list.push_back(m);
		}
		window.show();
		meters = Run(seconds, [&list](double t) {
			for (int i = 0; i < kMeters; i++) {
				float mag, pk, levels[3][kMeterChannels];
				LevelsAt(i, t, mag, pk);
				for (int c = 0; c < kMeterChannels; c++) {
					levels[0][c] = mag;
					levels[1][c] = pk;
					levels[2][c] = pk;
				}
				list[i]->PushLevels(levels[0], levels[1], levels[2]);
			}
		});
	}
	{
		QWidget window;
		auto *layout = new QVBoxLayout(&window);
		std::vector<PlainMeter *> list;
		for (int i = 0; i < kMeters; i++) {
			auto *m = new PlainMeter();
			layout->addWidget(m);
			list.push_back(m);
		}
		QTimer repaint;
		repaint.setTimerType(Qt::PreciseTimer);
		QObject::connect(&repaint, &QTimer::timeout, [&list] {
			for (PlainMeter *m : list)
				m->update();
		});
		repaint.start(16);
		window.show();
		plain = Run(seconds, [&list](double t) {
			for (int i = 0; i < kMeters; i++) {
				float mag, pk;
				LevelsAt(i, t, mag, pk);
				std::lock_guard<std::mutex> lock(list[i]->mutex);
				list[i]->magnitude = mag;
				list[i]->peak = pk;
			}
		});
	}
	printf("16 VolumeMeters, %d s: %.2f CPU s\n", seconds, meters);
	printf("plain QPainter loop, %d s: %.2f CPU s\n", seconds, plain);
	printf("ratio (meters / plain): %.2f\n", plain > 0 ? meters / plain : 0.0);
	return 0;
}
