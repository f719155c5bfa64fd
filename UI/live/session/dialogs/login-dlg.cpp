/* The verification-code login dialog: its form, the code request with the resend
 * count-down, and the login. */
#include "login-dlg.h"

#include "http-client.h"
#include "live-endpoints.h"
#include "login-module.h"
#include "login-replies.h"
#include "service-call.h"
#include "session-dialog-style.h"
#include "window-kit-hooks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QStackedWidget>
#include <QTimer>

namespace
{

/* The form's rules beside those of the panel and the close button. */
const char *const kFormStyle =
    "QLineEdit{background-color:#26232c;border:1px solid #4a4452;border-radius:4px;"
    "padding-left:10px;font-size:14px;font-family:\"Microsoft YaHei\";color:#ffffff;}"
    "QLineEdit:focus{border:1px solid #f32a79;}"
    "#yan_zheng_ma_deng_lu_btn{border:none;background:transparent;font-size:14px;"
    "font-family:\"Microsoft YaHei\";color:#ffffff;}"
    "#get_verification_code_btn{background-color:transparent;border:1px solid #f32a79;"
    "border-radius:4px;font-size:14px;font-family:\"Microsoft YaHei\";color:#f32a79;}"
    "#get_verification_code_btn:hover{background-color:rgba(243,42,121,0.12);}"
    "#verification_code_countdown_lb{font-size:14px;font-family:\"Microsoft YaHei\";"
    "color:#ffffff;background-color:#f32a79;border-radius:4px;}"
    "#auto_login_cb{font-size:13px;font-family:\"Microsoft YaHei\";color:#d6d6d6;}"
    "#login_btn{background-color:#f32a79;border:none;border-radius:4px;font-size:16px;"
    "font-family:\"Microsoft YaHei\";color:#ffffff;}"
    "#login_btn:hover{background-color:#ff4b90;}";

// Counted in timer ticks, not read from a clock, so the real wait follows the interval that
// InitDialog gives the timer.
constexpr int kResendSeconds = 60;

// Only builds the field; the limit to digits comes from the validators that InitDialog attaches to
// both fields.
QLineEdit *DigitsEdit(QWidget *page, const char *name, const QRect &geometry,
		      const char *placeholder)
{
	auto *edit = new QLineEdit(page);
	edit->setObjectName(name);
	edit->setGeometry(geometry);
	edit->setPlaceholderText(QString::fromUtf8(placeholder));
	return edit;
}

QPushButton *FormButton(QWidget *page, const char *name, const QRect &geometry, const char *text)
{
	auto *button = new QPushButton(QString::fromUtf8(text), page);
	button->setObjectName(name);
	button->setGeometry(geometry);
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

/* One GET of the dialog's requests, read as a reply; body takes the reply's body.  Runs
 * on a worker thread. */
DialogReply AskService(const std::string &url, std::string &body)
{
	/* A refused login reports the server's error status to the host. */
	long status = 0;
	const bool ok = http_request_refused_status(body, url, false, "", status, status);
	return ReadDialogReply(ok, status, body);
}

// For 60 the text reads "60s重新获取".
QString CountdownText(int seconds)
{
	return QString::fromUtf8("%1s%2").arg(seconds).arg(QString::fromUtf8("重新获取"));
}

QString ErrorText(const std::string &em)
{
	// Both values go into one arg call, which fills the markers in a single pass, so a "%1" inside
	// the service's message stays as it is.
	return QString::fromUtf8("%1：%2").arg(QString::fromUtf8("错误"),
					       QString::fromStdString(em));
}

} // namespace

LoginDlg::LoginDlg(QWidget *parent) : BaseWnd(parent)
{
	// The timer must exist before InitDialog, which sets its interval and connects it; BuildForm
	// must also come first, as InitDialog connects the form's widgets.
	countdown_timer_ = new QTimer(this);
	BuildForm();
	InitDialog();
}

LoginDlg::~LoginDlg()
{
	countdown_timer_->stop();
}

void LoginDlg::BuildForm()
{
	setFixedSize(370, 350);
	setStyleSheet(PanelAndCloseStyle("#342d3d", 8) + kFormStyle +
		      QString("#tip_lb{%1}").arg(SessionTextStyle(13, "#f32a79")));
	QWidget *content = CreateContentPanel(this, QRect(10, 10, 350, 330));

	title_wgt_ = new QWidget(content);
	title_wgt_->setObjectName("title_wgt");
	title_wgt_->setGeometry(0, 0, 350, 30);
	auto *mode_btn = new QPushButton(QString::fromUtf8("验证码登录"), title_wgt_);
	mode_btn->setObjectName("yan_zheng_ma_deng_lu_btn");
	mode_btn->setCheckable(true);
	mode_btn->setChecked(true);
	close_btn_ = CreateCloseButton(title_wgt_, ":/res/images/res/personal_msg/close.png");
	auto *row = new QHBoxLayout(title_wgt_);
	row->setContentsMargins(12, 2, 4, 2);
	row->addWidget(mode_btn);
	row->addStretch();
	row->addWidget(close_btn_);

	auto *stacked = new QStackedWidget(content);
	stacked->setObjectName("stacked_wgt");
	stacked->setGeometry(0, 30, 350, 300);
	auto *page = new QWidget(stacked);
	page->setObjectName("page_yan_zheng_ma");
	auto *page_2 = new QWidget(stacked);
	page_2->setObjectName("page_2");
	stacked->addWidget(page);
	stacked->addWidget(page_2);
	stacked->setCurrentWidget(page);

	taviid_le_ = DigitsEdit(page, "taviid_le", QRect(35, 50, 280, 40), "请输入Tavi号");
	verification_code_le_ =
	    DigitsEdit(page, "verification_code_le", QRect(35, 110, 150, 40), "请输入验证码");
	// The code field ends at 35 + 150 = 185 and this button at 200 + 115 = 315, level with the
	// right edge of the account field, 35 + 280.
	get_verification_code_btn_ =
	    FormButton(page, "get_verification_code_btn", QRect(200, 112, 115, 36), "获取验证码");
	verification_code_countdown_lb_ = new QLabel(page);
	verification_code_countdown_lb_->setObjectName("verification_code_countdown_lb");
	// Same rectangle as the code button, because the two take turns: OnCodeReply hides the button
	// and shows this label, and OnCountdownTick swaps them back. Move or resize both together.
	verification_code_countdown_lb_->setGeometry(200, 112, 115, 36);
	verification_code_countdown_lb_->setAlignment(Qt::AlignCenter);

	auto_login_cb_ = new QCheckBox(QString::fromUtf8("自动登录"), page);
	auto_login_cb_->setObjectName("auto_login_cb");
	auto_login_cb_->setGeometry(40, 160, 100, 20);
	auto_login_cb_->setChecked(true);

	tip_lb_ = new QLabel(page);
	tip_lb_->setObjectName("tip_lb");
	tip_lb_->setGeometry(40, 190, 270, 20);

	login_btn_ = FormButton(page, "login_btn", QRect(65, 220, 220, 36), "登     录");
}

void LoginDlg::InitDialog()
{
	SetShadow(this, 10, 10);
	SetMoveArea(this, QRect(0, 0, 370, 350));
	verification_code_countdown_lb_->hide();

	// The validator matches the whole text, so "12a" cannot be typed. An empty field is still
	// possible, which is why ReadAccount and OnLogin test for it.
	const QRegExp digits("[0-9]+$", Qt::CaseSensitive);
	taviid_le_->setValidator(new QRegExpValidator(digits, taviid_le_));
	verification_code_le_->setValidator(new QRegExpValidator(digits, verification_code_le_));

	/* The window kit's time scale lets tests run the minute of the count-down quickly. */
	countdown_timer_->setInterval(WindowKitInterval(1000));
	connect(countdown_timer_, &QTimer::timeout, this, &LoginDlg::OnCountdownTick);
	connect(close_btn_, &QPushButton::clicked, this, [this]() {
		// Set again because an earlier failure in the same run may have left 1 here, and closing
		// must report 2.
		result_code_ = 2;
		reject();
	});
	connect(get_verification_code_btn_, &QPushButton::clicked, this,
		&LoginDlg::OnGetVerificationCode);
	connect(login_btn_, &QPushButton::clicked, this, &LoginDlg::OnLogin);
}

// The account is only kept for Account(); it is not written into the input field, so the host
// still has to type one.
void LoginDlg::SetAccountAndMac(const std::string &account, const std::string &mac)
{
	account_ = account;
	mac_ = mac;
}

bool LoginDlg::IsAutoLogin() const
{
	return auto_login_cb_->isChecked();
}

void LoginDlg::ShowTip(const QString &text)
{
	tip_lb_->setText(text);
}

// Clearing the tip first removes the message of the previous attempt, so a tip seen after this
// call belongs to the new one.
bool LoginDlg::ReadAccount(std::string &account)
{
	ShowTip(QString());
	account = taviid_le_->text().toStdString();
	if (account.empty())
		ShowTip(QString::fromUtf8("提示：请输入Tavi号"));
	return !account.empty();
}

void LoginDlg::OnGetVerificationCode()
{
	if (asking_)
		return;
	std::string account;
	if (!ReadAccount(account))
		return;
	// Recorded before the request goes out, so Account() reports it even when the request then
	// fails.
	account_ = account;
	Ask(VerificationCodeUrl(GetLiveEndpoints().api_host, account),
	    [this](const DialogReply &reply, const std::string &) { OnCodeReply(reply); });
}

// Only an accepted reply starts the count-down; after the other three kinds the code button stays
// visible and the host can ask again at once. An unreadable reply also sets the result code to 1,
// while no reply and a refusal leave it as it was.
void LoginDlg::OnCodeReply(const DialogReply &reply)
{
	switch (reply.kind) {
	case DialogReply::NoReply:
		ShowTip(QString::fromUtf8("获取验证码失败, 请检查网络是否正常"));
		return;
	case DialogReply::Unreadable:
		ShowTip(QString::fromUtf8("错误：无法连接到服务器"));
		result_code_ = 1;
		return;
	case DialogReply::Refused:
		ShowTip(ErrorText(reply.em));
		return;
	case DialogReply::Accepted:
		break;
	}
	get_verification_code_btn_->hide();
	verification_code_countdown_lb_->show();
	remaining_seconds_ = kResendSeconds;
	// The first tick arrives through the event loop, after this method has returned, so the label
	// shows 60 first and 59 one interval later.
	countdown_timer_->start();
	verification_code_countdown_lb_->setText(CountdownText(remaining_seconds_));
	ShowTip(QString::fromUtf8("请打开TaviAPP查看验证码"));
}

// One request at a time: asking_ and the disabled buttons cover both the code request and the
// login, since they share this method. The callers test asking_ before calling; this method does
// not test it itself.
void LoginDlg::Ask(const std::string &url,
		   std::function<void(const DialogReply &reply, const std::string &body)> then)
{
	asking_ = true;
	get_verification_code_btn_->setEnabled(false);
	login_btn_->setEnabled(false);
	using Answer = std::pair<DialogReply, std::string>;
	// The first function runs on the worker and touches only its own copy of url and the answer it
	// returns. Members and widgets are used only in the second one, on the interface thread; keep
	// it so, as they have no lock.
	RunServiceCall<Answer>(
	    this,
	    [url]() {
		    Answer answer;
		    answer.first = AskService(url, answer.second);
		    return answer;
	    },
	    [this, then](const Answer &answer) {
		    // The waiting state ends before then runs, so the handler finds the buttons enabled
		    // and may send another request.
		    asking_ = false;
		    get_verification_code_btn_->setEnabled(true);
		    login_btn_->setEnabled(true);
		    then(answer.first, answer.second);
	    });
}

void LoginDlg::OnCountdownTick()
{
	// Starting from 60, ticks 1 to 59 show 59 down to 1, and tick 60 reaches 0, brings the button
	// back and stops the timer.
	remaining_seconds_--;
	if (remaining_seconds_ > 0) {
		verification_code_countdown_lb_->setText(CountdownText(remaining_seconds_));
		return;
	}
	ShowTip(QString());
	verification_code_countdown_lb_->clear();
	verification_code_countdown_lb_->hide();
	get_verification_code_btn_->show();
	countdown_timer_->stop();
}

void LoginDlg::OnLogin()
{
	if (asking_)
		return;
	std::string account;
	if (!ReadAccount(account))
		return;
	const std::string code = verification_code_le_->text().toStdString();
	if (code.empty()) {
		ShowTip(QString::fromUtf8("提示：请输入验证码"));
		return;
	}

	// The account is captured by value because the field stays editable while the request runs;
	// the reply must be matched with the account that was sent, not with the field's text at that
	// later time.
	Ask(LoginUrl(GetLiveEndpoints().api_host, account, code, mac_),
	    [this, account](const DialogReply &reply, const std::string &body) {
		    OnLoginReply(account, reply, body);
	    });
}

// Each failure sets the result code to 1 and leaves the dialog open for another try, so a later
// success can still turn it into 0.
void LoginDlg::OnLoginReply(const std::string &account, const DialogReply &reply,
			    const std::string &body)
{
	switch (reply.kind) {
	case DialogReply::NoReply: {
		/* Only an answer of the service's own speaks of the code. */
		if (reply.status == 0) {
			ShowTip(QString::fromUtf8("错误：无法连接到服务器，请检查网络"));
		} else {
			ShowTip(QString::fromUtf8("错误：验证码错误，请重新登录,错误号:") +
				QString::number(reply.status));
		}
		result_code_ = 1;
		return;
	}
	case DialogReply::Unreadable:
		ShowTip(QString::fromUtf8("错误：登录失败，请重新登录"));
		result_code_ = 1;
		return;
	case DialogReply::Refused:
		ShowTip(ErrorText(reply.em));
		result_code_ = 1;
		return;
	case DialogReply::Accepted:
		break;
	}
	/* The login module saves and stores the account reported here: it must be the one
	 * that signed in, even when the field changed after the code was requested. */
	account_ = account;
	// The result code and body are stored before close(), since closing ends the modal run and the
	// runner reads them right after it.
	result_code_ = 0;
	login_body_ = body;
	close();
}

void RegisterLoginDialog()
{
	LoginModule::SetLoginDialogRunner(
	    [](const std::string &account, const std::string &mac, QWidget *parent) {
		    LoginDlg dialog(parent);
		    dialog.SetAccountAndMac(account, mac);
		    // The return value of exec() is not used; the outcome is read from ResultCode(). The
		    // dialog lives on the stack and is gone once the runner returns, so everything needed
		    // is copied into result first.
		    dialog.exec();
		    LoginDialogResult result;
		    result.code = dialog.ResultCode();
		    result.body = dialog.LoginBody();
		    result.account = dialog.Account();
		    result.auto_login = dialog.IsAutoLogin();
		    return result;
	    });
}
