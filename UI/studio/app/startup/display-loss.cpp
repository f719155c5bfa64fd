/* The program's end when its X display goes away: see display-loss.h. */
#include "display-loss.h"

#include "stop-signals.h"
#include "zub-app.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{

/* The start of the toolkit's warning when its connection to the X server broke; it ends
 * the process right after the warning. */
constexpr char kConnectionBroke[] = "The X11 connection broke";

/* A thread that met the loss waits this long for the interface thread's end. */
constexpr int kWaitForTheEndMs = 60000;

QtMessageHandler toolkit_messages = nullptr;
std::atomic<bool> ending{false};

bool on_interface_thread()
{
	const QCoreApplication *app = QCoreApplication::instance();
	return app && QThread::currentThread() == app->thread();
}

[[noreturn]] void end_process()
{
	fflush(nullptr);
	_exit(1);
}

/* Interface thread: the window's own close, then the end.  Met again inside that close
 * (the toolkit ends the process when its handler returns), the end comes at once. */
[[noreturn]] void end_for_lost_display()
{
	if (ending.exchange(true)) {
		blog(LOG_WARNING, "The X display is gone: met again while closing, the program "
				  "ends now");
		end_process();
	}
	blog(LOG_WARNING, "The X display is gone: the window closes as when the host closes "
			  "it, then the program ends");
	/* The close may wait on a thread that met the loss inside a library and never comes
	 * back: the end then comes at the stop signals' bound all the same. */
	const int bound_ms = StopSignalBoundMs();
	std::thread([bound_ms] {
		std::this_thread::sleep_for(std::chrono::milliseconds(bound_ms));
		blog(LOG_WARNING,
		     "The X display is gone: the close did not end within %d ms, the program ends",
		     bound_ms);
		end_process();
	}).detach();
	QWidget *window = App() ? qobject_cast<QWidget *>(App()->MainWindowObject()) : nullptr;
	if (window)
		window->close();
	blog(LOG_INFO, "The X display is gone: the program ends");
	end_process();
}

/* Another thread: the interface thread ends the process; should it not within the bound,
 * this thread does. */
[[noreturn]] void wait_for_the_end()
{
	for (int waited = 0; waited < kWaitForTheEndMs; waited += 100)
		usleep(100 * 1000);
	blog(LOG_WARNING, "The X display is gone: no end came from the interface thread");
	end_process();
}

void on_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
	toolkit_messages(type, context, message);
	if (type == QtWarningMsg && message.startsWith(QLatin1String(kConnectionBroke)) &&
	    on_interface_thread())
		end_for_lost_display();
}

/* Never returns: Xlib would end the process itself afterwards. */
int on_x_io_error(Display *)
{
	if (on_interface_thread())
		end_for_lost_display();
	wait_for_the_end();
}

} // namespace

void InstallDisplayLossEnd()
{
	if (toolkit_messages)
		return;
	toolkit_messages = qInstallMessageHandler(on_message);
	XSetIOErrorHandler(on_x_io_error);
}
