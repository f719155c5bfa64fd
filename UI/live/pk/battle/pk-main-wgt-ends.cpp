/* The in-battle display's poll, ends, quit retry, play-again and notices. */
#include "pk-main-wgt.h"

#include "pk-battle-rules.h"
#include "pk-bottom-wgt.h"
#include "pk-seat-widgets.h"
#include "pk-top-widgets.h"
#include "tavi-message-box.h"
#include "toast.h"

#include <util/base.h>

#include <QLabel>
#include <QPushButton>

// Ends or quits a battle when the count-down runs out, a poll gets no news, the close button is
// pressed, a push or key fails, or the opponent stops. These paths share phase_, last_ and the
// dialog's dynamic properties: SendQuit records its two numbers there, and onPKRequestResult reads
// them back when a quit fails. StartPoll arms the timer, OnPollTimeout counts its ticks, and the
// replies go through onPKRoundInfoResult into the same record handling as pushed messages.
static void ShowToast(const QString &text, int msec = 3000)
{
	Toast::get_instance().Show(text, msec);
}

void PKMainWgt::on_count_down_timeout()
{
	// OnPollTimeout keeps asking only while this is true; a record with time left sets it back to
	// false.
	setProperty("is-count-down-zero", true);
	if (phase_ == 2 || phase_ == 3) {
		if (!poll_timer_.isActive())
			StartPoll();
		if (phase_ == 2)
			count_down_->SetStatus(2, false);
	} else if (phase_ == 4) {
		// The phase goes to 0 before ClosePk emits its signal, so a directly connected slot that
		// reads Phase() already sees no battle.
		phase_ = 0;
		ClosePk();
		ResetRecord();
		SendQuit(0, 1);
		blog(LOG_INFO, "惩罚结束，恢复状态, PKApi::get_instance().Quit(0, 1, 10);");
	}
}

void PKMainWgt::StartPoll()
{
	setProperty("get-round-pk-info-api-times", 0);
	poll_timer_.start();
}

void PKMainWgt::OnPollTimeout()
{
	// A record with time left has arrived since the last tick, so polling stops here rather than
	// on its arrival.
	if (!property("is-count-down-zero").toBool()) {
		setProperty("get-round-pk-info-api-times", 0);
		poll_timer_.stop();
		return;
	}
	const int sent = property("get-round-pk-info-api-times").toInt();
	// Ticks one to four each send a request; the fifth finds sent at 4 and quits with 1 and 14.
	if (sent < 4) {
		PKApi::get_instance().GetRoundPkInfo();
		setProperty("get-round-pk-info-api-times", sent + 1);
		return;
	}
	SendQuit(1, 14);
	ShowToast(QString::fromUtf8("PK结束"));
	setProperty("get-round-pk-info-api-times", 0);
	poll_timer_.stop();
}

void PKMainWgt::onPKRoundInfoResult(PK_RoundPkInfo roundInfo, int retCode, std::string errorDesc)
{
	// A poll's reply can arrive after the battle ended and must not bring the parts back.
	if (phase_ == 0)
		return;
	if (retCode != 0) {
		ShowToast(QString::fromUtf8("获取PK状态信息失败"));
		blog(LOG_ERROR, "PKRoundInfo:%s", errorDesc.c_str());
		return;
	}
	HandleRoundRecord(PKBattle::ConvertRoundInfo(roundInfo));
}

// Leaves phase_, last_ and the quit message to the callers. Hiding the two result widgets also
// makes ShowTopParts reset their icons when they are next shown.
void PKMainWgt::ClosePk()
{
	bottom_->hide();
	opponent_tag_->hide();
	count_down_->Stop();
	count_down_->hide();
	crit_toast_->Stop();
	crit_toast_->hide();
	own_results_->hide();
	oppo_results_->hide();
	one_more_btn_->hide();
	own_stamp_->hide();
	oppo_stamp_->hide();
	banner_picture_->hide();
	banner_text_->hide();
	emit signal_on_close_pk();
}

void PKMainWgt::ResetRecord()
{
	last_ = PKBattle::InitialRoundRecord();
}

void PKMainWgt::SendQuit(int reason, int error_code)
{
	setProperty("quit-param-1", reason);
	setProperty("quit-param-2", error_code);
	PKApi::get_instance().Quit(reason, error_code, 10);
}

void PKMainWgt::OnPushError()
{
	phase_ = 0;
	SendQuit(0, 2);
	ClosePk();
}

