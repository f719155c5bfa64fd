/* The round count-down, the crit-time toast and the round-result strips. */
#include "pk-top-widgets.h"

#include "pk-battle-rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Draws the strip at the top of a running battle and runs its two count-downs. Each count-down
// keeps its remaining time in a dynamic property: SetCountDown stores it and starts the timer, and
// each tick reads it back, lowers it and redraws, or signals when nothing is left. The round
// count-down leaves its wording and width to PKBattle::CountDownLabel, while the crit toast
// formats its own text. The score strips layer two style sheets, one on the strip for the
// not-played picture and one on an icon for its result.
static const char kGreySheet[] =
    "QWidget#main_wgt { border: none; border-radius: 13px; background-color: rgb(100,100,100); }";
static const char kRedSheet[] =
    "QWidget#main_wgt { border: none; border-radius: 13px; background-color: rgb(250,25,68); }";

// Both count-downs take their label from here; the caller sets its geometry and first text.
static QLabel *CountLabel(QWidget *parent)
{
	auto *label = new QLabel(parent);
	label->setObjectName("count_down_num_lb");
	label->setAlignment(Qt::AlignCenter);
	label->setStyleSheet(
	    "QLabel { font-family: Microsoft YaHei; font-size: 16px; color: white; "
	    "font-weight: 500; border: none; background: transparent; }");
	label->setTextFormat(Qt::PlainText);
	return label;
}

PKTopCountDownWgt::PKTopCountDownWgt(QWidget *parent) : QWidget(parent)
{
	PKBattle::InitResources();
	// Refresh and the tick read these three properties back, so they must exist before either
	// runs.
	setProperty("status", 1);
	setProperty("count_down", -1);
	setProperty("isLimitTime", false);
	setAttribute(Qt::WA_TranslucentBackground);
	// Both sheets use a radius of 13 px, half of this height, which makes the ends fully round.
	resize(165, 26);
	setStyleSheet(kGreySheet);

	auto *outer = new QVBoxLayout(this);
	outer->setSpacing(0);
	outer->setContentsMargins(0, 0, 0, 0);
	auto *main_wgt = new QWidget(this);
	main_wgt->setObjectName("main_wgt");
	main_wgt->setAttribute(Qt::WA_StyledBackground);
	outer->addWidget(main_wgt);

	auto *row = new QHBoxLayout(main_wgt);
	row->setSpacing(3);
	row->setContentsMargins(16, 3, 16, 3);
	auto *icon = new QLabel(main_wgt);
	icon->setObjectName("pk_icon_lb");
	icon->setFixedSize(20, 20);
	icon->setStyleSheet("border: none; background-image: "
			    "url(:/res/images/res/pk/main/top_count_down_pk.png);");
	count_down_num_lb_ = CountLabel(main_wgt);
	count_down_num_lb_->setMinimumSize(40, 20);
	count_down_num_lb_->setFixedHeight(20);
	// Stays on screen until Refresh gets a first text from CountDownLabel.
	count_down_num_lb_->setText(QString::fromUtf8("惩罚 2:00"));
	auto *close = new QPushButton(main_wgt);
	close->setObjectName("btn_close");
	close->setFixedSize(20, 20);
	close->setCursor(Qt::PointingHandCursor);
	close->setStyleSheet("QPushButton { border: none; background: transparent; }");
	close->setIcon(QIcon(":/res/images/res/pk/main/top_count_down_close.png"));
	close->setIconSize(QSize(10, 10));
	row->addWidget(icon);
	row->addWidget(count_down_num_lb_);
	row->addWidget(close);

	connect(close, &QPushButton::clicked, this, &PKTopCountDownWgt::signak_btn_close_clicked);
	connect(&timer_, &QTimer::timeout, this, &PKTopCountDownWgt::on_count_down_timeout);
}

