/* UsersInfosWgtChild::GiftWgt: the gift page of the audience panel, one row per gift
 * sent during the show, newest at the bottom, at most 201 rows.  Interface thread. */
#pragma once

#include "gift-data.h"

#include <QWidget>

class QListView;
class QStandardItemModel;

namespace UsersInfosWgtChild
{

class GiftDelegate;

class GiftWgt : public QWidget
{
	Q_OBJECT

      public:
	/* Registers the record type, builds the form ("list_view" in "verticalLayout")
	 * and sets the model and the row painter. */
	explicit GiftWgt(QWidget *parent = nullptr);

	/* Appends a row holding gift under role 257; when more than 200 rows are held the
	 * oldest goes first. */
	void Add(const GiftData &gift);
	/* Removes every row. */
	void Clear();
	/* Makes the last row current, which scrolls the view to it; no row with none. */
	void ScrollToBottom();

      private:
	QListView *listView = nullptr;
	QStandardItemModel *model = nullptr;
	GiftDelegate *delegate = nullptr;
};

} // namespace UsersInfosWgtChild
