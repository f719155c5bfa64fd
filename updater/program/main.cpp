/* The updater's start-up: the single-instance guard, the log, the argument check, the
 * window. */
#include "download.h"
#include "incremental-updater.h"
#include "main-window.h"
#include "single-application.h"
#include "tavi-message-box.h"
#include "update-journal.h"
#include "updater-ends.h"
#include "updater-log.h"
#include "window-kit-hooks.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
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

/* Tests hold the changes before each entry after the first: the entry makes
 * "<dir>/held-<index>" and waits (a minute at most) for "<dir>/go-<index>". */
static QString hold_dir;

static void hold_at_entry(int index)
{
	if (index == 0)
		return;
	const QString held = QString("%1/held-%2").arg(hold_dir).arg(index);
	const QString go = QString("%1/go-%2").arg(hold_dir).arg(index);
	QFile(held).open(QIODevice::WriteOnly);
	for (int i = 0; i < 600 && !QFile::exists(go); ++i)
		QThread::msleep(100);
}

/* Tests shorten the boxes' count-downs and the time a stalled download may take. */
static void apply_test_settings()
{
	if (const char *text = getenv("TAVI_UPDATER_TIME_SCALE")) {
		const double scale = atof(text) > 0 ? atof(text) : 1.0;
		SetWindowKitTimeScale(scale);
		DownloadLimits limits = Download::get_instance().Limits();
		limits.low_speed_seconds =
		    std::max(1L, std::lround(limits.low_speed_seconds * scale));
		Download::get_instance().SetLimits(limits);
	}
	if (const char *dir = getenv("TAVI_UPDATER_HOLD_DIR")) {
		hold_dir = QString::fromLocal8Bit(dir);
		IncrementalUpdater::SetEntryHook(hold_at_entry);
	}
}

int main(int argc, char *argv[])
{
	SingleApplication app(argc, argv, "tavi-zub-updater");
	apply_test_settings();

	if (app.isRunning()) {
		qDebug().noquote() << "updater is running.";
		show_box("提示", "更新正在运行！", 5);
		return 0;
	}

	Log::Instance()->Init();
	qInstallMessageHandler(Log::MessageHandler);
	SetUpdateJournalLog([](const char *line) {
		qDebug().noquote() << "IncrementalUpdater::RecoverInstallTree" << line;
	});
	/* Before anything reads the install tree: an update cut short is finished or undone. */
	IncrementalUpdater::RecoverInstallTree();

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
