/* The widget-free rules of a chat's input and menu: when a press of send sends (not empty,
 * at most 40 UTF-16 code units, not the same text again within 500 ms), and which rows
 * offer "@TA".  Shared by the docked and the floating chat. */
#pragma once

#include "im-message.h"

#include <QString>

#include <cstdint>

namespace Chat
{

/* The longest text sent, in UTF-16 code units of the text as typed. */
constexpr int kMaxChatTextLength = 40;
/* A text equal to the last one sent goes out again only after more than this many ms. */
constexpr uint32_t kRepeatIntervalMs = 499;

enum class SendVerdict {
	Ignore,  /* empty, or the same text again too soon: nothing happens */
	TooLong, /* the notice "不能超过40个字符"; nothing is sent */
	Send,    /* sent; recorded as the last text and tick */
};

/* The last text sent and its tick (32-bit milliseconds). */
class SendThrottle
{
      public:
	/* now: the tick at the widget's construction. */
	explicit SendThrottle(uint32_t now) : lastTick(now) {}

	/* The verdict on typed at now; records typed and now when it is Send.  The texts
	 * compared are the texts as typed. */
	SendVerdict Press(const QString &typed, uint32_t now);

      private:
	QString lastText;
	uint32_t lastTick;
};

/* Whether the row's menu offers "@TA": a message of a viewer (not the system) of the
 * style "NORMAL_MSG" or "VIDEVEDE_MSG". */
bool OffersAtTA(const IMMessage &item);

/* The reply prefix "@" + nick + " " that "@TA" puts into the input. */
QString AtTAText(const QString &nick);

/* The 32-bit millisecond tick of the monotonic clock. */
uint32_t ChatTickCount();

} // namespace Chat
