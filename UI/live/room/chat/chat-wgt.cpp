/* The docked room chat: its form, rows, sending and context menu. */
#include "chat-wgt.h"

#include "chat-delegate.h"
#include "chat-list-menu.h"

#include <util/profiler.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace Chat
{

namespace
{

QWidget *Panel(QWidget *parent, const char *name, int height, const char *style)
{
	auto *panel = new QWidget(parent);
	// The style sheets passed in select by this name (QWidget#title_wgt), so the colours and
	// corners stay on the panel and do not spread to its children.
	panel->setObjectName(QLatin1String(name));
	panel->setFixedHeight(height);
	panel->setAttribute(Qt::WA_StyledBackground);
	panel->setStyleSheet(QLatin1String(style));
	return panel;
}

} // namespace

ChatWgt::ChatWgt(QWidget *parent)
    : QWidget(parent), tickSource(ChatTickCount), throttle(ChatTickCount())
{
	// Registered under its full name so that queued calls and signals can carry an IMMessage.
	qRegisterMetaType<IMMessage>("Chat::IMMessage");
	// Comes before BuildForm, which loads the title button's picture from the resources.
	InitChatResources();
	BuildForm();

	// The view does not take ownership of its model or delegate. Both are children of this widget,
	// and the destructor deletes the list before them.
	model = new QStandardItemModel(this);
	delegate = new ChatDelegate(this);
	list_view->setModel(model);
	list_view->setItemDelegateForColumn(0, delegate);
	rowMenu = new ChatListMenu(list_view, this, [this](const QString &nick) { SetAtTA(nick); });

	// Connects slots to children by object name: on_input_send_btn_clicked goes with the button
	// named input_send_btn. It has to follow BuildForm, which sets the names, and renaming only
	// one side would drop the connection.
	QMetaObject::connectSlotsByName(this);
	// Return takes the same path as the send button, so both share one throttle.
	connect(input_le, &QLineEdit::returnPressed, this, &ChatWgt::on_input_send_btn_clicked,
		Qt::UniqueConnection);
	connect(list_view, &QWidget::customContextMenuRequested, this,
		&ChatWgt::onListViewCustomContextMenuRequested);
	connect(suspension_interactive_btn, &QPushButton::clicked, this,
		&ChatWgt::signal_show_suspension_interactive_dlg);
}

ChatWgt::~ChatWgt()
{
	profile_start("ChatWgt::~ChatWgt");
	// Deleting a child takes it off its parent's list, so the base destructor does not delete it
	// again. msgs_wgt takes list_view with it while the model, delegate and row menu still exist.
	delete title_wgt;
	delete line;
	delete msgs_wgt;
	delete input_wgt;
	// Has to carry the same name as profile_start, which it closes.
	profile_end("ChatWgt::~ChatWgt");
}

void ChatWgt::BuildForm()
{
	setObjectName(QStringLiteral("ChatWgt"));
	// The fixed positions below are measured for a width of 250: the title button ends at 210 + 30
	// = 240 and the input box at 4 + 242 = 246. Of the height, 36 + 1 + 50 is fixed, which leaves
	// 364 - 87 = 277 for the messages.
	resize(250, 364);
	auto *layout = new QVBoxLayout(this);
	layout->setSpacing(0);
	layout->setContentsMargins(0, 0, 0, 0);

	title_wgt =
	    Panel(this, "title_wgt", 36,
		  "QWidget#title_wgt{border-top-left-radius:6px; border-top-right-radius:6px;"
		  " background-color:#26232c;}");
	title_lb = new QLabel(QString::fromUtf8("聊聊列表"), title_wgt);
	title_lb->setObjectName(QStringLiteral("title_lb"));
	title_lb->setGeometry(10, 0, 100, 36);
	title_lb->setStyleSheet(QStringLiteral("font-family:'Microsoft YaHei'; font-size:14px;"
					       " font-weight:400; color:rgba(255,255,255,0.9);"));
	suspension_interactive_btn = new QPushButton(title_wgt);
	suspension_interactive_btn->setObjectName(QStringLiteral("suspension_interactive_btn"));
	suspension_interactive_btn->setGeometry(210, 3, 30, 30);
	suspension_interactive_btn->setIcon(QIcon(QStringLiteral(":/res/images/UI/danmu.png")));
	suspension_interactive_btn->setIconSize(QSize(30, 30));
	suspension_interactive_btn->setToolTip(QString::fromUtf8("打开悬浮聊聊"));
	suspension_interactive_btn->setCursor(Qt::PointingHandCursor);
	suspension_interactive_btn->setFocusPolicy(Qt::NoFocus);
	suspension_interactive_btn->setStyleSheet(
	    QStringLiteral("QPushButton{border:none;} "
			   "QPushButton:pressed{padding-left:2px; padding-top:2px;}"));
	layout->addWidget(title_wgt);

	line = new QFrame(this);
	line->setObjectName(QStringLiteral("line"));
	line->setFrameShape(QFrame::HLine);
	line->setFrameShadow(QFrame::Plain);
	line->setFixedHeight(1);
	line->setStyleSheet(QStringLiteral("background-color:#342d3d; border:none;"));
	layout->addWidget(line);

	msgs_wgt = new QWidget(this);
	msgs_wgt->setObjectName(QStringLiteral("msgs_wgt"));
	msgs_wgt->setAttribute(Qt::WA_StyledBackground);
	msgs_wgt->setStyleSheet(QStringLiteral("QWidget#msgs_wgt{background-color:#26232c;}"));
	auto *msgsLayout = new QVBoxLayout(msgs_wgt);
	msgsLayout->setObjectName(QStringLiteral("verticalLayout_2"));
	msgsLayout->setSpacing(0);
	msgsLayout->setContentsMargins(5, 2, 5, 2);
	list_view = new QListView(msgs_wgt);
	list_view->setObjectName(QStringLiteral("list_view"));
	list_view->setStyleSheet(QStringLiteral("background:transparent;"));
	list_view->setFrameShape(QFrame::NoFrame);
	// A click on a row leaves the keyboard focus in the input.
	list_view->setFocusPolicy(Qt::NoFocus);
	list_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// Items of a QStandardItemModel are editable by default, so a double click would otherwise
	// open an editor on the row's empty text.
	list_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
	// Rows are placed again when the list is resized, not only when they are added.
	list_view->setResizeMode(QListView::Adjust);
	// The list emits customContextMenuRequested only under this policy; the row menu depends on
	// it.
	list_view->setContextMenuPolicy(Qt::CustomContextMenu);
	msgsLayout->addWidget(list_view);
	// The only part without a fixed height, so it takes up what the other three leave.
	layout->addWidget(msgs_wgt);

	input_wgt = Panel(this, "input_wgt", 50,
			  "QWidget#input_wgt{border-bottom-left-radius:6px;"
			  " border-bottom-right-radius:6px; background-color:#26232c;}");
	input_wgt_content = new QWidget(input_wgt);
	input_wgt_content->setObjectName(QStringLiteral("input_wgt_content"));
	input_wgt_content->setAttribute(Qt::WA_StyledBackground);
	input_wgt_content->setGeometry(4, 4, 242, 40);
	input_wgt_content->setStyleSheet(
	    QStringLiteral("QWidget#input_wgt_content{border:1px solid #494055; border-radius:4px;"
			   " background-color:#2f2b37;}"));
	input_le = new QLineEdit(input_wgt_content);
	input_le->setObjectName(QStringLiteral("input_le"));
	input_le->setGeometry(10, 5, 181, 30);
	input_le->setPlaceholderText(QString::fromUtf8("和大家聊聊吧"));
	input_le->setStyleSheet(QStringLiteral("font-family:'Microsoft YaHei'; font-size:14px;"
					       " color:rgba(255,255,255,0.4); border:none;"
					       " background:transparent;"));
	input_send_btn = new QPushButton(QString::fromUtf8("发送"), input_wgt_content);
	input_send_btn->setObjectName(QStringLiteral("input_send_btn"));
	input_send_btn->setGeometry(200, 5, 40, 30);
	input_send_btn->setStyleSheet(
	    QStringLiteral("QPushButton{font-family:'Microsoft YaHei'; font-size:16px;"
			   " font-weight:500; color:#f32a79; border:none;} "
			   "QPushButton:pressed{padding-left:2px; padding-top:2px;}"));
	layout->addWidget(input_wgt);
}

void ChatWgt::AppendMessage(const IMMessage &item)
{
	// Does not scroll: following the newest row is a separate call to ScrollToBottom.
	AppendChatRow(model, item);
}

void ChatWgt::ClearMessages()
{
	// Also drops the model's column; the next appended row brings it back. The delegate is set on
	// the view, so it stays in place.
	model->clear();
}

void ChatWgt::ScrollToBottom()
{
	// Making the last row current scrolls to it and also selects it, so the row menu then acts on
	// that row. In an empty list the index is (-1, 0), which is invalid, and no row is current.
	list_view->setCurrentIndex(model->index(model->rowCount() - 1, 0));
}

void ChatWgt::SetAtTA(const QString &nick)
{
	// Replaces whatever was typed: for the nickname "Ann" the input then holds just "@Ann ".
	input_le->setText(AtTAText(nick));
}

void ChatWgt::SetTickSource(std::function<uint32_t()> tick)
{
	// An empty function restores the real clock. The throttle still holds the tick from
	// construction, but the first text differs from its empty last text and so is sent whatever
	// the new source returns.
	tickSource = tick ? std::move(tick) : std::function<uint32_t()>(ChatTickCount);
}

void ChatWgt::CleanInputText()
{
	// Sending does not clear the input; the text stays there until this is called.
	input_le->clear();
}

void ChatWgt::on_input_send_btn_clicked()
{
	const QString typed = input_le->text();
	switch (throttle.Press(typed, tickSource())) {
	case SendVerdict::TooLong:
		// Anchored to the whole input panel, so the notice is centred on the chat's width and not
		// on the narrower text field. The typed text stays for the user to shorten.
		ShowTooLongNotice(input_wgt);
		break;
	case SendVerdict::Send:
		/* The text goes out as typed: the chats escape it when they show it. */
		emit signal_send_msg(true, typed);
		break;
	case SendVerdict::Ignore:
		break;
	}
}

Menu *ChatWgt::ContextMenu() const
{
	return rowMenu->ContextMenu();
}

void ChatWgt::onListViewCustomContextMenuRequested(QPoint)
{
	// The position is not used: Open shows the menu at the cursor and works on the list's current
	// row.
	rowMenu->Open();
}

} // namespace Chat
