/* Chat::IMMessage: one chat line of the room as the IM message adaptor fills it (sender,
 * room, type, text, levels, colours and the gift of a paid message).  The chat panel adds
 * its own members when it lands.  A value type; travels through queued invocations under
 * the meta-type name "Chat::IMMessage". */
#pragma once

#include <QMetaType>

#include <string>

namespace Chat
{
struct IMMessage {
	std::string taviid;
	std::string nick;
	std::string roomid;
	/* "Message" or "EnterRoom". */
	std::string type;
	std::string text;
	int charm_v = 0;
	int fortune_v = 0;
	std::string style;
	bool is_sys_msg = false;
	int is_show_colon = 0;
	std::string text_color;
	std::string new_nick_color;
	int richLevel = 0;
	/* The gift of a paid message; empty and 0 for a plain line. */
	std::string productId;
	std::string giftName;
	std::string giftImage;
	int buyCount = 0;
};
} // namespace Chat

Q_DECLARE_METATYPE(Chat::IMMessage)
