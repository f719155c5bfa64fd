/* UsersInfosWgtChild::GiftData: one gift of the room as the audience panel and the
 * floating chat show it, copied by value between threads.  Filled by the main window
 * from a gift notice; the rich text and display name come from the room panels'
 * GiftTools::BuildGiftHtml. */
#pragma once

#include <QMetaType>
#include <QSize>
#include <QString>

namespace UsersInfosWgtChild
{
struct GiftData {
	QString senderId;
	QString nickname;
	QString productId;
	QString giftName;
	QString giftImagePath;
	QString text;
	int buyCount = 0;
	int unitPrice = 0;
	QString timeText;
	QString richText;
	QString displayName;
	QSize itemSize = QSize(200, 30);
	QSize iconSize = QSize(30, 30);
};
} // namespace UsersInfosWgtChild

Q_DECLARE_METATYPE(UsersInfosWgtChild::GiftData)
