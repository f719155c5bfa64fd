/* UsersInfosWgtChild::GiftTools: turns a gift record into the rich-text line of its row
 * on the audience panel's gift page: time, sender, count, gift name and total value. */
#pragma once

#include "gift-data.h"
#include "singleton.h"

#include <QObject>

namespace UsersInfosWgtChild
{

class GiftTools : public QObject, public Singleton<GiftTools>
{
	friend class Singleton<GiftTools>;

      public:
	/* The line of gift at fontSize points: one div of nine spans (time, sender in red,
	 * " 赠送", count, "个", gift name, "共", total, "星光"); every text field is
	 * HTML-escaped.  For a product the catalogue does not know (unitPrice below 0) the
	 * last three spans are left out.  Any thread. */
	QString FormatGiftHtml(const GiftData &gift, int fontSize) const;

	/* Sets gift.html to FormatGiftHtml(gift, fontSize) and gift.iconPath to
	 * gift.giftFilePath.  Any thread, on a record no other thread touches. */
	void BuildGiftHtml(GiftData &gift, int fontSize) const;

      private:
	GiftTools() = default;
};

} // namespace UsersInfosWgtChild
