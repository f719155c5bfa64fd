/* The score bar with the contributor seats and the MVP badge. */
#include "pk-bottom-wgt.h"

#include "pk-battle-rules.h"
#include "pk-seat-widgets.h"
#include "toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

// Shows the two scores as a split bar above the contributor seats and the MVP badge. SetScores
// stores the scores as dynamic properties, works out the target split and animates star_width
// towards it, with SetStarWidth laying out both halves at each step. A resize or show feeds the
// stored scores back through SetScores so that the split fits the current width. SetMvpInfo fills
// the seats and keeps the record that ShowMvpDescription later reads, and Clear empties the seats.
static const char kNumberSheet[] = "font-family: Microsoft YaHei; font-size: 16px; font-weight: "
				   "500; color: rgba(255,255,255,204); border: none; background: "
				   "transparent;";

static QLabel *StarIcon(QWidget *parent, const char *name)
{
	auto *icon = new QLabel(parent);
	icon->setObjectName(name);
	icon->setFixedSize(12, 22);
	icon->setPixmap(QPixmap(":/res/images/res/pk/main/star.png"));
	icon->setStyleSheet("border: none; background: transparent;");
	return icon;
}

static QLabel *StarNumber(QWidget *parent, const char *name)
{
	auto *label = new QLabel("0", parent);
	label->setObjectName(name);
	label->setStyleSheet(kNumberSheet);
	return label;
}

PKMainUIBottomWgt::PKMainUIBottomWgt(QWidget *parent) : QWidget(parent)
{
	PKBattle::InitResources();
	resize(760, 95);
	setFixedHeight(95);
	// Set before the first show or resize, because event reads both back. The type matches
	// toULongLong, so 64-bit scores survive the round trip.
	setProperty("my-score", QVariant::fromValue<qulonglong>(0));
	setProperty("oppo-score", QVariant::fromValue<qulonglong>(0));
	auto *column = new QVBoxLayout(this);
	column->setSpacing(0);
	column->setContentsMargins(0, 0, 0, 0);

	auto *top = new QWidget(this);
	top->setObjectName("top");
	top->setFixedHeight(24);
	// The selectors name the two halves by object name, so the gradients do not spread to the
	// labels and icons inside them; renaming a half loses its colour.
	top->setStyleSheet(
	    "QWidget#my_star_num_wgt { border: none; background-color: qlineargradient(x1:0, "
	    "y1:0, x2:1, y2:0, stop:0 #ff0b38, stop:1 #ff4d79); } "
	    "QWidget#opponent_star_num_wgt { border: none; background-color: "
	    "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #03c1fc, stop:1 #318dff); }");
	opponent_star_num_wgt_ = new QWidget(top);
	opponent_star_num_wgt_->setObjectName("opponent_star_num_wgt");
	opponent_star_num_wgt_->setAttribute(Qt::WA_StyledBackground);
	// Start position before any score: the blue half begins where the 150 wide red half ends, and
	// 150 + 610 fills the 760 of the initial size.
	opponent_star_num_wgt_->setGeometry(150, 0, 610, 24);
	my_star_num_wgt_ = new QWidget(top);
	my_star_num_wgt_->setObjectName("my_star_num_wgt");
	my_star_num_wgt_->setAttribute(Qt::WA_StyledBackground);
	my_star_num_wgt_->setGeometry(0, 0, 150, 24);
	my_star_num_wgt_->raise();

	auto *my_row = new QHBoxLayout(my_star_num_wgt_);
	my_row->setSpacing(4);
	my_row->setContentsMargins(10, 1, 10, 1);
	my_row->addWidget(StarIcon(my_star_num_wgt_, "my_star_icon_lb"));
	my_star_num_lb_ = StarNumber(my_star_num_wgt_, "my_star_num_lb");
	my_row->addWidget(my_star_num_lb_);
	my_row->addStretch();

	auto *oppo_row = new QHBoxLayout(opponent_star_num_wgt_);
	oppo_row->setSpacing(4);
	oppo_row->setContentsMargins(10, 1, 10, 1);
	oppo_row->addStretch();
	opponent_star_num_lb_ = StarNumber(opponent_star_num_wgt_, "opponent_star_num_lb");
	opponent_star_num_lb_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	oppo_row->addWidget(opponent_star_num_lb_);
	oppo_row->addWidget(StarIcon(opponent_star_num_wgt_, "opponent_star_icon_lb"));
	column->addWidget(top);

	auto *bottom = new QWidget(this);
	bottom->setObjectName("bottom_wgt");
	bottom->setFixedHeight(71);
	auto *bottom_row = new QHBoxLayout(bottom);
	bottom_row->setSpacing(0);
	bottom_row->setContentsMargins(0, 0, 0, 0);
	bottom_row->addWidget(MakeSide("bottom_left_wgt", "left_gong_xian_di_", true));

	bottom_mid_wgt_ = new QWidget(bottom);
	bottom_mid_wgt_->setObjectName("bottom_mid_wgt");
	bottom_mid_wgt_->setFixedSize(180, 71);
	bottom_mid_wgt_->setAttribute(Qt::WA_StyledBackground);
	bottom_mid_wgt_->setStyleSheet(
	    "QWidget#bottom_mid_wgt { border: none; background-image: "
	    "url(:/res/images/res/pk/main/msg_bk.png); } QWidget#mvp_wgt { border: none; "
	    "background-image: url(:/res/images/res/pk/main/mvp_bk.png); }");
	mvp_wgt_ = new QWidget(bottom_mid_wgt_);
	mvp_wgt_->setObjectName("mvp_wgt");
	mvp_wgt_->setAttribute(Qt::WA_StyledBackground);
	// Centred in the 180 wide middle part: (180 - 102) / 2 = 39.
	mvp_wgt_->setGeometry(39, 0, 102, 19);
	mvp_text_lb_ = new QLabel(QString::fromUtf8("我方夺得MVP"), mvp_wgt_);
	mvp_text_lb_->setObjectName("mvp_text_lb");
	mvp_text_lb_->setGeometry(9, 1, 69, 16);
	// The title comes from the reply, so it is shown literally and any markup in it is not
	// interpreted.
	mvp_text_lb_->setTextFormat(Qt::PlainText);
	mvp_text_lb_->setStyleSheet("font-family: Microsoft YaHei; font-size: 10px; font-weight: "
				    "500; color: #862608; border: none; background: transparent;");
	auto *info = new QPushButton(mvp_wgt_);
	info->setObjectName("mvp_wgt_info_btn");
	info->setGeometry(79, 2, 15, 15);
	info->setCursor(Qt::PointingHandCursor);
	info->setStyleSheet("QPushButton { border: none; border-image: "
			    "url(:/res/images/res/pk/main/mvp_wgt_info.png); }");
	connect(info, &QPushButton::clicked, this, &PKMainUIBottomWgt::ShowMvpDescription);
	auto *pk_icon = new QPushButton(bottom_mid_wgt_);
	pk_icon->setObjectName("bottom_pk_icon");
	pk_icon->setGeometry(38, 28, 21, 21);
	pk_icon->setStyleSheet("QPushButton { border: none; border-image: "
			       "url(:/res/images/res/pk/main/bottom_pk_icon.png); }");
	pk_value_msg_lb_ = new QLabel(QString::fromUtf8("PK值+15%"), bottom_mid_wgt_);
	pk_value_msg_lb_->setObjectName("pk_value_msg_lb");
	pk_value_msg_lb_->setGeometry(62, 27, 90, 23);
	pk_value_msg_lb_->setTextFormat(Qt::PlainText);
	pk_value_msg_lb_->setStyleSheet("font-family: Microsoft YaHei; font-size: 16px; "
					"font-weight: 600; color: #ffed93; border: none; "
					"background: transparent;");
	bottom_row->addWidget(bottom_mid_wgt_);
	bottom_row->addWidget(MakeSide("bottom_right_wgt", "right_gong_xian_di_", false));
	column->addWidget(bottom);

	animation_ = new QPropertyAnimation(this, "star_width", this);
	// The scale is read once here, so SetTimeScale has to be called before the widget is built to
	// affect the slide.
	animation_->setDuration(PKBattle::Interval(1000));
}

