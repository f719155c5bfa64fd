/* The private-message window: form, page, bridge, show and hide scripts, maximise. */
#include "personal-message-dlg.h"

#include "chat-room-manager.h"
#include "personal-message-bridge.h"
#include "personal-message-rules.h"
#include "personal-message-user-info-dlg.h"
#include "room-messages-resources.h"
#include "service-web-page.h"

#include <QCloseEvent>
#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace
{

// Builds the private-message window around one web page and keeps that page alive while the window
// is hidden. The page calls in through the "zub" bridge, whose calls end in GetToken,
// UpdateMsgCount, OpenProfile and their neighbours; the window calls back by running scripts in
// the page. A chat chosen in the profile window arrives as signal_open_chat and becomes such a
// script. The buttons for minimise and close, Esc and the window system's close all end in hide(),
// and event() tells the page about each show and hide.
const char *const kRounded = "#widget_main{border-radius:6px;background:#413a4b;}";
const char *const kSquare = "#widget_main{background:#413a4b;}";
const char *const kButtons =
    "#btn_min{border:none;border-image:url(:/res/images/res/personal_msg/min.png);}"
    "#btn_max{border:none;border-image:url(:/res/images/res/personal_msg/max.png);}"
    "#btn_close{border:none;border-image:url(:/res/images/res/personal_msg/close_light.png);}";
/* The page's own colour shows until the page draws (and when it cannot load). */
const char *const kPageColour = "#413a4b";

// The object name picks the button's picture through the rules in kButtons. Without a focus policy
// a click leaves the keyboard focus where it was.
QPushButton *TitleButton(QWidget *parent, const char *name)
{
	auto *button = new QPushButton(parent);
	button->setObjectName(name);
	button->setFixedSize(24, 24);
	button->setFocusPolicy(Qt::NoFocus);
	return button;
}

} // namespace

PersonalMessageDlg::PersonalMessageDlg(QWidget *parent) : BaseWnd(parent)
{
	InitRoomMessagesResources();
	// Comes before the web view, which needs widget_main_ as its parent and that widget's layout
	// to sit in.
	BuildForm();
	SetShadow(this, 10, 6);
	EnableMove(this);
	setWindowTitle(QString::fromUtf8("私信"));

	view_ = new QWebEngineView(widget_main_);
	auto *page = new ServiceWebPage("PersonalMessageDlg", view_);
	view_->setPage(page);
	// The cast relies on BuildForm giving widget_main_ a QVBoxLayout; the view lands below the
	// title row.
	static_cast<QVBoxLayout *>(widget_main_->layout())->addWidget(view_);
	view_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
	/* A page that cannot load leaves the window's dark face, not the engine's light
	 * error page. */
	view_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
	page->setBackgroundColor(QColor(kPageColour));
	page->LoadServiceUrl(PersonalMessagePageUrl(ServiceWebPage::Origin()));

	channel_ = new QWebChannel(this);
	// The page knows the object by this name. The channel does not own it; the bridge's parent is
	// this window.
	channel_->registerObject(QStringLiteral("zub"), new PersonalMessageBridge(this));
	page->setWebChannel(channel_);

	user_info_ = new PersonalMessageUserInfoDlg(this);
	user_info_->hide();
	connect(user_info_, &PersonalMessageUserInfoDlg::signal_open_chat, this,
		&PersonalMessageDlg::on_open_chat);

	setContextMenuPolicy(Qt::NoContextMenu);

	/* Esc closes (hides) the window wherever the focus is, the page included. */
	auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
	escape->setContext(Qt::WindowShortcut);
	connect(escape, &QShortcut::activated, this, &PersonalMessageDlg::on_btn_min_clicked);
}

