/* Moves the floating chat 1,000 times with xdotool windowmove, each step until its lock
 * button's window has been placed over it, and a plain frameless QDialog of the same size
 * the same 1,000 times, each step until the dialog knows its new place; both on one
 * private Xvfb in the same run.  Prints the milliseconds per move and their ratio. */
#include "suspension-interactive-dlg.h"
#include "suspension-interactive-lock-btn.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

/* Last: Xlib's macros (None, Bool) would break the Qt headers. */
#include "window-timing.h"

#include <cstdio>
#include <functional>

namespace
{

constexpr int kMoves = 1000;

/* The place of step i: a walk over the screen that never repeats the last place. */
QPoint PlaceOf(int i)
{
	return QPoint(20 + (i * 7) % 400, 20 + (i * 13) % 120);
}

/* Runs the moves of window: each an xdotool windowmove, then the events until followed()
 * holds for that place.  The milliseconds per move, or a negative value on a failure. */
double TimeMoves(QWidget &window, const std::function<bool(QPoint)> &followed)
{
	const std::string id = std::to_string(window.winId());
	QElapsedTimer clock;
	clock.start();
	for (int i = 0; i < kMoves; ++i) {
		const QPoint place = PlaceOf(i);
		if (peer::run({"xdotool", "windowmove", id, std::to_string(place.x()),
			       std::to_string(place.y())})
			.exit_status != 0)
			return -1;
		QElapsedTimer step;
		step.start();
		while (!followed(place)) {
			if (step.elapsed() > 5000)
				return -1;
			QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
		}
	}
	return double(clock.nsecsElapsed()) / 1e6 / kMoves;
}

} // namespace

int main(int argc, char **argv)
{
	window_timing::PrivateDisplay display;
	if (!display.start("1024x768x24")) {
		fprintf(stderr, "bench-floating-chat-move: Xvfb did not start\n");
		return 1;
	}
	QApplication app(argc, argv);

	SuspensionInteractiveDlg chat;
	chat.move(PlaceOf(kMoves - 1));
	chat.show();
	QDialog plain(nullptr, Qt::FramelessWindowHint);
	plain.resize(chat.size());
	plain.move(PlaceOf(kMoves - 1));
	plain.show();
	for (int i = 0; i < 50; ++i)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

	SuspensionInteractiveDlgChild::LockBtn *lock = chat.LockButton();
	const double chatMs = TimeMoves(chat, [&](QPoint place) {
		return chat.pos() == place &&
		       lock->pos() == QPoint(place.x() + chat.width() - 110, place.y() + 5);
	});
	const double plainMs = TimeMoves(plain, [&](QPoint place) { return plain.pos() == place; });
	if (chatMs < 0 || plainMs < 0) {
		fprintf(stderr, "bench-floating-chat-move: a move did not arrive\n");
		return 1;
	}
	printf("floating chat (with its lock button): %.3f ms per move\n", chatMs);
	printf("plain frameless QDialog:              %.3f ms per move\n", plainMs);
	printf("ratio floating / plain: %.3f\n", chatMs / plainMs);
	return 0;
}