PKMainUIBottomWgt::~PKMainUIBottomWgt()
{
	// The toast is created without a parent, so Qt's child cleanup does not cover it. When no
	// description was ever shown the pointer is null and the delete does nothing.
	delete toast_;
}

// Builds one group of three seats and stores them in left_ or right_. The constructor calls it
// once per side, and Clear and SetMvpInfo rely on all six pointers being set.
QWidget *PKMainUIBottomWgt::MakeSide(const char *name, const char *seat_prefix, bool left)
{
	auto *side = new QWidget(this);
	side->setObjectName(name);
	auto *row = new QHBoxLayout(side);
	row->setSpacing(1);
	const QMargins d = row->contentsMargins();
	// The 5 pixel margin faces the middle part on both sides; the outer margin keeps the style's
	// default.
	if (left)
		row->setContentsMargins(d.left(), 2, 5, 19);
	else
		row->setContentsMargins(5, 2, d.right(), 19);
	// The stretch sits on the outer edge, first in the left row and last in the right one, which
	// pushes both groups of seats towards the centre.
	if (left)
		row->addStretch();
	PKGongXianUserHeadBtn **seats = left ? left_ : right_;
	for (int i = 0; i < 3; i++) {
		seats[i] = new PKGongXianUserHeadBtn(side);
		seats[i]->setObjectName(QString("%1%2").arg(seat_prefix).arg(i));
		seats[i]->SetRank(0);
		row->addWidget(seats[i]);
	}
	if (!left)
		row->addStretch();
	return side;
}

