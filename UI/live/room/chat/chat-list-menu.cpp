/* The chats' shared row menu and over-40 notice. */
#include "chat-list-menu.h"

#include "chat-send-rules.h"
#include "chat-tools.h"
#include "menu.h"
#include "toast.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QItemSelectionModel>
#include <QListView>
#include <QStandardItemModel>

namespace Chat
{

namespace
{
// Role 257, the same number that chat-delegate.cpp reads. The two constants have to change
// together, or the rows would paint nothing.
constexpr int kItemRole = Qt::UserRole + 1;
/* Rows kept before a new one: the new row makes 201. */
constexpr int kRowsBeforeTrim = 200;
} // namespace

ChatListMenu::ChatListMenu(QListView *view, QWidget *owner,
			   std::function<void(const QString &)> atTA)
    : QObject(owner), view(view), owner(owner), atTA(std::move(atTA))
{
}

bool ChatListMenu::CurrentItem(IMMessage &item) const
{
	const QVariant data = view->currentIndex().data(kItemRole);
	// Without a current row the index is invalid and so is its QVariant: the test fails and item
	// stays untouched.
	if (!data.canConvert<IMMessage>())
		return false;
	item = data.value<IMMessage>();
	return true;
}

void ChatListMenu::MakeMenu()
{
	menu = new Menu(owner);
	// The actions belong to owner, not to the menu, because Open clears the menu and adds the same
	// ones again.
	copyAction = new QAction(QString::fromUtf8("复制"), owner);
	copyNickAction = new QAction(QString::fromUtf8("复制昵称"), owner);
	atAction = new QAction(QStringLiteral("@TA"), owner);
	// One set of actions serves every row, so the handlers read the current row when triggered
	// instead of capturing an item here.
	connect(copyAction, &QAction::triggered, this, [this]() {
		IMMessage item;
		if (CurrentItem(item))
			QApplication::clipboard()->setText(item.text);
	});
	connect(copyNickAction, &QAction::triggered, this, [this]() {
		IMMessage item;
		if (CurrentItem(item))
			QApplication::clipboard()->setText(item.nick);
	});
	connect(atAction, &QAction::triggered, this, [this]() {
		IMMessage item;
		if (CurrentItem(item))
			atTA(item.nick);
	});
}

void ChatListMenu::Open()
{
	if (!view->selectionModel() || !view->selectionModel()->hasSelection())
		return;
	if (!menu)
		MakeMenu();
	IMMessage item;
	CurrentItem(item);
	menu->clear();
	menu->addAction(copyAction);
	menu->addAction(copyNickAction);
	if (OffersAtTA(item))
		menu->addAction(atAction);
	menu->exec(QCursor::pos());
}

void AppendChatRow(QStandardItemModel *model, const IMMessage &item)
{
	// With 200 rows nothing goes and the append makes 201; with 201 the oldest goes, leaving 200,
	// and the append makes 201 again.
	if (model->rowCount() > kRowsBeforeTrim)
		model->removeRow(0);
	auto *row = new QStandardItem(QString());
	row->setData(QVariant::fromValue(item), kItemRole);
	model->appendRow(row);
}

void ResizeChatRows(QStandardItemModel *model, int fontSize)
{
	for (int row = 0; row < model->rowCount(); row++) {
		QStandardItem *cell = model->item(row);
		const QVariant data = cell ? cell->data(kItemRole) : QVariant();
		if (!data.canConvert<IMMessage>())
			continue;
		IMMessage item = data.value<IMMessage>();
		const QString html = ChatTools::ResizedLine(item.html, fontSize);
		// An unchanged line is not written back, so the view hears of no change for it. A changed
		// one gives the delegate a new layout key, and the row is laid out anew.
		if (html == item.html)
			continue;
		item.html = html;
		cell->setData(QVariant::fromValue(item), kItemRole);
	}
}

void ShowTooLongNotice(QWidget *anchor)
{
	const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
	// Called by name: a change to Show's name or parameter types would still compile here and fail
	// only at run time.
	QMetaObject::invokeMethod(&Toast::get_instance(), "Show",
				  Q_ARG(QString, QString::fromUtf8("不能超过40个字符")),
				  Q_ARG(QPoint, top));
}

} // namespace Chat
