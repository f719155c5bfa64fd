/* PKInviteFriendDlg ("邀请好友"): picks another host for a link battle and answers the
 * invitations of others.  It shows the three categories of the service's invitation list
 * (friends, recent battles, same city) or a search by account id as pooled host rows,
 * and the "接受邀请" toggle.  Created once (hidden, modal) by the link dialog; shows
 * itself when an invitation list arrives.  Results and room messages come from PKApi.
 * Files: pk-invite-dlg.cpp (form, lists, search), pk-invite-dlg-results.cpp (request
 * results and room messages).  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "pk-api-records.h"

#include <array>
#include <list>
#include <string>
#include <vector>

class PKOD_HYListChildCtrlWgt;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

class PKInviteFriendDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit PKInviteFriendDlg(QWidget *parent);

	/* Shows hosts as rows of kind (an empty list shows the empty page only). */
	void ShowList(const std::list<PK_UserItem> &hosts, int kind);
	/* The first row in use and the first host of each category with taviid take state;
	 * true when one matched. */
	bool UpdateInviteState(const std::string &taviid, int state);
	/* The recent-battle red point: shown while a host there still has state 1. */
	void RefreshRecentPkRedPoint();
	/* The nickname of the first host with taviid, or empty. */
	static std::string FindNickname(const std::list<PK_UserItem> &hosts,
					const std::string &taviid);

	/* The rows displayed, in list order, and every row ever made. */
	const std::vector<PKOD_HYListChildCtrlWgt *> &RowsInUse() const { return in_use_; }
	const std::vector<PKOD_HYListChildCtrlWgt *> &RowPool() const { return pool_; }
	/* A category's stored invitation count (id 1 to 3). */
	int InviteNum(int id) const { return categories_[id - 1].inviteNum; }

      signals:
	void signal_back();
	void signal_close();

      public slots:
	void on_le_search_le_returnPressed();
	void on_btn_accept_invite_clicked();
	void onListTypeButtonGroupChanged(int id);
	void onPKWaitListResult(PK_Wait_BtnList pkWaitList, int retCode, std::string errorDesc);
	void onPKSearchListResult(PK_SearchList searchList, int retCode, std::string errorDesc);
	void onPKCardV2Result(PK_CardV2 pkCardV2, int retCode, std::string errorDesc);
	void onPKRequestResult(std::string url, int requestId, std::string taviid, int retCode,
			       std::string errorDesc);
	void onImStarPkArenaLink_Apply(std::string taviid, int applyCount,
				       std::string otherNickname, int pkType);
	void onImStarPkArenaLink_CancelApply(std::string taviid, int pkType);
	void onImStarPkArenaLink_Refuse(std::string taviid, int pkType);

      protected:
	bool event(QEvent *e) override;

      private:
	struct Category {
		int inviteNum = 0;
		std::list<PK_UserItem> list;
	};

	void BuildForm();
	void BuildTitle(QWidget *main);
	void BuildContent(QWidget *main);
	void ConnectAll();
	/* The checked category's id (1 to 3). */
	int CheckedCategory() const;
	QLabel *RedPoint(int id) const;
	/* Category mode with the checked category's list, its red point hidden. */
	void ReturnToCategories();
	void OnBackClicked();
	void OnBottomTip(int disappearTime, std::string text);

	QWidget *widget_content_title;
	QLineEdit *le_search_le;
	QPushButton *btn_search_le_icon;
	QPushButton *btn_ct_hy;
	QPushButton *btn_ct_zjpk;
	QPushButton *btn_ct_tcyh;
	QLabel *lb_btn_hy_red_point;
	QLabel *lb_btn_zjpk_red_point;
	QLabel *lb_btn_tcyh_red_point;
	QStackedWidget *show_ret_stacked_wgt;
	QWidget *page_list;
	QWidget *page_empty;
	QScrollArea *scroll_area_friends_list;
	QWidget *widget_list;
	QPushButton *btn_accept_invite;
	QPushButton *btn_close;
	QPushButton *back_btn;
	QButtonGroup *group_;
	QVBoxLayout *list_layout_;
	QSpacerItem *spacer_;

	std::array<Category, 3> categories_;
	std::vector<PKOD_HYListChildCtrlWgt *> pool_;
	std::vector<PKOD_HYListChildCtrlWgt *> in_use_;
	/* Card requests this dialog's rows sent whose results have not come yet. */
	int pending_cards_ = 0;
};