// The grey background lasts only until the next tick decides again: in status 1 with 8 seconds
// left the strip turns grey, then red when 7 is shown.
void PKTopCountDownWgt::SetStatus(int status, bool isLimitTime)
{
	setProperty("status", status);
	setProperty("isLimitTime", isLimitTime);
	Refresh();
	SetBackground(false);
}

// The timeout comes on tick n. With n = 3 the property starts at 2, two ticks bring it to 0, and
// the third finds 0 and signals. The background is left alone here, so a red strip stays red until
// the next tick or SetStatus.
int PKTopCountDownWgt::SetCountDown(int n)
{
	if (n < 1)
		return -1;
	timer_.stop();
	setProperty("count_down", n - 1);
	timer_.start(PKBattle::Interval(1000));
	Refresh();
	return 0;
}

void PKTopCountDownWgt::on_count_down_timeout()
{
	const int c = property("count_down").toInt();
	if (c < 1) {
		// Stopped before the signal, so a slot that starts a new count from signal_timeout keeps
		// its timer running.
		timer_.stop();
		emit signal_timeout();
		return;
	}
	setProperty("count_down", c - 1);
	Refresh();
	// Red marks the last seconds of a running round only: going from 12 to 11 stays grey, going
	// from 11 to 10 turns red.
	SetBackground(property("status").toInt() == 1 && c - 1 <= 10);
}

void PKTopCountDownWgt::Refresh()
{
	QString text;
	int width = 0;
	// When CountDownLabel has no label for the state, the old text and width stay.
	if (!PKBattle::CountDownLabel(property("status").toInt(), property("isLimitTime").toBool(),
				      property("count_down").toInt(), text, width))
		return;
	count_down_num_lb_->setText(text);
	setFixedWidth(width);
}

void PKTopCountDownWgt::SetBackground(bool red)
{
	setStyleSheet(red ? kRedSheet : kGreySheet);
}

PKBaoJiTimeCountDownToastWgt::PKBaoJiTimeCountDownToastWgt(QWidget *parent) : QWidget(parent)
{
	PKBattle::InitResources();
	setProperty("count_down_mseconds", 0);
	setAttribute(Qt::WA_TranslucentBackground);
	resize(130, 36);
	setStyleSheet("QWidget#main_wgt { border: none; border-radius: 18px; "
		      "background-color: rgb(250,25,68); }");
	auto *outer = new QHBoxLayout(this);
	outer->setSpacing(0);
	outer->setContentsMargins(0, 0, 0, 0);
	auto *main_wgt = new QWidget(this);
	main_wgt->setObjectName("main_wgt");
	main_wgt->setAttribute(Qt::WA_StyledBackground);
	main_wgt->setFixedSize(130, 36);
	outer->addWidget(main_wgt);
	count_down_num_lb_ = CountLabel(main_wgt);
	count_down_num_lb_->setGeometry(15, 8, 100, 20);
	count_down_num_lb_->setText(QString::fromUtf8("暴击时刻(30)"));
	connect(&timer_, &QTimer::timeout, this,
		&PKBaoJiTimeCountDownToastWgt::on_count_down_timeout);
}

static QString CritText(int seconds)
{
	return QString::fromUtf8("暴击时刻(%1)").arg(seconds);
}

// The property holds the milliseconds left after the current second. With n = 30 the label shows
// 30 and the property 29000; the first tick stores 28000 and shows 28 + 1 = 29. At 0 the label
// reads 1, and the next tick ends the count.
int PKBaoJiTimeCountDownToastWgt::SetCountDown(int n)
{
	if (n < 1)
		return -1;
	timer_.stop();
	count_down_num_lb_->setText(CritText(n));
	setProperty("count_down_mseconds", (n - 1) * 1000);
	timer_.start(PKBattle::Interval(1000));
	return 0;
}

// The toast keeps its last text and stays visible; hiding it is left to the caller.
void PKBaoJiTimeCountDownToastWgt::Stop()
{
	timer_.stop();
}

