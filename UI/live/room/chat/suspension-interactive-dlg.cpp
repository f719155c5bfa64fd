/* The floating chat: its rows, controls, transparency, lock and window events. */
#include "suspension-interactive-dlg.h"

#include "chat-delegate.h"
#include "chat-list-menu.h"
#include "chat-tools.h"
#include "suspension-interactive-lock-btn.h"
#include "suspension-interactive-rules.h"
#include "users-infos-wgt.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace SuspensionInteractive;

namespace
{

constexpr int kStretchBorder = 5;
// event() sets this application property to true on Show and false on Hide, so code without a
// pointer to this window can read its state through qApp.
const char kShownProperty[] = "suspension-interactive-dlg-show";

} // namespace

/* Outside any namespace: the resource's initialiser is declared where this is called. */
static void InitFloatingChatResources()
{
	Q_INIT_RESOURCE(suspension_interactive);
}

// BuildForm runs before everything that uses its widgets, and ConnectControls runs last because it
// also connects lock_wnd. A Move or Resize that arrives before lock_wnd exists finds the QPointer
// null, and PlaceLockButton does nothing.
SuspensionInteractiveDlg::SuspensionInteractiveDlg(QWidget *parent)
    : BaseWnd(parent), fontSize(kFontBig), viewWidth(0), tickSource(Chat::ChatTickCount),
      throttle(Chat::ChatTickCount())
{
	qRegisterMetaType<Chat::IMMessage>("Chat::IMMessage");
	Chat::InitChatResources();
	InitFloatingChatResources();
	BuildForm();

	setWindowFlags(windowFlags() | Qt::Tool);
	SetMoveArea(this, MoveAreaFor(width()));
	EnableStretch(this, kStretchBorder);

	online_list_wgt->hide();
	set_wgt->hide();
	// The form is built 580 px wide with the audience panel; with the panel hidden, 580 - 250 =
	// 330 remain. ToggleAudience adds the same 250 back.
	resize(330, 620);

	lock_wnd = new SuspensionInteractiveDlgChild::LockBtn(this);
	lock_wnd->hide();
	users_infos = new UsersInfosWgt(nullptr);
	// The layout reparents users_infos to online_list_wgt, which owns it from here on.
	v_layout_online_list->addWidget(users_infos);
	online_fans_num_show_btn->hide();

	model = new QStandardItemModel(this);
	delegate = new Chat::ChatDelegate(this);
	chat_listview->setModel(model);
	chat_listview->setItemDelegateForColumn(0, delegate);
	chat_listview->installEventFilter(this);
	rowMenu = new Chat::ChatListMenu(chat_listview, this,
					 [this](const QString &nick) { SetAtTA(nick); });

	ConnectControls();
}

SuspensionInteractiveDlg::~SuspensionInteractiveDlg()
{
	// close() also deletes the button, through its WA_DeleteOnClose. If it was closed earlier, the
	// QPointer is already null.
	if (lock_wnd)
		lock_wnd->close();
}

