/* The recording failure box, queued to the interface thread and shown without a modal
 * loop of its own. */
#include "recording-failure-box.h"

#include "tavi-message-box.h"
#include "zub-app.h"

#include <QWidget>

void ShowRecordingFailureBox(const std::string &title, const std::string &text)
{
	QCoreApplication *app = QCoreApplication::instance();
	if (!app)
		return;
	const QString boxTitle = QString::fromStdString(title);
	const QString boxText = QString::fromStdString(text);
	QMetaObject::invokeMethod(
	    app,
	    [boxTitle, boxText] {
		    QWidget *parent =
			App() ? qobject_cast<QWidget *>(App()->MainWindowObject()) : nullptr;
		    auto *box = new TAVIMessageBox(parent, true);
		    box->AddButton(QString::fromUtf8("确定"), true);
		    box->Show(boxTitle, boxText);
	    },
	    Qt::QueuedConnection);
}
