/* The live tool group: its rows, click dispatch, co-hosting looks and PK news. */
#include "live-tool-group.h"

#include "live-tool-item.h"
#include "pk-api.h"
#include "toast.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QListWidget>

namespace
{

// Shows the live tools as rows of an icon-mode list and turns a click on a row into the signal of
// its kind. AddItem puts a CWndLiveToolItem into each row, and the kind stored in that item, not
// the row's position, is what later calls search for. ForEachOfKind does most of these searches
// and hands row and item to a callback: the row is used to hide or show a tool, the item to change
// its caption, active look or dot. PK invitations come from the PKApi singleton, set the PK item's
// dot and raise a toast; a click on the item clears the dot.
const char *const kListStyle =
    "QListWidget{background:transparent;border:none;outline:none;font-size:13px;"
    "color:rgba(212,212,212,0.8);}"
    "QListWidget::item{background:transparent;}"
    "QListWidget::item:hover{background:transparent;}"
    "QListWidget::item:selected{background:transparent;}";

} // namespace

CWndLiveToolGroup::CWndLiveToolGroup(QWidget *parent) : QWidget(parent)
{
	setAttribute(Qt::WA_StyledBackground);
	setStyleSheet("CWndLiveToolGroup{background-color:#26232c;border-bottom-left-radius:6px;"
		      "border-bottom-right-radius:6px;}");

	list_ = new QListWidget(this);
	list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list_->setIconSize(QSize(70, 70));
	list_->setResizeMode(QListView::Fixed);
	list_->setViewMode(QListView::IconMode);
	list_->setMovement(QListView::Static);
	list_->setSpacing(5);
	list_->setFocusPolicy(Qt::NoFocus);
	list_->setStyleSheet(kListStyle);

	AddItem(kToolBeauty, "美颜", ":/beauty/images/beauty/mainwindow_tools_icon.png");
	AddItem(kToolLink, "观众连麦", ":/UI/images/res/tool-item.c1f23448.svg");
	AddItem(kToolChat, "悬浮聊聊", ":/res/images/UI/danmu.png");
	AddItem(kToolPk, "连屏PK", ":/res/images/res/pk/pk.png");
	AddItem(kToolAdministrator, "场控", ":/UI/images/res/mirror.f8708fbc.svg");
	AddItem(kToolAir, "计数器", ":/UI/images/res/float-gift.bae0bc99.svg");
	// The co-hosting tool starts hidden and stays so until ShowLinkItem is called.
	ForEachOfKind(kToolLink,
		      [](QListWidgetItem *row, CWndLiveToolItem *) { row->setHidden(true); });

	auto *layout = new QHBoxLayout(this);
	layout->setContentsMargins(4, 0, 0, 0);
	layout->addWidget(list_);
	// A single click triggers the slot, despite its name. The item widgets cover their rows, but a
	// QLabel without text interaction passes mouse presses on to its parent, so the list still
	// sees them. An item that accepted the press would stop the dispatch.
	connect(list_, &QListWidget::itemClicked, this, &CWndLiveToolGroup::doubleclicked);
}

void CWndLiveToolGroup::AddItem(int kind, const char *caption, const char *icon)
{
	// Constructing the row with the list appends it and gives the list ownership. setItemWidget
	// likewise hands the item widget to the list.
	auto *row = new QListWidgetItem(list_);
	// The row does not take its size from the item widget, so it is given here.
	row->setSizeHint(QSize(70, 70));
	list_->setItemWidget(row, new CWndLiveToolItem(kind, QString::fromUtf8(caption), icon));
	// Connected once because the constructor adds one PK row; a second one would double each
	// toast.
	if (kind == kToolPk)
		ConnectPkNews();
}

// Passing this as the context ends both connections with the group and runs the lambdas in its
// thread when the signal comes from another.
void CWndLiveToolGroup::ConnectPkNews()
{
	PKApi &pk = Singleton<PKApi>::get_instance();
	/* Nicknames and tips come from other users: the toast shows them as plain text. */
	connect(&pk, &PKApi::signal_im_StarPkArenaLink_Apply, this,
		[this](std::string, int, std::string otherNickname, int) {
			ForEachOfKind(kToolPk, [](QListWidgetItem *, CWndLiveToolItem *item) {
				item->ShowDot(true);
			});
			// Both parts are filled in by one arg() call, so a nickname that contains "%2" stays
			// as it is. Chained calls would replace it.
			Singleton<Toast>::get_instance().Show(
			    QString("%1%2").arg(QString::fromStdString(otherNickname),
						QString::fromUtf8("向你发起PK邀请！")),
			    2000);
		});
	connect(&pk, &PKApi::signal_im_Bottom_Tip, this, [](int disappearTime, std::string text) {
		// The tip's time is multiplied by 1000 for the toast: 3 becomes 3000.
		Singleton<Toast>::get_instance().Show(QString::fromStdString(text),
						      disappearTime * 1000);
	});
}

