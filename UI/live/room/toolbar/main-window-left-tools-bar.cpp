/* The left tool bar: form, signed-in and signed-out looks, the head download, the login
 * and the account card, the private-message button. */
#include "main-window-left-tools-bar.h"

#include "chat-room-manager.h"
#include "common-tools.h"
#include "config-dirs.h"
#include "http-download.h"
#include "im-tavi.h"
#include "image-file-names.h"
#include "login-module.h"
#include "my-info-dlg.h"
#include "personal-message-dlg.h"
#include "personal-message.h"
#include "picture-files.h"
#include "room-messages-resources.h"
#include "toast.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// Used by ShowSignedOut in place of a downloaded head; it is a resource path, so it needs neither
// the head folder nor a download.
const char *const kDefaultHead = ":/res/images/res/mainwindow/left_tools_bar/def-head-icon.png";
// The first rule is a type selector and matches the class name that Q_OBJECT provides; the "#"
// rules match the object names set in BuildForm. Renaming the class or one of those names without
// changing this string drops the look with no compile error. The 20px radius is half of the
// 40-pixel head, which makes the button round.
const char *const kBarStyle =
    "MainWindowLeftToolsBar{background:#342d3d;border-bottom-left-radius:12px;}"
    "#btn_user_head{border:none;border-radius:20px;}"
    "#btn_name{font-family:\"Microsoft YaHei\";font-size:10px;color:rgba(255,255,255,153);"
    "border:none;background:transparent;}"
    "#lb_btn_personal_msg,#lb_watch_live{font-family:\"Microsoft YaHei\";font-size:10px;"
    "color:rgba(255,255,255,153);}"
    "#btn_watch_live{border-image:url(:/res/images/res/mainwindow/left_tools_bar/"
    "watch_live.png);}";
const int kNameWidth = 80;
const int kHeadSize = 40;

QLabel *CentredLabel(QWidget *parent, const char *name, const QRect &geometry,
		     const char *text)
{
	auto *label = new QLabel(QString::fromUtf8(text), parent);
	label->setObjectName(name);
	label->setGeometry(geometry);
	label->setAlignment(Qt::AlignCenter);
	return label;
}

chatRoomManager &Session()
{
	return chatRoomManager::get_instance();
}

} // namespace

// The form comes first, because everything after it uses the widgets BuildForm creates. The login
// state is read once here, so a bar built after the login shows the account at once; later changes
// come through on_user_head_clicked and on_flush_login.
MainWindowLeftToolsBar::MainWindowLeftToolsBar(QWidget *parent) : QWidget(parent)
{
	InitRoomMessagesResources();
	BuildForm();
	// Made without a parent, so it is a window of its own and Qt's parent tree does not delete it;
	// the destructor has to.
	personal_msg_dlg_ = new PersonalMessageDlg();

	// A child of the bar itself and made after wgt_main_, so it is stacked above wgt_main_, which
	// the layout stretches over the whole bar. The layout's margins are 0, so (20, 88) counts from
	// the same corner as the geometries in BuildForm.
	personal_msg_ = new PersonalMessage(this);
	personal_msg_->setObjectName("PersonalMessage");
	personal_msg_->move(20, 88);
	personal_msg_->setCursor(Qt::PointingHandCursor);
	connect(personal_msg_, &QPushButton::clicked, this,
		&MainWindowLeftToolsBar::on_personal_msg_btn_clicked);

	btn_name_->setCursor(Qt::PointingHandCursor);
	btn_user_head_->setCursor(Qt::PointingHandCursor);
	if (Session().GetLoginStatus())
		ShowSignedIn();
	else
		ShowSignedOut();
	btn_watch_live_->hide();
	lb_watch_live_->hide();

	connect(btn_name_, &QPushButton::clicked, this, &MainWindowLeftToolsBar::on_user_head_clicked);
	connect(btn_user_head_, &QPushButton::clicked, this,
		&MainWindowLeftToolsBar::on_user_head_clicked);
	connect(personal_msg_dlg_, &PersonalMessageDlg::signal_unread_msg_count, this,
		&MainWindowLeftToolsBar::on_personal_msg_unread_msg_count, Qt::UniqueConnection);
}

