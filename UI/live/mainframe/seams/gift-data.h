/* UsersInfosWgtChild::GiftData: one gift of the room as the audience panel and the
 * floating chat show it, copied by value between threads.  Filled by the main window
 * from a gift notice and the gift catalogue; its line and picture come from the room
 * panels' GiftTools::BuildGiftHtml. */
#pragma once

#include <QMetaType>
#include <QSize>
#include <QString>

namespace UsersInfosWgtChild
{
struct GiftData {
	QString taviid; /* the sender's account id */
	QString nick;   /* the sender's nickname */
	QString product_id;
	QString giftName;     /* from the gift catalogue */
	QString giftFilePath; /* local file of the gift's picture */
	QString text;         /* the gift message's text (kept, not shown) */
	int buy_count = 0;
	int unitPrice = 0; /* value of one gift; -1 when the catalogue does not know it */
	QString timeText;  /* "hh:mm" */
	QString html;      /* the row's rich-text line */
	QString iconPath;  /* picture drawn right of the line */
	QSize itemSize = QSize(200, 30);
	QSize iconSize = QSize(30, 30);
};
} // namespace UsersInfosWgtChild

Q_DECLARE_METATYPE(UsersInfosWgtChild::GiftData)