// Null for a null row and for a row whose widget is not a live tool item; callers test for it.
CWndLiveToolItem *CWndLiveToolGroup::ItemOfRow(QListWidgetItem *row) const
{
	return row ? qobject_cast<CWndLiveToolItem *>(list_->itemWidget(row)) : nullptr;
}

// Hidden rows are visited too, which is what lets a hidden tool be shown again. The loop runs by
// index, so visit must not add or remove rows.
void CWndLiveToolGroup::ForEachOfKind(
    int kind, const std::function<void(QListWidgetItem *, CWndLiveToolItem *)> &visit) const
{
	for (int i = 0; i < list_->count(); i++) {
		QListWidgetItem *row = list_->item(i);
		CWndLiveToolItem *item = ItemOfRow(row);
		if (item && item->Kind() == kind)
			visit(row, item);
	}
}

CWndLiveToolItem *CWndLiveToolGroup::Item(int kind) const
{
	CWndLiveToolItem *found = nullptr;
	ForEachOfKind(kind, [&found](QListWidgetItem *, CWndLiveToolItem *item) {
		if (!found)
			found = item;
	});
	return found;
}

void CWndLiveToolGroup::SetPkItemVisible(bool visible)
{
	ForEachOfKind(kToolPk, [visible](QListWidgetItem *row, CWndLiveToolItem *) {
		row->setHidden(!visible);
	});
}

// Stops at the first co-hosting row, while HideLinkItem hides each row of that kind.
void CWndLiveToolGroup::ShowLinkItem(const QString &, const QString &)
{
	for (int i = 0; i < list_->count(); i++) {
		CWndLiveToolItem *item = ItemOfRow(list_->item(i));
		if (item && item->Kind() == kToolLink) {
			list_->item(i)->setHidden(false);
			return;
		}
	}
}

void CWndLiveToolGroup::HideLinkItem(const QString &, const QString &, int)
{
	ForEachOfKind(kToolLink,
		      [](QListWidgetItem *row, CWndLiveToolItem *) { row->setHidden(true); });
}

void CWndLiveToolGroup::SetLinkItemText(const QString &caption)
{
	ForEachOfKind(kToolLink, [&caption](QListWidgetItem *, CWndLiveToolItem *item) {
		item->SetText(caption);
	});
}

// Flips the active state instead of setting it: a second call with the same kind restores the
// first look.
void CWndLiveToolGroup::SetItemSelected(int kind)
{
	ForEachOfKind(kind, [](QListWidgetItem *, CWndLiveToolItem *item) {
		item->SetActive(!item->IsActive());
	});
}

void CWndLiveToolGroup::UpdateLinkState(bool on)
{
	// The off caption repeats the one given to AddItem, so switching off restores the item's
	// starting text. Change both together.
	const QString caption = QString::fromUtf8(on ? "已开启 0" : "观众连麦");
	ForEachOfKind(kToolLink, [on, &caption](QListWidgetItem *, CWndLiveToolItem *item) {
		item->SetActive(on);
		item->SetText(caption);
	});
}

void CWndLiveToolGroup::doubleclicked(QListWidgetItem *row)
{
	CWndLiveToolItem *item = ItemOfRow(row);
	if (!item)
		return;
	switch (item->Kind()) {
	case kToolChat:
		// The signal goes out before the flip, so a directly connected slot still sees the old
		// active state.
		emit onChatClicked();
		item->SetActive(!item->IsActive());
		break;
	case kToolLink:
		// The look is left alone here; UpdateLinkState sets it from the co-hosting state.
		emit onLinkClicked();
		break;
	case kToolSetting:
		emit onSettingClicked();
		break;
	case kToolAdministrator:
		emit onAdministratorClicked();
		break;
	case kToolAir:
		emit onAirClicked();
		break;
	case kToolWhine:
		emit onWhineClicked();
		break;
	case kToolPk:
		// Opening PK counts as having seen the invitation, so the dot goes first. The position
		// sent is the pointer's, in screen coordinates.
		item->ShowDot(false);
		emit signal_pk_clicked(QCursor::pos());
		break;
	case kToolBeauty:
		emit signal_beauty_clicked();
		break;
	default:
		break;
	}
}