MainWindowLeftToolsBar::~MainWindowLeftToolsBar()
{
	delete personal_msg_dlg_;
}

void MainWindowLeftToolsBar::BuildForm()
{
	setObjectName("MainWindowLeftToolsBar");
	// A QWidget subclass paints a style sheet background only with this attribute; without it the
	// bar's colour and rounded corner would not appear.
	setAttribute(Qt::WA_StyledBackground);
	resize(80, 465);
	setFixedWidth(80);
	setStyleSheet(kBarStyle);
	auto *layout = new QVBoxLayout(this);
	layout->setObjectName("verticalLayout");
	layout->setSpacing(0);
	layout->setContentsMargins(0, 0, 0, 0);
	wgt_main_ = new QWidget(this);
	wgt_main_->setObjectName("wgt_main");
	layout->addWidget(wgt_main_);

	btn_user_head_ = new QPushButton(wgt_main_);
	btn_user_head_->setObjectName("btn_user_head");
	btn_user_head_->setGeometry(20, 10, kHeadSize, kHeadSize);
	btn_user_head_->setIconSize(QSize(kHeadSize, kHeadSize));
	btn_name_ = new QPushButton(QString::fromUtf8("点击登录"), wgt_main_);
	btn_name_->setObjectName("btn_name");
	btn_name_->setGeometry(0, 54, kNameWidth, 14);
	lb_btn_personal_msg_ =
	    CentredLabel(wgt_main_, "lb_btn_personal_msg", QRect(0, 130, 80, 14), "聊天私信");
	btn_watch_live_ = new QPushButton(wgt_main_);
	btn_watch_live_->setObjectName("btn_watch_live");
	btn_watch_live_->setGeometry(20, 166, 40, 40);
	lb_watch_live_ = CentredLabel(wgt_main_, "lb_watch_live", QRect(0, 208, 80, 14), "看播");
}

QString MainWindowLeftToolsBar::HeadFilePath(const QString &taviid)
{
	return CachedImagePath(QString::fromStdString(GetHeadImageDir()), taviid, "jpg");
}

// Shows the nickname at once and the head later: the previous icon stays until the queued update
// arrives. Address and file name are copied here, on the interface thread, so the pool task does
// not read the session, which may have changed by then.
void MainWindowLeftToolsBar::ShowSignedIn()
{
	const QString nick = QString::fromUtf8(Session().GetNickName());
	// The 10px font comes from the style sheet and is applied when the button is polished. Without
	// this call, font() could still be the default font and the nickname would be cut at the wrong
	// width.
	btn_name_->ensurePolished();
	// The limit is in pixels, not characters, and equals the button's width; the tooltip keeps the
	// whole nickname.
	btn_name_->setText(QFontMetrics(btn_name_->font()).elidedText(nick, Qt::ElideRight, kNameWidth));
	btn_name_->setToolTip(nick);

	const std::string url = Session().GetAvatar();
	const QString file = HeadFilePath(QString::fromStdString(Session().GetTaviid()));
	/* The task reaches the bar only through a guard read on the interface thread: the
	 * bar may be gone (the window closing) before a slow download ends. */
	QPointer<MainWindowLeftToolsBar> bar(this);
	// The update is posted even when the fetch was skipped, so a head file that is already there
	// is still shown.
	HttpDownload::get_instance().Enqueue([bar, url, file]() {
		if (!file.isEmpty() && IsImageHostUrl(url))
			DownloadFileIfMissing(url, file.toStdString());
		// The context object is qApp, not the bar, so the pool thread hands over an object that
		// does not go away with the window. The guard's test and the call run in one event on the
		// interface thread, so the bar cannot be deleted between them.
		QMetaObject::invokeMethod(
		    qApp,
		    [bar, file]() {
			    if (bar)
				    bar->updateUsrHead(file);
		    },
		    Qt::QueuedConnection);
	});
}

