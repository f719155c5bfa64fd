/* The in-battle display: its children, placements and the rounds it follows. */
#include "pk-main-wgt.h"

#include "chat-room-manager.h"
#include "common-tools.h"
#include "compositor-watch.h"
#include "mainframe.h"
#include "pk-battle-rules.h"
#include "pk-bottom-wgt.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"

#include <util/base.h>

#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

// Builds the overlay's parts and drives them from round records. A link success sets phase 1 and
// the opponent; records from messages and from polls then meet in HandleRoundRecord, which picks
// the handler that sets phase 2, 3 or 4 and updates the widgets, and then stores the record for
// the next comparison. Separately, an event filter on the children and the dialog's own Resize and
// Show events book a delayed UpdateShape, which recuts the window to what is drawn.
static QLabel *Stamp(QWidget *parent)
{
	auto *stamp = new QLabel(parent);
	stamp->setStyleSheet("QLabel { border: none; }");
	stamp->setFixedSize(120, 120);
	stamp->setScaledContents(true);
	stamp->hide();
	return stamp;
}

PKMainWgt::PKMainWgt(QWidget *parent) : QDialog(parent), last_(PKBattle::InitialRoundRecord())
{
	PKBattle::InitResources();
	setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	setProperty("is-count-down-zero", true);
	setProperty("get-round-pk-info-api-times", 0);
	setProperty("quit-times", 0);
	setProperty("quit-param-1", 0);
	setProperty("quit-param-2", 1);

	bottom_ = new PKMainUIBottomWgt(this);
	opponent_tag_ = new PKOpponentHeadToastWgt(this);
	count_down_ = new PKTopCountDownWgt(this);
	own_results_ = new PKTopLeftScoreWgt(this);
	oppo_results_ = new PKTopRightScoreWgt(this);
	crit_toast_ = new PKBaoJiTimeCountDownToastWgt(this);
	one_more_btn_ = new QPushButton(QString::fromUtf8("再来一局"), this);
	one_more_btn_->setObjectName("one_more_pk_btn");
	one_more_btn_->setFixedSize(100, 36);
	one_more_btn_->setCursor(Qt::PointingHandCursor);
	one_more_btn_->setStyleSheet("QPushButton { background-color: #FF2D55; border: none; "
				     "border-radius: 18px; color: white; font-family: Microsoft "
				     "YaHei; font-size: 14px; font-weight: 500; }");
	own_stamp_ = Stamp(this);
	own_stamp_->setObjectName("own_result_stamp");
	oppo_stamp_ = Stamp(this);
	oppo_stamp_->setObjectName("opponent_result_stamp");
	banner_picture_ = new QLabel(this);
	banner_picture_->setObjectName("round_banner_picture");
	banner_text_ = new QLabel(this);
	banner_text_->setObjectName("round_banner_text");
	banner_text_->setAlignment(Qt::AlignCenter);
	banner_text_->setTextFormat(Qt::PlainText);
	banner_text_->setStyleSheet("QLabel { font-family: Microsoft YaHei UI; font-size: 24px; "
				    "color: #ffe760; font-weight: 600; background: transparent; }");
	// Qt shows children that were not explicitly hidden together with their parent, so without
	// this the whole display would appear when the dialog is first shown. The stamps were hidden
	// when made.
	for (QWidget *child :
	     {static_cast<QWidget *>(bottom_), static_cast<QWidget *>(opponent_tag_),
	      static_cast<QWidget *>(count_down_), static_cast<QWidget *>(own_results_),
	      static_cast<QWidget *>(oppo_results_), static_cast<QWidget *>(crit_toast_),
	      static_cast<QWidget *>(one_more_btn_), static_cast<QWidget *>(banner_picture_),
	      static_cast<QWidget *>(banner_text_)})
		child->hide();

	poll_timer_.setInterval(PKBattle::Interval(2000));
	connect(&poll_timer_, &QTimer::timeout, this, &PKMainWgt::OnPollTimeout);

	PKApi *api = &PKApi::get_instance();
	connect(api, &PKApi::signal_im_StarPkLinkSuccess, this,
		&PKMainWgt::on_im_StarPkLinkSuccess);
	connect(api, &PKApi::signal_im_RoundPkInfo, this, &PKMainWgt::on_im_RoundPkInfo);
	connect(api, &PKApi::onPKRoundInfoResult, this, &PKMainWgt::onPKRoundInfoResult,
		Qt::UniqueConnection);
	connect(api, &PKApi::signal_im_StarPkLink_Stop, this, &PKMainWgt::on_im_StarPkLink_Stop);
	connect(api, &PKApi::signal_im_StarPkArenaLink_PlayAgain, this,
		&PKMainWgt::on_im_StarPkArenaLink_PlayAgain);
	connect(api, &PKApi::onPKRequestResult, this, &PKMainWgt::onPKRequestResult);
	connect(api, &PKApi::signal_dynamic_key, this, &PKMainWgt::OnDynamicKey);
	connect(api, &PKApi::signal_im_SysVideVede, this, &PKMainWgt::OnSysVideVede);
	connect(api, &PKApi::signal_im_ExecuteGoto, this, &PKMainWgt::OnExecuteGoto);

	connect(count_down_, &PKTopCountDownWgt::signal_timeout, this,
		&PKMainWgt::on_count_down_timeout, Qt::UniqueConnection);
	connect(count_down_, &PKTopCountDownWgt::signak_btn_close_clicked, this,
		&PKMainWgt::OnCloseButtonClicked);
	// The count-down and the crit-time toast share the top centre, so the count-down gives way
	// while the toast is up and returns when the toast runs out.
	connect(crit_toast_, &PKBaoJiTimeCountDownToastWgt::signal_timeout, this, [this] {
		CentreCountDown();
		if (count_down_->isHidden())
			count_down_->show();
	});
	connect(one_more_btn_, &QPushButton::clicked, this, &PKMainWgt::on_one_more_pk_btn_clicked);
	connect(opponent_tag_, &QPushButton::clicked, this,
		&PKMainWgt::on_opponent_head_toast_clicked, Qt::UniqueConnection);
	ConnectMainFrame();

	// Runs after the children are made: the dialog has no filter on itself, so a direct child
	// added later would go unwatched.
	for (QObject *child : children())
		WatchShape(child);
	if (CompositorWatch *watch = CompositorWatch::Instance())
		connect(watch, &CompositorWatch::PresenceChanged, this, &PKMainWgt::ScheduleShape);
}

