/* The gift chooser. */
#include "products-selector.h"

#include "gift-list.h"
#include "title-bar.h"
#include "vote-counting.h"
#include "vote-window.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace taviplug
{

// Builds the dialog in which the host picks each team's gift, previews the resulting ticket price
// and writes the choice back on OK. InitUi makes the six columns, fills them from the vote
// window's gifts and teams, and connects the lists last. A list change runs through
// ProductChanged, which touches the picture and the private price copy; the teams stay as they
// were until on_ok_clicked. The list items carry text alone, so FindGift turns a text back into a
// gift id, and each place must build that text with GiftListText.
static QString TextStyle(int size, int weight, const char *color)
{
	return QString::fromUtf8("font-size:%1px;font-family:微软雅黑;font-weight:%2;color:rgba(%3);")
	    .arg(size)
	    .arg(weight)
	    .arg(color);
}

// The worked case in this text has to agree with GiftTickets: at unit price 9 a gift of price 19
// gives (4 + 19) / 9 = 2 tickets.
static const char kNote[] =
    "【特别说明】：<br>\t\t\t\t\t\t\t\t- "
    "主播投票及观众送背包礼物不计入投票，如观众送出背包礼物后因未计票有疑惑，请主播告知观众此条规"
    "则。<br>\t\t\t\t\t\t\t\t<br>\t\t\t\t\t\t\t\t【礼物价格不同时票价折算规则】：<br>"
    "\t\t\t\t\t\t\t\t- 当前票价按最低价格礼物的为准；<br>\t\t\t\t\t\t\t\t- "
    "高于最低价格的礼物票价折算规则：能整除的直接按整除倍数计票，不能整除的，四舍五入计票。<br>"
    "\t\t\t\t\t\t\t\t- "
    "举例：如主播选了9Tavi币的棒棒糖和19Tavi币的么么哒，则当前票价为9Tavi币（以最低价格的为准），"
    "用户刷9Tavi币的棒棒糖计一票，刷19Tavi币的么么哒计两票。";

productsSelector::productsSelector(taviPlugInVote *vote) : QDialog(vote), vote_(vote)
{
	InitUi();
}

// Builds the column of team n, counted from 1, and files its picture label and list at index n -
// 1. FillProducts and ShowPicture use these entries without a null check, so they may run only
// after the columns exist.
QWidget *productsSelector::CreateColumn(int n)
{
	QWidget *column = new QWidget(this);
	column->setFixedWidth(163);
	QLabel *name = new QLabel(QString::fromUtf8("%1队").arg(n), column);
	name->setFixedSize(71, 20);
	name->setAlignment(Qt::AlignCenter);
	name->setStyleSheet(TextStyle(13, 500, "51,51,51,1"));

	QLabel *picture = new QLabel(column);
	picture->setFixedSize(150, 100);
	picture->setStyleSheet("background-color:white;border-radius:20px;");

	QComboBox *list = new QComboBox(column);
	list->setFixedSize(150, 32);
	// An explicit QListView lets the item rules of the style sheet below, such as min-height, take
	// effect in the popup.
	list->setView(new QListView(list));
	list->setStyleSheet(
	    "QComboBox{background-color:white;border-radius:16px;padding-left:10px;}"
	    "QComboBox::drop-down{border:none;width:24px;}"
	    "QComboBox::down-arrow{image:url(:/res/resource/triangle.png);}"
	    "QComboBox QAbstractItemView::item{min-height:60px;}"
	    "QComboBox QAbstractItemView::item:selected{color:rgba(255,19,133,1);}");

	QVBoxLayout *layout = new QVBoxLayout(column);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addWidget(name, 0, Qt::AlignHCenter);
	layout->addSpacing(4);
	layout->addWidget(picture, 0, Qt::AlignHCenter);
	layout->addSpacing(5);
	layout->addWidget(list, 0, Qt::AlignHCenter);

	pictures_[n - 1] = picture;
	lists_[n - 1] = list;
	return column;
}

void productsSelector::InitUi()
{
	setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);

	title_bar_ = new CTitleBar("", this);
	title_bar_->SetTitle(QString::fromUtf8("选择各队计票礼物"),
			     TextStyle(14, 600, "51,51,51,1").toUtf8().constData());
	title_bar_->setFixedHeight(39);
	title_bar_->SetMinHidden(true);
	title_bar_->SetMaxHidden(true);
	title_bar_->SetCloseIcon(":/res/resource/closebtn.png");
	connect(title_bar_, &CTitleBar::OnClose, this, &productsSelector::on_cancel_clicked);

	const int m = vote_->Settings().GetInt("voteMode");
	QHBoxLayout *columns = new QHBoxLayout;
	columns->setContentsMargins(0, 0, 0, 0);
	columns->setSpacing(0);
	for (int n = 1; n <= 6; n++) {
		QWidget *column = CreateColumn(n);
		// Teams 1 and 2 are shown in every mode, and a mode outside 2 to 6 shows just these two;
		// mode 4 shows teams 1 to 4. Hidden columns are still created, since the later loops run
		// over all six lists.
		const bool shown = n <= 2 || (n <= m && m <= 6);
		if (shown)
			columns->addWidget(column);
		else
			column->hide();
	}

	ticket_price_ = new QLabel(this);
	ticket_price_->setFixedSize(130, 18);
	ticket_price_->setStyleSheet(TextStyle(13, 500, "51,51,51,1"));

	QLabel *note = new QLabel(QString::fromUtf8(kNote), this);
	note->setFixedHeight(156);
	note->setWordWrap(true);
	note->setAlignment(Qt::AlignLeft);
	note->setStyleSheet(TextStyle(12, 400, "155,155,155,1"));

	ok_ = new QPushButton(QString::fromUtf8("确定"), this);
	ok_->setFixedSize(120, 40);
	ok_->setStyleSheet("QPushButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,"
			   "stop:0 #FF45A6,stop:1 #FF1385);color:white;border-radius:20px;}");

	frame_ = new QFrame(this);
	frame_->setObjectName("chooserFrame");
	frame_->setStyleSheet(
	    "#chooserFrame{background-color:rgba(239,239,239,1);border-radius:6px;}");
	QVBoxLayout *inner = new QVBoxLayout(frame_);
	inner->setContentsMargins(26, 0, 26, 20);
	inner->setSpacing(0);
	inner->addWidget(title_bar_);
	inner->addLayout(columns);
	inner->addWidget(ticket_price_);
	inner->addWidget(note);
	inner->addSpacing(10);
	inner->addWidget(ok_, 0, Qt::AlignHCenter);
	// Indexed by mode less 2: mode 2 gives 383 pixels and mode 4 gives 722. For another mode the
	// frame keeps the size its layout asks for, as the index would leave the table.
	static const int widths[] = {383, 551, 722, 893, 1064};
	if (m >= 2 && m <= 6)
		frame_->setFixedSize(widths[m - 2], 493);
	QGraphicsDropShadowEffect *shadow = new QGraphicsDropShadowEffect(this);
	shadow->setOffset(0, 10);
	shadow->setColor(QColor(0, 0, 0, 48));
	shadow->setBlurRadius(40);
	frame_->setGraphicsEffect(shadow);
	QVBoxLayout *outer = new QVBoxLayout(this);
	outer->setContentsMargins(40, 40, 40, 40);
	outer->addWidget(frame_);

	// The lists are filled and preselected before their signals are connected further down.
	// Otherwise addItem and setCurrentText would already run ProductChanged while the prices are
	// not yet set.
	FillProducts();
	int32_t prices[6];
	for (int n = 1; n <= 6; n++)
		prices[n - 1] = vote_->Teams()[n].product.price;
	UpdateTicketPrice(prices);

	connect(ok_, &QPushButton::clicked, this, &productsSelector::on_ok_clicked);
	// Entry n is the slot of team n + 1, which ties each list to its own column. The slots take no
	// argument, so Qt drops the index that the signal carries.
	void (productsSelector::*changed[6])() = {
	    &productsSelector::on_producket1_changed, &productsSelector::on_producket2_changed,
	    &productsSelector::on_producket3_changed, &productsSelector::on_producket4_changed,
	    &productsSelector::on_producket5_changed, &productsSelector::on_producket6_changed};
	for (int n = 0; n < 6; n++)
		connect(lists_[n], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
			changed[n]);
}

