/* The audience panel: its form, its pages and the contribution list's notices. */
#include "users-infos-wgt.h"

#include "audience-delegates.h"
#include "contribute-notice.h"
#include "gift-wgt.h"
#include "tavi-message-box.h"
#include "users-infos-engine.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QVBoxLayout>

/* The panel's pictures and the wealth levels of the chat's resources. */
static void InitAudienceResources()
{
	// The macro declares the resource's init function in the enclosing scope, so it has to be used
	// outside any namespace; inside one, the name would not link.
	Q_INIT_RESOURCE(audience);
	Q_INIT_RESOURCE(chat);
}

namespace
{

constexpr int kRoleRecord = Qt::UserRole + 1;

/* The run's notice state, shared by every panel. */
bool hideStarShown = false;
bool upgradeShown = false;
/* A notice's box runs its own event loop: updates that arrive meanwhile refresh the lists
 * and consider no notice, so a second notice never opens over the first. */
bool noticeOpen = false;

// Empty until SetNoticePresenter fills it, and an empty presenter means the real message box is
// used.
UsersInfosWgt::NoticePresenter &Presenter()
{
	static UsersInfosWgt::NoticePresenter presenter;
	return presenter;
}

void ShowNotice(QWidget *parent, const QString &text)
{
	if (Presenter()) {
		Presenter()(parent, text);
		return;
	}
	TAVIMessageBox box(parent, true);
	box.AddButton(QStringLiteral("我知道了"), true);
	box.ExecHideStar(QStringLiteral("重要提示"), text, 5);
}

// The tabs are placed by hand, not by a layout: 60 px wide at x 10, 70 and 130 they touch without
// overlapping, and 6 + 24 + 6 fills the title's height of 36.
QPushButton *TabButton(QWidget *parent, const char *name, const QString &text, int x)
{
	auto *button = new QPushButton(text, parent);
	button->setObjectName(QLatin1String(name));
	button->setGeometry(x, 6, 60, 24);
	button->setCheckable(true);
	button->setFocusPolicy(Qt::TabFocus);
	button->setCursor(Qt::PointingHandCursor);
	button->setMouseTracking(true);
	return button;
}

// The page is made without a parent; the stacked widget takes ownership when BuildForm adds it.
// Its layout must exist before ListView or ListWidget puts a child in it.
QWidget *ListPage(const char *name, const char *layoutName)
{
	auto *page = new QWidget;
	page->setObjectName(QLatin1String(name));
	page->setMouseTracking(true);
	auto *layout = new QVBoxLayout(page);
	layout->setObjectName(QLatin1String(layoutName));
	layout->setSpacing(0);
	layout->setContentsMargins(10, 10, 10, 0);
	return page;
}

QListView *ListView(QWidget *page, const char *name)
{
	auto *view = new QListView(page);
	view->setObjectName(QLatin1String(name));
	view->setFrameShape(QFrame::NoFrame);
	view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// Keeps a double-click from opening a text editor over the row; the delegate still receives
	// the event and can ask for the viewer's card.
	view->setEditTriggers(QAbstractItemView::NoEditTriggers);
	view->setStyleSheet(QStringLiteral("background: transparent;"));
	view->setMouseTracking(true);
	page->layout()->addWidget(view);
	return view;
}

QListWidget *ListWidget(QWidget *page, const char *name)
{
	auto *list = new QListWidget(page);
	list->setObjectName(QLatin1String(name));
	list->setFrameShape(QFrame::NoFrame);
	list->setFocusPolicy(Qt::NoFocus);
	list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list->setDropIndicatorShown(false);
	list->setSelectionMode(QAbstractItemView::NoSelection);
	list->setResizeMode(QListView::Adjust);
	list->setMouseTracking(true);
	page->layout()->addWidget(list);
	return list;
}

// Null when the view has no model or one of another type, which the callers test before use.
QStandardItemModel *ModelOf(QListView *view)
{
	return qobject_cast<QStandardItemModel *>(view->model());
}

/* A row: no text, the record under role 257 and the nickname as the tool tip, in a rich
 * form that shows it as written. */
template <typename Record> QStandardItem *Row(const Record &record)
{
	// The item belongs to nobody until appendRow hands it to the model, which then deletes it on
	// clear.
	auto *item = new QStandardItem;
	item->setData(QVariant::fromValue(record), kRoleRecord);
	// Tool tips detect rich text by themselves, so a nickname that looks like HTML would be
	// rendered instead of shown.
	item->setToolTip(Qt::convertFromPlainText(record.nickname));
	return item;
}

} // namespace