void PKBaoJiTimeCountDownToastWgt::on_count_down_timeout()
{
	const int left = property("count_down_mseconds").toInt();
	if (left <= 0) {
		setProperty("count_down_mseconds", 0);
		timer_.stop();
		// Directly connected slots run while the toast is still visible; it hides after they
		// return.
		emit signal_timeout();
		hide();
		return;
	}
	setProperty("count_down_mseconds", left - 1000);
	count_down_num_lb_->setText(CritText((left - 1000) / 1000 + 1));
}

// The declarations carry no selector, so they fit both an icon's own sheet and the body of a
// QLabel rule in ResetIcons. An unlisted result gives an empty string.
static QString IconSheet(int result)
{
	const char *picture = nullptr;
	switch (result) {
	case -1:
		picture = "top_score_unknown.png";
		break;
	case 1:
		picture = "top_score_success.png";
		break;
	case 2:
	case 3:
		picture = "top_score_lose.png";
		break;
	default:
		return QString();
	}
	return QString("border: none; background-image: url(:/res/images/res/pk/main/%1)")
	    .arg(picture);
}

PKTopScoreWgt::PKTopScoreWgt(QWidget *parent, const char *background, const char *const names[3])
    : QWidget(parent)
{
	PKBattle::InitResources();
	setFixedSize(94, 30);
	auto *outer = new QVBoxLayout(this);
	outer->setSpacing(0);
	outer->setContentsMargins(0, 0, 0, 0);
	main_wgt_ = new QWidget(this);
	main_wgt_->setObjectName("main_wgt");
	main_wgt_->setAttribute(Qt::WA_StyledBackground);
	outer->addWidget(main_wgt_);
	setStyleSheet(
	    QString("QWidget#main_wgt { border: none; border-image: url(%1); }").arg(background));
	for (int i = 0; i < 3; i++) {
		// The names are both object names and selectors in ResetIcons, so they must differ within
		// a strip and be set before ResetIcons runs.
		names_[i] = names[i];
		icons_[i] = new QLabel(main_wgt_);
		icons_[i]->setObjectName(names_[i]);
		// The icons start at x = 10, 35 and 60, each 16 px wide, so the last ends at 76 of the
		// strip's 94 px.
		icons_[i]->setGeometry(10 + 25 * i, 7, 16, 16);
	}
	ResetIcons();
}

// To bring back the not-played picture on an icon that already shows a result, its own sheet has
// to go as well, for instance through SetScoreIcon with -1 or an unlisted result.
void PKTopScoreWgt::ResetIcons()
{
	const QString unknown = IconSheet(-1);
	main_wgt_->setStyleSheet(QString("QLabel#%1 { %4 } QLabel#%2 { %4 } QLabel#%3 { %4 }")
				     .arg(names_[0], names_[1], names_[2], unknown));
}

void PKTopScoreWgt::SetScoreIcon(int index, int result)
{
	if (index < 1 || index > 3)
		return;
	// With an unlisted result such as 0 the empty sheet lets the strip's not-played rule show
	// through again.
	icons_[index - 1]->setStyleSheet(IconSheet(result));
}

static const char *const kLeftNames[3] = {"pk_left_1_score_icon_lb", "pk_left_2_score_icon_lb",
					  "pk_left_3_score_icon_lb"};
static const char *const kRightNames[3] = {"pk_1_score_icon_lb", "pk_2_score_icon_lb",
					   "pk_3_score_icon_lb"};

PKTopLeftScoreWgt::PKTopLeftScoreWgt(QWidget *parent)
    : PKTopScoreWgt(parent, ":/res/images/res/pk/main/top_left_score_bk.png", kLeftNames)
{
	setAttribute(Qt::WA_TranslucentBackground);
}

PKTopRightScoreWgt::PKTopRightScoreWgt(QWidget *parent)
    : PKTopScoreWgt(parent, ":/res/images/res/pk/main/top_right_score_bk.png", kRightNames)
{
}
