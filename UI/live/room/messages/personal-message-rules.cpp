/* The badge geometry, the conversation script and the URL rule. */
#include "personal-message-rules.h"

#include "service-web-url.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace
{

const int kPillLeft = 24;
const int kPillTop = 2;
const int kPillHeight = 16;
const int kSlotWidth = 7;

bool IsDecimalDigits(const QString &value)
{
	if (value.isEmpty())
		return false;
	for (const QChar c : value)
		if (c < QLatin1Char('0') || c > QLatin1Char('9'))
			return false;
	return true;
}

QString ScriptValue(const QString &value)
{
	if (IsDecimalDigits(value))
		return value;
	const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
	/* ["..."] without its brackets. */
	return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

UnreadBadge UnreadBadgeFor(int count)
{
	UnreadBadge badge;
	if (count == 0)
		return badge;
	badge.digits = count >= 100 ? 3 : (count < 10 ? 1 : 2);
	const int d = kSlotWidth * badge.digits;
	badge.leftCap = QRect(kPillLeft, kPillTop, kPillHeight, kPillHeight);
	if (badge.digits >= 2)
		badge.middle = QRect(kPillLeft + 8, kPillTop, d - kSlotWidth, kPillHeight);
	badge.rightCap = QRect(kPillLeft + d - kSlotWidth, kPillTop, kPillHeight, kPillHeight);
	badge.textRect = QRect(kPillLeft + 4, kPillTop, d, kPillHeight);
	badge.text = badge.digits == 3 ? QStringLiteral("99+") : QString::number(count);
	badge.width = kPillLeft + d + 9;
	return badge;
}

QString StartChatScript(const QString &taviid, const QString &gid)
{
	return QStringLiteral("startChatTo(%1,%2)").arg(ScriptValue(taviid), ScriptValue(gid));
}

QUrl PersonalMessagePageUrl(const QString &origin)
{
	return QUrl(origin + QStringLiteral("/fep/tavi/fe-live-projects/live-web-im/im.html"));
}

bool IsPersonalMessageUrl(const QUrl &url, const QString &origin)
{
	return url.isValid() && url.userInfo().isEmpty() && IsServiceWebUrl(url, origin);
}