void SuspensionInteractiveDlg::ConnectControls()
{
	// Ties on_input_send_btn_clicked to the child whose object name is input_send_btn, so the form
	// must exist by now and renaming either side breaks the link.
	QMetaObject::connectSlotsByName(this);
	connect(input_le, &QLineEdit::returnPressed, this,
		&SuspensionInteractiveDlg::on_input_send_btn_clicked, Qt::UniqueConnection);
	// connectSlotsByName takes only slots whose names start with "on_", so this one needs a
	// connection of its own.
	connect(chat_listview, &QWidget::customContextMenuRequested, this,
		&SuspensionInteractiveDlg::onListViewCustomContextMenuRequested);
	connect(show_hide_online_list_btn, &QPushButton::clicked, this,
		&SuspensionInteractiveDlg::ToggleAudience);
	connect(set_btn, &QPushButton::clicked, this,
		[this]() { set_wgt->setVisible(set_wgt->isHidden()); });
	connect(hide_setwgt_btn, &QPushButton::clicked, this, [this]() {
		if (!set_wgt->isHidden())
			set_wgt->hide();
	});
	connect(tou_ming_du_slider, &QSlider::valueChanged, this,
		&SuspensionInteractiveDlg::ApplyTransparency);
	connect(hide_btn, &QPushButton::clicked, this, [this]() {
		// hide() delivers the Hide event before the signal goes out, so the host already finds the
		// lock button hidden and the shown property false.
		hide();
		emit signal_hide_btn_clicked();
	});
	connect(radioButton_normal, &QRadioButton::clicked, this,
		[this]() { SetFontSize(kFontNormal); });
	connect(radioButton_big, &QRadioButton::clicked, this, [this]() { SetFontSize(kFontBig); });
	connect(radioButton_very_big, &QRadioButton::clicked, this,
		[this]() { SetFontSize(kFontVeryBig); });
	connect(lock_wnd, &SuspensionInteractiveDlgChild::LockBtn::signal_checked, this,
		&SuspensionInteractiveDlg::SetLocked);
}

void SuspensionInteractiveDlg::AppendMessage(const Chat::IMMessage &item)
{
	Chat::AppendChatRow(model, item);
}

void SuspensionInteractiveDlg::ScrollToBottom()
{
	// With no rows this asks for index(-1, 0), which is invalid, and no row becomes current.
	chat_listview->setCurrentIndex(model->index(model->rowCount() - 1, 0));
	users_infos->ScrollGiftsToBottom();
}

void SuspensionInteractiveDlg::ClearMessages()
{
	model->clear();
}

void SuspensionInteractiveDlg::SetAtTA(const QString &nick)
{
	input_le->setText(Chat::AtTAText(nick));
}

int SuspensionInteractiveDlg::ChatViewWidth() const
{
	// A relaxed load is enough, as the width is a lone number that publishes no other data. Before
	// the list's first Resize it is 0, which gives 300.
	return ChatViewWidthFor(viewWidth.load(std::memory_order_relaxed));
}

int SuspensionInteractiveDlg::FontSize() const
{
	return fontSize.load(std::memory_order_relaxed);
}

void SuspensionInteractiveDlg::AddGift(const UsersInfosWgtChild::GiftData &gift)
{
	users_infos->AddGift(gift);
}

void SuspensionInteractiveDlg::ClearContribution()
{
	users_infos->ClearContribution();
}

void SuspensionInteractiveDlg::ClearGifts()
{
	users_infos->ClearGifts();
}

void SuspensionInteractiveDlg::ClearOnlines()
{
	users_infos->ClearOnlines();
}

void SuspensionInteractiveDlg::SetOnlineNum(zub_data_array_t *array)
{
	online_fans_num_show_btn->setText(QString::number(zub_data_array_count(array)));
}

void SuspensionInteractiveDlg::SetStarNum(const QString &text)
{
	// The two-argument arg() fills both places in one pass, so a "%1" inside text is shown as it
	// is.
	star_num_show_btn->setText(QStringLiteral("%1: %2").arg(QString::fromUtf8("星光"), text));
}

void SuspensionInteractiveDlg::SetTickSource(std::function<uint32_t()> tick)
{
	tickSource = tick ? std::move(tick) : std::function<uint32_t()>(Chat::ChatTickCount);
}

Menu *SuspensionInteractiveDlg::ContextMenu() const
{
	return rowMenu->ContextMenu();
}

void SuspensionInteractiveDlg::CleanInputText()
{
	input_le->clear();
}

void SuspensionInteractiveDlg::on_input_send_btn_clicked()
{
	// The input keeps its text whatever the verdict; CleanInputText is what empties it.
	const QString typed = input_le->text();
	switch (throttle.Press(typed, tickSource())) {
	case Chat::SendVerdict::TooLong:
		Chat::ShowTooLongNotice(input_wgt_content);
		break;
	case Chat::SendVerdict::Send:
		/* As typed: the chats escape what they show. */
		emit signal_send_msg(true, typed);
		break;
	case Chat::SendVerdict::Ignore:
		break;
	}
}