int PKMainUIBottomWgt::StarWidth() const
{
	return my_star_num_wgt_->width();
}

void PKMainUIBottomWgt::SetStarWidth(int v)
{
	// Both halves change together so that they always meet at v: for 570 on a 760 wide widget the
	// blue half moves to 570 and becomes 190 wide.
	my_star_num_wgt_->setFixedWidth(v);
	opponent_star_num_wgt_->move(v, 0);
	opponent_star_num_wgt_->setFixedWidth(width() - v);
}

void PKMainUIBottomWgt::SetScores(uint64_t a, uint64_t b)
{
	setProperty("my-score", QVariant::fromValue<qulonglong>(a));
	setProperty("oppo-score", QVariant::fromValue<qulonglong>(b));
	my_star_num_lb_->setText(QString::number(a));
	opponent_star_num_lb_->setText(QString::number(b));
	// ScoreSplit needs the width of the new numbers, and the labels would otherwise still report
	// the size of the old text until the layout runs.
	my_star_num_lb_->adjustSize();
	opponent_star_num_lb_->adjustSize();
	target_ = PKBattle::ScoreSplit(width(), a, b, my_star_num_lb_->width(),
				       opponent_star_num_lb_->width());
	/* Two animations on one property would fight: the latest target wins from wherever
	 * the split is now. */
	animation_->stop();
	// Starting from the present width avoids a jump when a new score arrives in mid-slide: with
	// the split at 400 on its way to 570, a new target of 300 slides back from 400.
	animation_->setStartValue(StarWidth());
	animation_->setEndValue(target_);
	animation_->start();
}

// Empties the stored ids and returns every seat to rank 0. The scores and the bar are left alone;
// they change only through SetScores.
void PKMainUIBottomWgt::Clear()
{
	for (auto &item : mvp_.leftRank)
		item.taviid.clear();
	for (auto &item : mvp_.rightRank)
		item.taviid.clear();
	for (int i = 0; i < 3; i++) {
		left_[i]->SetRank(0);
		right_[i]->SetRank(0);
	}
	mvp_.hasMvpInfo = false;
}

void PKMainUIBottomWgt::SetMvpInfo(const MvpInfo &info)
{
	// A record without MVP data keeps the seats as they are, so emptying them takes a call to
	// Clear.
	if (!info.hasMvpInfo)
		return;
	mvp_ = info;
	// The orders mirror each other so that rank 1 sits next to the middle on both sides: the left
	// row ends with seat 2, the right row begins with seat 0.
	static const int kLeftRanks[3] = {3, 2, 1};
	static const int kRightRanks[3] = {1, 2, 3};
	for (int i = 0; i < 3; i++) {
		// An empty id marks a vacant seat, which gets rank 0 whatever its position.
		left_[i]->SetRank(info.leftRank[i].taviid.empty() ? 0 : kLeftRanks[i]);
		right_[i]->SetRank(info.rightRank[i].taviid.empty() ? 0 : kRightRanks[i]);
	}
	for (int i = 0; i < 3; i++) {
		left_[i]->SetUser(info.leftRank[i]);
		right_[i]->SetUser(info.rightRank[i]);
	}
	mvp_text_lb_->setText(QString::fromStdString(info.mvpTitle));
	pk_value_msg_lb_->setText(QString::fromUtf8("PK值") +
				  QString::fromStdString(info.percentDesc));
}

void PKMainUIBottomWgt::ShowMvpDescription()
{
	if (mvp_.mvpTitleDesc.empty())
		return;
	// Created on the first click and reused afterwards. The anchor is the top-level window at that
	// moment, so it is not taken in the constructor, when the widget may not yet be placed in its
	// window.
	if (!toast_) {
		toast_ = new ToastDlg(nullptr);
		toast_->SetAnchor(window());
	}
	const QPoint at = mvp_wgt_->mapToGlobal(QPoint(0, 0));
	// The point is the middle of the badge, 51 pixels from its left edge at a width of 102, and 5
	// below its top, in screen coordinates because the toast is a separate window.
	toast_->SetMsg(QString::fromStdString(mvp_.mvpTitleDesc),
		       QPoint(at.x() + mvp_wgt_->width() / 2, at.y() + 5), 3000);
}

bool PKMainUIBottomWgt::event(QEvent *e)
{
	if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
		// The middle part is placed by hand at the exact centre, independent of how wide the two
		// side groups turn out: at a width of 760 it goes to 290.
		bottom_mid_wgt_->move((width() - bottom_mid_wgt_->width()) / 2, 0);
		// The limits and the share depend on the width, so the stored scores are split again. The
		// event still goes on to QWidget afterwards.
		SetScores(property("my-score").toULongLong(), property("oppo-score").toULongLong());
	}
	return QWidget::event(e);
}
