/* The account card and its logout. */
#include "my-info-dlg.h"

#include "common-tools.h"
#include "config-dirs.h"
#include "head-image-file.h"
#include "http-download.h"
#include "im-tavi.h"
#include "login-module.h"
#include "main-title-bar.h"
#include "save-failure-notice.h"
#include "main-window-services.h"
#include "picture-files.h"
#include "session-dialog-style.h"
#include "toast.h"
#include "window-kit-hooks.h"

#include <util/config-file.h>

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace
{

/* The card's rules beside those of the panel. */
const char *const kCardStyle =
    "#exit_load_btn{background-color:transparent;border:1px solid #f32a79;border-radius:4px;"
    "font-size:13px;font-family:\"Microsoft YaHei\";color:#f32a79;}"
    "#exit_load_btn:hover{background-color:rgba(243,42,121,0.12);}";

// The object name is what ties the label to its "#name" rule in the dialog's style sheet; a label
// under another name loses its font and colour. The parent owns the label.
QLabel *CardLabel(QWidget *parent, const char *name, const QRect &geometry)
{
	auto *label = new QLabel(parent);
	label->setObjectName(name);
	label->setGeometry(geometry);
	label->setAlignment(Qt::AlignCenter);
	return label;
}

} // namespace

MyInfoDlg::MyInfoDlg(QWidget *parent) : BaseWnd(parent)
{
	setFixedSize(220, 250);
	setWindowModality(Qt::NonModal);
	DisableMove(this);
	SetShadow(this, 12, 12);
	ShowLeftArrow(this, 40);
	SetLeftArrowSpace(this, 10);

	// Set before the children exist; the rules apply to them by object name once they are created.
	// arg() works on the last string alone, filling %1 with the nickname's style and %2 with the
	// account line's.
	setStyleSheet(PanelAndCloseStyle("#342d3d", 8) + kCardStyle +
		      QString("#nicl_lb{%1}#taviid_lb{%2}")
			  .arg(SessionTextStyle(16, "#ffffff"), SessionTextStyle(13, "#a9a3b3")));
	// Leaves 10 px on each side: 10 + 200 + 10 = 220 wide and 10 + 230 + 10 = 250 high.
	QWidget *content = CreateContentPanel(this, QRect(10, 10, 200, 230));
	head_lb_ = CardLabel(content, "head_lb", QRect(60, 20, 80, 80));
	nicl_lb_ = CardLabel(content, "nicl_lb", QRect(10, 110, 180, 30));
	taviid_lb_ = CardLabel(content, "taviid_lb", QRect(10, 145, 180, 20));
	exit_load_btn_ = new QPushButton(QString::fromUtf8("退出登录"), content);
	exit_load_btn_->setObjectName("exit_load_btn");
	exit_load_btn_->setGeometry(60, 190, 80, 30);
	exit_load_btn_->setCursor(Qt::PointingHandCursor);
	exit_load_btn_->setFocusPolicy(Qt::NoFocus);

	connect(exit_load_btn_, &QPushButton::clicked, this, &MyInfoDlg::OnLogout);
}

void MyInfoDlg::SetUserInfo(const QString &avatar_url, const QString &nick_name,
			    const QString &account_id)
{
	// This method runs again for later users or pictures; the unique connection keeps one result
	// from being delivered several times.
	connect(&HttpDownload::get_instance(), &HttpDownload::signal_onDownloadResult, this,
		&MyInfoDlg::OnHeadImageDownloaded, Qt::UniqueConnection);
	// Stored before the download starts, because the result slot compares against it and a result
	// may arrive at once.
	avatar_url_ = avatar_url.toStdString();
	DownloadHeadImage(avatar_url, account_id);
	nicl_lb_->setText(nick_name);
	taviid_lb_->setText(QString("%1:%2").arg(QString::fromUtf8("Tavi号"), account_id));
}

// Starts nothing when the address is empty, has no dot or is not on the image host, or when no
// file path can be formed; the head label then stays as it is.
void MyInfoDlg::DownloadHeadImage(const QString &avatar_url, const QString &account_id)
{
	if (avatar_url.isEmpty() || !avatar_url.contains('.') ||
	    !IsImageHostUrl(avatar_url.toStdString()))
		return;
	const QString path =
	    HeadImagePath(QString::fromStdString(GetHeadImageDir()), account_id, avatar_url);
	if (path.isEmpty())
		return;
	HttpDownload::get_instance().Download(avatar_url.toStdString(), path.toStdString());
}

// The downloader is a shared instance, so results for other addresses arrive here too. Comparing
// the address drops those, and also a late picture of an account shown earlier.
void MyInfoDlg::OnHeadImageDownloaded(std::string url, std::string fileName, bool bRet)
{
	if (!bRet || url != avatar_url_)
		return;
	// 80 is the side of the square head label, so the circle fills it.
	head_lb_->setPixmap(CommonTools::CirclePixmap(QString::fromStdString(fileName), 80));
}

bool MyInfoDlg::event(QEvent *e)
{
	// ActivationChange comes both when activation is gained and when it is lost; the second test
	// keeps the card open on a gain.
	if (e->type() == QEvent::ActivationChange && !isActiveWindow())
		close();
	return BaseWnd::event(e);
}

// Refuses while streaming; otherwise empties the saved account, resets the title bar, tells
// listeners, closes the messaging instance, informs the main window and hides the card, in that
// order.
void MyInfoDlg::OnLogout()
{
	QWidget *main_window = LiveOwnerWindow();
	// The cast gives null for a null window as well as for one without these services, so a single
	// test covers both.
	auto *services = dynamic_cast<MainWindowServices *>(main_window);
	if (services && services->m_bStreaming) {
		// Called by name through Qt's meta-object: run directly if the toast lives in this thread,
		// queued to its own thread otherwise. The point is the button's top left corner in screen
		// coordinates.
		QMetaObject::invokeMethod(
		    &Toast::get_instance(), "Show", Qt::AutoConnection,
		    Q_ARG(QString, QString::fromUtf8("开播过程中不能退出登录!")),
		    Q_ARG(QPoint, exit_load_btn_->mapToGlobal(QPoint(0, 0))));
		return;
	}
	if (config_t *config = LoginModule::GlobalConfig()) {
		config_set_string(config, "General", "taviCode", "");
		SaveGlobalSettings(config);
	}
	if (main_window)
		if (auto *title_bar = main_window->findChild<CMainTitleBar *>())
			title_bar->ResetToLoggedOut();
	// Directly connected slots finish before the messaging instance is closed on the next line.
	emit signal_flush_login();
	CIMtavi::CloseInstance();
	if (main_window)
		QMetaObject::invokeMethod(main_window, "on_user_logout");
	hide();
}
