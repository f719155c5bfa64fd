/* The main title bar: its strip, the more menu, the head image and the popups that follow
 * a drag. */
#include "main-title-bar.h"

#include "download-thread.h"
#include "image-file-names.h"
#include "live-session-hook.h"
#include "live-shell-resources.h"
#include "main-window-services.h"
#include "menu.h"
#include "common-tools.h"
#include "config-dirs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

namespace
{

// Builds the strip on the base title bar's layout, answers its buttons, and shifts the registered
// popups by the drag's step. The head image makes a round trip: the constructor queues a task, its
// callback HeadImageDone receives the outcome, and a queued call by name takes the file path to
// UpdateHeadImage on the bar's thread. Logging out restores the placeholder looks first and clears
// the session's flag last. The head and nickname buttons are hidden at construction but are still
// filled and updated.
const char *const kButtonTemplate =
    "QToolButton\t    { border: none;  border-image: url(%1);}QToolButton:hover  { border: "
    "none; background-color:rgba(60,50,70,1);}QToolButton:pressed{ border: none; "
    "background-color:rgba(65,57,76,1);}";
const char *const kSignedOutHeadTemplate =
    "image: url(%1); border-radius:14px;border-style:flat;background-color:rgba(56,56,56,1);";
const char *const kNicknameStyle =
    "border-right:1px;\t\t\t\tfont-size:14px;\t\t\t\tfont-family:微软雅黑;\t\t\t\tfont-"
    "weight:400;\t\t\t\tcolor:rgba(214, 214, 214, 0.9);\t\t\t\tline-height:19px;\t\t\t\t"
    "background-color:rgba(0,0,0,0);\t\t\t\ttext-align:left;";

QToolButton *StripButton(QWidget *bar, const char *image, const char *tooltip)
{
	QToolButton *button = new QToolButton(bar);
	button->setFixedSize(24, 24);
	button->setCursor(Qt::PointingHandCursor);
	button->setToolTip(QString::fromUtf8(tooltip));
	button->setStyleSheet(QString(kButtonTemplate).arg(image));
	return button;
}

// The radius is half of the 28 pixel side, which makes the button round.
void PrepareHead(QToolButton *head)
{
	head->setFixedSize(28, 28);
	head->setStyleSheet("border-radius:14px;");
	head->setCursor(Qt::PointingHandCursor);
}

void SetNickname(QToolButton *nickname, const QString &text)
{
	nickname->resize(94, 36);
	nickname->setText(text);
	nickname->setCursor(Qt::PointingHandCursor);
	nickname->setStyleSheet(QString::fromUtf8(kNicknameStyle));
}

} // namespace

CMainTitleBar::CMainTitleBar(QWidget *owner) : CTitleBar("TAVI", owner), main_window_(owner)
{
	// The images must be registered before the icon paths below are used.
	InitLiveShellResources();
	// UpdateHeadImage is called through the queue with a QWidget pointer, and Qt can store such an
	// argument only when its type is registered under that name.
	qRegisterMetaType<QWidget *>("QWidget*");
	// A QWidget subclass needs this attribute to paint the background given in its style sheet.
	setAttribute(Qt::WA_StyledBackground);
	setStyleSheet(".QWidget { background-color: transparent; border-top-left-radius: 12px; "
		      "border-top-right-radius: 6px; }");
	SetTitle("Tavicast",
		 "font-size:14px;font-family: Microsoft YaHei;font-weight:600;color: #ffffff;");

	setting_button_ =
	    StripButton(this, ":/main_title_bar/images/main_title_bar/settings.svg", "设置");
	setting_button_->setObjectName("main_title_settings");
	more_button_ = StripButton(this, ":/main_title_bar/images/main_title_bar/more.svg", "关于");
	more_button_->setObjectName("main_title_more");
	SetMinIcon(":/main_title_bar/images/main_title_bar/min.svg");
	SetMaxIcon(":/main_title_bar/images/main_title_bar/max.svg");
	SetCloseIcon(":/main_title_bar/images/main_title_bar/close.svg");

	head_button_ = new QToolButton(this);
	head_button_->setObjectName("main_title_head");
	PrepareHead(head_button_);
	const bool logged_in = LiveSessionLoginStatus();
	// The task carries head_button_ as its target, so the button has to exist by now.
	if (logged_in)
		QueueHeadImage();
	else
		head_button_->setStyleSheet(QString(kSignedOutHeadTemplate)
						.arg(":/UI/images/res/float-person.fd573275.svg"));

	nickname_button_ = new QToolButton(this);
	nickname_button_->setObjectName("main_title_nickname");
	SetNickname(nickname_button_, logged_in ? QString::fromStdString(LiveSessionNickName())
						: QString::fromUtf8("点击登录"));
	head_button_->hide();
	nickname_button_->hide();

	more_menu_ = new Menu(this);
	for (const char *text : {"直播学院", "意见反馈", "关于"})
		more_menu_->addAction(QString::fromUtf8(text));
	more_menu_->setCursor(Qt::PointingHandCursor);

	QWidget *separator = new QWidget();
	separator->setObjectName("main_title_separator");
	separator->setFixedSize(1, 15);
	separator->setStyleSheet("background-color:rgba(215,215,215,0.2);");

	// The indexes count the items the base bar already put in the row, so a change there shifts
	// them all. Their order matters too: with the head at 8, the spacing inserted at 7 moves it to
	// 9, and index 10 then falls between head and nickname.
	layout_->insertSpacing(5, 5);
	layout_->insertWidget(8, head_button_);
	layout_->insertWidget(9, nickname_button_);
	layout_->insertWidget(10, setting_button_);
	layout_->insertWidget(11, more_button_);
	layout_->insertWidget(12, separator);
	layout_->insertSpacing(7, 15);
	layout_->insertSpacing(10, 5);

	head_button_->setAttribute(Qt::WA_MouseTracking);

	connect(setting_button_, &QToolButton::clicked, this, &CTitleBar::OnSetting);
	connect(more_button_, &QToolButton::clicked, this, &CMainTitleBar::on_more_clicked);
	// Signal to signal: the chosen action is passed on to whoever listens to the bar.
	connect(more_menu_, &QMenu::triggered, this, &CMainTitleBar::OnMenuTriggered);
}

