/* The invitation dialog's rules without widgets: what a host row shows in each invitation
 * state, its second line per list kind, and the refuse box's widths.  Any thread. */
#pragma once

#include "pk-api-records.h"

#include <QRect>
#include <QString>

/* List kinds: the three categories of the invitation list and the search result. */
enum PkListKind {
	kPkListFriends = 1,
	kPkListRecent = 2,
	kPkListSameCity = 3,
	kPkListSearch = 7,
};

/* What a row shows in one invitation state (-1 to 4). */
struct PkRowLook {
	int nickWidth = 0;
	bool invite = false;
	bool pking = false;
	bool accept = false;
	bool refuse = false;
	bool cannotInvite = false;
	bool notLive = false;
	/* The invite button's place and its look: "invite" (pictures invite.png,
	 * invite-hover.png, invite-press.png) or "withdraw" (c-invite-n.png, c-invite-h.png,
	 * c-invite-p.png). */
	QRect inviteRect;
	const char *inviteLook = nullptr;
};

/* The look of state; false for a state outside -1 to 4 (the row keeps what it shows). */
bool PkRowLookOf(int state, PkRowLook &look);

/* The second line of a host in a list of kind: desc for friends, the battle time as
 * local "yyyy-MM-dd hh:mm:ss" for recent battles, subtitle for the same city, else
 * empty. */
QString PkRowSecondLine(const PK_UserItem &host, int kind);

/* The refuse box's common width d of its buttons for a question label of labelWidth:
 * the larger of 200 and labelWidth; main_wgt is d + 48 wide and the box d + 68. */
int PkRefuseBoxButtonWidth(int labelWidth);
