/* The profile window and its bridge's calls. */
#include "personal-message-user-info-dlg.h"

#include "chat-room-manager.h"
#include "personal-message-bridge.h"
#include "room-messages-resources.h"
#include "service-web-page.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineView>

PersonalMessageUserInfoDlg::PersonalMessageUserInfoDlg(QWidget *parent) : BaseWnd(parent)
{
	InitRoomMessagesResources();
	setObjectName("PersonalMessageUserInfoDlg");
	setWindowTitle("Dialog");
	resize(340, 497);
	setStyleSheet("#widget_main{border:none;border-radius:6px;background:rgba(255,255,255,255);}"
		      "#btn_close{border:none;"
		      "border-image:url(:/res/images/res/personal_msg/close.png);}");
	SetShadow(this, 10, 6);
	SetMoveArea(this, QRect(10, 10, 320, 30));

	auto *main = new QWidget(this);
	main->setObjectName("widget_main");
	main->setGeometry(10, 10, 320, 477);
	auto *close = new QPushButton(main);
	close->setObjectName("btn_close");
	close->setGeometry(298, 10, 12, 12);
	close->setCursor(Qt::PointingHandCursor);
	connect(close, &QPushButton::clicked, this, &PersonalMessageUserInfoDlg::on_btn_close_clicked);

	view_ = new QWebEngineView(main);
	view_->setGeometry(0, 30, 320, 437);
	page_ = new ServiceWebPage("PersonalMessageUserInfoDlg", view_);
	view_->setPage(page_);
	view_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
	channel_ = new QWebChannel(this);
	channel_->registerObject(QStringLiteral("zub"), new PersonalMessageUserInfoBridge(this));
	page_->setWebChannel(channel_);
}

void PersonalMessageUserInfoDlg::OpenChat(QString taviid, QString gid)
{
	emit signal_open_chat(taviid, gid);
	hide();
}

QString PersonalMessageUserInfoDlg::GetToken() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetSessionId());
}

void PersonalMessageUserInfoDlg::OpenProfile(QString url)
{
	page_->LoadServiceUrl(QUrl(url));
}

void PersonalMessageUserInfoDlg::LoadUrl(QString url)
{
	page_->LoadServiceUrl(QUrl(url));
}

void PersonalMessageUserInfoDlg::on_btn_close_clicked()
{
	hide();
}

void PersonalMessageUserInfoDlg::closeEvent(QCloseEvent *e)
{
	e->ignore();
	hide();
}
