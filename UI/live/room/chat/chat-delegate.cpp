/* The chat rows' painter. */
#include "chat-delegate.h"

#include "im-message.h"

#include <QPainter>

/* Q_INIT_RESOURCE names a function of the global namespace. */
static void InitChatQrc()
{
	Q_INIT_RESOURCE(chat);
}

namespace Chat
{

void InitChatResources()
{
	InitChatQrc();
}

namespace
{

constexpr int kItemRole = Qt::UserRole + 1;

/* The row's item, or false when the row carries none. */
bool ReadItem(const QModelIndex &index, IMMessage &item)
{
	if (!index.isValid())
		return false;
	const QVariant data = index.data(kItemRole);
	if (!data.isValid() || data.isNull() || !data.canConvert<IMMessage>())
		return false;
	item = data.value<IMMessage>();
	return true;
}

} // namespace

ChatDelegate::ChatDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
	InitChatResources();
}

void ChatDelegate::Load(const IMMessage &item) const
{
	if (item.html.isEmpty() || item.html == laidOutHtml)
		return;
	document.clear();
	document.setHtml(item.html);
	document.setIndentWidth(item.item_size.width());
	document.adjustSize();
	document.setTextWidth(item.item_size.width());
	laidOutHtml = item.html;
}

QSize ChatDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
	IMMessage item;
	if (!ReadItem(index, item))
		return option.rect.size();
	Load(item);
	const QSizeF size = document.size();
	return QSize(int(size.width()), int(size.height()));
}

void ChatDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
			 const QModelIndex &index) const
{
	IMMessage item;
	if (!ReadItem(index, item) || item.html.isEmpty())
		return;
	Load(item);
	painter->save();
	painter->translate(option.rect.topLeft());
	document.drawContents(painter);
	painter->restore();
}

} // namespace Chat
