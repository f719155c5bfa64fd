/* The recording failure box, queued to the interface thread and shown without a modal
 * loop of its own. */
#include "recording-failure-box.h"

#include "tavi-message-box.h"
#include "zub-app.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

/* The box's frame, shadow and a little air beside it on the screen. */
static constexpr int kScreenMargin = 160;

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
		    /* The text names the recording folder: one line as wide as the text, so
		     * the path is not broken, within the screen. */
		    const QScreen *screen =
			parent ? parent->screen() : QGuiApplication::primaryScreen();
		    box->FitContentToText((screen ? screen->availableGeometry().width() : 1024) -
					  kScreenMargin);
		    box->AddButton(QString::fromUtf8("确定"), true);
		    box->Show(boxTitle, boxText);
	    },
	    Qt::QueuedConnection);
}