// Goes through the tree of widgets below w and skips other objects, such as layouts and timers.
// Widgets added to a watched one later come in through ChildAdded in eventFilter.
void PKMainWgt::WatchShape(QObject *w)
{
	if (!w->isWidgetType())
		return;
	w->installEventFilter(this);
	for (QObject *child : w->children())
		WatchShape(child);
}

bool PKMainWgt::eventFilter(QObject *watched, QEvent *e)
{
	switch (e->type()) {
	case QEvent::ChildAdded:
		WatchShape(static_cast<QChildEvent *>(e)->child());
		ScheduleShape();
		break;
	case QEvent::ShowToParent:
	case QEvent::HideToParent:
	case QEvent::Move:
	case QEvent::Resize:
	case QEvent::StyleChange:
	/* A label's new text or picture asks its parent for a layout. */
	case QEvent::LayoutRequest:
		ScheduleShape();
		break;
	default:
		break;
	}
	return QDialog::eventFilter(watched, e);
}

void PKMainWgt::ScheduleShape()
{
	/* Drawing the parts here, in the middle of their changes, would draw them half made. */
	if (shape_pending_)
		return;
	// A burst of changes shares one reshaping: ten moves in one handler set the flag once and
	// start a single timer.
	shape_pending_ = true;
	QTimer::singleShot(0, this, &PKMainWgt::UpdateShape);
}

void PKMainWgt::UpdateShape()
{
	// Cleared before the work, so a change made while drawing can book another pass. A hidden
	// dialog is skipped, because its next Show event schedules the reshaping again.
	shape_pending_ = false;
	if (isWindow() && isVisible())
		WindowLook::ShapeToDrawnPixels(this);
}

void PKMainWgt::ConnectMainFrame()
{
	if (CMainFrame *frame = ZUBBasic::Instance())
		connect(frame, &CMainFrame::signal_PreviewPkResized, this,
			&PKMainWgt::on_PreviewPkResized);
}

void PKMainWgt::on_im_StarPkLinkSuccess(PK::IM_MSG::StarPkLinkSuccess::MainStruct data)
{
	if (data.groups.empty() || data.groups.front().units.empty())
		return;
	// From here on records are accepted; on_im_RoundPkInfo drops them in phase 0.
	phase_ = 1;
	setProperty("quit-times", 0);
	StartFromLinkSuccess(data.groups.front());
	setProperty("is-count-down-zero", true);
	// Gives the first record time to arrive. One with time left turns the property false and this
	// does nothing; otherwise polling begins, unless it already runs.
	QTimer::singleShot(PKBattle::Interval(2000), this, [this] {
		if (property("is-count-down-zero").toBool() && !poll_timer_.isActive())
			StartPoll();
	});
}

void PKMainWgt::ShowCachedOpponentHead()
{
	QString cached;
	if (CommonTools::API::get_instance().FindCachedImage(QString::fromStdString(opponent_id_),
							     cached))
		opponent_tag_->SetAvatar(cached);
}