UsersInfosWgt::UsersInfosWgt(QWidget *parent) : QWidget(parent)
{
	InitAudienceResources();
	BuildForm();
	group = new QButtonGroup(this);
	// The button ids equal the page indexes of the stacked widget and the engine's page numbers,
	// so one integer serves all three without a mapping.
	group->addButton(online_btn, 0);
	group->addButton(contribution_btn, 1);
	group->addButton(gift_btn, 2);
	group->setExclusive(true);
	gift_btn->setChecked(true);
	// buttonClicked comes from clicks, not from setChecked, so code that checks a tab has to
	// switch the page itself, as ShowPage does.
	connect(group, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
		[this](int id) {
			if (id >= 0 && id <= 2)
				content_stackedwgt->setCurrentIndex(id);
		},
		Qt::DirectConnection);
	// Done before currentChanged is connected: the engine is shared, and building another panel
	// would otherwise set its page to 2 and stop the polling for a panel already in view.
	content_stackedwgt->setCurrentWidget(page_gift);
	UsersInfos::Engine &engine = UsersInfos::Engine::get_instance();
	// From here on a page change in any panel sets the one page that the engine polls for all of
	// them.
	connect(content_stackedwgt, &QStackedWidget::currentChanged, &engine,
		&UsersInfos::Engine::SetCurrentPage, Qt::UniqueConnection);
	online_listview->setModel(new QStandardItemModel(this));
	// The view does not take ownership of a delegate, so the panel is its parent and deletes it.
	online_listview->setItemDelegateForColumn(0, new OnlinesV2::Delegate(this));
	contribution_listview->setModel(new QStandardItemModel(this));
	contribution_listview->setItemDelegateForColumn(0, new ContributionV2::Delegate(this));
	// With the panel as receiver, a list emitted on the worker is queued to the interface thread,
	// and the connection ends when the panel is destroyed.
	connect(&engine, &UsersInfos::Engine::signal_update_onlines, this,
		&UsersInfosWgt::UpdateOnlines);
	connect(&engine, &UsersInfos::Engine::signal_update_contribution, this,
		&UsersInfosWgt::UpdateContribution);
	// The item widgets share their page's layout with the views; hidden, they leave the whole area
	// to them.
	online_listwgt->hide();
	contribution_listwgt->hide();
}

void UsersInfosWgt::BuildForm()
{
	if (objectName().isEmpty())
		setObjectName(QStringLiteral("UsersInfosWgt"));
	resize(250, 500);
	setWindowTitle(QStringLiteral("UsersInfosWgt"));
	setMouseTracking(true);
	setStyleSheet(QStringLiteral(
	    "QWidget#title_wgt { border-top-left-radius: 6px; border-top-right-radius: 6px; "
	    "background-color: #26232c; }"
	    "QStackedWidget#content_stackedwgt { border-bottom-left-radius: 6px; "
	    "border-bottom-right-radius: 6px; background-color: #26232c; }"));
	auto *layout = new QVBoxLayout(this);
	layout->setObjectName(QStringLiteral("verticalLayout"));
	layout->setSpacing(0);
	layout->setContentsMargins(0, 0, 0, 0);

	title_wgt = new QWidget(this);
	title_wgt->setObjectName(QStringLiteral("title_wgt"));
	title_wgt->setFixedHeight(36);
	title_wgt->setMouseTracking(true);
	title_wgt->setAttribute(Qt::WA_StyledBackground);
	title_wgt->setStyleSheet(QStringLiteral(
	    "QPushButton { border: none; font-family: \"Microsoft YaHei\"; font-size: 14px; "
	    "color: #5c5a60; }"
	    "QPushButton:checked { font-weight: 400; color: rgba(255,255,255,0.9); }"));
	online_btn = TabButton(title_wgt, "online_btn", QStringLiteral("在线用户"), 10);
	contribution_btn = TabButton(title_wgt, "contribution_btn", QStringLiteral("贡献榜"), 70);
	gift_btn = TabButton(title_wgt, "gift_btn", QStringLiteral("礼物记录"), 130);
	layout->addWidget(title_wgt);

	line = new QFrame(this);
	line->setObjectName(QStringLiteral("line"));
	line->setFrameShape(QFrame::HLine);
	line->setFrameShadow(QFrame::Sunken);
	line->setFixedHeight(1);
	line->setMouseTracking(true);
	line->setStyleSheet(QStringLiteral("background-color: #342d3d;"));
	layout->addWidget(line);

	content_stackedwgt = new QStackedWidget(this);
	content_stackedwgt->setObjectName(QStringLiteral("content_stackedwgt"));
	content_stackedwgt->setMouseTracking(true);
	page_online_users = ListPage("page_online_users", "verticalLayout_2");
	online_listview = ListView(page_online_users, "online_listview");
	online_listwgt = ListWidget(page_online_users, "online_listwgt");
	page_contribution = ListPage("page_contribution", "verticalLayout_3");
	contribution_listview = ListView(page_contribution, "contribution_listview");
	contribution_listwgt = ListWidget(page_contribution, "contribution_listwgt");
	page_gift = new UsersInfosWgtChild::GiftWgt;
	page_gift->setObjectName(QStringLiteral("page_gift"));
	page_gift->setMouseTracking(true);
	// The order of adding sets the indexes: online 0, contribution 1, gifts 2. Changing it would
	// break the match with the button ids.
	for (QWidget *page : {page_online_users, page_contribution,
			      static_cast<QWidget *>(page_gift)}) {
		page->setStyleSheet(QStringLiteral("background: transparent;"));
		content_stackedwgt->addWidget(page);
	}
	layout->addWidget(content_stackedwgt);
}

