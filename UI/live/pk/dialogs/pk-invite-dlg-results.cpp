/* The invitation dialog's request results and room messages. */
#include "pk-invite-dlg.h"

#include "pk-api.h"
#include "pk-invite-row.h"
#include "pk-invite-rules.h"
#include "toast.h"

#include <util/base.h>

#include <QLabel>
#include <QPushButton>

// Applies request answers and room messages to the invitations on display. An invitation's state
// is 0 for none, 1 for one received, 2 for one sent and 3 for one accepted. UpdateInviteState
// writes it to the visible row and to the stored category lists, so that a list shown again later
// still has it. Requests outside the invitation set are ignored, failures included.
void PKInviteFriendDlg::onPKRequestResult(std::string url, int requestId, std::string taviid,
					  int retCode, std::string errorDesc)
{
	switch (requestId) {
	case PKApi::kApply:
	case PKApi::kCancel:
	case PKApi::kConfirm:
	case PKApi::kRefuse:
	case PKApi::kTodayRefuse:
	case PKApi::kSetting:
		break;
	default:
		return;
	}
	if (retCode != 0) {
		// The click had already toggled the button before the request went out, so a failure
		// toggles it back. setChecked emits no clicked signal, so this sends no new request.
		if (requestId == PKApi::kSetting)
			btn_accept_invite->setChecked(!btn_accept_invite->isChecked());
		blog(LOG_ERROR, "%s, 错误:%s", url.c_str(), errorDesc.c_str());
		Toast::get_instance().Show(QString::fromStdString(errorDesc));
		return;
	}
	switch (requestId) {
	case PKApi::kApply:
		UpdateInviteState(taviid, 2);
		break;
	case PKApi::kCancel:
		UpdateInviteState(taviid, 0);
		break;
	case PKApi::kConfirm: {
		UpdateInviteState(taviid, 3);
		// Category ids start at 1 and the array at 0, hence the - 1.
		const std::string nick =
		    FindNickname(categories_[CheckedCategory() - 1].list, taviid);
		PKApi::get_instance().setProperty("opponent_nick", QString::fromStdString(nick));
		hide();
		break;
	}
	case PKApi::kRefuse:
		Toast::get_instance().Show(QString::fromUtf8("已拒绝邀请"));
		UpdateInviteState(taviid, 0);
		// Must follow UpdateInviteState: the point counts hosts of type 1, and the refused one has
		// just become 0.
		RefreshRecentPkRedPoint();
		break;
	case PKApi::kTodayRefuse:
		Toast::get_instance().Show(QString::fromUtf8("今日不接受邀请"));
		UpdateInviteState(taviid, 0);
		break;
	default:
		break;
	}
}

void PKInviteFriendDlg::onPKCardV2Result(PK_CardV2, int retCode, std::string errorDesc)
{
	/* The card itself is shown by the main window's one handler (pk-card-results.h);
	 * the dialog answers only for the cards its own rows asked for. */
	if (pending_cards_ == 0)
		return;
	pending_cards_--;
	if (retCode != 0)
		Toast::get_instance().Show(QString::fromStdString(errorDesc), 5000);
}

void PKInviteFriendDlg::onImStarPkArenaLink_Apply(std::string taviid, int, std::string, int)
{
	UpdateInviteState(taviid, 1);
}

void PKInviteFriendDlg::onImStarPkArenaLink_CancelApply(std::string taviid, int)
{
	UpdateInviteState(taviid, 0);
}

void PKInviteFriendDlg::onImStarPkArenaLink_Refuse(std::string taviid, int)
{
	UpdateInviteState(taviid, 0);
	Toast::get_instance().Show(QString::fromUtf8("邀请已拒绝"));
}

void PKInviteFriendDlg::OnBottomTip(int, std::string text)
{
	// Only this exact text hides the dialog; other tips pass without effect.
	if (text == "PK匹配成功，5秒后开始！")
		hide();
}

// The inner break leaves only one category's list, so a host listed in two categories is updated
// in both. A host found by search may be in no category; then only its row changes. Returns false
// when neither a row nor a list has the id.
bool PKInviteFriendDlg::UpdateInviteState(const std::string &taviid, int state)
{
	bool matched = false;
	for (PKOD_HYListChildCtrlWgt *row : in_use_)
		if (row->Host().taviid == taviid) {
			row->SetInviteState(state);
			matched = true;
			break;
		}
	for (Category &category : categories_)
		for (PK_UserItem &host : category.list)
			if (host.taviid == taviid) {
				host.type = state;
				matched = true;
				break;
			}
	return matched;
}

void PKInviteFriendDlg::RefreshRecentPkRedPoint()
{
	// Hidden first, so the point stays off when no recent host has an open invitation.
	lb_btn_zjpk_red_point->hide();
	for (const PK_UserItem &host : categories_[kPkListRecent - 1].list)
		if (host.type == 1) {
			lb_btn_zjpk_red_point->show();
			return;
		}
}

std::string PKInviteFriendDlg::FindNickname(const std::list<PK_UserItem> &hosts,
					    const std::string &taviid)
{
	for (const PK_UserItem &host : hosts)
		if (host.taviid == taviid)
			return host.nickname;
	// An unknown id gives an empty nickname.
	return std::string();
}
