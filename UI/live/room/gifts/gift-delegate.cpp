/* The gift page's row painter. */
#include "gift-delegate.h"

#include "gift-data.h"
#include "picture-cache.h"

#include <QAbstractItemView>
#include <QPainter>

namespace UsersInfosWgtChild
{

namespace
{

// Measures and paints gift rows from the GiftData record stored under this role, which must equal
// the role GiftWgt::Add writes. One QTextDocument serves all rows: sizeHint lays a row's line out
// in it and paint draws what it holds, so the two calls must come in pairs for the same row.
// Pictures come from PictureCache, and a row painted without its picture leaves its view in
// waitingWidget for the pictureReady handler to repaint.
constexpr int kRecordRole = Qt::UserRole + 1;

bool HasRecord(const QModelIndex &index)
{
	if (!index.isValid())
		return false;
	const QVariant data = index.data(kRecordRole);
	return data.isValid() && !data.isNull();
}

} // namespace

GiftDelegate::GiftDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
	connect(&PictureCache::Instance(), &PictureCache::pictureReady, this, [this] {
		QWidget *widget = waitingWidget.data();
		// Cleared before the update, so the repaint can set it again if a picture is still not
		// ready.
		waitingWidget = nullptr;
		// An item view draws its rows on its viewport, so that is the widget to update.
		if (auto *view = qobject_cast<QAbstractItemView *>(widget))
			view->viewport()->update();
		else if (widget)
			widget->update();
	});
}

QSize GiftDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
	if (!HasRecord(index))
		return option.rect.size();
	const GiftData gift = index.data(kRecordRole).value<GiftData>();
	if (!gift.html.isEmpty() && gift.html != laidOutHtml) {
		document.clear();
		document.setHtml(gift.html);
		document.setIndentWidth(gift.itemSize.width());
		document.adjustSize();
		// The fixed width wraps the line, and the wrapped height becomes the row's height below.
		document.setTextWidth(gift.itemSize.width());
		laidOutHtml = gift.html;
	}
	return QSize(gift.iconSize.width() + gift.itemSize.width(), int(document.size().height()));
}

void GiftDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
			 const QModelIndex &index) const
{
	if (!HasRecord(index))
		return;
	const GiftData gift = index.data(kRecordRole).value<GiftData>();
	painter->save();
	/* Both the line and the picture sit in the row's own coordinates. */
	painter->translate(option.rect.topLeft());
	if (!gift.html.isEmpty())
		document.drawContents(painter);
	if (!gift.iconPath.isEmpty()) {
		/* Decoded at the size shown, off this thread: a picture not ready yet is
		 * painted once the cache has it. */
		const QImage icon = PictureCache::Instance().Find(gift.iconPath, gift.iconSize);
		if (!icon.isNull()) {
			// With an itemSize width of 300 and an iconSize width of 24, the picture covers x 300
			// to 323 of a row 324 wide.
			const QRect place(QPoint(gift.itemSize.width(), 0), gift.iconSize);
			painter->drawImage(place, icon);
		} else if (option.widget) {
			waitingWidget = const_cast<QWidget *>(option.widget);
		}
	}
	painter->restore();
}

} // namespace UsersInfosWgtChild