void PKMainWgt::StartFromLinkSuccess(const PK::IM_MSG::StarPkLinkSuccess::Group &group)
{
	const PK::IM_MSG::StarPkLinkSuccess::Data &unit = group.units.front().data;
	opponent_id_ = group.taviid;
	opponent_room_id_ =
	    PKBattle::OpponentRoomId(unit, chatRoomManager::get_instance().GetRoomId());
	opponent_tag_->SetNick(QString::fromStdString(unit.other_nickname));
	// Looks the picture up by opponent_id_, so it must follow the assignment above.
	ShowCachedOpponentHead();
	bottom_->SetScores(0, 0);
	bottom_->Clear();
	count_down_->SetStatus(1, false);
	CentreCountDown();
}

void PKMainWgt::on_im_RoundPkInfo(PK::IM_MSG::RoundPkInfo::MainStruct data)
{
	if (phase_ == 0 || data.groups.empty() || data.groups.front().units.empty())
		return;
	HandleRoundRecord(data.groups.front().units.front().data);
}

// Pushed messages and poll replies both end here. A stage and status pair outside the three below,
// such as stage 2 with status 1, starts no handler but is still stored.
void PKMainWgt::HandleRoundRecord(const RoundRecord &record)
{
	// Time left counts as news: a running poll sees the property false and stops itself at its
	// next tick.
	if (record.time > 0)
		setProperty("is-count-down-zero", false);
	if (record.stage == 1 && record.status == 1)
		OnRoundRunning(record);
	else if (record.stage == 1 && record.status == 2)
		OnRoundSettling(record);
	else if (record.stage == 2 && record.status == 3)
		OnPunishment(record);
	/* Stored after the dispatch: the crit-time rule compares with the record before. */
	last_ = record;
}

void PKMainWgt::OnRoundRunning(const RoundRecord &record)
{
	// Passes only on entering phase 2; later records of a running round must not free the seats or
	// repeat the banner.
	if (phase_ != 2) {
		bottom_->Clear();
		const QString banner = PKBattle::RoundBannerText(record.round);
		if (!banner.isEmpty())
			ShowRoundBanner(banner);
	}
	phase_ = 2;
	one_more_btn_->hide();
	count_down_->SetStatus(1, false);
	count_down_->SetCountDown(record.time);
	ShowTopParts();
	UpdateScoreIcons(record);
	// The toast starts on the step from zero: 0 in the last record and 30 in this one start it at
	// 30.
	if (record.strikeRemainTime > 0 && last_.strikeRemainTime == 0) {
		crit_toast_->move((width() - crit_toast_->width()) / 2, 0);
		crit_toast_->SetCountDown(static_cast<int>(record.strikeRemainTime));
		crit_toast_->show();
	} else {
		crit_toast_->Stop();
		crit_toast_->hide();
	}
	// Must follow the toast's decision above, since ShowTopParts may just have shown the
	// count-down in the same place.
	count_down_->setVisible(crit_toast_->isHidden());
	// A negative score is raised to 0 before the cast; otherwise -5 would turn into
	// 18446744073709551611.
	bottom_->SetScores(static_cast<uint64_t>(std::max<int64_t>(0, record.score)),
			   static_cast<uint64_t>(std::max<int64_t>(0, record.oppScore)));
	bottom_->SetMvpInfo(record.mvpInfo);
	own_stamp_->hide();
	oppo_stamp_->hide();
}

void PKMainWgt::OnRoundSettling(const RoundRecord &record)
{
	ShowTopParts();
	phase_ = 3;
	one_more_btn_->hide();
	count_down_->SetStatus(2, false);
	count_down_->SetCountDown(record.time);
	UpdateScoreIcons(record);
	crit_toast_->hide();
	if (record.ret != 0)
		ShowRoundResult(record.ret);
}

void PKMainWgt::OnPunishment(const RoundRecord &record)
{
	ShowTopParts();
	phase_ = 4;
	count_down_->SetStatus(3, record.isLimitTime);
	count_down_->SetCountDown(record.time);
	CentreCountDown();
	UpdateScoreIcons(record);
	// 110 is the 100 from the bar's top to the dialog's bottom plus a gap of 10. At height 600 the
	// 36-pixel button reaches from 454 to 490, above the bar at 500.
	one_more_btn_->move((width() - one_more_btn_->width()) / 2,
			    height() - one_more_btn_->height() - 110);
	one_more_btn_->show();
	if (record.ret != 0)
		ShowRoundResult(record.ret);
}

