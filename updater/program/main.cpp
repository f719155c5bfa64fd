/* The updater's start-up: the single-instance guard, the log, the argument check, the
 * window. */
#include "main-window.h"
#include "single-application.h"
#include "tavi-message-box.h"
#include "updater-ends.h"
#include "updater-log.h"
#include "window-kit-hooks.h"

#include <QDebug>

#include <cstdlib>

/* Shows a box with the single highlighted button "确定". */
static void show_box(const QString &title, const QString &text, int seconds = 0)
{
	TAVIMessageBox box(nullptr, true);
	box.AddButton("确定", true);
	if (seconds > 0)
		box.Exec(title, text, seconds);
	else
		box.Exec(title, text);
}

int main(int argc, char *argv[])
{
	SingleApplication app(argc, argv, "tavi-zub-updater");
	/* Tests shorten the boxes' count-downs. */
	if (const char *scale = getenv("TAVI_UPDATER_TIME_SCALE"))
		SetWindowKitTimeScale(atof(scale) > 0 ? atof(scale) : 1.0);

	if (app.isRunning()) {
		qDebug().noquote() << "updater is running.";
		show_box("提示", "更新正在运行！", 5);
		return 0;
	}

	Log::Instance()->Init();
	qInstallMessageHandler(Log::MessageHandler);

	const QStringList args = app.arguments();
	if (args.size() == 2) {
		qDebug().noquote() << "arg:" << args[1];
		MainWindow window(args[1]);
		window.show();
		/* Ended at once, as the worker may still run an update on objects the window
		 * owns; the event loop does not end by itself. */
		UpdaterEnd(app.exec());
		return 0;
	}
	qDebug().noquote() << "main" << "arg count error. count: " << args.size() << " content:"
			   << args.join(' ');
	show_box("错误", "更新参数错误，请稍后重试！");
	return 0;
}
