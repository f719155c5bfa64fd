/* The recording failure box: called from a worker thread it is queued to the interface
 * thread and shown there as the window's message box with the given title and text and
 * one "确定" button, not modal; without an application object it shows nothing. */
#include "recording-failure-box.h"

#include "leak-check-pause.h"
#include "tavi-message-box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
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

	QString title, text, button;
	bool on_gui_thread = false, modal = true;
	int buttons = 0;
	QTimer watch;
	QObject::connect(&watch, &QTimer::timeout, [&] {
		for (QWidget *w : QApplication::topLevelWidgets()) {
			auto *box = qobject_cast<TAVIMessageBox *>(w);
			if (!box || !box->isVisible())
				continue;
			title = box->findChild<QLabel *>("title_lb")->text();
			text = box->findChild<QLabel *>("content_lb")->text().remove('\n');
			buttons = box->findChildren<QPushButton *>().size();
			if (buttons)
				button = box->findChildren<QPushButton *>().front()->text();
			modal = box->isModal() || QApplication::activeModalWidget() == box;
			on_gui_thread = QThread::currentThread() == app.thread();
			box->close();
		}
	});
	watch.start(20);

	std::thread worker([] { ShowRecordingFailureBox("Recording failed", "disk full ü"); });
	worker.join();
	/* Queued: nothing is shown before the interface thread runs its events. */
	EXPECT_TRUE(title.isEmpty());
	for (int i = 0; i < 200 && title.isEmpty(); i++) {
		QCoreApplication::processEvents();
		QThread::msleep(10);
	}
	EXPECT_EQ(title, "Recording failed");
	EXPECT_EQ(text, QString::fromUtf8("disk full ü"));
	EXPECT_EQ(buttons, 1);
	EXPECT_EQ(button, QString::fromUtf8("确定"));
	EXPECT_FALSE(modal);
	EXPECT_TRUE(on_gui_thread);
}

} // namespace
