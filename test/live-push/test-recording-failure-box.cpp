/* The recording failure box: called from a worker thread it is queued to the interface
 * thread and shown there as the window's message box with the given title and text and
 * one "确定" button, not modal, as wide as its text (the folder's path unbroken) within
 * the screen; without an application object it shows nothing. */
#include "recording-failure-box.h"

#include "leak-check-pause.h"
#include "tavi-message-box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{

TEST(RecordingFailureBox, WithoutAnApplicationNothingIsShown)
{
	ShowRecordingFailureBox("title", "text");
	SUCCEED();
}

TEST(RecordingFailureBox, WorkerCallShowsTheBoxOnTheInterfaceThread)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	int argc = 1;
	char name[] = "test-recording-failure-box";
	char *argv[] = {name, nullptr};
	std::unique_ptr<QApplication> made;
	{
		/* The platform plug-ins never free the screen objects they make here. */
		LeakCheckPause platform_setup;
		made = std::make_unique<QApplication>(argc, argv);
	}
	QApplication &app = *made;

	QString title, text, shown, button;
	bool on_gui_thread = false, modal = true;
	int buttons = 0, width = 0;
	QTimer watch;
	QObject::connect(&watch, &QTimer::timeout, [&] {
		for (QWidget *w : QApplication::topLevelWidgets()) {
			auto *box = qobject_cast<TAVIMessageBox *>(w);
			if (!box || !box->isVisible())
				continue;
			title = box->findChild<QLabel *>("title_lb")->text();
			shown = box->findChild<QLabel *>("content_lb")->text();
			text = QString(shown).remove('\n');
			width = box->width();
			buttons = box->findChildren<QPushButton *>().size();
			if (buttons)
				button = box->findChildren<QPushButton *>().front()->text();
			modal = box->isModal() || QApplication::activeModalWidget() == box;
			on_gui_thread = QThread::currentThread() == app.thread();
			box->close();
		}
	});
	watch.start(20);

	const std::string folder = "/home/host/Videos/tavi-recordings";
	const std::string message = "录制文件无法继续写入文件夹 " + folder + "，录制已停止。";
	std::thread worker([message] { ShowRecordingFailureBox("录制已停止", message); });
	worker.join();
	/* Queued: nothing is shown before the interface thread runs its events. */
	EXPECT_TRUE(title.isEmpty());
	for (int i = 0; i < 200 && title.isEmpty(); i++) {
		QCoreApplication::processEvents();
		QThread::msleep(10);
	}
	EXPECT_EQ(title, QString::fromUtf8("录制已停止"));
	EXPECT_EQ(text, QString::fromStdString(message));
	EXPECT_TRUE(shown.contains(QString::fromStdString(folder))) << "the path is not broken";
	EXPECT_FALSE(shown.contains('\n')) << "one line: " << shown.toStdString();
	EXPECT_GT(width, 200) << "wider than the standard box";
	EXPECT_EQ(buttons, 1);
	EXPECT_EQ(button, QString::fromUtf8("确定"));
	EXPECT_FALSE(modal);
	EXPECT_TRUE(on_gui_thread);

	/* A text wider than the screen wraps within it. */
	title.clear();
	const std::string longer = message + std::string(40, 'x') + message + message;
	ShowRecordingFailureBox("录制已停止", longer);
	for (int i = 0; i < 200 && title.isEmpty(); i++) {
		QCoreApplication::processEvents();
		QThread::msleep(10);
	}
	EXPECT_EQ(text, QString::fromStdString(longer));
	EXPECT_TRUE(shown.contains('\n'));
	EXPECT_LE(width, QApplication::primaryScreen()->availableGeometry().width());
}

} // namespace