void productsSelector::FillProducts()
{
	const auto &products = vote_->Products();
	// Holds pointers into the vote window's map instead of copies; they are used within this call,
	// while the map stays unchanged.
	std::vector<std::pair<const std::string *, const VoteProduct *>> sorted;
	for (const auto &[id, product] : products)
		sorted.push_back({&id, &product});
	// Cheapest first; the stable sort leaves gifts of equal price in the order in which the map
	// yields them.
	std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
		return a.second->price < b.second->price;
	});
	for (QComboBox *list : lists_)
		for (const auto &gift : sorted)
			list->addItem(GiftListText(gift.second->name, gift.second->price));
	// A team whose gift is not in the room's list, such as a default gift, passes an empty folder
	// and leaves its list's selection alone. For a known gift the item is found by its text, built
	// exactly as in the loop above.
	for (int n = 1; n <= 6; n++) {
		const VoteTeam &team = vote_->Teams()[n];
		auto known = products.find(team.product_id);
		const std::string folder =
		    known == products.end() ? std::string() : known->second.picture_folder;
		ShowPicture(n, folder, team.product_id);
		if (known != products.end())
			lists_[n - 1]->setCurrentText(
			    GiftListText(known->second.name, known->second.price));
	}
}

void productsSelector::ShowPicture(int n, const std::string &folder, const std::string &id)
{
	const QString path = QString::fromStdString(PictureFilePath(folder, id));
	// setStyleSheet replaces the whole sheet, so the background and radius from CreateColumn are
	// repeated here; without them the label would lose its rounded white look.
	pictures_[n - 1]->setStyleSheet(
	    QString("background-color:white;border-radius:20px;border-image:url(%1);").arg(path));
}

