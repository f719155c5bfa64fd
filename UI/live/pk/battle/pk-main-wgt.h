/* PKMainWgt: the transparent overlay over the preview while two hosts battle.  It follows
 * the battle through PKApi's message and reply signals (queued to the interface thread),
 * shows the round count-down, the crit-time toast, both sides' round results, the score
 * bar with the contributors, the opponent's tag, the round banners and result stamps and
 * the play-again button, polls the round state when a count-down runs out without news,
 * and ends the battle on the service (PKApi::Quit) in the six ways below.  It sends no
 * heartbeat and does no pushing.  Without a compositing manager the overlay is cut to the
 * pixels its shown parts draw, so that the preview shows between them rather than black.
 * Interface thread. */
#pragma once

#include "pk-api.h"

#include <QDialog>
#include <QRect>
#include <QTimer>
#include <QVariant>

#include <string>

class PKBaoJiTimeCountDownToastWgt;
class PKMainUIBottomWgt;
class PKOpponentHeadToastWgt;
class PKTopCountDownWgt;
class PKTopLeftScoreWgt;
class PKTopRightScoreWgt;
class QLabel;
class QPushButton;

class PKMainWgt : public QDialog
{
	Q_OBJECT

      public:
	using RoundRecord = PK::IM_MSG::RoundPkInfo::Data;

	/* Builds the hidden children, the poll timer and the connections; phase 0. */
	explicit PKMainWgt(QWidget *parent);

	/* The push failed: ends the battle with error code 2, whatever the phase. */
	void OnPushError();

	/* 0 no battle, 1 linked, 2 round running, 3 settling, 4 punishment. */
	Q_INVOKABLE int Phase() const { return phase_; }
	const std::string &OpponentId() const { return opponent_id_; }
	const std::string &OpponentRoomId() const { return opponent_room_id_; }
	const RoundRecord &LastRound() const { return last_; }
	bool PollRunning() const { return poll_timer_.isActive(); }

      signals:
	void signal_on_close_pk();
	/* For the main window to connect; the display never emits it. */
	void signal_pre_close_pk_finished();

      public slots:
	void on_im_StarPkLinkSuccess(PK::IM_MSG::StarPkLinkSuccess::MainStruct data);
	void on_im_RoundPkInfo(PK::IM_MSG::RoundPkInfo::MainStruct data);
	void onPKRoundInfoResult(PK_RoundPkInfo roundInfo, int retCode, std::string errorDesc);
	void on_im_StarPkLink_Stop(PK::IM_MSG::StarPkLink_Stop::MainStruct data);
	void
	on_im_StarPkArenaLink_PlayAgain(PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct data);
	void onPKRequestResult(std::string url, int requestId, std::string taviid, int retCode,
			       std::string errorDesc);
	void on_count_down_timeout();
	void on_one_more_pk_btn_clicked();
	void on_opponent_head_toast_clicked();
	void on_PreviewPkResized(QRect rect);

      protected:
	bool event(QEvent *event) override;
	bool eventFilter(QObject *watched, QEvent *event) override;

      private:
	void ConnectMainFrame();
	void StartFromLinkSuccess(const PK::IM_MSG::StarPkLinkSuccess::Group &group);
	void HandleRoundRecord(const RoundRecord &record);
	void OnRoundRunning(const RoundRecord &record);
	void OnRoundSettling(const RoundRecord &record);
	void OnPunishment(const RoundRecord &record);
	void ShowTopParts();
	void UpdateScoreIcons(const RoundRecord &record);
	void ShowRoundResult(int ret);
	void PlaceResultImages();
	void ShowRoundBanner(const QString &text);
	void PlaceRoundBanner();
	void PlaceChildren();
	void CentreCountDown();
	void StartPoll();
	void OnPollTimeout();
	void ClosePk();
	void ResetRecord();
	/* PKApi::Quit (reason, error_code, 10), remembering both for the one retry. */
	void SendQuit(int reason, int error_code);
	void OnCloseButtonClicked();
	void OnDynamicKey(std::string key, int retCode, std::string errorDesc);
	void OnSysVideVede(std::string msg, int hover_time);
	void OnExecuteGoto(std::string action);
	void ShowCachedOpponentHead();
	/* Watches w and its descendants for changes of what the overlay draws. */
	void WatchShape(QObject *w);
	/* Reshapes once the events at hand are handled. */
	void ScheduleShape();
	void UpdateShape();

	int phase_ = 0;
	std::string opponent_id_;
	std::string opponent_room_id_;
	RoundRecord last_;
	QTimer poll_timer_;
	bool shape_pending_ = false;

	PKMainUIBottomWgt *bottom_;
	PKOpponentHeadToastWgt *opponent_tag_;
	PKTopCountDownWgt *count_down_;
	PKTopLeftScoreWgt *own_results_;
	PKTopRightScoreWgt *oppo_results_;
	PKBaoJiTimeCountDownToastWgt *crit_toast_;
	QPushButton *one_more_btn_;
	QLabel *own_stamp_;
	QLabel *oppo_stamp_;
	QLabel *banner_picture_;
	QLabel *banner_text_;
};
