/* The title bar's buttons and menu: close (with the exit dialog of a signed-in account),
 * minimise, maximise, settings, the academy page, feedback and about; the popups' close
 * signal; and the account getters the window's meta-object offers by name. */
#include "mainframe.h"
#include "seams/account-calls.h"
#include "dialogs/media-setting.h"

#include "chat-room-manager.h"
#include "common-tools.h"
#include "main-title-bar.h"
#include "save-failure-notice.h"
#include "service-web-url.h"
#include "tavi-message-box.h"
#include "window-kit-hooks.h"
#include "wnd-about.h"
#include "zub-app.h"

#include <util/base.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace
{

const char *const kAcademyPath = "/fep/tavi/fe-live-projects/live-college/index.html#/";

/* A box with the one default button "确定" whose title and text are shown as they are:
 * the service's words never become markup. */
void PlainTextBox(QWidget *parent, const QString &title, const QString &text)
{
	TAVIMessageBox box(parent, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	for (const char *name : {"title_lb", "content_lb"})
		if (QLabel *label = box.findChild<QLabel *>(name))
			label->setTextFormat(Qt::PlainText);
	if (title.isEmpty())
		box.Exec(text);
	else
		box.Exec(title, text);
}

} // namespace

void CMainFrame::on_close_clicked()
{
	/* A show the host has ended may still be reporting its end: the close lets that
	 * report finish within its own bound (closeEvent). */
	if (LiveForHost()) {
		PlainTextBox(this, QString(), QString::fromUtf8("请先关闭直播后退出"));
		return;
	}
	if (m_recording) {
		PlainTextBox(this, QString(), QString::fromUtf8("请先关闭录制后退出"));
		return;
	}
	if (chatRoomManager::get_instance().GetLoginStatus()) {
		const ExitChoice choice = RunExitTip(this);
		if (!choice.accepted)
			return;
		CommonTools::API::get_instance().SaveBeautyConfig();
		if (!choice.exitOnly) {
			config_t *global = App()->GlobalConfig();
			config_set_string(global, "General", "taviCode", "");
			SaveGlobalSettings(global);
		}
		if (m_floatChat) {
			m_floatChat->close();
			m_floatChat->deleteLater();
		}
	}
	StopChatPump();
	close();
}

void CMainFrame::on_mini_clicked()
{
	showMinimized();
}

void CMainFrame::on_max_clicked()
{
	if (isMaximized())
		showNormal();
	else
		showMaximized();

	if (m_linkUserPopup)
		m_linkUserPopup->move(
		    mapToGlobal(QPoint(width() - m_linkUserPopup->width() - 65, 77)));
	if (m_recordTips) {
		/* The window's move handler places the tip again. */
		move(x() + 1, y());
		move(x() - 1, y());
	}
}

void CMainFrame::on_setup_clicked()
{
	if (LiveForHost()) {
		PlainTextBox(this, QString::fromUtf8("注意"),
			     QString::fromUtf8("请关闭直播再打开设置"));
		return;
	}
	RunMediaSettings();
}

void CMainFrame::RunMediaSettings()
{
	mediaSetting dialog(m_mediaSettings, this);
	dialog.exec();
}

void CMainFrame::on_menu_triggered(QAction *action)
{
	if (!action)
		return;
	const QString text = action->text();
	if (text == QString::fromUtf8("直播学院")) {
		OpenAcademyPage();
	} else if (text == QString::fromUtf8("意见反馈")) {
		RunFeedback();
	} else if (text == QString::fromUtf8("关于")) {
		CWndAbout about(this);
		about.exec();
	}
}

void CMainFrame::OpenAcademyPage()
{
	const QString origin = LiveWebOrigin();
	const QUrl url(origin + QString::fromUtf8(kAcademyPath));
	if (!IsServiceWebUrl(url, origin)) {
		blog(LOG_WARNING, "CMainFrame::on_menu_triggered: no https web origin of the "
				  "service, the academy page is not opened");
		return;
	}
	QDesktopServices::openUrl(url);
}

void CMainFrame::RunFeedback()
{
	RunFeedbackDialog(this);
}

void CMainFrame::on_arrwidget_close_cliked(QWidget *widget)
{
	m_titleBar->RemovePopup(widget);
	if (widget && widget == m_linkUserPopup) {
		m_linkUserPopup->hide();
	} else if (widget && widget == m_recordTips) {
		delete m_recordTips;
		m_recordTips = nullptr;
	}
}

QString CMainFrame::GetTaviId() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetTaviid());
}

QString CMainFrame::GetRoomId() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetRoomId());
}

QString CMainFrame::GetToken() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetSessionId());
}