void SuspensionInteractiveDlg::onListViewCustomContextMenuRequested(QPoint)
{
	rowMenu->Open();
}

void SuspensionInteractiveDlg::ToggleAudience()
{
	if (online_list_wgt->isHidden()) {
		resize(width() + kAudienceWidth, height());
		online_list_wgt->show();
		show_hide_online_list_btn->setText(QString::fromUtf8("在线观众<"));
	} else {
		// The panel is hidden before the window narrows, so its fixed 250 px no longer count
		// towards the width the layout needs: 580 goes back to 330.
		online_list_wgt->hide();
		resize(width() - kAudienceWidth, height());
		show_hide_online_list_btn->setText(QString::fromUtf8("在线观众>"));
	}
	SetMoveArea(this, MoveAreaFor(width()));
}

void SuspensionInteractiveDlg::ApplyTransparency(int value)
{
	// Slider 100 gives alpha 155 for the three sheets and 100 for the audience panel; slider 255
	// gives 2 and 253.
	const int alpha = AlphaOf(value);
	content_wgt->setStyleSheet(ContentStyle(alpha));
	title_wgt->setStyleSheet(TitleStyle(alpha));
	chat_content_wgt->setStyleSheet(ChatContentStyle(alpha));
	users_infos->SetTransparency(TransparencyOf(value));
}

void SuspensionInteractiveDlg::SetFontSize(int points)
{
	fontSize.store(points, std::memory_order_relaxed);
	/* One size for every line in view, not only for the lines still to come. */
	Chat::ResizeChatRows(model, points);
	chat_listview->doItemsLayout();
}

void SuspensionInteractiveDlg::SetLocked(bool locked)
{
	/* X11 lets the mouse through an empty input shape.  The flags go to the existing
	 * native window: recreating it would put it over the lock button's window and lose
	 * the click that unlocks. */
	Qt::WindowFlags flags = windowFlags();
	flags.setFlag(Qt::WindowTransparentForInput, locked);
	flags.setFlag(Qt::WindowStaysOnTopHint, locked);
	if (QWindow *window = windowHandle()) {
		// overrideWindowFlags only records the flags in the widget, so that the next windowFlags()
		// is right; QWindow::setFlags is what passes them to the window system.
		overrideWindowFlags(flags);
		window->setFlags(flags);
	} else {
		setWindowFlags(flags);
	}
}

void SuspensionInteractiveDlg::PlaceLockButton()
{
	if (lock_wnd)
		lock_wnd->move(LockButtonPosition(geometry()));
}

bool SuspensionInteractiveDlg::event(QEvent *e)
{
	switch (e->type()) {
	case QEvent::Move:
	case QEvent::Resize:
		PlaceLockButton();
		break;
	case QEvent::Show:
		qApp->setProperty(kShownProperty, true);
		if (lock_wnd) {
			lock_wnd->show();
			lock_wnd->raise();
		}
		// One pixel left and back, for example x 100, 99, 100: the position ends unchanged, but
		// the moves lead to PlaceLockButton, so the lock button is placed on showing too.
		move(x() - 1, y());
		move(x() + 1, y());
		break;
	case QEvent::Hide:
		qApp->setProperty(kShownProperty, false);
		// Qt does not hide a child that is a window of its own along with its parent, so it is
		// done here.
		if (lock_wnd)
			lock_wnd->hide();
		break;
	default:
		break;
	}
	return BaseWnd::event(e);
}

bool SuspensionInteractiveDlg::eventFilter(QObject *watched, QEvent *e)
{
	// The list already has its new size when Resize is delivered, so width() is the new width. The
	// event is only observed and goes on to the list.
	if (watched == chat_listview && e->type() == QEvent::Resize)
		viewWidth.store(chat_listview->width(), std::memory_order_relaxed);
	return BaseWnd::eventFilter(watched, e);
}