void PersonalMessageDlg::BuildForm()
{
	setObjectName("PersonalMessageDlg");
	resize(780, 520);
	setStyleSheet(QString(kRounded) + kButtons);
	v_layout_ = new QVBoxLayout(this);
	v_layout_->setObjectName("v_layout");
	v_layout_->setSpacing(0);
	// The same 10 pixels as in the SetShadow call; on_btn_max_clicked removes them while the
	// window is maximised.
	v_layout_->setContentsMargins(10, 10, 10, 10);
	widget_main_ = new QWidget(this);
	widget_main_->setObjectName("widget_main");
	v_layout_->addWidget(widget_main_);

	auto *column = new QVBoxLayout(widget_main_);
	column->setObjectName("verticalLayout");
	column->setSpacing(0);
	// With a corner radius of 6, these 6 pixels at the sides and bottom keep the page's square
	// corners inside the rounded frame.
	column->setContentsMargins(6, 0, 6, 6);
	auto *title = new QWidget(widget_main_);
	title->setObjectName("widget_title");
	title->setFixedHeight(24);
	column->addWidget(title);

	auto *row = new QHBoxLayout(title);
	row->setObjectName("horizontalLayout");
	row->setSpacing(7);
	// Keeps the style's own left margin and sets the other three.
	row->setContentsMargins(row->contentsMargins().left(), 0, 21, 0);
	// The expanding spacer takes the free width and pushes the three buttons to the right end.
	row->addItem(new QSpacerItem(653, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	btn_min_ = TitleButton(title, "btn_min");
	btn_max_ = TitleButton(title, "btn_max");
	btn_close_ = TitleButton(title, "btn_close");
	btn_close_->setToolTip(QString::fromUtf8("关闭"));
	btn_close_->setCursor(Qt::PointingHandCursor);
	row->addWidget(btn_min_);
	row->addWidget(btn_max_);
	row->addWidget(btn_close_);
	connect(btn_min_, &QPushButton::clicked, this, &PersonalMessageDlg::on_btn_min_clicked);
	connect(btn_max_, &QPushButton::clicked, this, &PersonalMessageDlg::on_btn_max_clicked);
	/* Closing keeps the window and its page alive, as the window system's close does. */
	connect(btn_close_, &QPushButton::clicked, this, &PersonalMessageDlg::on_btn_min_clicked);
}

// The token is the session id. It is read from the session store at each call, so a call made
// after the id changes returns the new one.
QString PersonalMessageDlg::GetToken() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetSessionId());
}

QString PersonalMessageDlg::GetTaviId() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetTaviid());
}

QString PersonalMessageDlg::GetRoomId() const
{
	return QString::fromStdString(chatRoomManager::get_instance().GetRoomId());
}

void PersonalMessageDlg::UpdateMsgCount(int count)
{
	emit signal_unread_msg_count(count);
}

void PersonalMessageDlg::OpenProfile(QString url)
{
	// One profile window serves every request: if it is already open, just its page changes.
	user_info_->LoadUrl(url);
	if (user_info_->isHidden())
		user_info_->show();
}

void PersonalMessageDlg::Reload()
{
	view_->reload();
}

void PersonalMessageDlg::on_btn_min_clicked()
{
	hide();
}

void PersonalMessageDlg::on_btn_max_clicked()
{
	if (isMaximized()) {
		showNormal();
		widget_main_->setStyleSheet(kRounded);
		// Restores the margins BuildForm set; the other branch sets them to 0 so the frame reaches
		// the window's edge.
		v_layout_->setContentsMargins(10, 10, 10, 10);
	} else {
		showMaximized();
		widget_main_->setStyleSheet(kSquare);
		v_layout_->setContentsMargins(0, 0, 0, 0);
	}
}

void PersonalMessageDlg::on_open_chat(QString taviid, QString gid)
{
	RunScript(StartChatScript(taviid, gid));
}

void PersonalMessageDlg::RunScript(const QString &script)
{
	// Runs asynchronously: the call returns before the script has run, and its result is not
	// collected.
	view_->page()->runJavaScript(script);
}

bool PersonalMessageDlg::event(QEvent *e)
{
	// Handled here rather than in the buttons, so the page is told whichever way the window
	// appears or goes. Showing also hides a profile window left open from before.
	if (e->type() == QEvent::Show) {
		RunScript(QStringLiteral("hideIMWindow(0)"));
		if (user_info_->isVisible())
			user_info_->hide();
	} else if (e->type() == QEvent::Hide) {
		RunScript(QStringLiteral("hideIMWindow(1)"));
	}
	// The base class still gets both events after the scripts are sent, along with every other
	// event.
	return BaseWnd::event(e);
}

void PersonalMessageDlg::closeEvent(QCloseEvent *e)
{
	// An accepted close would let Qt delete a window that has WA_DeleteOnClose set. Ignoring it
	// and hiding keeps the page loaded, and the hide() sends the page its script through event().
	e->ignore();
	hide();
}
