/* Chat::IMMessage: one chat line of the room (sender, room, kind, text, levels, colours and
 * the gift of a paid message) with the rich text and item size that
 * Chat::ChatTools::BuildMessageHtml writes for one chat list.  The IM message adaptor
 * fills the first members, the main window fills one for the host's own echo.  A value
 * type; travels through queued invocations and QVariant under the meta-type name
 * "Chat::IMMessage". */
#pragma once

#include <QMetaType>
#include <QSize>
#include <QString>

namespace Chat
{
struct IMMessage {
	QString taviid;
	QString nick;
	QString roomid;
	/* "Message" (also for paid messages) or "EnterRoom". */
	QString type;
	QString text;
	int charm = 0;
	/* The wealth level: picks the level icon, 0 for none. */
	int fortune = 0;
	/* The kind of a "Message": "NORMAL_MSG", "VIDEVEDE_MSG" or "PAY_MSG". */
	QString style;
	bool is_sys_msg = false;
	bool is_show_colon = false;
	/* Colours as hex digits without "#"; empty for the kind's default. */
	QString text_color;
	QString nick_color;
	/* Carried, not drawn. */
	int rich_level = 0;
	/* The gift of a paid message; empty and 0 for a plain line.  gift_image_url is where
	 * the gift's picture comes from (the adaptor's local copy of it, or its URL). */
	QString gift_id;
	QString gift_name;
	QString gift_image_url;
	int gift_count = 0;
	/* Written by Chat::ChatTools::BuildMessageHtml for one chat list. */
	QString html;
	QSize item_size;
};
} // namespace Chat

Q_DECLARE_METATYPE(Chat::IMMessage)
