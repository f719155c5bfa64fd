/* The about dialog and its update check. */
#include "wnd-about.h"

#include "live-dialog-style.h"
#include "main-window-services.h"
#include "service-call.h"
#include "service-defaults.h"
#include "startup-hooks.h"
#include "title-bar.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <mutex>

namespace
{

// Shows the version and contact details and runs an update check. The texts come from a stored
// AboutInfo or, until one is set, from environment variables with built-in fallbacks. A click
// enters on_ok_clicked, which turns it down during streaming or while a check is open, and
// otherwise starts a service call. Its answer arrives in OnAsked, which ends the program or shows
// a toast. The checking_ flag and the button's enabled state change together.
std::mutex info_mutex;
bool info_set = false;
AboutInfo about_info;
void (*exit_hook)(int) = nullptr;

// A variable that is set but empty counts as unset.
QString EnvOr(const char *name, const char *fallback)
{
	const char *value = getenv(name);
	return QString::fromUtf8(value && *value ? value : fallback);
}

void ShowToast(const char *text)
{
	// Runs at once when the toast lives on the calling thread, and is queued to its thread
	// otherwise.
	QMetaObject::invokeMethod(&Toast::get_instance(), "Show", Qt::AutoConnection,
				  Q_ARG(QString, QString::fromUtf8(text)));
}

} // namespace

AboutInfo GetAboutInfo()
{
	std::lock_guard<std::mutex> lock(info_mutex);
	if (info_set)
		return about_info;
	return {EnvOr("TAVI_ABOUT_GROUP", "000000"),
		EnvOr("TAVI_ABOUT_CONSOLE", kDefaultServiceWebOrigin),
		EnvOr("TAVI_ABOUT_NOTICE", "Tavicast")};
}

void SetAboutInfo(const AboutInfo &info)
{
	std::lock_guard<std::mutex> lock(info_mutex);
	about_info = info;
	info_set = true;
}

void SetAboutExitHook(void (*exit_now)(int code))
{
	exit_hook = exit_now;
}

CWndAbout::CWndAbout(QWidget *owner) : BaseWnd(owner), owner_(owner)
{
	MakeToolDialog(this);
	BaseWnd::SetShadow(this, 10, 10);

	title_bar_ = CreatePanelTitleBar(this, QString::fromUtf8("TAVI直播"));

	// Read once here, so a later SetAboutInfo does not change a dialog that already exists.
	const AboutInfo info = GetAboutInfo();
	const QString br = "<br>\t\t\t\t";
	auto *version = new QLabel();
	version->setObjectName("about_version");
	version->setFixedSize(366, 80);
	version->setStyleSheet(DialogTextStyle(13, 400, "212,212,212,0.8", "0,0,0,0"));
	// The version is filled in before the other texts are appended, so a percent sign in those is
	// not taken for a placeholder.
	version->setText(QString::fromUtf8("版本号 ：%1 ").arg("5.4.7.3") + br +
			 QString::fromUtf8("Tavi群  ：") + info.group_number + br +
			 QString::fromUtf8("后台网址  ：") + info.console_address + br);

	auto *notice = new QLabel(info.notice);
	notice->setObjectName("about_notice");
	notice->setFixedSize(366, 18);
	notice->setStyleSheet(DialogTextStyle(13, 400, "212,212,212,0.2", "0,0,0,0"));

	update_button_ =
	    CreateToolButton(120, 40, QString::fromUtf8("检测更新"), GreyButtonStyle());
	update_button_->setObjectName("about_update");

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 25);
	layout->setSpacing(15);
	layout->addWidget(title_bar_);
	layout->addLayout(DialogRow(version));
	layout->addLayout(DialogRow(notice));
	layout->addLayout(CentredRow(update_button_));

	CreateDialogPanel(this, QPoint(10, 10), QSize(420, 245),
			  "background-color: #342d3d; border-radius:8px;", layout);
	adjustSize();

	connect(title_bar_, &CTitleBar::OnClose, this, &CWndAbout::on_cancel_clicked);
	connect(update_button_, &QToolButton::clicked, this, &CWndAbout::on_ok_clicked);
}

void CWndAbout::on_cancel_clicked()
{
	reject();
}

void CWndAbout::on_ok_clicked()
{
	auto *services = dynamic_cast<MainWindowServices *>(owner_);
	// An owner without the services interface counts as not streaming.
	if (services && services->m_bStreaming) {
		ShowToast("直播过程中无法检测更新");
		return;
	}
	if (checking_)
		return;
	checking_ = true;
	update_button_->setEnabled(false);
	using Asked = std::pair<int, std::string>;
	RunServiceCall<Asked>(
	    this,
	    []() {
		    // This step uses nothing of the dialog; status and reply travel as one pair to the
		    // second step, which does.
		    Asked asked;
		    asked.first = StartupAskUpdate(asked.second);
		    return asked;
	    },
	    [this](const Asked &asked) { OnAsked(asked.first, asked.second); });
}

void CWndAbout::OnAsked(int asked, const std::string &reply)
{
	// Reset before the answer is judged, so a failed check can be tried again.
	checking_ = false;
	update_button_->setEnabled(true);
	// A non-zero status leaves the reply unread and counts as failure. A result above 1 shows no
	// toast here.
	const int result = asked == 0 ? StartupAnswerUpdate(reply) : -1;
	if (result == 0) {
		if (exit_hook)
			exit_hook(0);
		else
			std::exit(0);
	} else if (result == 1) {
		ShowToast("无需更新！");
	} else if (result < 0) {
		ShowToast("检测更新失败！");
	}
}
