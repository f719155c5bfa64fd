/* The invitation dialog: its form, the category lists with the row pool, the search and
 * the back step. */
#include "pk-invite-dlg.h"

#include "pk-api.h"
#include "pk-mode-form.h"
#include "pk-invite-row.h"
#include "pk-invite-rules.h"
#include "toast.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

// Builds the invitation dialog and shows one host list at a time in a pool of reusable rows. The
// wait list answer is stored per category in categories_, and ShowList puts the checked category
// on screen. Search results go straight to ShowList without being stored, so ReturnToCategories
// can bring the category list back without a new request. The height of the title area doubles as
// the mode: this value for categories, the smaller one for search results, and the back button
// acts on it.
static constexpr int kCategoryTitleHeight = 74;
// Cuts off the category buttons, which start at y = 46, while the search field, ending at 12 + 24
// = 36, stays visible.
static constexpr int kSearchTitleHeight = 40;

// The selectors match the object names given in BuildTitle and BuildContent; a widget renamed
// there loses its style.
static const char *const kInviteStyle =
    "#title_widget { background-color: #342d3d; border-top-left-radius: 6px; "
    "border-top-right-radius: 6px; }"
    "#content_widget { background-color: #342d3d; border-bottom-left-radius: 6px; "
    "border-bottom-right-radius: 6px; }"
    "#lb_title { font-family: Microsoft YaHei; font-size: 14px; color: white; font-weight: "
    "600; }"
    "#btn_close { border-image: url(:/res/images/res/pk/close.png); }"
    "#back_btn { border: none; background: transparent; }"
    "#widget_search_le { background-color: #26232c; border-radius: 12px; }"
    "#le_search_le { border: none; background: transparent; color: rgba(255,255,255,230); "
    "font-family: Microsoft YaHei; }"
    "#btn_search_le_icon { border-image: "
    "url(:/res/images/res/pk/invite_friend/search_line_edit.png); }"
    "#btn_ct_hy, #btn_ct_zjpk, #btn_ct_tcyh { border-radius: 10px; background-color: "
    "rgba(255,255,255,13); font-family: Microsoft YaHei; font-size: 10px; color: #66616d; }"
    "#btn_ct_hy:checked, #btn_ct_zjpk:checked, #btn_ct_tcyh:checked { color: #ebeaeb; "
    "font-weight: 500; }"
    "#lb_btn_hy_red_point, #lb_btn_zjpk_red_point, #lb_btn_tcyh_red_point { "
    "background-color: #f32a79; border-radius: 2px; }"
    "#widget_list, #page_empty { background-color: #342d3d; }"
    "#list_ret_empty_text_lb { font-family: Microsoft YaHei UI; font-size: 12px; font-weight: "
    "500; color: rgba(255,255,255,200); }"
    "#line { background-color: rgba(255,255,255,13); border: none; }"
    "#btn_accept_invite { font-family: Microsoft YaHei; font-size: 15px; color: "
    "rgba(255,255,255,204); background-color: #342d3d; border: none; }";

// Without text the button is left to show a picture from the sheet or an icon. The rectangle is
// relative to parent, so these buttons sit outside any layout.
static QPushButton *Button(QWidget *parent, const char *name, const QRect &rect,
			   const char *text = nullptr)
{
	auto *button = new QPushButton(parent);
	button->setObjectName(name);
	button->setGeometry(rect);
	button->setCursor(Qt::PointingHandCursor);
	if (text)
		button->setText(QString::fromUtf8(text));
	return button;
}

// The dot sits at the top right of its category button, x being the button's right edge minus 5:
// the first button spans 10 to 50, so its dot is at 45.
static QLabel *Point(QWidget *parent, const char *name, int x)
{
	auto *point = new QLabel(parent);
	point->setObjectName(name);
	point->setGeometry(x, 45, 4, 4);
	point->hide();
	return point;
}

