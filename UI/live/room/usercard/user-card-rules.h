/* What the user card shows of a card record and what its buttons do, widget-free: the VIP
 * badge's text, the fans line, the sex button's look, the follow and mute texts, and the
 * viewer operation a button runs with its notices.  Any thread. */
#pragma once

#include "pk-api-records.h"

#include <QString>

#include <string>

namespace UserCard
{

/* "%1SVIP%2" or "%1VIP%2" ("年·" for a yearly membership, the active level); empty when
 * neither membership is valid (the badge is hidden then). */
QString VipText(const PK_CardV2 &card);
/* "北京 · 3km · 120粉丝": city and distance each followed by " · " when present. */
QString FansLine(const PK_CardV2 &card);
/* The sex button's style sheet and icon for "F" and "M"; false for any other value. */
bool SexLook(const std::string &sex, QString &styleSheet, QString &icon);
QString FollowText(int followed);
QString MutedText(int isSilence);

/* One viewer operation of a button. */
struct Operation {
	int (*request)(const std::string &sessionid, const std::string &roomid,
		       const char *remoteid, std::string &message);
	/* The failure notice is failure + the service's message. */
	QString failure;
	/* The button's text after success; empty: unchanged. */
	QString nextText;
	QString success;
};

/* The operation of the follow, mute and kick buttons by the button's current text. */
Operation FollowOperation(const QString &current);
Operation MuteOperation(const QString &current);
Operation KickOperation();

/* Runs op for the viewer with the session's ids; true on success.  The notice to show is
 * written (the failure's with the service's message, or the success's). */
bool RunOperation(const Operation &op, const std::string &taviid, QString &notice);

} // namespace UserCard