void UsersInfosWgt::ClearOnlines()
{
	if (QStandardItemModel *model = ModelOf(online_listview))
		model->clear();
}

void UsersInfosWgt::ClearContribution()
{
	if (QStandardItemModel *model = ModelOf(contribution_listview))
		model->clear();
}

void UsersInfosWgt::ClearGifts()
{
	page_gift->Clear();
}

void UsersInfosWgt::AddGift(const UsersInfosWgtChild::GiftData &gift)
{
	page_gift->Add(gift);
}

void UsersInfosWgt::ScrollGiftsToBottom()
{
	page_gift->ScrollToBottom();
}

void UsersInfosWgt::SetTransparency(int value)
{
	// This replaces the whole sheet from BuildForm, rounded corners included, and makes both
	// backgrounds fully transparent whatever the value.
	setStyleSheet(QStringLiteral(
	    "QWidget#title_wgt { background-color: transparent; }"
	    "QStackedWidget#content_stackedwgt { background-color: transparent; }"));
	// Just the line follows the value, inverted into an alpha: 0 gives 255, opaque, and 255 gives
	// 0, invisible.
	line->setStyleSheet(QStringLiteral("background-color: rgba(52,45,61, %1);").arg(255 - value));
}

void UsersInfosWgt::SetNoticePresenter(NoticePresenter presenter)
{
	Presenter() = std::move(presenter);
}

void UsersInfosWgt::ResetNoticeFlags()
{
	// Resets the flags in memory alone; the counter file stays, so a notice already granted today
	// is still refused.
	hideStarShown = false;
	upgradeShown = false;
}

void UsersInfosWgt::ShowPage(int page)
{
	QPushButton *buttons[] = {online_btn, contribution_btn, gift_btn};
	if (page < 0 || page > 2)
		return;
	// Checking the button switches nothing by itself; the next call does, and it reaches the
	// engine through currentChanged just when the index really changes.
	buttons[page]->setChecked(true);
	content_stackedwgt->setCurrentIndex(page);
}

bool UsersInfosWgt::event(QEvent *event)
{
	// Brings a panel being shown to the page the engine holds. A panel left on gifts while the
	// engine is at 0 switches to the online list, which also requests it at once; a panel already
	// on that page triggers no request.
	if (event->type() == QEvent::Show)
		ShowPage(UsersInfos::Engine::get_instance().CurrentPage());
	return QWidget::event(event);
}

void UsersInfosWgt::UpdateOnlines(QList<OnlinesV2::Data> datas)
{
	QStandardItemModel *model = ModelOf(online_listview);
	if (!model)
		return;
	// Each reply replaces all rows, so an empty list leaves the view empty.
	model->clear();
	for (const OnlinesV2::Data &data : datas)
		model->appendRow(Row(data));
}

void UsersInfosWgt::UpdateContribution(QList<ContributionV2::Data> datas)
{
	QStandardItemModel *model = ModelOf(contribution_listview);
	if (!model)
		return;
	model->clear();
	// Each row is copied so that hideScore can be set on it; the notice check below reads
	// score_str from the untouched list.
	for (ContributionV2::Data data : datas) {
		data.hideScore = data.score_str.isEmpty();
		model->appendRow(Row(data));
	}
	// Tested after the rows are refreshed but before the picker, which may raise the stored count
	// for a notice that could not be shown now.
	if (noticeOpen)
		return;
	// The flags are shared, so when several panels get the same list, the first to ask shows the
	// notice. A list whose first row has neither score nor unit can bring up hide-star now and
	// upgrade on a later poll.
	const UsersInfos::ContributeNotice notice =
	    UsersInfos::PickContributeNotice(datas, hideStarShown, upgradeShown);
	if (notice == UsersInfos::ContributeNotice::None)
		return;
	// Must be set before the box opens, because its event loop can deliver further updates to this
	// function, in this panel or another, before ShowNotice returns.
	noticeOpen = true;
	ShowNotice(parentWidget(), QString::fromUtf8(notice == UsersInfos::ContributeNotice::HideStar
							 ? UsersInfos::kHideStarNotice
							 : UsersInfos::kUpgradeNotice));
	noticeOpen = false;
}
