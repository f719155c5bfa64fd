/* The chat input's and menu's rules. */
#include "chat-send-rules.h"

#include <util/platform.h>

namespace Chat
{

SendVerdict SendThrottle::Press(const QString &typed, uint32_t now)
{
	if (typed.isEmpty())
		return SendVerdict::Ignore;
	if (typed.size() > kMaxChatTextLength)
		return SendVerdict::TooLong;
	/* Unsigned difference: correct across the tick's wrap. */
	if (now - lastTick > kRepeatIntervalMs || typed != lastText) {
		// Recorded only on Send, so ignored presses do not prolong the wait: a text sent at tick
		// 1000 is ignored at 1499 (difference 499) and goes out again at 1500.
		lastText = typed;
		lastTick = now;
		return SendVerdict::Send;
	}
	return SendVerdict::Ignore;
}

bool OffersAtTA(const IMMessage &item)
{
	return !item.is_sys_msg && (item.style == QLatin1String("NORMAL_MSG") ||
				    item.style == QLatin1String("VIDEVEDE_MSG"));
}

QString AtTAText(const QString &nick)
{
	return QStringLiteral("@%1 ").arg(nick);
}

uint32_t ChatTickCount()
{
	// Nanoseconds to milliseconds. The cut to 32 bits wraps after about 49.7 days, which Press
	// allows for.
	return uint32_t(os_gettime_ns() / 1000000);
}

} // namespace Chat
