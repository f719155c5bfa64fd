/* Widget-free rules of the personal messages: the unread badge's geometry and text, the
 * script that opens a conversation in the IM page, and which URLs the two web views may
 * load.  Any thread. */
#pragma once

#include <QRect>
#include <QString>
#include <QUrl>

/* The badge of an unread count: its digit slots (0 for no badge), the pill's straight part
 * and right cap, the text rectangle and text, and the button's width. */
struct UnreadBadge {
	int digits = 0;
	QRect leftCap;  /* (24, 2, 16, 16): its left half is drawn */
	QRect middle;   /* empty unless digits >= 2 */
	QRect rightCap; /* a full circle */
	QRect textRect;
	QString text;
	int width = 40;
};

/* Count 0: no pill, width 40.  Otherwise 3 slots from 100 on ("99+"), 1 below 10
 * (negative counts too, shown as they are), else 2; width 24 + 7 * digits + 9. */
UnreadBadge UnreadBadgeFor(int count);

/* "startChatTo(%1,%2)": a value of ASCII decimal digits goes in as it is (a number), any
 * other as a JSON string literal, so a page value never becomes script text. */
QString StartChatScript(const QString &taviid, const QString &gid);

/* The IM page: origin + "/fep/tavi/fe-live-projects/live-web-im/im.html". */
QUrl PersonalMessagePageUrl(const QString &origin);

/* True when url may be loaded in a personal-message view: https on the service's web
 * origin. */
bool IsPersonalMessageUrl(const QUrl &url, const QString &origin);
