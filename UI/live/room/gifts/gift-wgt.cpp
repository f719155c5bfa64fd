/* The gift page: its form, rows and scrolling. */
#include "gift-wgt.h"

#include "gift-delegate.h"

#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace UsersInfosWgtChild
{

namespace
{

// Keeps the gift records as rows of a one-column item model shown in a list view. Add stores the
// whole record under this role, GiftDelegate reads it back from the same role number to measure
// and paint the row, and the item's own text stays empty.
constexpr int kRecordRole = Qt::UserRole + 1;
/* Rows kept before a new one: the new row makes 201. */
constexpr int kRowsBeforeTrim = 200;

} // namespace

GiftWgt::GiftWgt(QWidget *parent) : QWidget(parent)
{
	qRegisterMetaType<GiftData>("UsersInfosWgtChild::GiftData");

	if (objectName().isEmpty())
		setObjectName(QStringLiteral("GiftWgt"));
	resize(400, 300);
	setMouseTracking(true);
	setWindowTitle(QStringLiteral("Form"));

	auto *layout = new QVBoxLayout(this);
	layout->setObjectName(QStringLiteral("verticalLayout"));
	layout->setSpacing(0);
	layout->setContentsMargins(10, 10, 10, 0);

	listView = new QListView(this);
	listView->setObjectName(QStringLiteral("list_view"));
	listView->setStyleSheet(QStringLiteral("background:transparent;"));
	listView->setFrameShape(QFrame::NoFrame);
	listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	listView->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
	listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
	listView->setResizeMode(QListView::Adjust);
	listView->setMouseTracking(true);
	layout->addWidget(listView);

	// The view takes ownership of neither the model nor the delegate, so both are children of this
	// page.
	model = new QStandardItemModel(this);
	delegate = new GiftDelegate(this);
	listView->setModel(model);
	listView->setItemDelegateForColumn(0, delegate);
}

void GiftWgt::Add(const GiftData &gift)
{
	// Tested before the append: with 200 rows nothing goes and the new row makes 201; with 201 the
	// oldest goes and the count stays 201.
	if (model->rowCount() > kRowsBeforeTrim)
		model->removeRow(0);
	auto *item = new QStandardItem(QString());
	item->setData(QVariant::fromValue(gift), kRecordRole);
	model->appendRow(item);
}

void GiftWgt::Clear()
{
	model->clear();
}

void GiftWgt::ScrollToBottom()
{
	// With 5 rows this is row 4; with none, row -1 gives an invalid index, which leaves no current
	// row.
	listView->setCurrentIndex(model->index(model->rowCount() - 1, 0));
}

} // namespace UsersInfosWgtChild