// Runs for each record that reaches a handler, so icons are reset only on the change from hidden
// to shown. isHidden looks at the widget's own state, so this also works while the dialog itself
// is not visible.
void PKMainWgt::ShowTopParts()
{
	if (count_down_->isHidden()) {
		CentreCountDown();
		count_down_->show();
	}
	if (own_results_->isHidden()) {
		own_results_->ResetIcons();
		own_results_->show();
	}
	if (oppo_results_->isHidden()) {
		oppo_results_->ResetIcons();
		oppo_results_->show();
	}
	if (opponent_tag_->isHidden())
		opponent_tag_->show();
	if (bottom_->isHidden())
		bottom_->show();
}

void PKMainWgt::UpdateScoreIcons(const RoundRecord &record)
{
	// A list without exactly three entries leaves its icons alone. Icons count from 1 and the
	// lists from 0, so icon 2 takes starRet[1].
	if (record.starRet.size() == 3)
		for (int i = 1; i <= 3; i++)
			own_results_->SetScoreIcon(i, record.starRet[i - 1]);
	if (record.oppRet.size() == 3)
		for (int i = 1; i <= 3; i++)
			oppo_results_->SetScoreIcon(i, record.oppRet[i - 1]);
}

// ret is seen from the own side: 1 is a win, 2 a loss and 3 a draw, so 2 puts the losing picture
// on the own stamp and the winning one on the opponent's.
void PKMainWgt::ShowRoundResult(int ret)
{
	static const char kWin[] = ":/res/images/res/pk/main/ret-sheng-li.png";
	static const char kLose[] = ":/res/images/res/pk/main/ret-shi-bai.png";
	static const char kDraw[] = ":/res/images/res/pk/main/ret-ping-ju.png";
	if (ret == 1) {
		own_stamp_->setPixmap(QPixmap(kWin));
		oppo_stamp_->setPixmap(QPixmap(kLose));
	} else if (ret == 2) {
		own_stamp_->setPixmap(QPixmap(kLose));
		oppo_stamp_->setPixmap(QPixmap(kWin));
	} else if (ret == 3) {
		own_stamp_->setPixmap(QPixmap(kDraw));
		oppo_stamp_->setPixmap(QPixmap(kDraw));
	}
	PlaceResultImages();
	own_stamp_->show();
	oppo_stamp_->show();
}

void PKMainWgt::PlaceResultImages()
{
	// The places come from the main frame's remote rectangle; without a frame the stamps stay
	// where they are.
	CMainFrame *frame = ZUBBasic::Instance();
	if (!frame)
		return;
	QPoint own, oppo;
	PKBattle::ResultStampPlaces(frame->m_pkRemoteRect, own_stamp_->size(), own, oppo);
	own_stamp_->move(own);
	oppo_stamp_->move(oppo);
}

void PKMainWgt::ShowRoundBanner(const QString &text)
{
	PlaceRoundBanner();
	banner_picture_->show();
	banner_text_->setText(text);
	banner_text_->show();
	QTimer::singleShot(PKBattle::Interval(2000), this, [this] {
		banner_picture_->hide();
		banner_text_->hide();
	});
}

void PKMainWgt::PlaceRoundBanner()
{
	// The banner overlaps the top of the bar: at height 600 with a bar of 95, y is 600 - 95 - 55 +
	// 20 = 470, so it ends at 525 while the bar begins at 500.
	const QPoint at(0, height() - bottom_->height() - 55 + 20);
	for (QLabel *label : {banner_picture_, banner_text_}) {
		label->setFixedSize(width(), 55);
		label->move(at);
	}
	banner_picture_->setPixmap(
	    QPixmap(":/res/images/res/pk/main/round_bk.png")
		.scaled(banner_picture_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PKMainWgt::CentreCountDown()
{
	count_down_->move((width() - count_down_->width()) / 2, 0);
}

void PKMainWgt::PlaceChildren()
{
	const int w = width(), h = height();
	bottom_->setGeometry(0, h - 100, w, 95);
	opponent_tag_->move(w - opponent_tag_->width() - 10, h - opponent_tag_->height() - 110);
	CentreCountDown();
	own_results_->move(0, 0);
	oppo_results_->move(w - oppo_results_->width(), 0);
	crit_toast_->move((w - crit_toast_->width()) / 2, 0);
	one_more_btn_->move((w - one_more_btn_->width()) / 2, h - one_more_btn_->height() - 110);
}

bool PKMainWgt::event(QEvent *e)
{
	if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
		// PlaceChildren goes first because PlaceRoundBanner reads the height it gives the bar.
		PlaceChildren();
		PlaceRoundBanner();
		PlaceResultImages();
		ScheduleShape();
	}
	return QDialog::event(e);
}

// The rectangle itself is not used: showing the dialog raises a Show event, and event() then
// places the parts. The bar appears even before the first record.
void PKMainWgt::on_PreviewPkResized(QRect)
{
	if (isHidden())
		show();
	bottom_->show();
	blog(LOG_DEBUG, "PKMainWgt::on_PreviewPkResized, show");
}
