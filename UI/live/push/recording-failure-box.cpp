/* The recording failure box, queued to the interface thread and shown without a modal
 * loop of its own. */
#include "recording-failure-box.h"

#include "zub-app.h"

#include <QMessageBox>
#include <QPushButton>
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
		    auto *box = new QMessageBox(QMessageBox::Critical, boxTitle, boxText,
						QMessageBox::Ok, parent);
		    box->button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
		    box->setAttribute(Qt::WA_DeleteOnClose);
		    box->setWindowModality(Qt::NonModal);
		    box->show();
	    },
	    Qt::QueuedConnection);
}
