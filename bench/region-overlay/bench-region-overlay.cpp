/* Opens the region selector 30 times, each until the overlay and its magnifier have been
 * painted once, then closes it; and grabs the same desktop 30 times with `xwd -root`; both
 * on one private 1920 x 1080 Xvfb in the same run.  Prints the milliseconds per opening and
 * per grab and their ratio. */
#include "snap-amplifier.h"
#include "snap-screenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

/* Last: Xlib's macros (None, Bool) would break the Qt headers. */
#include "window-timing.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int kRounds = 30;

/* Counts the paint events of the widgets it watches. */
class PaintCounter : public QObject
{
      public:
	int painted = 0;

      protected:
	bool eventFilter(QObject *, QEvent *e) override
	{
		painted += e->type() == QEvent::Paint;
		return false;
	}
};

/* Milliseconds per opening until the first paint; negative when one never painted. */
double TimeOpenings()
{
	QElapsedTimer clock;
	clock.start();
	for (int i = 0; i < kRounds; ++i) {
		SnapScreenshot *overlay = SnapScreenshot::Instance();
		PaintCounter overlayPaints, magnifierPaints;
		overlay->installEventFilter(&overlayPaints);
		overlay->findChild<SnapAmplifier *>()->installEventFilter(&magnifierPaints);
		QElapsedTimer step;
		step.start();
		while (!overlayPaints.painted || !magnifierPaints.painted) {
			if (step.elapsed() > 10000)
				return -1;
			QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
		}
		overlay->removeEventFilter(&overlayPaints);
		overlay->findChild<SnapAmplifier *>()->removeEventFilter(&magnifierPaints);
		overlay->hide();
		SnapScreenshot::destroy();
	}
	return double(clock.nsecsElapsed()) / 1e6 / kRounds;
}

/* Milliseconds per `xwd -root` grab of the display; negative on a failure. */
double TimeGrabs(const std::string &display)
{
	QElapsedTimer clock;
	clock.start();
	for (int i = 0; i < kRounds; ++i)
		if (peer::run({"xwd", "-root", "-silent", "-display", display, "-out", "/dev/null"})
			.exit_status != 0)
			return -1;
	return double(clock.nsecsElapsed()) / 1e6 / kRounds;
}

} // namespace

int main(int argc, char **argv)
{
	window_timing::PrivateDisplay display;
	if (!display.start("1920x1080x24")) {
		fprintf(stderr, "bench-region-overlay: Xvfb did not start\n");
		return 1;
	}
	QApplication app(argc, argv);
	const std::string name = getenv("DISPLAY");

	const double openMs = TimeOpenings();
	const double xwdMs = TimeGrabs(name);
	if (openMs < 0 || xwdMs < 0) {
		fprintf(stderr, "bench-region-overlay: an opening or a grab failed\n");
		return 1;
	}
	printf("region selector, open to first paint: %.3f ms per opening\n", openMs);
	printf("xwd -root -silent:                    %.3f ms per grab\n", xwdMs);
	printf("ratio selector / xwd: %.3f\n", openMs / xwdMs);
	return 0;
}