CMainTitleBar::~CMainTitleBar() = default;

void CMainTitleBar::QueueHeadImage()
{
	/* Without a head-image folder the file would land in the working folder: skipped. */
	const QString folder = QString::fromStdString(GetHeadImageDir());
	const QString file = CachedImagePath(folder, QString::fromStdString(LiveSessionTaviId()),
					     QStringLiteral("jpg"));
	auto *services = dynamic_cast<MainWindowServices *>(main_window_);
	// Without a file path or a download service nothing is queued, and the head keeps the bare
	// round style from PrepareHead.
	if (file.isEmpty() || !services)
		return;
	DownloadThreadTask task;
	task.owner = this;
	task.target = head_button_;
	task.url = QString::fromStdString(LiveSessionAvatar());
	task.file_path = file;
	task.callback = &CMainTitleBar::HeadImageDone;
	services->AddDownloadTask(task);
}

/* Runs on the download thread: only the queued call crosses to the bar's thread. */
void CMainTitleBar::HeadImageDone(const DownloadThreadTask &task, bool success)
{
	if (!success || !task.owner)
		return;
	// The slot is looked up by name at run time, so renaming it or changing its parameter types
	// still compiles but stops the update. The arguments are copied into the queued event and do
	// not depend on the task afterwards.
	QMetaObject::invokeMethod(task.owner, "UpdateHeadImage", Qt::QueuedConnection,
				  Q_ARG(QString, task.file_path), Q_ARG(QWidget *, task.target));
}

void CMainTitleBar::UpdateHeadImage(QString strImage, QWidget *pLabel)
{
	// A backslash starts an escape in a style sheet, so C:\a\b.jpg is written as C:/a/b.jpg.
	strImage.replace('\\', '/');
	if (pLabel)
		pLabel->setStyleSheet(
		    QString("border-image: url(%1); border-radius:14px;border-style:flat;")
			.arg(strImage));
}

// Duplicates are not filtered: a popup added twice moves by twice the step and needs two removals.
void CMainTitleBar::AddPopup(QWidget *popup)
{
	popups_.append(popup);
}

void CMainTitleBar::RemovePopup(QWidget *popup)
{
	popups_.removeOne(popup);
}

void CMainTitleBar::ResetToLoggedOut()
{
	// This sets a style sheet of its own, so it has to come before the signed-out one, which
	// replaces it.
	PrepareHead(head_button_);
	head_button_->setStyleSheet(
	    QString(kSignedOutHeadTemplate).arg(":/UI/images/res/people.a36257ff.svg"));
	SetNickname(nickname_button_, QString::fromUtf8("点击登录"));
	CommonTools::API::get_instance().SaveBeautyConfig();
	LiveSessionSetLoginStatus(false);
}

void CMainTitleBar::on_more_clicked()
{
	// With a hint height of 24 the menu opens at (-6, 34) from the button's top left corner.
	const int h = more_button_->sizeHint().height();
	more_menu_->exec(more_button_->mapToGlobal(QPoint(-(h / 4), h + 10)));
}

void CMainTitleBar::mouseMoveEvent(QMouseEvent *e)
{
	if (dragging_) {
		// The step is taken before the base handler gets the event. A move from (100, 100) to
		// (103, 98) shifts each popup by (3, -2), and one both pinned and listed by twice that.
		const QPoint delta = e->globalPos() - last_pos_;
		if (pinned_popup_)
			pinned_popup_->move(pinned_popup_->pos() + delta);
		for (QWidget *popup : popups_)
			popup->move(popup->pos() + delta);
	}
	CTitleBar::mouseMoveEvent(e);
}
