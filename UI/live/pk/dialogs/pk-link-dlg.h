/* PKLinkDlg ("连屏PK"): the two ways into a link battle: a random match (RandomPKDlg while
 * the service looks) or inviting a friend (PKInviteFriendDlg, which opens on the
 * invitation list).  Created by the arena dialog with the configuration's pkType 1 entry
 * and kept with it.  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "pk-api-records.h"
#include "pk-mode-form.h"

#include <string>

class PKInviteFriendDlg;
class QButtonGroup;
class RandomPKDlg;

/* The path of the battle rule page on the service's web origin. */
extern const char *const kPkRulePagePath;

class PKLinkDlg : public BaseWnd
{
	Q_OBJECT

      public:
	PKLinkDlg(const PK::API::PK_Config::PkBtnData &btnData, QWidget *parent);

	void Init(QWidget *parent);
	void OnStartClicked();
	void OnImApply(std::string taviid, int applyCount, std::string otherNickname, int pkType);

	RandomPKDlg *RandomDialog() const { return randomDlg; }
	PKInviteFriendDlg *InviteDialog() const { return inviteDlg; }

      public slots:
	void onPKTypeButtonGroupChanged(int id);

      protected:
	bool event(QEvent *e) override;

      private:
	void OpenRulePage();

	PkModeForm ui;
	QButtonGroup *group_ = nullptr;
	RandomPKDlg *randomDlg = nullptr;
	PKInviteFriendDlg *inviteDlg = nullptr;
	PK::API::PK_Config::PkBtnData btnData;
};