void productsSelector::UpdateTicketPrice(const int32_t prices[6])
{
	// The argument must not be prices_ itself, because std::copy does not allow a target that
	// starts inside its source. ProductChanged therefore passes a local copy.
	std::copy(prices, prices + 6, prices_);
	// With mode 2 and prices 9 and 19 the label shows 9; prices of teams beyond the mode are
	// stored but do not count.
	const int32_t c = TicketUnitPrice(prices_, vote_->Settings().GetInt("voteMode"));
	ticket_price_->setText(QString::fromUtf8("当前票价 %1 Tavi币").arg(c));
}

// Rebuilds the list text of each gift and compares it whole. The result points at the key inside
// the vote window's map, so it must not be kept beyond the life of that entry.
const std::string *productsSelector::FindGift(const QString &text) const
{
	for (const auto &[id, product] : vote_->Products())
		if (GiftListText(product.name, product.price) == text)
			return &id;
	return nullptr;
}

// Previews a new choice for team n without writing to the team, which is why cancelling needs no
// undo. A text that matches no gift leaves the picture and price as they are.
void productsSelector::ProductChanged(int n)
{
	const std::string *id = FindGift(lists_[n - 1]->currentText());
	if (!id)
		return;
	const VoteProduct &product = vote_->Products().at(*id);
	ShowPicture(n, product.picture_folder, *id);
	int32_t prices[6];
	std::copy(prices_, prices_ + 6, prices);
	// Only this team's price is replaced, then the unit is worked out afresh. In mode 3 with
	// prices 9, 19 and 1, changing team 3 to a gift of 5 raises the ticket price from 1 to 5.
	prices[n - 1] = product.price;
	UpdateTicketPrice(prices);
}

void productsSelector::on_producket1_changed()
{
	ProductChanged(1);
}
void productsSelector::on_producket2_changed()
{
	ProductChanged(2);
}
void productsSelector::on_producket3_changed()
{
	ProductChanged(3);
}
void productsSelector::on_producket4_changed()
{
	ProductChanged(4);
}
void productsSelector::on_producket5_changed()
{
	ProductChanged(5);
}
void productsSelector::on_producket6_changed()
{
	ProductChanged(6);
}

void productsSelector::on_ok_clicked()
{
	// Goes through all six teams, so a team whose column is hidden also takes the gift its list
	// holds. A list with no matching gift, for example an empty one, leaves its team unchanged.
	for (int n = 1; n <= 6; n++) {
		const QString text = lists_[n - 1]->currentText();
		qDebug() << text;
		const std::string *id = FindGift(text);
		if (!id)
			continue;
		VoteTeam &team = vote_->Teams()[n];
		team.product_id = *id;
		// The record is copied into the team, so counting and the card pictures use the team's own
		// price and folder without another lookup in the gift map.
		team.product = vote_->Products().at(*id);
	}
	// Ends exec with Accepted, the result on which the vote window redraws its gift buttons; the
	// teams must be written before this.
	accept();
}

void productsSelector::on_cancel_clicked()
{
	reject();
}

} // namespace taviplug