PKInviteFriendDlg::PKInviteFriendDlg(QWidget *parent) : BaseWnd(parent)
{
	// Creates the widgets that the rest of the constructor uses, so it has to come first.
	BuildForm();
	BaseWnd::SetShadow(this, 10, 6);
	// Dragging works on a strip 36 px high, the height of the title bar.
	BaseWnd::SetMoveArea(this, QRect(10, 10, 270, 36));
	le_search_le->setPlaceholderText(QString::fromUtf8("输入Tavi号搜索"));

	group_ = new QButtonGroup(this);
	// The button ids are the list kinds, and a category's data lies in categories_ at id - 1.
	group_->addButton(btn_ct_hy, kPkListFriends);
	group_->addButton(btn_ct_zjpk, kPkListRecent);
	group_->addButton(btn_ct_tcyh, kPkListSameCity);
	group_->setExclusive(true);
	// setChecked emits no buttonClicked, so no list is requested or shown yet; this only gives
	// CheckedCategory its first answer.
	btn_ct_hy->setChecked(true);

	list_layout_ = new QVBoxLayout(widget_list);
	list_layout_->setSpacing(10);
	list_layout_->setContentsMargins(0, 0, 0, 0);
	// Takes the spare height below the rows and so keeps them at the top. It is kept as a member
	// because ShowList has to move it behind the last row each time.
	spacer_ = new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Expanding);
	list_layout_->addItem(spacer_);
	for (int id = 1; id <= 3; id++)
		RedPoint(id)->hide();
	back_btn->setFocusPolicy(Qt::NoFocus);
	ConnectAll();
}

void PKInviteFriendDlg::BuildForm()
{
	// The parent widget taken here must have a QVBoxLayout, since BuildTitle and BuildContent cast
	// its layout to one. They append to it in turn, so the title has to be built first.
	QWidget *main = BuildPkDialogMain(this, QSize(270, 320), kInviteStyle)->parentWidget();
	BuildTitle(main);
	BuildContent(main);
}

void PKInviteFriendDlg::BuildTitle(QWidget *main)
{
	auto *title = new QWidget(main);
	title->setObjectName("title_widget");
	title->setAttribute(Qt::WA_StyledBackground);
	title->setFixedHeight(36);
	auto *caption = new QLabel(QString::fromUtf8("邀请好友"), title);
	caption->setObjectName("lb_title");
	caption->setGeometry(44, 12, 162, 20);
	caption->setAlignment(Qt::AlignCenter);
	btn_close = Button(title, "btn_close", QRect(218, 8, 20, 20));
	btn_close->setFixedSize(20, 20);
	// Without a focus policy a click here leaves the keyboard focus where it was, for instance in
	// the search field.
	btn_close->setFocusPolicy(Qt::NoFocus);
	back_btn = Button(title, "back_btn", QRect(12, 12, 20, 20));
	back_btn->setIcon(QIcon(":/res/images/res/pk/back.png"));
	back_btn->setIconSize(QSize(20, 20));
	static_cast<QVBoxLayout *>(main->layout())->addWidget(title);
}

