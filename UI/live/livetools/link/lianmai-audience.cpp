/* The audience co-hosting dialog. */
#include "lianmai-audience.h"

#include "live-dialog-style.h"
#include "title-bar.h"

#include <util/base.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <unordered_set>

/* The check box's images live in this static library: their registration is pulled in
 * by name. */
static void InitLinkResources()
{
	// Must stay outside the namespace lianmai: the macro declares the registration function where
	// it is used, and inside a namespace that declaration would name a different function.
	Q_INIT_RESOURCE(link);
}

namespace lianmai
{

namespace
{

const char *const kSwitchStyle =
    "QCheckBox{font-size:13px;color:rgba(212,212,212,0.8);background:transparent;}"
    "QCheckBox::indicator:checked{image:url(:/UI/images/res/check-on.1471a770.svg);}"
    "QCheckBox::indicator:unchecked{image:url(:/UI/images/res/check-off.8b288ba9.svg);}";

const char *const kListStyle =
    "QListWidget{background:transparent;border:none;outline:none;font-size:12px;"
    "color:rgba(212,212,212,0.8);}"
    "QListWidget::item{height:30px;background:transparent;}"
    "QListWidget::item:hover{background-color:rgba(54,54,54,0.7);}"
    "QListWidget::item:selected{background:transparent;outline:none;}"
    "QScrollBar:vertical{width:4px;background:transparent;margin:0px;}"
    "QScrollBar::handle:vertical{background:rgba(80,80,80,1);border-radius:2px;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}";

// A right margin of 0 means left-aligned: the stretch takes the remaining width. With another
// right margin the widget gets the space between both margins. The row has no parent until the
// caller adds it to a layout.
QHBoxLayout *MarginRow(QWidget *widget, int left, int right)
{
	auto *row = new QHBoxLayout;
	row->setContentsMargins(left, 0, right, 0);
	row->addWidget(widget);
	if (!right)
		row->addStretch();
	return row;
}

} // namespace

CDlgLianmaiAudience::CDlgLianmaiAudience(QWidget *parent) : QDialog(parent)
{
	InitLinkResources();
	// Queued connections need their argument types registered by name. The name carries the
	// namespace so that it matches the qualified spelling.
	qRegisterMetaType<zub_user_card_t>("lianmai::zub_user_card_t");
	qRegisterMetaType<std::string>("std::string");
	MakeToolDialog(this);

	CTitleBar *title =
	    CreateDialogTitleBar(this, QString::fromUtf8("观众连麦"),
				 DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0"));
	connect(title, &CTitleBar::OnClose, this, &CDlgLianmaiAudience::on_cancel_clicked);

	switch_ = new QCheckBox(QString::fromUtf8("开启连线"));
	switch_->setFixedSize(85, 18);
	switch_->setCursor(Qt::PointingHandCursor);
	switch_->setStyleSheet(kSwitchStyle);

	auto *hint =
	    new QLabel(QString::fromUtf8("开启后观众可以申请视频连麦，关闭连麦需手动关闭"));
	hint->setFixedSize(400, 20);
	hint->setStyleSheet(DialogTextStyle(13, 400, "212,212,212,0.8", "0,0,0,0"));

	auto *separator = new QFrame;
	separator->setFixedSize(392, 1);
	separator->setStyleSheet("background-color:rgba(54,54,54,1);");

	list_ = new QListWidget;
	list_->setResizeMode(QListView::Adjust);
	list_->setViewMode(QListView::ListMode);
	list_->setMovement(QListView::Snap);
	list_->setSpacing(5);
	list_->setFocusPolicy(Qt::NoFocus);
	list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list_->setStyleSheet(kListStyle);

	auto *layout = new QVBoxLayout;
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(title);
	layout->addSpacing(10);
	layout->addLayout(MarginRow(switch_, 22, 0));
	layout->addSpacing(2);
	layout->addLayout(MarginRow(hint, 28, 0));
	layout->addSpacing(2);
	layout->addLayout(MarginRow(separator, 28, 28));
	layout->addSpacing(10);
	empty_ = new QLabel(QString::fromUtf8("暂无观众申请连麦"));
	empty_->setObjectName("empty_lb");
	empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
	empty_->setStyleSheet(DialogTextStyle(13, 400, "212,212,212,0.6", "0,0,0,0"));
	auto *listColumn = new QVBoxLayout;
	listColumn->setContentsMargins(0, 0, 0, 0);
	// Both widgets have the same stretch, but ShowListOrEmptyText shows only one at a time, and
	// that one gets the whole area.
	listColumn->addWidget(empty_, 1);
	listColumn->addWidget(list_, 1);
	auto *listRow = new QHBoxLayout;
	listRow->setContentsMargins(0, 0, 0, 25);
	listRow->addLayout(listColumn);
	layout->addLayout(listRow, 1);
	/* The panel in the window's own dark purple, as the other dialogs. */
	CreateDialogPanel(this, QPoint(5, 40), QSize(440, 400),
			  "QFrame#dialog_panel{background-color:#342d3d;border-radius:2px;}", layout);
	// The list has no rows yet, so the dialog starts with the empty text.
	ShowListOrEmptyText();
	adjustSize();

	// The order matters: the connection is made while the box is unchecked, so ticking it is a
	// real change and emits throwlinkState(true) from within the constructor. A receiver that
	// connects after construction does not get this first signal.
	switch_->setChecked(false);
	connect(switch_, &QCheckBox::stateChanged, this, &CDlgLianmaiAudience::on_state_changed);
	switch_->setChecked(true);
}

void CDlgLianmaiAudience::on_cancel_clicked()
{
	// Only hides: the rows and the switch keep their state for the next showing.
	hide();
}

void CDlgLianmaiAudience::on_state_changed(int state)
{
	// Qt reports 0 for unchecked and 2 for checked, hence the comparison instead of a cast.
	emit throwlinkState(state > 0);
}

void CDlgLianmaiAudience::SetLinkSwitch(bool on)
{
	// Holds back the check box's signals until the method returns, so setting the switch from code
	// does not emit throwlinkState as a user's click does.
	const QSignalBlocker blocker(switch_);
	switch_->setChecked(on);
}

// The card is taken by value, so it stays valid even if a receiver of the signals updates the list
// and removes the row it came from. A non-zero status asks for refusal, zero for agreement.
void CDlgLianmaiAudience::on_item_clicked(zub_user_card_t user)
{
	blog(LOG_DEBUG, "item throw user card taviid:%s status:%d", user.taviid.c_str(),
	     user.status);
	if (user.status)
		emit throwlinkRefuse(user.taviid, user.agora_taviid);
	else
		emit throwlinkAgree(user.taviid, user.agora_taviid);
}

// Null when the row has no widget or one of another class, so callers check the result.
CLinkerItem *CDlgLianmaiAudience::ItemOfRow(int row) const
{
	return qobject_cast<CLinkerItem *>(list_->itemWidget(list_->item(row)));
}

// Searches row by row and returns null for a user who is not listed. The list keeps the widget; do
// not hold the pointer across UpdateLinkList or ClearList, which may remove it.
CLinkerItem *CDlgLianmaiAudience::Row(const std::string &taviid) const
{
	for (int row = 0; row < list_->count(); row++) {
		CLinkerItem *item = ItemOfRow(row);
		if (item && item->Card().taviid == taviid)
			return item;
	}
	return nullptr;
}

void CDlgLianmaiAudience::RemoveRow(int row)
{
	QListWidgetItem *entry = list_->item(row);
	if (QWidget *widget = list_->itemWidget(entry)) {
		list_->removeItemWidget(entry);
		// Deferred because the removal may run while a signal of this very widget is still being
		// handled; deleting it at once would pull it from under its own call.
		widget->deleteLater();
	}
	// takeItem hands the entry over to the caller, so it must be deleted here. The rows below move
	// up by one.
	delete list_->takeItem(row);
}

// Changes the status of a listed user's row or appends a new row. For a listed user only the
// status is passed on, not the other data in user.
void CDlgLianmaiAudience::ApplyUser(int status, const LinkItem &user, RowIndex &rows)
{
	auto found = rows.find(user.taviid);
	if (found != rows.end()) {
		found->second->onUpdateStatus(status);
		return;
	}
	// Constructing the entry with list_ appends it at once, so new users come after the rows
	// already there.
	auto *entry = new QListWidgetItem(list_);
	auto *item = new CLinkerItem(status, user);
	entry->setSizeHint(item->size());
	list_->setItemWidget(entry, item);
	connect(item, &CLinkerItem::throwCard, this, &CDlgLianmaiAudience::on_item_clicked);
	// Recorded so that a second entry for the same taviid in this update finds this row instead of
	// adding another.
	rows[user.taviid] = item;
}

// Works in three passes: collect the ids in links, drop the rows not among them, then update or
// append through ApplyUser. Rows that stay keep their widget and their order, rather than the
// whole list being rebuilt.
void CDlgLianmaiAudience::UpdateLinkList(const VideoLink &links)
{
	std::unordered_set<std::string> listed;
	// Loops over pointers so that neither list is copied.
	for (const auto *users : {&links.linked, &links.wait})
		for (const LinkItem &user : *users)
			listed.insert(user.taviid);
	RowIndex rows;
	for (int row = 0; row < list_->count();) {
		CLinkerItem *item = ItemOfRow(row);
		// A row without a usable widget has no id to match and is dropped too.
		if (!item || !listed.count(item->Card().taviid)) {
			RemoveRow(row);
			// row is not advanced, because after the removal the next row has the same index.
			continue;
		}
		rows.emplace(item->Card().taviid, item);
		row++;
	}
	for (const LinkItem &user : links.linked)
		ApplyUser(1, user, rows);
	// Applied after the linked users, so a taviid in both lists ends with status 0.
	for (const LinkItem &user : links.wait)
		ApplyUser(0, user, rows);
	ShowListOrEmptyText();
}

void CDlgLianmaiAudience::ClearList()
{
	// Removing row 0 moves the next one into its place, until the list is empty.
	while (list_->count() > 0)
		RemoveRow(0);
	ShowListOrEmptyText();
}

// Decides from the current row count, so it must run after rows are added or removed.
void CDlgLianmaiAudience::ShowListOrEmptyText()
{
	const bool nobody = list_->count() == 0;
	empty_->setVisible(nobody);
	list_->setVisible(!nobody);
}

} // namespace lianmai
