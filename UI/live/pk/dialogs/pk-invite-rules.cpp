/* The invitation dialog's state table and small rules. */
#include "pk-invite-rules.h"

#include <QDateTime>

#include <algorithm>

bool PkRowLookOf(int state, PkRowLook &look)
{
	look = PkRowLook();
	switch (state) {
	case -1:
		look.nickWidth = 140;
		look.cannotInvite = true;
		return true;
	case 0:
		look.nickWidth = 150;
		look.invite = true;
		look.inviteRect = QRect(198, 6, 40, 20);
		look.inviteLook = "invite";
		return true;
	case 1:
		look.nickWidth = 100;
		look.accept = true;
		look.refuse = true;
		return true;
	case 2:
		look.nickWidth = 130;
		look.invite = true;
		look.inviteRect = QRect(182, 6, 56, 20);
		look.inviteLook = "withdraw";
		return true;
	case 3:
		look.nickWidth = 160;
		look.pking = true;
		return true;
	case 4:
		look.nickWidth = 140;
		look.notLive = true;
		return true;
	default:
		return false;
	}
}

QString PkRowSecondLine(const PK_UserItem &host, int kind)
{
	switch (kind) {
	case kPkListFriends:
		return QString::fromStdString(host.desc);
	case kPkListRecent:
		return QDateTime::fromSecsSinceEpoch(host.pkTime).toString("yyyy-MM-dd hh:mm:ss");
	case kPkListSameCity:
		return QString::fromStdString(host.subtitle);
	default:
		return QString();
	}
}

int PkRefuseBoxButtonWidth(int labelWidth)
{
	return std::max(200, labelWidth);
}