void PKInviteFriendDlg::BuildContent(QWidget *main)
{
	auto *content = new QWidget(main);
	content->setObjectName("content_widget");
	content->setAttribute(Qt::WA_StyledBackground);
	static_cast<QVBoxLayout *>(main->layout())->addWidget(content, 1);
	auto *column = new QVBoxLayout(content);
	column->setObjectName("verticalLayout_3");
	column->setSpacing(0);
	column->setContentsMargins(0, 0, 0, 0);

	widget_content_title = new QWidget(content);
	widget_content_title->setObjectName("widget_content_title");
	widget_content_title->setFixedHeight(kCategoryTitleHeight);
	auto *search = new QWidget(widget_content_title);
	search->setObjectName("widget_search_le");
	search->setAttribute(Qt::WA_StyledBackground);
	search->setGeometry(12, 12, 226, 24);
	le_search_le = new QLineEdit(search);
	le_search_le->setObjectName("le_search_le");
	le_search_le->setGeometry(24, 0, 202, 24);
	le_search_le->setMaxLength(24);
	btn_search_le_icon = Button(search, "btn_search_le_icon", QRect(2, 2, 20, 20));
	btn_ct_hy = Button(widget_content_title, "btn_ct_hy", QRect(10, 46, 40, 20), "好友");
	btn_ct_zjpk = Button(widget_content_title, "btn_ct_zjpk", QRect(54, 46, 55, 20), "最近PK");
	btn_ct_tcyh = Button(widget_content_title, "btn_ct_tcyh", QRect(113, 46, 60, 20), "同城用户");
	for (QPushButton *b : {btn_ct_hy, btn_ct_zjpk, btn_ct_tcyh})
		b->setCheckable(true);
	lb_btn_hy_red_point = Point(widget_content_title, "lb_btn_hy_red_point", 45);
	lb_btn_zjpk_red_point = Point(widget_content_title, "lb_btn_zjpk_red_point", 104);
	lb_btn_tcyh_red_point = Point(widget_content_title, "lb_btn_tcyh_red_point", 168);
	column->addWidget(widget_content_title);

	show_ret_stacked_wgt = new QStackedWidget(content);
	show_ret_stacked_wgt->setObjectName("show_ret_stacked_wgt");
	// Made without a parent; the stacked widget takes ownership in addWidget below, as it does for
	// page_empty.
	page_list = new QWidget;
	page_list->setObjectName("page_list");
	auto *listColumn = new QVBoxLayout(page_list);
	listColumn->setObjectName("verticalLayout_4");
	listColumn->setSpacing(0);
	listColumn->setContentsMargins(0, 0, 0, 0);
	scroll_area_friends_list = new QScrollArea(page_list);
	scroll_area_friends_list->setObjectName("scroll_area_friends_list");
	scroll_area_friends_list->setFrameShape(QFrame::NoFrame);
	scroll_area_friends_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// The bar is only hidden: it still exists, and ShowList uses it to scroll back to the top.
	scroll_area_friends_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	// Lets widget_list grow with the viewport, which gives the expanding spacer room to work when
	// there are few rows.
	scroll_area_friends_list->setWidgetResizable(true);
	widget_list = new QWidget;
	widget_list->setObjectName("widget_list");
	widget_list->setAttribute(Qt::WA_StyledBackground);
	widget_list->resize(250, 149);
	// Set on the container, so the rows, which are created without a parent, take on the style
	// once the layout adopts them.
	widget_list->setStyleSheet(kPkRowStyle);
	scroll_area_friends_list->setWidget(widget_list);
	listColumn->addWidget(scroll_area_friends_list);
	page_empty = new QWidget;
	page_empty->setObjectName("page_empty");
	page_empty->setAttribute(Qt::WA_StyledBackground);
	auto *grid = new QGridLayout(page_empty);
	grid->setObjectName("gridLayout");
	grid->setSpacing(0);
	grid->setContentsMargins(0, 0, 0, 0);
	// This spacer and its twin in row 3 share the spare height and keep the icon and text in the
	// vertical middle.
	grid->addItem(new QSpacerItem(20, 33, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
	auto *icon = new QLabel(page_empty);
	icon->setObjectName("list_ret_empty_icon_lb");
	icon->setFixedSize(60, 60);
	icon->setPixmap(QPixmap(":/res/images/res/pk/invite_friend/list_empty.png"));
	icon->setScaledContents(true);
	grid->addWidget(icon, 1, 0, Qt::AlignCenter);
	auto *text = new QLabel(QString::fromUtf8("暂无数据"), page_empty);
	text->setObjectName("list_ret_empty_text_lb");
	text->setFixedSize(60, 17);
	text->setAlignment(Qt::AlignCenter);
	grid->addWidget(text, 2, 0, Qt::AlignCenter);
	grid->addItem(new QSpacerItem(20, 33, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
	show_ret_stacked_wgt->addWidget(page_list);
	show_ret_stacked_wgt->addWidget(page_empty);
	show_ret_stacked_wgt->setCurrentIndex(0);
	column->addWidget(show_ret_stacked_wgt, 1);

	auto *line = new QFrame(content);
	line->setObjectName("line");
	line->setFrameShape(QFrame::HLine);
	line->setFixedHeight(1);
	column->addWidget(line);

	btn_accept_invite = new QPushButton(QString::fromUtf8("接受邀请"), content);
	btn_accept_invite->setObjectName("btn_accept_invite");
	btn_accept_invite->setCursor(Qt::PointingHandCursor);
	// Being checkable, the button has already changed state when its clicked handler runs, and the
	// icon follows through its On and Off pictures.
	btn_accept_invite->setCheckable(true);
	btn_accept_invite->setChecked(false);
	btn_accept_invite->setFixedHeight(40);
	QIcon toggle;
	toggle.addFile(":/res/images/res/pk/invite_friend/unaccept_invite.png", QSize(), QIcon::Normal,
		       QIcon::Off);
	toggle.addFile(":/res/images/res/pk/invite_friend/accept_invite.png", QSize(), QIcon::Normal,
		       QIcon::On);
	btn_accept_invite->setIcon(toggle);
	column->addWidget(btn_accept_invite);
}

void PKInviteFriendDlg::ConnectAll()
{
	PKApi *api = &PKApi::get_instance();
	connect(api, &PKApi::onPKWaitListResult, this, &PKInviteFriendDlg::onPKWaitListResult);
	connect(api, &PKApi::onPKSearchListResult, this, &PKInviteFriendDlg::onPKSearchListResult);
	connect(api, &PKApi::onPKCardV2Result, this, &PKInviteFriendDlg::onPKCardV2Result);
	connect(api, &PKApi::onPKRequestResult, this, &PKInviteFriendDlg::onPKRequestResult);
	connect(api, &PKApi::signal_im_StarPkArenaLink_Apply, this,
		&PKInviteFriendDlg::onImStarPkArenaLink_Apply);
	connect(api, &PKApi::signal_im_StarPkArenaLink_CancelApply, this,
		&PKInviteFriendDlg::onImStarPkArenaLink_CancelApply);
	connect(api, &PKApi::signal_im_StarPkArenaLink_Refuse, this,
		&PKInviteFriendDlg::onImStarPkArenaLink_Refuse);
	connect(api, &PKApi::signal_im_Bottom_Tip, this, &PKInviteFriendDlg::OnBottomTip);
	// buttonClicked is overloaded, so QOverload picks the variant that carries the id.
	connect(group_, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
		&PKInviteFriendDlg::onListTypeButtonGroupChanged);
	connect(le_search_le, &QLineEdit::returnPressed, this,
		&PKInviteFriendDlg::on_le_search_le_returnPressed);
	// The icon button and the Return key start the same search.
	connect(btn_search_le_icon, &QPushButton::clicked, this,
		&PKInviteFriendDlg::on_le_search_le_returnPressed);
	connect(btn_accept_invite, &QPushButton::clicked, this,
		&PKInviteFriendDlg::on_btn_accept_invite_clicked);
	// Only passed on: the dialog doesn't close itself here, so whoever receives the signal has to
	// act.
	connect(btn_close, &QPushButton::clicked, this, &PKInviteFriendDlg::signal_close);
	connect(back_btn, &QPushButton::clicked, this, &PKInviteFriendDlg::OnBackClicked);
}

// The group is exclusive and the constructor checks one button, so when neither of the first two
// is checked it is the third.
int PKInviteFriendDlg::CheckedCategory() const
{
	if (btn_ct_hy->isChecked())
		return kPkListFriends;
	if (btn_ct_zjpk->isChecked())
		return kPkListRecent;
	return kPkListSameCity;
}

QLabel *PKInviteFriendDlg::RedPoint(int id) const
{
	switch (id) {
	case kPkListFriends:
		return lb_btn_hy_red_point;
	case kPkListRecent:
		return lb_btn_zjpk_red_point;
	// Any other id ends here too, so callers must pass one of the three category ids.
	default:
		return lb_btn_tcyh_red_point;
	}
}

// Rows are recycled rather than deleted, so the pool grows to the longest list shown so far. After
// a list of 5, a list of 3 takes three pooled rows and leaves two free; a list of 8 then takes all
// five and creates three more.
void PKInviteFriendDlg::ShowList(const std::list<PK_UserItem> &hosts, int kind)
{
	if (hosts.empty()) {
		// The rows of the previous list stay in in_use_ behind the empty page and are released by
		// the next list that has hosts.
		show_ret_stacked_wgt->setCurrentWidget(page_empty);
		return;
	}
	show_ret_stacked_wgt->setCurrentWidget(page_list);
	// removeItem doesn't delete the spacer. It has to leave before the rows are added, or they
	// would end up below it.
	list_layout_->removeItem(spacer_);
	// Gives every shown row back to the pool: out of the layout, reset, hidden and marked free for
	// the search below.
	while (!in_use_.empty()) {
		PKOD_HYListChildCtrlWgt *row = in_use_.back();
		list_layout_->removeWidget(row);
		row->Reset();
		row->hide();
		row->setProperty("in_use", false);
		in_use_.pop_back();
	}
	for (const PK_UserItem &host : hosts) {
		PKOD_HYListChildCtrlWgt *row = nullptr;
		for (PKOD_HYListChildCtrlWgt *candidate : pool_)
			if (!candidate->property("in_use").toBool()) {
				row = candidate;
				break;
			}
		if (!row) {
			row = new PKOD_HYListChildCtrlWgt(nullptr);
			row->hide();
			// Connected once, when the row is created; connecting on each reuse would count one
			// card request several times. onPKCardV2Result takes the count down again.
			connect(row, &PKOD_HYListChildCtrlWgt::signal_card_requested, this,
				[this] { pending_cards_++; });
			pool_.push_back(row);
		}
		row->SetData(host, kind);
		// The layout makes the row a child of widget_list, which then owns it.
		list_layout_->addWidget(row);
		row->setProperty("in_use", true);
		in_use_.push_back(row);
		// The row was hidden explicitly, on creation or on release, so it needs its own show().
		row->show();
	}
	list_layout_->addItem(spacer_);
	// A new list starts at its top, wherever the last one was scrolled to.
	scroll_area_friends_list->verticalScrollBar()->setValue(0);
}

void PKInviteFriendDlg::onListTypeButtonGroupChanged(int id)
{
	if (id < kPkListFriends || id > kPkListSameCity)
		return;
	// Opening a category counts as having seen its invitations, so its dot and its count are
	// cleared.
	RedPoint(id)->hide();
	categories_[id - 1].inviteNum = 0;
	ShowList(categories_[id - 1].list, id);
}

void PKInviteFriendDlg::onPKWaitListResult(PK_Wait_BtnList pkWaitList, int retCode,
					   std::string errorDesc)
{
	widget_list->setCursor(Qt::ArrowCursor);
	// On failure the stored lists stay, and a hidden dialog is not brought up.
	if (retCode != 0) {
		Toast::get_instance().Show(QString::fromStdString(errorDesc), 5000);
		return;
	}
	// The service reports refusal while the button shows acceptance, hence the negation.
	// setChecked emits no clicked signal, so no Setting request goes back.
	btn_accept_invite->setChecked(!pkWaitList.isRejectInvite);
	// Only the categories named in the answer are replaced: one with types "1" and "2" alone
	// leaves the same-city list as it was. Unknown types are skipped.
	for (const PK_Wait_Btn &category : pkWaitList.btnList) {
		int id = 0;
		if (category.type == "1")
			id = kPkListFriends;
		else if (category.type == "2")
			id = kPkListRecent;
		else if (category.type == "3")
			id = kPkListSameCity;
		else
			continue;
		categories_[id - 1].inviteNum = category.inviteNum;
		categories_[id - 1].list = category.list;
		RedPoint(id)->setVisible(category.inviteNum >= 1);
	}
	// The category on screen counts as seen. This has to follow the loop, which would otherwise
	// light its dot again when its inviteNum is 1 or more.
	const int shown = CheckedCategory();
	ShowList(categories_[shown - 1].list, shown);
	RedPoint(shown)->hide();
	categories_[shown - 1].inviteNum = 0;
	if (isHidden())
		show();
}

// Works from the stored lists without asking the service, so invitation states that changed while
// search results were shown appear here.
void PKInviteFriendDlg::ReturnToCategories()
{
	widget_content_title->setFixedHeight(kCategoryTitleHeight);
	le_search_le->clear();
	const int shown = CheckedCategory();
	ShowList(categories_[shown - 1].list, shown);
	RedPoint(shown)->hide();
}

bool PKInviteFriendDlg::event(QEvent *e)
{
	// Done before the base class handles the event, so a search left open at the last hide is gone
	// when the dialog appears.
	if (e->type() == QEvent::Show)
		ReturnToCategories();
	return BaseWnd::event(e);
}

void PKInviteFriendDlg::OnBackClicked()
{
	// With the category list showing, back leaves the dialog through signal_back; after a search
	// it first returns to the categories.
	if (widget_content_title->height() == kCategoryTitleHeight)
		emit signal_back();
	else
		ReturnToCategories();
}

void PKInviteFriendDlg::on_le_search_le_returnPressed()
{
	const QString text = le_search_le->text();
	if (text.isEmpty()) {
		Toast::get_instance().Show(QString::fromUtf8("关键字不能为空"));
		return;
	}
	// These widgets have cursors of their own, so the wait cursor has to be set on each. It stays
	// until onPKSearchListResult.
	setCursor(Qt::WaitCursor);
	btn_search_le_icon->setCursor(Qt::WaitCursor);
	le_search_le->setCursor(Qt::WaitCursor);
	PKApi::get_instance().SearchList(1, text.toUtf8().toStdString());
}

void PKInviteFriendDlg::onPKSearchListResult(PK_SearchList searchList, int retCode,
					     std::string errorDesc)
{
	// Restored before the result is checked, so a failed search doesn't leave the wait cursor
	// behind.
	setCursor(Qt::ArrowCursor);
	btn_search_le_icon->setCursor(Qt::PointingHandCursor);
	le_search_le->setCursor(Qt::IBeamCursor);
	// Set on failure too: the previous list stays on screen, and the back button then leads to the
	// categories.
	widget_content_title->setFixedHeight(kSearchTitleHeight);
	if (retCode != 0)
		Toast::get_instance().Show(QString::fromStdString(errorDesc), 5000);
	else
		ShowList(searchList.lists, kPkListSearch);
}

void PKInviteFriendDlg::on_btn_accept_invite_clicked()
{
	// isChecked() is already the state the host just chose. If the service refuses it,
	// onPKRequestResult toggles the button back.
	PKApi::get_instance().Setting(btn_accept_invite->isChecked() ? 1 : 0);
}
