/* The user card's texts and operations. */
#include "user-card-rules.h"

#include "chat-room-manager.h"
#include "user-operation-requests.h"

namespace UserCard
{

namespace
{

// The yearly mark depends on year being non-zero; its value is not shown. Kind "SVIP" with
// active_level 3 gives "年·SVIP3" for a yearly membership and "SVIP3" otherwise.
QString Membership(const char *kind, const PK_CardVip &vip)
{
	return QStringLiteral("%1%2%3")
	    .arg(vip.year != 0 ? QStringLiteral("年·") : QString())
	    .arg(QLatin1String(kind))
	    .arg(vip.active_level);
}

} // namespace

QString VipText(const PK_CardV2 &card)
{
	// Tested first, so a viewer with both memberships gets the SVIP text alone.
	if (card.svip.valid != 0)
		return Membership("SVIP", card.svip);
	if (card.vip.valid != 0)
		return Membership("VIP", card.vip);
	return QString();
}

QString FansLine(const PK_CardV2 &card)
{
	// Grows from left to right, and an empty part takes its separator with it: with no city, "3km"
	// and 120 fans give "3km · 120粉丝"; with neither part, just "120粉丝".
	QString text;
	if (!card.city.empty())
		text = QStringLiteral("%1 · ").arg(QString::fromStdString(card.city));
	if (!card.distance.empty())
		text = QStringLiteral("%1%2 · ").arg(text, QString::fromStdString(card.distance));
	return QStringLiteral("%1%2粉丝").arg(text).arg(card.fansCount);
}

bool SexLook(const std::string &sex, QString &styleSheet, QString &icon)
{
	const char *colour = nullptr;
	if (sex == "F") {
		colour = "#ff8db4";
		icon = QStringLiteral(":/res/images/res/pk/user_card/women.png");
	} else if (sex == "M") {
		colour = "#4cd3ea";
		icon = QStringLiteral(":/res/images/res/pk/user_card/man.png");
	} else {
		// The comparison is exact, so "f" or an empty value ends here too, with both outputs left
		// as the caller passed them.
		return false;
	}
	styleSheet = QStringLiteral("QPushButton#sex_age_btn {border: none;border-radius: "
				    "6px;background-color: %1;font-family: Microsoft "
				    "YaHei;font-size: 10px;color: #ffffff;}")
			 .arg(QLatin1String(colour));
	return true;
}

QString FollowText(int followed)
{
	// FollowOperation compares the button's text with these words, so a change here has to be made
	// there as well; the same holds for MutedText and MuteOperation.
	return followed != 0 ? QStringLiteral("取消关注") : QStringLiteral("关注");
}

QString MutedText(int isSilence)
{
	return isSilence != 0 ? QStringLiteral("取消禁言") : QStringLiteral("禁言");
}

Operation FollowOperation(const QString &current)
{
	if (current == QStringLiteral("关注"))
		return {UserFollow, QStringLiteral("关注失败 "), QStringLiteral("取消关注"),
			QStringLiteral("关注成功")};
	// Any text other than "关注" means unfollow.
	return {UserUnfollow, QStringLiteral("取消关注失败 "), QStringLiteral("关注"),
		QStringLiteral("取消关注成功")};
}

Operation MuteOperation(const QString &current)
{
	// The fallback differs from FollowOperation: any text other than "取消禁言" means mute.
	if (current != QStringLiteral("取消禁言"))
		return {UserBan, QStringLiteral("禁言失败 "), QStringLiteral("取消禁言"),
			QStringLiteral("禁言成功")};
	return {UserUnban, QStringLiteral("取消禁言失败 "), QStringLiteral("禁言"),
		QStringLiteral("取消禁言成功")};
}

Operation KickOperation()
{
	return {UserKick, QStringLiteral("踢出房间失败, "), QString(), QStringLiteral("操作成功")};
}

bool RunOperation(const Operation &op, const std::string &taviid, QString &notice)
{
	chatRoomManager &session = chatRoomManager::get_instance();
	std::string message;
	// The ids are read from the session at the time of the click. The call returns when the
	// request has ended; 0 means success, and any other value puts the service's message behind
	// the operation's failure text.
	if (op.request(session.GetSessionId(), session.GetRoomId(), taviid.c_str(), message) != 0) {
		notice = op.failure + QString::fromStdString(message);
		return false;
	}
	notice = op.success;
	return true;
}

} // namespace UserCard