void MainWindowLeftToolsBar::ShowSignedOut()
{
	btn_name_->setText(QString::fromUtf8("点击登录"));
	// Without this the tooltip would go on showing the nickname of the account that left.
	btn_name_->setToolTip(QString());
	updateUsrHead(kDefaultHead);
}

void MainWindowLeftToolsBar::on_user_head_clicked()
{
	if (Session().GetLoginStatus()) {
		// Made on the first signed-in click and reused; as a child of the bar it is deleted with
		// it.
		if (!my_info_)
			my_info_ = new MyInfoDlg(this);
		// This line runs on every signed-in click. Qt::UniqueConnection keeps a single connection;
		// otherwise the third click would leave on_flush_login running three times per logout.
		connect(my_info_, &MyInfoDlg::signal_flush_login, this,
			&MainWindowLeftToolsBar::on_flush_login, Qt::UniqueConnection);
		my_info_->SetUserInfo(QString::fromUtf8(Session().GetAvatar()),
				      QString::fromUtf8(Session().GetNickName()),
				      QString::fromStdString(Session().GetTaviid()));
		my_info_->show();
		const QPoint head = btn_user_head_->mapToGlobal(QPoint(0, 0));
		// Puts the card 5 pixels right of the head, its top 40 above the head's middle. With the
		// 40-pixel head at (120, 210) on the screen, x is 120 + 40 + 5 = 165 and y is 210 + 20 -
		// 40 = 190.
		my_info_->move(head.x() + btn_user_head_->width() + 5,
			       head.y() + btn_user_head_->height() / 2 - 40);
		return;
	}
	if (!LoginModule::LoginWithDialog(this))
		return;
	// The look follows the session's flag rather than the dialog's result, so the bar agrees with
	// what other code reads from the session.
	if (Session().GetLoginStatus()) {
		ShowSignedIn();
		personal_msg_dlg_->Reload();
	} else {
		ShowSignedOut();
	}
	CIMtavi::CreateInstance(this);
	// Sent last, so a receiver finds the new look in place and the IM client already created.
	emit signal_login();
}

void MainWindowLeftToolsBar::on_flush_login()
{
	ShowSignedOut();
	Session().SetLoginStatus(false);
	personal_msg_->SetUnreadCount(0);
}

void MainWindowLeftToolsBar::on_personal_msg_btn_clicked()
{
	if (Session().GetLoginStatus()) {
		if (personal_msg_dlg_->isHidden())
			personal_msg_dlg_->show();
		personal_msg_dlg_->activateWindow();
		// A minimized window is not hidden, so show() is skipped for it; clearing the minimized
		// bit brings it back. The other state bits, such as maximized, are kept.
		personal_msg_dlg_->setWindowState((personal_msg_dlg_->windowState() &
						   ~Qt::WindowMinimized) |
						  Qt::WindowActive);
		return;
	}
	// "Show" is looked up by name at run time, so renaming it or changing its parameter breaks
	// this call without a compile error. Qt::AutoConnection calls it directly on the toast's own
	// thread and queues it from another.
	QMetaObject::invokeMethod(&Toast::get_instance(), "Show", Qt::AutoConnection,
				  Q_ARG(QString, QString::fromUtf8("请先登录")));
}

void MainWindowLeftToolsBar::on_personal_msg_unread_msg_count(int count)
{
	personal_msg_->SetUnreadCount(count);
}

void MainWindowLeftToolsBar::updateUsrHead(QString path)
{
	btn_user_head_->setIcon(QIcon(CommonTools::CirclePixmap(path, kHeadSize)));
}