void PKMainWgt::OnCloseButtonClicked()
{
	if (phase_ == 2 || phase_ == 3) {
		TAVIMessageBox box(this, true);
		box.AddButton(QString::fromUtf8("取消"), false);
		box.AddButton(QString::fromUtf8("确定"), true);
		const int answer =
		    box.Exec(QString::fromUtf8("提前结束PK？"),
			     QString::fromUtf8("提前结束超过5次，当天暂时无法发起随机匹配PK"));
		if (answer != 1)
			return;
		phase_ = 0;
		ClosePk();
		SendQuit(0, 16);
		ResetRecord();
		blog(LOG_INFO, "提前结束PK PKApi::get_instance().Quit(0, 16, 10);");
	} else if (phase_ == 4) {
		phase_ = 0;
		ClosePk();
		SendQuit(0, 53);
		blog(LOG_INFO, "提前结束PK PKApi::get_instance().Quit(0, 53, 10);");
	}
}

void PKMainWgt::OnDynamicKey(std::string key, int retCode, std::string)
{
	if (retCode == 0 && !key.empty())
		return;
	SendQuit(0, 55);
	blog(LOG_INFO, "signal_dynamic_key, PKApi::get_instance().Quit(0, 55, 10)");
}

void PKMainWgt::onPKRequestResult(std::string, int requestId, std::string taviid, int retCode,
				  std::string errorDesc)
{
	if (requestId == PKApi::kQuit && retCode != 0) {
		// One retry per linked battle: the first failure sets quit-times to 1, a second is only
		// logged, and the next link success puts it back to 0. If Quit(0, 16, 10) fails, 0 and 16
		// are sent again.
		if (property("quit-times").toInt() == 0) {
			setProperty("quit-times", 1);
			const int p1 = property("quit-param-1").toInt();
			const int p2 = property("quit-param-2").toInt();
			PKApi::get_instance().Quit(p1, p2, 10);
			blog(LOG_INFO,
			     "PKID_quit: PKApi::get_instance().Quit(param_1, param_2, 10), %d, %d",
			     p1, p2);
		} else {
			blog(LOG_ERROR, "PKID_quit: Quit Failed. desc: %s", errorDesc.c_str());
		}
	} else if (requestId == PKApi::kApply && phase_ == 4) {
		if (retCode != 0)
			ShowToast(
			    QString("%1 %2").arg(QString::fromUtf8("与对方再玩一局的请求发送失败!"),
						 QString::fromStdString(errorDesc)),
			    5000);
		else
			ShowToast(QString::fromUtf8("与对方再玩一局的请求已发送"));
	} else if (requestId == PKApi::kConfirm && retCode == 0) {
		// The head lookup uses opponent_id_, so the id is stored first.
		opponent_id_ = taviid;
		ShowCachedOpponentHead();
		opponent_tag_->SetNick(PKApi::get_instance().property("opponent_nick").toString());
	}
}

void PKMainWgt::on_one_more_pk_btn_clicked()
{
	if (opponent_id_.empty() || opponent_room_id_.empty()) {
		ShowToast(QString::fromUtf8("无法获取对面PK信息！"));
		return;
	}
	// The outcome returns to onPKRequestResult as kApply, which shows a notice only in phase 4.
	PKApi::get_instance().Apply(opponent_id_, opponent_room_id_, 1, 0, 1);
}

void PKMainWgt::on_im_StarPkArenaLink_PlayAgain(
    PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct data)
{
	TAVIMessageBox box(this, true);
	box.AddButton(QString::fromUtf8("取消"), false);
	box.AddButton(QString::fromUtf8("确认"), true);
	const int answer = box.Exec(QString::fromUtf8("对方邀请再玩一局，是否同意？"));
	std::string fr_taviid, fr_roomid;
	if (!data.units.isEmpty()) {
		fr_taviid = data.units.front().data.frTaviid;
		fr_roomid = data.units.front().data.frRoomid;
	}
	if (answer == 1)
		PKApi::get_instance().Confirm(fr_taviid, fr_roomid, 1, 1, 1);
	else if (answer == 0)
		PKApi::get_instance().RequestRefuse(fr_taviid, fr_roomid, 1, 1);
}

void PKMainWgt::on_opponent_head_toast_clicked()
{
	PKApi::get_instance().CardV2(opponent_id_, 0);
}

void PKMainWgt::on_im_StarPkLink_Stop(PK::IM_MSG::StarPkLink_Stop::MainStruct)
{
	if (phase_ == 0)
		return;
	// The text depends on the phase, so it is chosen before phase_ is cleared.
	ShowToast(QString::fromUtf8(phase_ == 4 ? "对方主播结束了连屏PK"
						: "对方提前结束PK，我方获得胜利。"),
		  3000);
	phase_ = 0;
	ClosePk();
	ResetRecord();
}

void PKMainWgt::OnSysVideVede(std::string msg, int hover_time)
{
	ShowToast(QString::fromStdString(msg), hover_time);
}

void PKMainWgt::OnExecuteGoto(std::string action)
{
	std::string text;
	if (PKBattle::GotoToastText(action, text))
		ShowToast(QString::fromStdString(text));
}
