/* The recording failure box, moved to the interface thread. */
#include "recording-failure-box.h"

#include "zub-app.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

void ShowRecordingFailureBox(const std::string &title, const std::string &text)
{
	QCoreApplication *app = QCoreApplication::instance();
	if (!app)
		return;
	const QString boxTitle = QString::fromStdString(title);
	const QString boxText = QString::fromStdString(text);
	auto show = [boxTitle, boxText] {
		QWidget *parent =
		    App() ? qobject_cast<QWidget *>(App()->MainWindowObject()) : nullptr;
		QMessageBox::critical(parent, boxTitle, boxText);
	};
	if (QThread::currentThread() == app->thread())
		show();
	else
		QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}
