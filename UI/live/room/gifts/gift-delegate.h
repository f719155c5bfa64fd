/* UsersInfosWgtChild::GiftDelegate: paints a row of the gift page, the record's line laid
 * out as rich text with the gift's picture at its right. */
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace UsersInfosWgtChild
{

class GiftDelegate : public QStyledItemDelegate
{
      public:
	explicit GiftDelegate(QObject *parent = nullptr);

	/* Lays the row's line out in the one document (only when it differs from the line
	 * laid out last) and answers iconSize width + itemSize width by the document's
	 * height.  An index without a record answers the option's size. */
	QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
	/* Draws the document (the line sizeHint laid out last, which the view asks for right
	 * before painting the row) at the row's corner and the picture iconPath at
	 * (itemSize width, 0) in iconSize, decoded at that size by the picture cache (a
	 * picture not decoded yet is drawn when the cache has it: the view is updated).  No
	 * selection or hover background. */
	void paint(QPainter *painter, const QStyleOptionViewItem &option,
		   const QModelIndex &index) const override;

      private:
	mutable QTextDocument document;
	mutable QString laidOutHtml;
	/* The view that painted a row whose picture was not decoded yet. */
	mutable QPointer<QWidget> waitingWidget;
};

} // namespace UsersInfosWgtChild
